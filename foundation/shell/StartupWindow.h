// The hidden start-up window of every program: a plain overlapped window of
// the program's own class, never shown, that carries the program's icon,
// menu and accelerator commands. Its "about" command shows the version box;
// its "exit" command destroys it, which ends the program's loop. A program
// with messages or commands of its own (the core's) handles them in a hook
// that sees each message first.
//
// Thread contract: the main thread; the object outlives its window.
#pragma once

#include <functional>

#include "OvWindows.h"
#include "shell/MessageLoop.h"

namespace shell {

struct StartupWindowArgs {
  HINSTANCE instance = nullptr;
  const char* class_name = nullptr;
  const char* title = nullptr;
  int icon = 0;        // the class's big icon, and its small one unless set
  int small_icon = 0;  // the class's small icon
  int menu = 0;        // the class's menu
  int width = 0;       // the window's size; the system's default unless set
  int height = 0;
  int about_command = 0;
  int about_dialog = 0;
  // The version box runs on a copy of this loop (its filters see each
  // message first).
  CMessageLoop about_loop;
  int exit_command = 0;
  // Sees each message before the window does; true when it handled the
  // message, whose result is then *result.
  std::function<bool(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result)>
      on_message;
};

class CStartupWindow final {
 public:
  // Registers the class (once per process; a second registration is
  // refused by the system and does no harm).
  explicit CStartupWindow(const StartupWindowArgs& args);
  // Destroys the window without ending the loop: the program is over.
  ~CStartupWindow();
  CStartupWindow(const CStartupWindow&) = delete;
  CStartupWindow& operator=(const CStartupWindow&) = delete;

  // False, with the platform error kept, when the window cannot be made.
  bool Create();
  HWND Get() const { return _window; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnCommand(HWND window, WPARAM wparam, LPARAM lparam);

  StartupWindowArgs _args;
  HWND _window = nullptr;
};

// The running instance's window of the class and title comes to the front
// (restored when minimised); false when there is none.
bool RestoreRunning(const char* class_name, const char* title);

// Brings the window to the front even from a process that is not in front:
// the caller joins the input of the front window's thread for the moment.
bool ForceForegroundWindow(HWND window);

}  // namespace shell
