// The version box every program shows from its hidden window's menu: a
// dialog resource of the program (an icon, a version line and OK) that ends
// on OK or Cancel (Escape, the close box).
//
// Thread contract: the thread that owns `owner`; the box belongs to it.
#pragma once

#include "OvWindows.h"
#include "shell/MessageLoop.h"

namespace shell {

// Shows dialog resource `dialog` of `instance` modally over `owner` (kept
// disabled meanwhile) and returns when the box has ended. The box runs on a
// copy of `loop`: its filters, those the program chose for the box (none
// unless given), see each message before the box does. A WM_QUIT met
// meanwhile ends the box and is posted again. False when the box could not
// be made.
bool ShowAboutBox(HINSTANCE instance, int dialog, HWND owner, CMessageLoop loop = {});

}  // namespace shell
