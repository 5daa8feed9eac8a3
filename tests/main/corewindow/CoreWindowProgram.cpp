// A program that shows a window of the core's class and title without
// being the core. Copied into a test's install folder as
// "Ostrovelle_Core.exe" it is the installed core; run from the build folder
// it is another program posing as the core.
//
//   main_test_core_window /d E /w 001A02B4 /p ...   (the core's command line)
//
// For each WM_APP (wParam, lParam) its window gets, it posts OVEVNotifyError
// with the same parameters to the /w window, as the core reports a result.
// A reconfirmation is answered with nothing reserved; OVEVRequestEnd and
// WM_CLOSE end it. Exit code: 0, or 1 without a /w window or a window of
// its own.
#include "OvWindows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CoreMessages.h"

namespace {

HWND g_notify = nullptr;

HWND NotifyWindow(const char* command_line) {
  const char* option = command_line ? strstr(command_line, "/w ") : nullptr;
  if (!option) return nullptr;
  const unsigned long long value = strtoull(option + 3, nullptr, 16);
  // A window number travels as 32 bits; widened as handles are widened.
  return reinterpret_cast<HWND>(
      static_cast<INT_PTR>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_APP) {
    PostMessageA(g_notify, RegisterOvMessage(kMsgNotifyError), wp, lp);
    return 0;
  }
  if (message == RegisterOvMessage(kMsgRequestReconfirm)) return 0;
  if (message == WM_CLOSE || message == RegisterOvMessage(kMsgRequestEnd)) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, message, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  g_notify = NotifyWindow(command_line);
  if (!g_notify) return 1;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kCoreWindowClass;
  RegisterClassA(&wc);
  // Hidden, as the core's own.
  const HWND window =
      CreateWindowExA(0, kCoreWindowClass, kCoreWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                      100, 100, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
