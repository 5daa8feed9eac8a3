// CTooltipActivator: nudges a tooltip that the system leaves hidden. The one
// object of the framework used by two threads (the window's and, on old
// systems, its own); its fields are under its own lock.
#pragma once

#include "Lock.h"
#include "OvWindows.h"
#include "Thread.h"

namespace lib::wfc {

// Nudges a tooltip to show once the pointer has rested for its delay.
class CTooltipActivator final : public CThread {
 public:
  // `tick` is the clock, GetTickCount unless a test gives its own.
  explicit CTooltipActivator(DWORD (*tick)() = nullptr);
  ~CTooltipActivator() override;

  void Attach(HWND tooltip, bool start_thread);
  void Check();
  // Whether a Check is still due: the pointer moved, the tip has not been
  // nudged since and does not show.
  bool Pending();
  void PointerMoved(int x, int y);
  void Stop();

 protected:
  int Run() override;

 private:
  DWORD Now() const;

  DWORD (*_tick)();
  CCriticalSection _lock;
  HWND _tooltip = nullptr;  // guarded by _lock; not owned
  bool _stop = false;       // guarded by _lock
  bool _armed = true;       // guarded by _lock
  DWORD _last_move;         // guarded by _lock
  DWORD _delay = 500;       // guarded by _lock
  int _x = -1;              // guarded by _lock
  int _y = -1;              // guarded by _lock
};

}  // namespace lib::wfc
