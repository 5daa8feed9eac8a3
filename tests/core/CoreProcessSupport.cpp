// The core as a process in a test; see CoreProcessSupport.h.
#include "CoreProcessSupport.h"

#include "CoreMessages.h"
#include "CoreTestSupport.h"
#include "ProgramStart.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "notify/NotifyWindowProtocol.h"

#include <vector>

namespace coretest {

namespace {

// Time limit for a process to go away after termination, and for a notify window program to show
// its window or close.
constexpr DWORD kEndWaitMs = 30000;

}  // namespace

HWND FindCore() { return FindWindowA(kCoreWindowClass, kCoreWindowTitle); }

bool CCoreProcess::Start(char drive, HWND notify, const char* kinds) {
  Kill();
  std::string relative = OV_CORE_EXE_RELATIVE;
  ReplaceAll(relative, "/", "\\");
  // The notify window handle goes in as eight hex digits, cut to 32 bits; for example, 0x1234
  // becomes "00001234".
  std::string line = FormatString("\"%s%s\" /d %c /w %08X /p %s",
                                  ovtest::ExecutableFolder().c_str(), relative.c_str(), drive,
                                  static_cast<unsigned>(reinterpret_cast<UINT_PTR>(notify)), kinds);
  // The core inherits this environment. Passing nullptr removes the variable, so a kept-pauses run
  // starts with it absent.
  SetEnvironmentVariableA("OV_TEST_NO_PHASE_PAUSE", _keep_phase_pauses ? nullptr : "1");
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  // The thread handle is closed when this scope ends; only the process handle is kept for waits
  // and termination.
  const CHandle thread(process.hThread);
  _process.Reset(process.hProcess);
  return true;
}

bool CCoreProcess::IsRunning() const {
  // False when no process was ever started. A zero-length wait that times out means the process
  // still runs.
  return _process && WaitForSingleObject(_process.Get(), 0) == WAIT_TIMEOUT;
}

bool CCoreProcess::WaitExit(DWORD limit_ms) const {
  return ovtest::PumpUntil([this] { return !IsRunning(); }, limit_ms, kCorePump);
}

bool CCoreProcess::End(DWORD limit_ms) const {
  const HWND core = FindCore();
  // Returns false at once, without waiting, when no core window exists or the post fails.
  if (!core || !PostMessageA(core, Msg(kMsgRequestEnd), 0, 0)) return false;
  return WaitExit(limit_ms);
}

void CCoreProcess::Kill() {
  if (!IsRunning()) return;
  TerminateProcess(_process.Get(), 1);
  // Waits so the old process is gone before Start launches a new core or the destructor returns.
  WaitForSingleObject(_process.Get(), kEndWaitMs);
}

// Set here so that programs started during this object's life inherit the folder; the destructor
// removes the variable again.
CInstallFolder::CInstallFolder() { SetEnvironmentVariableA("OV_INSTALL_DIR", _dir.Path().c_str()); }

CInstallFolder::~CInstallFolder() { SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr); }

std::string CInstallFolder::Place(const std::string& source, const char* name) const {
  const std::string path = _dir.File(name);
  // An existing file of that name is overwritten. An empty string marks a failed copy.
  return CopyFileA(source.c_str(), path.c_str(), FALSE) ? path : std::string();
}

std::string NotifyWindowProgram() { return ovtest::ExecutableFolder() + OV_NOTIFY_WINDOW_EXE; }

CNotifyWindowProgram::CNotifyWindowProgram(const std::string& program,
                                           const CRecorderWindow& record, HWND core, char drive,
                                           NotifyWindowLook look) {
  std::string arguments =
      FormatString(" /r %08X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(record.Get())));
  if (core) {
    arguments += FormatString(" /c %08X /d %c",
                              static_cast<unsigned>(reinterpret_cast<UINT_PTR>(core)), drive);
  }
  if (look == NotifyWindowLook::kLauncher) arguments += " /l launcher";
  if (look == NotifyWindowLook::kNotice) arguments += " /l notice";
  // With an empty path or a failed start, both _process and _window stay null.
  if (program.empty() || !StartProcess(BuildCommandLine(program, arguments), SW_HIDE, &_process)) {
    return;
  }
  const UINT shown = notifywindow::ShownMessage();
  ovtest::PumpUntil(
      [&] {
        const std::vector<RecordedMessage> told = record.Of(shown);
        // The window handle is taken from the first shown message's wparam. Waiting also ends
        // early if the program exits first.
        if (!told.empty()) _window = reinterpret_cast<HWND>(told[0].wparam);
        return _window != nullptr || WaitForSingleObject(_process.Get(), 0) == WAIT_OBJECT_0;
      },
      kEndWaitMs, kCorePump);
}

CNotifyWindowProgram::~CNotifyWindowProgram() {
  if (!_process) return;
  if (_window) PostMessageA(_window, WM_CLOSE, 0, 0);
  // If the program is still running after WM_CLOSE and the wait, it is terminated and waited for
  // again.
  if (WaitForSingleObject(_process.Get(), kEndWaitMs) != WAIT_OBJECT_0) {
    TerminateProcess(_process.Get(), 1);
    WaitForSingleObject(_process.Get(), kEndWaitMs);
  }
}

}  // namespace coretest
