// A program that only says it ran: it sets the event named
// "OvMusicTestRan_" followed by its own file name without extension, which
// a test that planted it under some name waits for. Started with
// "--post-message WINDOW NAME WPARAM" (numbers in hexadecimal) it posts the
// registered message NAME to the window instead, as another process would,
// and ends with 0 when the post was made.
#include <cstdio>
#include <string>

#include "OvWindows.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  unsigned long long window = 0, wparam = 0;
  char message[128] = {};
  if (command_line &&
      std::sscanf(command_line, "--post-message %llx %127s %llx", &window, message, &wparam) == 3) {
    const UINT id = RegisterWindowMessageA(message);
    return id != 0 && PostMessageA(reinterpret_cast<HWND>(static_cast<UINT_PTR>(window)), id,
                                   static_cast<WPARAM>(wparam), 0)
               ? 0
               : 2;
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  const size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  const HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, ("OvMusicTestRan_" + name).c_str());
  if (!event) return 1;
  SetEvent(event);
  CloseHandle(event);
  return 0;
}
