#include "ScreenLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "MessagePump.h"
#include "NamedLockWait.h"

namespace ovtest {

namespace {

// Window cases take a few seconds each; ten minutes means a case is stuck.
constexpr DWORD kLockWaitMs = 600000;
// The activation moves at once on an idle screen; this is room for a loaded one.
constexpr DWORD kActivateWaitMs = 5000;

// Screen locks this process holds now.
std::atomic<int> g_held{0};

// Watches one thread's top-level windows through two hooks of that thread:
// WH_CBT sees each activation, WH_CALLWNDPROC the WM_WINDOWPOSCHANGED that
// shows a window, with or without the activation. The hooks are in place
// only while the screen is not held: a hooked message costs a Wine server
// round trip, and the cases that hold the screen send the most messages.
class CScreenWatch final {
 public:
  static CScreenWatch& Instance() {
    static CScreenWatch watch;
    return watch;
  }

  void Start() {
    _thread = ::GetCurrentThreadId();
    _reported.clear();
    _on = true;
    Update();
  }
  void Stop() {
    _on = false;
    Update();
  }
  // Called as a lock of this process is taken or given back.
  void Update() {
    if (::GetCurrentThreadId() != _thread) return;
    const bool wanted = _on && g_held == 0;
    if (wanted && !_cbt) {
      _cbt = ::SetWindowsHookExA(WH_CBT, &OnCbt, nullptr, _thread);
      _sent = ::SetWindowsHookExA(WH_CALLWNDPROC, &OnSent, nullptr, _thread);
      if (!_cbt || !_sent) ADD_FAILURE() << "the screen watch has no hook: " << ::GetLastError();
    } else if (!wanted && _cbt) {
      ::UnhookWindowsHookEx(_cbt);
      if (_sent) ::UnhookWindowsHookEx(_sent);
      _cbt = _sent = nullptr;
    }
  }

 private:
  static LRESULT CALLBACK OnCbt(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) Instance().Complain(reinterpret_cast<HWND>(wp), "activated");
    return ::CallNextHookEx(nullptr, code, wp, lp);
  }
  static LRESULT CALLBACK OnSent(int code, WPARAM wp, LPARAM lp) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION && sent->message == WM_WINDOWPOSCHANGED &&
        (reinterpret_cast<const WINDOWPOS*>(sent->lParam)->flags & SWP_SHOWWINDOW) &&
        !(::GetWindowLongPtrA(sent->hwnd, GWL_STYLE) & WS_CHILD)) {
      Instance().Complain(sent->hwnd, "shown");
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
  }

  // Once a window and case: a window shown with the activation is both.
  // Destroying the active window hands the activation on, to no window or
  // to one of another process: this thread takes nothing from anyone then.
  void Complain(HWND window, const char* what) {
    if (!window || ::GetWindowThreadProcessId(window, nullptr) != _thread) return;
    if (!_reported.insert(window).second) return;
    char name[64] = {};
    char title[128] = {};
    ::GetClassNameA(window, name, sizeof name);
    ::GetWindowTextA(window, title, sizeof title);
    ADD_FAILURE() << "a window (class \"" << name << "\", title \"" << title << "\") was " << what
                  << " while this case held no screen lock (ovtest::CScreenLock): a window of "
                     "a case holding it loses the activation or the pointer to it";
  }

  DWORD _thread = 0;
  bool _on = false;
  HHOOK _cbt = nullptr;
  HHOOK _sent = nullptr;
  std::set<HWND> _reported;
};

}  // namespace

CScreenLock::CScreenLock() : _mutex(::CreateMutexA(nullptr, FALSE, "OvTestScreen")) {
  const DWORD wait =
      _mutex.Get() ? WaitForTestLock(_mutex.Get(), "OvTestScreen", kLockWaitMs) : WAIT_FAILED;
  _held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (!_held) {
    ADD_FAILURE() << "the screen lock was not had (wait " << wait << ", error " << ::GetLastError()
                  << ")";
    return;
  }
  ++g_held;
  CScreenWatch::Instance().Update();
}

CScreenLock::~CScreenLock() {
  if (!_held) return;
  --g_held;
  ::ReleaseMutex(_mutex.Get());
  CScreenWatch::Instance().Update();
}

bool CScreenLock::MakeActive(HWND window) const {
  if (!_held || !::IsWindow(window)) return false;
  const auto active = [window] {
    return ::GetForegroundWindow() == window && ::GetActiveWindow() == window;
  };
  if (!active()) ::SetForegroundWindow(window);
  return PumpUntil(active, kActivateWaitMs, kPumpCheckFirst);
}

void StartScreenWatch() { CScreenWatch::Instance().Start(); }

void StopScreenWatch() { CScreenWatch::Instance().Stop(); }

}  // namespace ovtest
