// The hidden start-up window and the hand-over to a running instance; see
// StartupWindow.h.
#include "shell/StartupWindow.h"

#include "Log.h"
#include "shell/AboutBox.h"

#include <exception>

namespace shell {

// Copies the arguments, loop included, and registers the class; the registration's answer is not
// checked, and Create then fails when no class exists.
CStartupWindow::CStartupWindow(const StartupWindowArgs& args) : _args(args) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &Proc;
  wc.hInstance = args.instance;
  wc.hIcon = LoadIconA(args.instance, MAKEINTRESOURCEA(args.icon));
  // Without a small icon the big one serves as both.
  wc.hIconSm =
      args.small_icon ? LoadIconA(args.instance, MAKEINTRESOURCEA(args.small_icon)) : wc.hIcon;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = MAKEINTRESOURCEA(args.menu);
  wc.lpszClassName = args.class_name;
  RegisterClassExA(&wc);
}

CStartupWindow::~CStartupWindow() {
  // Nothing to do when the window was never made or WM_DESTROY has already cleared _window.
  if (!_window) return;
  // Unbound first, so that its end posts no quit into a loop that is over
  // (or into a caller that goes on pumping, a test).
  SetWindowLongPtrA(_window, GWLP_USERDATA, 0);
  DestroyWindow(_window);
}

bool CStartupWindow::Create() {
  // Both sides must be positive to count: width 300 with height 0 gives the system's default size.
  // With CW_USEDEFAULT as the width the system ignores the height, so 0 is passed.
  const bool sized = _args.width > 0 && _args.height > 0;
  // this travels as the creation parameter and is bound to the window in Proc.
  _window = CreateWindowExA(0, _args.class_name, _args.title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                            sized ? _args.width : CW_USEDEFAULT, sized ? _args.height : 0, nullptr,
                            nullptr, _args.instance, this);
  return _window != nullptr;
}

LRESULT CALLBACK CStartupWindow::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The object is bound on WM_NCCREATE; any message before it, or after the destructor unbinds the
  // window, finds no object and goes straight to DefWindowProcA.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<CStartupWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!self) return DefWindowProcA(window, message, wparam, lparam);
  // Exceptions from the hook or the handlers are logged here and answered with 0.
  try {
    LRESULT result = 0;
    if (self->_args.on_message &&
        self->_args.on_message(window, message, wparam, lparam, &result)) {
      return result;
    }
    switch (message) {
      case WM_DESTROY:
        // Clearing _window keeps the destructor from destroying it again and makes Get() null; the
        // quit then ends the program's Run with code 0.
        self->_window = nullptr;
        PostQuitMessage(0);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
      }
      case WM_COMMAND:
        return self->OnCommand(window, wparam, lparam);
      default:
        break;
    }
  } catch (const std::exception& e) {
    LogEscapedException(e.what());
    return 0;
  } catch (...) {
    LogEscapedException("unknown exception");
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CStartupWindow::OnCommand(HWND window, WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam);
  // ShowAboutBox pumps its own loop, so this returns only once the box has ended. The about id is
  // tested first and wins when both ids match.
  if (id == _args.about_command) {
    ShowAboutBox(_args.instance, _args.about_dialog, window, _args.about_loop);
    return 0;
  }
  if (id == _args.exit_command) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, WM_COMMAND, wparam, lparam);
}

bool RestoreRunning(const char* class_name, const char* title) {
  const HWND running = FindWindowA(class_name, title);
  if (!running) return false;
  // Posted, so the restore happens when the running window's thread gets to it.
  PostMessageA(running, WM_SYSCOMMAND, SC_RESTORE, 0);
  ForceForegroundWindow(running);
  return true;
}

bool ForceForegroundWindow(HWND window) {
  HWND front = GetForegroundWindow();
  // With nothing in front, the desktop's Program Manager window is made foreground first.
  if (!front) {
    front = FindWindowA("Progman", "Program Manager");
    if (front) SetForegroundWindow(front);
  }
  // The calling thread joins the front's input, whoever owns the window (a
  // second start brings another process's window forward).
  const DWORD own_thread = GetCurrentThreadId();
  const DWORD front_thread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
  // No other thread to join: the plain call is enough and its answer is returned; the joined path
  // answers true whatever its calls did.
  if (!front || front_thread == own_thread) return SetForegroundWindow(window) != FALSE;
  AttachThreadInput(own_thread, front_thread, TRUE);
  SetForegroundWindow(window);
  SetFocus(window);
  BringWindowToTop(window);
  AttachThreadInput(own_thread, front_thread, FALSE);
  return true;
}

}  // namespace shell
