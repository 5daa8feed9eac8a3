// The core's hidden window: the program shell's start-up window of the
// core's class and title, with the core's own messages (the reservation
// check, the new drive and notify window) and the debug menu's commands,
// and the process-wide values around it: the window and the published
// charge manager. Set on the main thread by the start-up and read by the
// window's hook; main thread only.
#pragma once

#include "OvWindows.h"
#include "shell/StartupWindow.h"

class CCoreManager;

// Null before the window exists, after it is gone and in a second start.
HWND GetCoreWindow();
// Published for the window's hook; null before it is built.
void SetCoreManager(CCoreManager* manager);
CCoreManager* GetCoreManager();
// The published manager's pre-translate filter, for the core's loop and its
// version box: true when the manager took the message.
bool PreTranslateCoreMessage(MSG& msg);

// The start-up window as the core's: class, title, icons and menu, 300 x
// 200 and never shown, the version box on the manager's filter, and the
// core's own messages and commands.
shell::StartupWindowArgs CoreWindowArgs(HINSTANCE instance);
