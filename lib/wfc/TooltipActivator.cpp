/*
 * Arms on each pointer move to a new spot and, once the pointer has rested longer than the
 * tooltip's initial delay while the tip stays hidden, posts TTM_UPDATE once and disarms. Attach
 * reads that delay; on systems before version 5.1 it also starts a thread whose Run calls Check
 * every 100 ms until Stop. Every field is read and written under the one lock.
 */
#include "TooltipActivator.h"

namespace lib::wfc {

CTooltipActivator::CTooltipActivator(DWORD (*tick)()) : _tick(tick), _last_move(Now()) {}

CTooltipActivator::~CTooltipActivator() { Stop(); }

DWORD CTooltipActivator::Now() const { return _tick ? _tick() : GetTickCount(); }

void CTooltipActivator::Attach(HWND tooltip, bool start_thread) {
  {
    CLock lock(&_lock);
    _tooltip = tooltip;
    _delay = static_cast<DWORD>(SendMessageA(tooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
  }
  if (!start_thread) return;
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  if (v.dwMajorVersion < 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion == 0)) Start();
}

void CTooltipActivator::Check() {
  CLock lock(&_lock);
  // Unsigned subtraction keeps the elapsed time right across a tick-count wrap.
  if (_armed && Now() - _last_move > _delay && _tooltip && !IsWindowVisible(_tooltip)) {
    PostMessageA(_tooltip, TTM_UPDATE, 0, 0);
    _armed = false;
  }
}

bool CTooltipActivator::Pending() {
  CLock lock(&_lock);
  // A tip that shows needs no nudge: the check is due again once the
  // pointer moves.
  return _armed && _tooltip && !IsWindowVisible(_tooltip);
}

void CTooltipActivator::PointerMoved(int x, int y) {
  CLock lock(&_lock);
  if (x == _x && y == _y) return;
  _armed = true;
  _x = x;
  _y = y;
  _last_move = Now();
}

void CTooltipActivator::Stop() {
  bool wait = false;
  {
    CLock lock(&_lock);
    if (!_stop && Handle()) {
      _stop = true;
      wait = true;
    }
  }
  // The wait happens outside the lock, which Run needs in order to see _stop.
  if (wait) Wait(INFINITE);
  CLock lock(&_lock);
  _tooltip = nullptr;
}

int CTooltipActivator::Run() {
  for (;;) {
    {
      CLock lock(&_lock);
      if (_stop) return 0;
    }
    Sleep(100);
    Check();
  }
}

}  // namespace lib::wfc
