// The message loop every program runs on its main thread: each message
// passes the loop's pre-translate filters in the order they were added, and
// one that no filter takes is translated and dispatched. Every pump of the
// programs goes through it. The pumps that run inside the program's loop (a
// modal window's loop, the wait for a window at the session's end) run on
// the loop that is running on their thread, so the program's filters see
// every message. The version box is the exception: it runs a copy of the
// loop its start-up window was given, which holds only the filters the
// program chose for it. The core gives its charge manager's filter, so the
// charges go on while the box is up; the launcher and the music manager give
// none, so their accelerators are not translated while their box is up.
//
// Thread contract: a loop object runs on one thread; it pumps that thread's
// queue.
#pragma once

#include <functional>
#include <vector>

#include "OvWindows.h"

namespace shell {

// True when the filter has handled the message: it is neither translated
// nor dispatched, and no later filter sees it.
using MessageFilter = std::function<bool(MSG& msg)>;

// What a pump inside the program's loop does with a WM_QUIT it meets.
enum class NestedQuit {
  kEnd,   // ends the pump at once
  kHold,  // goes on until the pump's own end
};

class CMessageLoop final {
 public:
  void AddFilter(MessageFilter filter);

  // Until WM_QUIT; its exit code. A failing GetMessage is logged and ends
  // the loop as a quit would. While it runs it is its thread's running loop.
  int Run();
  // Until done() holds before a message. A WM_QUIT met on the way is posted
  // again for the outer loop, when this one ends; with kEnd it ends this one
  // at once. False when a quit or a failure ended it before done().
  bool RunUntil(const std::function<bool()>& done, NestedQuit on_quit = NestedQuit::kEnd) const;

  // Offers the message to the filters in order; true when one took it.
  bool PreTranslate(MSG& msg) const;

  // The innermost loop whose Run is under way on the calling thread; null
  // when none is.
  static const CMessageLoop* Running();

 private:
  // 1 dispatched, 0 WM_QUIT, -1 failure.
  int Step(MSG& msg) const;

  std::vector<MessageFilter> _filters;
};

// A pump inside the program's loop: RunUntil on the thread's running loop,
// or on a loop without filters when none runs (a test, a tool).
bool RunNestedLoop(const std::function<bool()>& done, NestedQuit on_quit = NestedQuit::kEnd);

// True when a message of `window` and `message` waits in the calling
// thread's queue; it stays there.
bool IsQueued(HWND window, UINT message);

// Translates keys through the accelerator table. The commands go to target()
// when it is given (a null window then means no translation), else to the
// message's own window; a message without a window is never translated.
MessageFilter AcceleratorFilter(HACCEL accelerators, std::function<HWND()> target = {});

}  // namespace shell
