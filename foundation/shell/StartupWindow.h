// The hidden start-up window of the launcher and the music manager: a plain
// overlapped window of the program's own class, never shown, that carries
// the program's icon, menu and accelerator commands. Its "about" command
// shows the version box; its "exit" command destroys it, which ends the
// program's loop.
//
// Thread contract: the main thread; the object outlives its window.
#pragma once

#include "OvWindows.h"

namespace shell {

struct StartupWindowArgs {
  HINSTANCE instance = nullptr;
  const char* class_name = nullptr;
  const char* title = nullptr;
  int icon = 0;  // the class's big and small icon
  int menu = 0;  // the class's menu
  int about_command = 0;
  int about_dialog = 0;
  int exit_command = 0;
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
