// The core-window program as the tests start it; see CoreWindowProgram.h.
#include "CoreWindowProgram.h"

#include "corewindow/CoreWindowProtocol.h"
#include "MessagePump.h"
#include "ProgramStart.h"
#include "StringUtil.h"

namespace maintest {

namespace {

constexpr DWORD kLimitMs = 10000;

// The window of the core's class and title that a process shows; null when
// it shows none.
HWND CoreWindowOf(DWORD process_id) {
  for (HWND window = FindWindowExA(nullptr, nullptr, kCoreWindowClass, kCoreWindowTitle); window;
       window = FindWindowExA(nullptr, window, kCoreWindowClass, kCoreWindowTitle)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) return window;
  }
  return nullptr;
}

unsigned WindowNumber(HWND window) {
  return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window));
}

}  // namespace

std::string CoreWindowProgramPath() { return ovtest::ExecutableFolder() + OV_CORE_WINDOW_EXE; }

CCoreWindowInstall::CCoreWindowInstall() {
  _valid = CopyFileA(CoreWindowProgramPath().c_str(), Core().c_str(), FALSE) != FALSE;
  SetEnvironmentVariableA("OV_INSTALL_DIR", _dir.Path().c_str());
}

CCoreWindowInstall::~CCoreWindowInstall() { SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr); }

CCoreWindowProgram::CCoreWindowProgram(const std::string& program, HWND notify, Options options) {
  _record = CreateWindowA(_class.Name(), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(_record, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  std::string arguments = FormatString(" /d E /w %08X /p map /r %08X /busy %08X",
                                       WindowNumber(notify ? notify : _record),
                                       WindowNumber(_record), static_cast<unsigned>(options.busy));
  if (options.stays) arguments += " /stay";
  if (!StartProcess(BuildCommandLine(program, arguments), SW_HIDE, &_process)) return;
  _id = GetProcessId(_process.Get());
  ovtest::PumpUntil([&] { return (_window = CoreWindowOf(_id)) != nullptr; }, kLimitMs);
}

CCoreWindowProgram::~CCoreWindowProgram() {
  if (_process) {
    if (_window) PostMessageA(_window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(_process.Get(), kLimitMs) != WAIT_OBJECT_0) {
      TerminateProcess(_process.Get(), 1);
    }
  }
  if (_record) DestroyWindow(_record);
}

void CCoreWindowProgram::Report(uint32_t word) const { Post(kMsgNotifyError, word, 0); }

void CCoreWindowProgram::Post(const char* report, WPARAM wparam, LPARAM lparam) const {
  const int index = corewindow::ReportIndex(report);
  if (index >= 0) PostMessageA(_window, corewindow::kPostReport + index, wparam, lparam);
}

int CCoreWindowProgram::Asked() {
  Sync();
  return _asked;
}

int CCoreWindowProgram::Ends() {
  Sync();
  return _ends;
}

bool CCoreWindowProgram::Ended() const {
  return !_process || WaitForSingleObject(_process.Get(), 0) == WAIT_OBJECT_0;
}

// Posts from one thread to one window arrive in order: once the program
// has answered a sync posted now, it has handled what this thread (the
// launcher's, the settings window's) posted it before. An ended program
// answers nothing, but what it told the record window is queued here.
void CCoreWindowProgram::Sync() {
  const WPARAM mark = ++_marks;
  if (!Ended() && PostMessageA(_window, corewindow::kSync, mark, 0)) {
    ovtest::PumpUntil([&] { return _synced >= mark || Ended(); }, kLimitMs);
  }
  ovtest::Pump();
}

LRESULT CALLBACK CCoreWindowProgram::RecordProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<CCoreWindowProgram*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self && message == corewindow::kAsked) {
    ++self->_asked;
    return 0;
  }
  if (self && message == corewindow::kEndAsked) {
    ++self->_ends;
    return 0;
  }
  if (self && message == corewindow::kSynced) {
    if (wp > self->_synced) self->_synced = wp;
    return 0;
  }
  return DefWindowProcA(hwnd, message, wp, lp);
}

}  // namespace maintest
