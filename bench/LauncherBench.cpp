// OvLauncherBench: a program of ours measured as a process, for
// launcher_bench.sh, beside a reference process started the same way (this
// program itself with "plain": one plain window of the launcher's size,
// created and painted).
//
//   OvLauncherBench launcher MAIN_EXE [hold seconds=5]
//   OvLauncherBench music MUSIC_EXE DRIVE manual|setting [hold seconds=5]
//   OvLauncherBench reference WIDTH HEIGHT [hold seconds=5]
//
// Prints "<name> <value>" lines:
//   <side>_start: milliseconds from the process's creation until its window
//     is shown and has no part left to paint (the first paint);
//   <side>_size: the window's width and height;
//   <side>_ready: the window is shown; the process is held for the hold
//     seconds with nothing happening, while the script reads its times from
//     /proc (under Wine GetProcessTimes gives about 0 for another process,
//     so this program does not measure them).
// The window is then asked to close (WM_CLOSE) and the process awaited.
// The music manager is told this program's own hidden window as the window
// to report to; the program pumps its messages all along.
// Exit code 0, 1 bad arguments, 2 the program did not start or show.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchTiming.h"
#include "CoreMessages.h"
#include "OvWindows.h"

namespace {

constexpr char kPlainClass[] = "OvLauncherBenchPlain";
constexpr char kPlainTitle[] = "OvLauncherBench plain";
constexpr DWORD kShowLimitMs = 60000;
constexpr double kFoundLimitMs = 15000;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wp, lp);
  }
}

// The reference program: a plain window of the given size.
int RunPlain(int width, int height) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &PlainProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kPlainClass;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&wc);
  const HWND hwnd = CreateWindowExA(0, kPlainClass, kPlainTitle, WS_POPUP | WS_VISIBLE, 100, 100,
                                    width, height, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 2;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

// Handles whatever arrives for this program's windows until the time is up
// or the process ends; true when it ended.
bool PumpFor(HANDLE process, double ms) {
  const double until = NowMs() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    const double left = until - NowMs();
    if (left <= 0) return false;
    const DWORD wait =
        MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) return true;
  }
}

// Starts the command line and waits until the window is shown and painted.
int Measure(const char* side, const std::string& command_line, const char* window_class,
            const char* title, int hold_seconds) {
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  std::string line = command_line;
  const double start = NowMs();
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "OvLauncherBench: cannot start %s\n", command_line.c_str());
    return 2;
  }
  CloseHandle(pi.hThread);
  HWND window = nullptr;
  double shown = 0;
  // A bench, not a test: it looks every 5 ms. A window that exists but has
  // not shown itself painted 15 s later is taken as it is (the idle share
  // is what matters for it; its start figure then says so).
  double found = 0;
  while (NowMs() - start < kShowLimitMs) {
    window = FindWindowA(window_class, title);
    if (window && found == 0) found = NowMs();
    if (window && IsWindowVisible(window) && !GetUpdateRect(window, nullptr, FALSE)) {
      shown = NowMs() - start;
      break;
    }
    if (window && NowMs() - found > kFoundLimitMs) {
      // Where the part left to paint lies, to find who leaves it.
      RECT left = {};
      GetUpdateRect(window, &left, FALSE);
      std::printf("%s_unpainted %d %ld %ld %ld %ld\n", side, IsWindowVisible(window) ? 1 : 0,
                  left.left, left.top, left.right, left.bottom);
      shown = NowMs() - start;
      break;
    }
    if (PumpFor(pi.hProcess, 5)) break;
  }
  int rc = 0;
  if (shown > 0) {
    std::printf("%s_start %.3f\n", side, shown);
    RECT rect = {};
    GetWindowRect(window, &rect);
    std::printf("%s_size %ld %ld\n", side, rect.right - rect.left, rect.bottom - rect.top);
    std::printf("%s_ready 1\n", side);
    std::fflush(stdout);
    PumpFor(pi.hProcess, hold_seconds * 1000.0);
    PostMessageA(window, WM_CLOSE, 0, 0);
  } else {
    std::fprintf(stderr, "OvLauncherBench: %s showed no window\n", side);
    rc = 2;
  }
  if (!PumpFor(pi.hProcess, kShowLimitMs)) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, kShowLimitMs);
  }
  CloseHandle(pi.hProcess);
  std::fflush(stdout);
  return rc;
}

// This program's hidden window, which the music manager reports to.
HWND NotifyWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OvLauncherBenchNotify";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

int Hold(int argc, char** argv, int at) { return argc > at ? std::max(1, std::atoi(argv[at])) : 5; }

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "plain") == 0) {
    return RunPlain(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (argc >= 3 && std::strcmp(argv[1], "launcher") == 0) {
    return Measure("launcher", std::string("\"") + argv[2] + "\"", kFrameworkWindowClass,
                   kLauncherTitle, Hold(argc, argv, 3));
  }
  if (argc >= 5 && std::strcmp(argv[1], "music") == 0) {
    const bool manual = std::strcmp(argv[4], "manual") == 0;
    const HWND notify = NotifyWindow();
    char arguments[128];
    std::snprintf(arguments, sizeof arguments, " /d %c /w %08llX /m %s", argv[3][0],
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(notify)),
                  manual ? "manual" : "setting");
    return Measure(manual ? "music_manual" : "music_setting",
                   std::string("\"") + argv[2] + "\"" + arguments, kFrameworkWindowClass,
                   manual ? kMusicManualTitle : kMusicSettingTitle, Hold(argc, argv, 5));
  }
  if (argc >= 4 && std::strcmp(argv[1], "reference") == 0) {
    char own[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, own, MAX_PATH);
    return Measure("reference", std::string("\"") + own + "\" plain " + argv[2] + " " + argv[3],
                   kPlainClass, kPlainTitle, Hold(argc, argv, 4));
  }
  std::fprintf(stderr,
               "usage: OvLauncherBench launcher MAIN_EXE [hold seconds]\n"
               "       OvLauncherBench music MUSIC_EXE DRIVE manual|setting [hold seconds]\n"
               "       OvLauncherBench reference WIDTH HEIGHT [hold seconds]\n");
  return 1;
}
