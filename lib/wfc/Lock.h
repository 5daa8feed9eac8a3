// CCriticalSection and its scoped holder CLock. A shared field names the
// section that guards it.
#pragma once

#include "OvWindows.h"

namespace lib::wfc {

class CCriticalSection final {
 public:
  CCriticalSection() { InitializeCriticalSection(&_cs); }
  ~CCriticalSection() { DeleteCriticalSection(&_cs); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() { EnterCriticalSection(&_cs); }
  void Leave() { LeaveCriticalSection(&_cs); }

 private:
  CRITICAL_SECTION _cs;
};

class CLock final {
 public:
  explicit CLock(CCriticalSection* cs, bool lock_now = true) : _cs(cs) {
    if (lock_now) {
      _cs->Enter();
      _locked = true;
    }
  }
  ~CLock() {
    if (_locked) _cs->Leave();
  }
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

 private:
  CCriticalSection* _cs;  // not owned
  bool _locked = false;
};

}  // namespace lib::wfc
