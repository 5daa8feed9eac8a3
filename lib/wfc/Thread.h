// CThread: a framework thread, the foundation's worker owner running Run
// inside the framework's per-thread record. Started, waited for and destroyed
// by one owner thread.
#pragma once

#include "OvWindows.h"
#include "Worker.h"

namespace lib::wfc {

// A framework thread: the foundation's worker owner running Run inside the
// framework's per-thread record. A derived class stops its own loop before
// it is destroyed; the owner then finds the thread ended.
class CThread {
 public:
  CThread() = default;
  virtual ~CThread() = default;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  virtual bool Start();
  // Waits for the thread without letting it go (its exit code stays
  // readable).
  DWORD Wait(DWORD ms);
  HANDLE Handle() const { return _worker.Handle(); }

 protected:
  // Runs on the new thread between InitThread and TermThread; anything it
  // throws is logged with the framework's line and the thread ends with -1.
  virtual int Run() = 0;

 private:
  CWorker _worker;
};

}  // namespace lib::wfc
