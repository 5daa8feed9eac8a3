// The one message pump of the tests: dispatches what is waiting on this
// thread's queue, or keeps doing so until a condition holds or a time-out
// passes, sleeping on the queue (MsgWaitForMultipleObjects) in between.
//
// By default the pointer's input (WM_MOUSEFIRST..WM_MOUSELAST) is dropped:
// test processes running side by side share the one Xvfb pointer and move it
// over their own windows, which may lie where this case's do, and a hover it
// brings would change what a case reads. Cases send the mouse messages they
// mean; the tracked WM_MOUSELEAVE and WM_MOUSEHOVER still arrive.
//
// Thread contract: pumps the calling thread's queue only.
#pragma once

#include <functional>

#include "OvWindows.h"

namespace ovtest {

enum PumpFlag : unsigned {
  // The pointer's input goes to its windows too: cases with real input, and
  // windows the pointer cannot reach (hidden or message-only).
  kPumpPointer = 1u << 0,
  // The tracked WM_MOUSELEAVE and WM_MOUSEHOVER are dropped as well.
  kPumpNoPointerNotices = 1u << 1,
  // PeekMessageW/DispatchMessageW, for cases that post UTF-16 text.
  kPumpWide = 1u << 2,
  // PumpUntil checks the condition after every message, not only once the
  // queue is empty, and returns with the rest still queued.
  kPumpCheckEach = 1u << 3,
  // PumpUntil looks at the condition before it first pumps: when it holds
  // already, nothing is dispatched (nor dropped).
  kPumpCheckFirst = 1u << 4,
};

struct PumpOptions {
  // Implicit, so that a call can name its flags alone.
  PumpOptions(unsigned pump_flags = 0) : flags(pump_flags) {}

  unsigned flags = 0;
  // Sees each message before it is translated; true: handled, not dispatched
  // (a program loop's pre-translate step).
  std::function<bool(const MSG&)> filter;
};

// Dispatches (after TranslateMessage) what is waiting now.
void Pump(const PumpOptions& options);
inline void Pump() { Pump(PumpOptions()); }

// Pumps, then checks done(), then waits for the next message, until done()
// holds (true) or limit_ms has passed (false, after a last pump and check).
// The wait is cut into short slices: many conditions change without a
// message to this thread (a worker's flag, another process's window).
bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms,
               const PumpOptions& options = PumpOptions());

}  // namespace ovtest
