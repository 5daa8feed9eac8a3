// The program's message loop; see MessageLoop.h.
#include "shell/MessageLoop.h"

#include <utility>

#include "Log.h"

namespace shell {

void CMessageLoop::AddFilter(MessageFilter filter) { _filters.push_back(std::move(filter)); }

bool CMessageLoop::PreTranslate(MSG& msg) const {
  for (const MessageFilter& filter : _filters) {
    if (filter(msg)) return true;
  }
  return false;
}

int CMessageLoop::Step(MSG& msg) const {
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  if (got == -1) {
    OV_LOG(kLogError, "::GetMessageエラー 0x%08X", static_cast<unsigned>(GetLastError()));
    return -1;
  }
  if (!got) return 0;
  if (!PreTranslate(msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 1;
}

int CMessageLoop::Run() {
  MSG msg = {};
  while (Step(msg) > 0) {
  }
  return static_cast<int>(msg.wParam);
}

bool CMessageLoop::RunUntil(const std::function<bool()>& done) {
  MSG msg = {};
  while (!done()) {
    const int step = Step(msg);
    if (step == 0) {
      // The outer loop ends the program; a modal loop only steps aside.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (step < 0) return false;
  }
  return true;
}

MessageFilter AcceleratorFilter(HACCEL accelerators, HWND (*target)()) {
  return [accelerators, target](MSG& msg) {
    if (!accelerators) return false;
    const HWND to = target ? target() : msg.hwnd;
    return to && TranslateAcceleratorA(to, accelerators, &msg) != 0;
  };
}

}  // namespace shell
