// A window that a core may report to, in a process of its own: what the
// core's tests stand in for the main program's window with. Copied into a
// test's install folder under the main program's or the music manager's
// name it runs as that installed program; run from anywhere else it is
// another program.
//
//   test_notify_window /r 001A0300 [/c 001A0400 /d E] [/l launcher|notice]
//
// Its window is of a class of its own, untitled; with /l launcher it has
// the launcher's class and title, with /l notice the launcher's class and
// the map charge notice's title.
// Every registered message its window gets (the core's reports and
// questions) is posted on, with the same parameters, to the /r window. With
// /c it first posts OVEVReConstCoreManager (the /d drive, its own window)
// to that core window, as any program on the desktop can. Then it tells
// the /r window its own window (NotifyWindowProtocol.h); so the core has
// that message queued before the test learns of the window. WM_CLOSE ends
// it. Exit code: 0, or 1 without a /r window or a window of its own.
#include "OvWindows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CoreMessages.h"
#include "NotifyWindowProtocol.h"

namespace {

constexpr char kClass[] = "OvTestNotifyWindow";

HWND g_record = nullptr;

// A window number travels as 32 bits; widened as handles are widened.
HWND WindowOption(const char* command_line, const char* option) {
  const char* found = command_line ? strstr(command_line, option) : nullptr;
  if (!found) return nullptr;
  const unsigned long value = strtoul(found + strlen(option), nullptr, 16);
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<int32_t>(value)));
}

char DriveOption(const char* command_line) {
  const char* found = command_line ? strstr(command_line, "/d ") : nullptr;
  return found ? found[3] : 0;
}

struct Look {
  const char* class_name;
  const char* title;
};

Look LookOption(const char* command_line) {
  const char* found = command_line ? strstr(command_line, "/l ") : nullptr;
  if (found && strncmp(found + 3, "launcher", 8) == 0) {
    return {kFrameworkWindowClass, kLauncherTitle};
  }
  if (found && strncmp(found + 3, "notice", 6) == 0)
    return {kFrameworkWindowClass, kMapNoticeTitle};
  return {kClass, ""};
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message >= 0xC000 && message <= 0xFFFF) {
    PostMessageA(g_record, message, wp, lp);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, message, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  g_record = WindowOption(command_line, "/r ");
  if (!g_record) return 1;
  const Look look = LookOption(command_line);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = look.class_name;
  RegisterClassA(&wc);
  const HWND window = CreateWindowExA(0, look.class_name, look.title, WS_POPUP, 0, 0, 1, 1, nullptr,
                                      nullptr, instance, nullptr);
  if (!window) return 1;
  if (const HWND core = WindowOption(command_line, "/c ")) {
    PostMessageA(core, RegisterOvMessage(kMsgReConstCoreManager),
                 static_cast<WPARAM>(static_cast<unsigned char>(DriveOption(command_line))),
                 reinterpret_cast<LPARAM>(window));
  }
  PostMessageA(g_record, notifywindow::ShownMessage(), reinterpret_cast<WPARAM>(window), 0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
