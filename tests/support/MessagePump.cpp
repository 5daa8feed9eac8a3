// The tests' message pump; see MessagePump.h.
#include "MessagePump.h"

namespace ovtest {

namespace {

// The longest sleep between two looks at a condition.
constexpr DWORD kSliceMs = 50;

bool Dropped(const MSG& msg, unsigned flags) {
  const bool pointer = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
  if (pointer && !(flags & kPumpPointer)) return true;
  const bool notice = msg.message == WM_MOUSELEAVE || msg.message == WM_MOUSEHOVER;
  return notice && (flags & kPumpNoPointerNotices);
}

// Dispatches the waiting messages; with `done`, stops as soon as it holds
// after one of them (true).
bool Dispatch(const PumpOptions& options, const std::function<bool()>* done) {
  const bool wide = (options.flags & kPumpWide) != 0;
  MSG msg;
  while (wide ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)
              : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (Dropped(msg, options.flags)) continue;
    if (options.filter && options.filter(msg)) continue;
    TranslateMessage(&msg);
    if (wide) {
      DispatchMessageW(&msg);
    } else {
      DispatchMessageA(&msg);
    }
    if (done && (*done)()) return true;
  }
  return false;
}

}  // namespace

void Pump(const PumpOptions& options) { Dispatch(options, nullptr); }

bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms, const PumpOptions& options) {
  if ((options.flags & kPumpCheckFirst) && done()) return true;
  const bool check_each = (options.flags & kPumpCheckEach) != 0;
  const DWORD start = GetTickCount();
  for (;;) {
    if (Dispatch(options, check_each ? &done : nullptr)) return true;
    if (done()) return true;
    const DWORD spent = GetTickCount() - start;
    if (spent >= limit_ms) return false;
    const DWORD left = limit_ms - spent;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left < kSliceMs ? left : kSliceMs, QS_ALLINPUT);
  }
}

}  // namespace ovtest
