// What test_notify_window (NotifyWindowMain.cpp) and the tests that start
// it agree on beyond the core's own messages.
#pragma once

#include "OvWindows.h"

namespace notifywindow {

// Posted to the record window once, wParam the program's window. A
// registered message, as the record windows of the core's tests keep those.
inline UINT ShownMessage() { return RegisterWindowMessageA("OvTestNotifyWindowShown"); }

}  // namespace notifywindow
