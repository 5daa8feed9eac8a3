/*
 * Supplies the main-window tests with helpers: a popup parent that records chosen messages, a
 * window class held for a scope, settings written and read through the config, box texts as code
 * page 932 bytes, screenshots taken once a window's title band is painted, and child programs
 * started and waited on while pumping messages. A global environment initializes the framework and
 * its thread record before the first test and ends them after the last. CRecordingParent's
 * procedure finds its object through GWLP_USERDATA, which is set from the create parameter on
 * WM_NCCREATE and cleared before destruction.
 */
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

#include "CoreMessages.h"
#include "MessageBoxCapture.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "XvfbScreenshot.h"
#include "_WindowPolicy.h"

namespace maintest {

namespace {

constexpr char kParentClass[] = "OvMainTestRecordingParent";

// The framework's window classes and thread record, once per test process,
// as the program's start-up makes them.
class CWindowEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    lib::wfc::Initialize(GetModuleHandleA(nullptr), "Ostrovelle", nullptr, nullptr);
    lib::wfc::InitThread();
  }
  void TearDown() override {
    lib::wfc::TermThread();
    lib::wfc::Terminate();
  }
};

// Adding the environment at namespace scope makes gtest run SetUp before any test; gtest owns the
// object, and the pointer is kept only to force the call during static initialization.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CWindowEnvironment);

// Only these messages go into a parent's records; all others reach the default procedure
// unrecorded.
bool IsRecorded(UINT message) {
  switch (message) {
    case 0x736:
    case 0x737:
    case 0xA66:
    case 0xB98:
    case 0xB78:
    case 0xB77:
    case WM_CLOSE:
    case WM_ENDSESSION:
    case WM_KEYDOWN:
    case WM_SYSCOMMAND:
      return true;
    default:
      return false;
  }
}

}  // namespace

CRecordingParent::CRecordingParent(int x, int y, int width, int height) {
  // The static initializer registers the class once per process; a failed registration is not
  // retried, and CreateWindowExA then fails, leaving _window null.
  static const ATOM registered = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &CRecordingParent::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = kParentClass;
    return RegisterClassA(&wc);
  }();
  (void)registered;
  // Passing this as the create parameter lets Proc store the object at WM_NCCREATE, before any
  // recorded message arrives.
  _window = CreateWindowExA(0, kParentClass, "recording parent", WS_POPUP | WS_VISIBLE, x, y, width,
                            height, nullptr, nullptr, GetModuleHandleA(nullptr), this);
  UpdateWindow(_window);
}

CRecordingParent::~CRecordingParent() {
  if (_window) {
    // Clearing the user data first keeps messages sent during DestroyWindow from being recorded
    // into an object that is being destroyed.
    SetWindowLongPtrA(_window, GWLP_USERDATA, 0);
    DestroyWindow(_window);
  }
}

CScopedWindowClass::CScopedWindowClass(const char* name, WNDPROC procedure) : _name(name) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  _registered = RegisterClassA(&wc) != 0;
}

CScopedWindowClass::~CScopedWindowClass() {
  // Unregistering only after a successful registration keeps this destructor from removing a class
  // that another owner registered under the same name.
  if (_registered) UnregisterClassA(_name.c_str(), GetModuleHandleA(nullptr));
}

RECT CRecordingParent::Rect() const {
  RECT r = {0, 0, 0, 0};
  GetWindowRect(_window, &r);
  return r;
}

std::vector<CRecordingParent::Record> CRecordingParent::Of(UINT message) const {
  std::vector<Record> found;
  for (const Record& r : _records) {
    if (r.message == message) found.push_back(r);
  }
  return found;
}

std::vector<UINT> CRecordingParent::Sequence() const {
  std::vector<UINT> sequence;
  for (const Record& r : _records) sequence.push_back(r.message);
  return sequence;
}

LRESULT CALLBACK CRecordingParent::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  // Messages that arrive before WM_NCCREATE find null user data and are not recorded.
  auto* self = reinterpret_cast<CRecordingParent*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self && IsRecorded(message)) self->_records.push_back({message, wparam, lparam});
  // WM_CLOSE is recorded and then swallowed, so a close request leaves the parent window alive
  // instead of letting the default procedure destroy it.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wparam, lparam);
}

void WriteSetting(int auto_update, int notifies_later, const SYSTEMTIME& confirmed) {
  COstrovelleConfig config;
  // Fields not set below keep the InitSetting(false) defaults; a failed save fails the calling
  // test through ASSERT.
  config.InitSetting(false);
  config.SetLauncherAutoUpdate(auto_update);
  config.SetNotifiesLater(notifies_later);
  config.SetFinalConfirmationDate(confirmed);
  ASSERT_TRUE(config.SaveSetting());
}

std::vector<std::string> BoxTexts(const ovtest::CMessageBoxCapture& boxes) {
  std::vector<std::string> texts;
  for (const ovtest::CapturedBox& box : boxes.Boxes()) {
    // Two bytes per wide unit, plus one, covers code page 932's double-byte characters; a failed
    // conversion leaves an empty string.
    std::string bytes(box.text.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(932, 0, box.text.c_str(), static_cast<int>(box.text.size()),
                                      &bytes[0], static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(n > 0 ? n : 0);
    texts.push_back(bytes);
  }
  return texts;
}

SYSTEMTIME DaysAgo(int days) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file_time;
  SystemTimeToFileTime(&now, &file_time);
  ULARGE_INTEGER value;
  value.LowPart = file_time.dwLowDateTime;
  value.HighPart = file_time.dwHighDateTime;
  // FILETIME counts 100 ns units, so a day is 86400 × 10^7 of them; for example, 3 days subtracts
  // 2,592,000,000,000.
  value.QuadPart -= static_cast<ULONGLONG>(days) * 86400ull * 10000000ull;
  file_time.dwLowDateTime = value.LowPart;
  file_time.dwHighDateTime = value.HighPart;
  SYSTEMTIME then;
  FileTimeToSystemTime(&file_time, &then);
  return then;
}

int ReadLauncherAutoUpdate() {
  COstrovelleConfig config;
  config.LoadSetting();
  return config.GetLauncherAutoUpdate();
}

int ReadNotifiesLater() {
  COstrovelleConfig config;
  config.LoadSetting();
  return config.GetNotifiesLater();
}

void Screenshot(const std::string& name) {
  std::string error;
  if (!ovtest::SaveXvfbScreenshot(name, &error))
    std::cerr << "screenshot " << name << ": " << error << "\n";
}

namespace {

// Until the window's title band is painted on the screen (a window just
// shown leaves what was under it there until it paints).
bool WaitForTitleBand(HWND window) {
  RECT r;
  // The rectangle is read once, so a window moved later is sampled at its old place; the check
  // looks 200 pixels right of and 3 pixels below its top-left corner and gives false when the
  // colour does not appear within 10000.
  GetWindowRect(window, &r);
  return ovtest::PumpUntil(
      [&] {
        HDC dc = GetDC(nullptr);
        const COLORREF pixel = GetPixel(dc, r.left + 200, r.top + 3);
        ReleaseDC(nullptr, dc);
        return pixel == RGB(45, 65, 100);  // the skins' title band
      },
      10000);
}

}  // namespace

bool ScreenshotWhenShown(HWND window, const std::string& name) {
  const bool shown = WaitForTitleBand(window);
  Screenshot(name);
  return shown;
}

bool ScreenshotOverOwner(HWND owner, HWND window, const std::string& name) {
  const bool shown = WaitForTitleBand(window);
  // Hiding the owner leaves only the window in the shot; SW_SHOWNA shows the owner again without
  // activating it.
  ShowWindow(owner, SW_HIDE);
  ovtest::Pump();
  Screenshot(name);
  ShowWindow(owner, SW_SHOWNA);
  return shown;
}

std::string BuiltProgram(const char* relative) {
  std::string path = relative;
  // For example, "bin/x.exe" becomes "bin\x.exe", appended to the folder of the test executable.
  ReplaceAll(path, "/", "\\");
  return ovtest::ExecutableFolder() + path;
}

CHandle RunningProcess() {
  HANDLE own = nullptr;
  // Turns the current-process pseudo-handle into a real one that can be waited on and queried; if
  // duplication fails, the handle stays null.
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &own,
                  SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, 0);
  return CHandle(own);
}

CStartedProgram::CStartedProgram(const std::string& command_line, DWORD limit_ms)
    : _limit_ms(limit_ms) {
  // CreateProcessA may write into its command-line buffer, so it gets a writable copy; on failure
  // _process stays empty and IsRunning is false.
  std::string line = command_line;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    _process.Reset(info.hProcess);
  }
}

CStartedProgram::~CStartedProgram() {
  // Only a program that is still running is killed, and the wait for its end is bounded by the
  // limit given at construction.
  if (!IsRunning()) return;
  TerminateProcess(_process.Get(), 1);
  WaitForSingleObject(_process.Get(), _limit_ms);
}

bool CStartedProgram::IsRunning() const {
  return _process && WaitForSingleObject(_process.Get(), 0) == WAIT_TIMEOUT;
}

long CStartedProgram::Wait(DWORD limit_ms) const {
  // Pumping keeps this thread's windows answering while the child runs; a timeout gives -1,
  // otherwise the exit code is returned.
  if (!ovtest::PumpUntil([this] { return !IsRunning(); }, limit_ms, ovtest::kPumpPointer)) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(_process.Get(), &code);
  return static_cast<long>(code);
}

HWND CStartedProgram::WaitWindow(const char* title) const {
  HWND window = nullptr;
  ovtest::PumpUntil(
      [&] {
        window = FindWindowA(kFrameworkWindowClass, title);
        // The wait also stops when the program exits; the result is null unless a visible window
        // of the framework class with that title was found.
        return (window && IsWindowVisible(window)) || !IsRunning();
      },
      _limit_ms, ovtest::kPumpPointer);
  return window && IsWindowVisible(window) ? window : nullptr;
}

}  // namespace maintest
