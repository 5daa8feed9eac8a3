// The program's message loop; see MessageLoop.h.
#include "shell/MessageLoop.h"

#include <utility>

#include "Log.h"

namespace shell {

namespace {

// The innermost loop whose Run is under way on this thread. Only Run sets it and RunUntil leaves
// it alone, so a nested pump finds the outer loop here.
thread_local const CMessageLoop* t_running = nullptr;

// Makes a loop its thread's running one for a scope, and the outer one again
// after it.
class CRunningScope final {
 public:
  // Keeps the thread's current loop and the destructor puts it back, so nested Run calls unwind in
  // order, even through an exception.
  explicit CRunningScope(const CMessageLoop* loop) : _outer(t_running) { t_running = loop; }
  ~CRunningScope() { t_running = _outer; }
  CRunningScope(const CRunningScope&) = delete;
  CRunningScope& operator=(const CRunningScope&) = delete;

 private:
  const CMessageLoop* _outer;
};

}  // namespace

void CMessageLoop::AddFilter(MessageFilter filter) { _filters.push_back(std::move(filter)); }

// The first filter that answers true stops the walk; with no filters nothing is ever taken.
bool CMessageLoop::PreTranslate(MSG& msg) const {
  for (const MessageFilter& filter : _filters) {
    if (filter(msg)) return true;
  }
  return false;
}

int CMessageLoop::Step(MSG& msg) const {
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  // GetMessage answers -1 on failure and 0 for WM_QUIT, whose code is then in msg.wParam.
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
  const CRunningScope running(this);
  MSG msg = {};
  while (Step(msg) > 0) {
  }
  return static_cast<int>(msg.wParam);
}

bool CMessageLoop::RunUntil(const std::function<bool()>& done, NestedQuit on_quit) const {
  MSG msg = {};
  bool quit = false;
  int quit_code = 0;
  bool ended = true;
  // done() is asked before each wait, so one that already holds returns true without pumping. With
  // kHold a WM_QUIT only marks the quit and keeps its code, the latest when several come; the loop
  // waits on for done() and ends true.
  while (!done()) {
    const int step = Step(msg);
    if (step > 0) continue;
    if (step < 0) {
      ended = false;
      break;
    }
    quit = true;
    quit_code = static_cast<int>(msg.wParam);
    if (on_quit == NestedQuit::kEnd) {
      ended = false;
      break;
    }
  }
  // The outer loop ends the program; a nested loop only steps aside.
  if (quit) PostQuitMessage(quit_code);
  return ended;
}

const CMessageLoop* CMessageLoop::Running() { return t_running; }

bool RunNestedLoop(const std::function<bool()>& done, NestedQuit on_quit) {
  if (const CMessageLoop* running = CMessageLoop::Running())
    return running->RunUntil(done, on_quit);
  return CMessageLoop().RunUntil(done, on_quit);
}

// PM_NOREMOVE looks without taking, limited to exactly one message number for the one window.
bool IsQueued(HWND window, UINT message) {
  MSG msg;
  return PeekMessageA(&msg, window, message, message, PM_NOREMOVE) != FALSE;
}

// A null table makes a filter that never takes anything. Nonzero from TranslateAcceleratorA means
// the key became a command, so the message is consumed.
MessageFilter AcceleratorFilter(HACCEL accelerators, std::function<HWND()> target) {
  return [accelerators, target = std::move(target)](MSG& msg) {
    if (!accelerators) return false;
    const HWND to = target ? target() : msg.hwnd;
    return to && TranslateAcceleratorA(to, accelerators, &msg) != 0;
  };
}

}  // namespace shell
