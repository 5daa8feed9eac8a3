// The start-up every program runs from its WinMain: the log, the system
// check, the command line, one instance (a second start hands over to the
// running one), the hidden start-up window, COM, the program's loop with its
// filters, and the teardown. What differs between the programs comes in
// ProgramArgs: texts, resources and hooks at fixed points of the run (the
// window framework's start and end are the launcher's and the music
// manager's hooks: the shell does not depend on the framework).
//
// Thread contract: the main thread, once per process (tests call it more
// than once with their own hooks).
#pragma once

#include <functional>
#include <vector>

#include "OvWindows.h"
#include "shell/MessageLoop.h"
#include "shell/StartupWindow.h"

namespace shell {

// What the command line decides: the instance this start claims.
struct InstanceClaim {
  const char* mutex = nullptr;  // created owned and held until the program ends
  // A second start brings this window of the running instance to the front
  // and ends...
  const char* running_class = nullptr;
  const char* running_title = nullptr;
  // ...unless this is set: it is then given the mutex (null when it could
  // not be opened) and tells whether this start goes on as the program. A
  // start that does not ends with the code it leaves in *exit_code (0 when
  // it leaves none), so that whoever started it can tell a start that was
  // handed over from one that was not.
  std::function<bool(HANDLE mutex, int* exit_code)> take_over;
};

struct ProgramArgs {
  // The hidden start-up window; its instance is the program's.
  StartupWindowArgs window;
  // Opens the program's own log first and ends it last; a test keeps its
  // captured log instead.
  bool own_log = true;
  // Right after the log opens (the message-box handler).
  std::function<void()> prepare;
  // The system's type (Version.h's OSType); GetOSType unless set.
  std::function<int()> os_type;
  // Tells the user that the system is refused (the log has the line); the
  // program then ends.
  std::function<void()> refuse_system;
  // Reads the command line, logging as it goes, and names the instance;
  // false ends the program here. Required.
  std::function<bool(InstanceClaim* claim)> read_command;
  // The accelerator table's resource (none when 0); its commands go to the
  // start-up window when `accelerators_to_window`, else to the message's own
  // window.
  int accelerators = 0;
  bool accelerators_to_window = false;
  // The loop's filters after the accelerators.
  std::vector<MessageFilter> filters;
  // Once the start-up window exists, before COM (the window framework).
  std::function<void()> initialize;
  // Apartment-threaded COM on the main thread for the run.
  bool com = false;
  // Opens what the program lives for; false leaves the loop out. Given the
  // start-up window. An exception it throws is logged and counts as false.
  std::function<bool(HWND startup)> open;
  // After the loop (and COM's end), before the log ends.
  std::function<void()> close;
  // After the log has ended.
  std::function<void()> finish;
};

// The body of WinMain: 0 after every early exit but a second start's that
// gives a code of its own, else the quit message's code.
int RunProgram(const ProgramArgs& args);

}  // namespace shell
