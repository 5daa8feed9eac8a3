// The running core as the programs trust it: a window of the core's class
// and title whose process runs the installed core's program file. Any
// program can show a window of that class and title, and neither a sent
// answer nor a posted message names its sender, so the process behind the
// window is what is checked.
// Stateless; any thread. A refused window is logged ("Coreプロセス照合失敗")
// each time it is passed over.
#pragma once

#include "Handle.h"
#include "OvWindows.h"

// The window of the core's class and title that process `process_id`
// shows; null when it shows none (and for id 0).
HWND FindCoreWindowOf(DWORD process_id);

// Whether `window`'s process runs the installed core's program; a window
// of another process is logged and refused.
bool IsInstalledCoreWindow(HWND window);

// The first window of the core's class and title whose process runs the
// installed core's program, the others logged and passed over; null when
// there is none. With `process`, that process is handed over too (opened
// for waiting and querying), and its id with `process_id`.
HWND FindInstalledCoreWindow(CHandle* process = nullptr, DWORD* process_id = nullptr);
