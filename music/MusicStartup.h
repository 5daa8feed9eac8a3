// The music manager's start-up on the program shell's: the command line
// that chooses the mode (its mutex and the running window a second start
// restores), the framework and the mode's window. Main thread only.
#pragma once

#include <functional>

#include "MusicWindow.h"
#include "OvWindows.h"

namespace ovmusic {

struct MusicRunOptions {
  // Make the two windows; the stand-in manual window and the settings window
  // unless set.
  std::function<MusicWindowPtr()> create_manual;
  std::function<MusicWindowPtr()> create_setting;
  // The system's type (Version.h's OSType); GetOSType unless set.
  std::function<int()> os_type;
  // Opens the program's own log; a test keeps its captured log instead.
  bool open_log = true;
};

// The body of WinMain: 0 after every early exit, else the quit message's
// code. A message-box handler set before the call stays; otherwise the
// error-message box is installed.
int RunMusic(HINSTANCE instance, const char* command_line, const MusicRunOptions& options);

}  // namespace ovmusic
