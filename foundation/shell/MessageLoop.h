// The message loop every program runs on its main thread: each message
// passes the loop's pre-translate filters in the order they were added, and
// one that no filter takes is translated and dispatched. The version box runs
// a copy of its program's loop, so the program's filters still see every
// message while the box is up.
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

class CMessageLoop final {
 public:
  void AddFilter(MessageFilter filter);

  // Until WM_QUIT; its exit code. A failing GetMessage is logged and ends
  // the loop as a quit would.
  int Run();
  // Until done() holds after a message. A WM_QUIT met on the way is posted
  // again for the outer loop and ends this one: false then.
  bool RunUntil(const std::function<bool()>& done);

  // Offers the message to the filters in order; true when one took it.
  bool PreTranslate(MSG& msg) const;

 private:
  // 1 dispatched, 0 WM_QUIT, -1 failure.
  int Step(MSG& msg) const;

  std::vector<MessageFilter> _filters;
};

// Translates keys through the accelerator table. The commands go to target()
// when it is given (a null window then means no translation), else to the
// message's own window; a message without a window is never translated.
MessageFilter AcceleratorFilter(HACCEL accelerators, HWND (*target)() = nullptr);

}  // namespace shell
