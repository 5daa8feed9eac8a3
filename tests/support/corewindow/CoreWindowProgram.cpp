// The core-window program as the tests start it; see CoreWindowProgram.h.
#include "CoreWindowProgram.h"

#include "CoreWindowProtocol.h"
#include "CoreMessages.h"
#include "InstalledCore.h"
#include "MessagePump.h"
#include "ProgramStart.h"
#include "StringUtil.h"

namespace ovtest {

namespace {

// Bounds the search for the program's window, each sync, and the wait for the program to end
// before it is killed.
constexpr DWORD kLimitMs = 10000;
constexpr char kRecordClass[] = "OvTestCoreWindowRecord";

// Cut to 32 bits for %08X; CoreWindowMain sign-extends the number back into a handle.
unsigned WindowNumber(HWND window) {
  return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window));
}

}  // namespace

std::string CoreWindowProgramPath() { return ExecutableFolder() + OV_CORE_WINDOW_EXE_RELATIVE; }

CCoreWindowInstall::CCoreWindowInstall() {
  // _valid is false if the copy failed, yet OV_INSTALL_DIR is set either way; the destructor
  // deletes the variable.
  _valid = CopyFileA(CoreWindowProgramPath().c_str(), Core().c_str(), FALSE) != FALSE;
  SetEnvironmentVariableA("OV_INSTALL_DIR", _dir.Path().c_str());
}

CCoreWindowInstall::~CCoreWindowInstall() { SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr); }

CCoreWindowProgram::CCoreWindowProgram(const std::string& program, HWND notify, Options options) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &RecordProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kRecordClass;
  // Another object alive at the same time may have registered it.
  _registered = RegisterClassA(&wc) != 0;
  _record = CreateWindowA(kRecordClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
  // Messages that reach the record window before this line find no object and go to
  // DefWindowProcA.
  SetWindowLongPtrA(_record, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Without a notify window, /w names the record window, so the reports come back into this
  // process.
  std::string arguments = FormatString(" /d E /w %08X /p map /r %08X /busy %08X",
                                       WindowNumber(notify ? notify : _record),
                                       WindowNumber(_record), static_cast<unsigned>(options.busy));
  if (options.stays) arguments += " /stay";
  if (options.hangs) arguments += " /hang";
  if (!StartProcess(BuildCommandLine(program, arguments), SW_HIDE, &_process)) return;
  _id = GetProcessId(_process.Get());
  if (options.hangs) {
    char name[64];
    // Both sides build the name from the program's process id. Whichever of them calls
    // CreateEventA first creates the manual-reset event, and the other gets the same one.
    corewindow::ReleaseEventName(_id, name);
    _release.Reset(CreateEventA(nullptr, TRUE, FALSE, name));
  }
  // Messages are pumped while waiting. _window stays null if no window shows up within 10 s.
  PumpUntil([&] { return (_window = FindCoreWindowOf(_id)) != nullptr; }, kLimitMs);
}

CCoreWindowProgram::~CCoreWindowProgram() {
  // Released first: a program blocked in a reconfirmation answer could not handle WM_CLOSE and
  // would be killed after 10 s.
  Release();
  if (_process) {
    if (_window) PostMessageA(_window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(_process.Get(), kLimitMs) != WAIT_OBJECT_0) {
      TerminateProcess(_process.Get(), 1);
    }
  }
  if (_record) DestroyWindow(_record);
  if (_registered) UnregisterClassA(kRecordClass, GetModuleHandleA(nullptr));
}

void CCoreWindowProgram::Release() {
  if (!_release) return;
  // The manual-reset event stays set, so later reconfirmations are answered at once. Dropping the
  // handle lets Sync post syncs again.
  SetEvent(_release.Get());
  _release.Reset();
}

void CCoreWindowProgram::Report(uint32_t word) const { Post(kMsgNotifyError, word, 0); }

void CCoreWindowProgram::Post(const char* report, WPARAM wparam, LPARAM lparam) const {
  const int index = corewindow::ReportIndex(report);
  // A report name not in the table (negative index) is dropped without a post.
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

std::vector<LPARAM> CCoreWindowProgram::Aborts() {
  Sync();
  return _aborts;
}

bool CCoreWindowProgram::Ended() const {
  return !_process || WaitForSingleObject(_process.Get(), 0) == WAIT_OBJECT_0;
}

// Posts from one thread to one window arrive in order: once the program
// has answered a sync posted now, it has handled what this thread (the
// launcher's, the settings window's) posted it before. An ended program
// answers nothing, but what it told the record window is queued here.
void CCoreWindowProgram::Sync() {
  // Marks only grow, and _synced keeps the highest answer, so a late answer to mark 2 cannot end a
  // wait for mark 3.
  const WPARAM mark = ++_marks;
  // While a hang is held the program may be blocked and unable to answer, so nothing is posted;
  // Pump still takes in what is queued.
  if (!_release && !Ended() && PostMessageA(_window, corewindow::kSync, mark, 0)) {
    PumpUntil([&] { return _synced >= mark || Ended(); }, kLimitMs);
  }
  Pump();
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
  if (self && message == corewindow::kAbortAsked) {
    self->_aborts.push_back(static_cast<LPARAM>(wp));
    return 0;
  }
  if (self && message == corewindow::kSynced) {
    if (wp > self->_synced) self->_synced = wp;
    return 0;
  }
  return DefWindowProcA(hwnd, message, wp, lp);
}

// An empty `installed` starts only the impostor. Each ASSERT returns from Start on failure, so a
// failed core leaves no impostor. The last check requires that a lookup by class and title finds
// the impostor's window.
void CCoreBehindImpostor::Start(const std::string& installed, HWND notify, Options core_options,
                                Options impostor_options) {
  if (!installed.empty()) {
    _core = std::make_unique<CCoreWindowProgram>(installed, notify, core_options);
    ASSERT_NE(_core->Window(), nullptr) << "the installed core";
  }
  _impostor =
      std::make_unique<CCoreWindowProgram>(CoreWindowProgramPath(), notify, impostor_options);
  ASSERT_NE(_impostor->Window(), nullptr) << "the impostor";
  ASSERT_EQ(_impostor->Window(), FindWindowA(kCoreWindowClass, kCoreWindowTitle));
}

}  // namespace ovtest
