// A program that shows a window of the core's class and title without
// being the core. Copied into a test's install folder as
// "Ostrovelle_Core.exe" it is the installed core; run from the build folder
// it is another program posing as the core.
//
//   test_core_window /d E /w 001A02B4 /p ... [/busy 00000002] [/stay]
//                    [/hang] [/r 001A0300]
//
// For each WM_APP + i (wParam, lParam) its window gets, it posts the core's
// i-th report (CoreWindowProtocol.h: OVEVNotifyError first, then the
// progress, the map charge's questions and phases) with the same parameters
// to the /w window, as the core reports. A reconfirmation is answered with
// /busy (hexadecimal; nothing reserved without it); with /hang only once the
// release event (CoreWindowProtocol.h) is set, a core too busy to answer.
// OVEVRequestEnd ends it, unless /stay (a core that keeps writing); WM_CLOSE
// always does. With /r it tells that window of each reconfirmation, end
// request and abort request it gets, and answers a sync
// (CoreWindowProtocol.h). Exit code: 0, or 1 without a /w
// window or a window of its own.
#include "OvWindows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CoreMessages.h"
#include "CoreWindowProtocol.h"

namespace {

HWND g_notify = nullptr;
HWND g_record = nullptr;
LRESULT g_busy = 0;
bool g_stays = false;
HANDLE g_release = nullptr;  // with /hang

// The hexadecimal value after an option ("/w "), 0 without the option.
unsigned long long OptionValue(const char* command_line, const char* option) {
  const char* found = command_line ? strstr(command_line, option) : nullptr;
  return found ? strtoull(found + strlen(option), nullptr, 16) : 0;
}

// A window number travels as 32 bits; widened as handles are widened.
HWND WindowOption(const char* command_line, const char* option) {
  const unsigned long long value = OptionValue(command_line, option);
  return reinterpret_cast<HWND>(
      static_cast<INT_PTR>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

void Record(UINT message, WPARAM wp) {
  if (g_record) PostMessageA(g_record, message, wp, 0);
}

// A hung core is still bounded: a test that never releases it does not
// leave it behind for good.
constexpr DWORD kLongestHangMs = 60000;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message >= corewindow::kPostReport &&
      message < corewindow::kPostReport + corewindow::kReportCount) {
    const char* report = corewindow::kReports[message - corewindow::kPostReport];
    PostMessageA(g_notify, RegisterOvMessage(report), wp, lp);
    return 0;
  }
  if (message == corewindow::kSync) {
    Record(corewindow::kSynced, wp);
    return 0;
  }
  if (message == RegisterOvMessage(kMsgRequestReconfirm)) {
    Record(corewindow::kAsked, static_cast<WPARAM>(g_busy));
    if (g_release) WaitForSingleObject(g_release, kLongestHangMs);
    return g_busy;
  }
  if (message == RegisterOvMessage(kMsgRequestAbort)) {
    Record(corewindow::kAbortAsked, static_cast<WPARAM>(lp));
    return 0;
  }
  if (message == RegisterOvMessage(kMsgRequestEnd)) {
    Record(corewindow::kEndAsked, 0);
    if (!g_stays) DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, message, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  g_notify = WindowOption(command_line, "/w ");
  if (!g_notify) return 1;
  g_record = WindowOption(command_line, "/r ");
  g_busy = static_cast<LRESULT>(OptionValue(command_line, "/busy "));
  g_stays = command_line && strstr(command_line, "/stay") != nullptr;
  if (command_line && strstr(command_line, "/hang") != nullptr) {
    char name[64];
    corewindow::ReleaseEventName(GetCurrentProcessId(), name);
    g_release = CreateEventA(nullptr, TRUE, FALSE, name);
  }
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
