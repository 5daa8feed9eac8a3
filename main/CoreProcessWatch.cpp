// The watch on the core process; see CoreProcessWatch.h.
#include "CoreProcessWatch.h"

#include <utility>

#include "InstalledCore.h"
#include "Log.h"
#include "ProcessProgram.h"

namespace mainwin {

namespace {

unsigned U(DWORD value) { return static_cast<unsigned>(value); }

}  // namespace

CCoreProcessWatch::~CCoreProcessWatch() { Stop(); }

// The pool's thread: a post, nothing else (the window may be gone).
VOID CALLBACK CCoreProcessWatch::_PostEnded(PVOID context, BOOLEAN) {
  const auto* post = static_cast<const EndedPost*>(context);
  PostMessageA(post->window, post->message, 0, 0);
}

void CCoreProcessWatch::Attach(HWND window, UINT ended_message) {
  _window = window;
  _ended_message = ended_message;
  // A core taken before the window existed (the running core a new
  // launcher ends first) is waited for from now on.
  if (_process && !_wait) _WatchProcess(CHandle(_process.Detach()), _process_id);
}

void CCoreProcessWatch::Watch(CHandle process) {
  if (!process) return;
  _owes_report = true;
  const DWORD process_id = GetProcessIdOf(process.Get());
  _WatchProcess(std::move(process), process_id);
}

bool CCoreProcessWatch::AdoptRunningCore() {
  if (_process) return true;
  CHandle core;
  DWORD process_id = 0;
  if (!FindInstalledCoreWindow(&core, &process_id)) return false;
  OV_LOG(kLogInfo, "Coreプロセス監視開始 PID:%u", U(process_id));
  return _WatchProcess(std::move(core), process_id);
}

HWND CCoreProcessWatch::CoreWindow() {
  if (!AdoptRunningCore()) return nullptr;
  // A started core whose id the system could not give, or one that has
  // ended before its end was taken (a second start hands its charges to
  // the core that already ran): the running installed core is the core.
  if (_process_id == 0 || WaitForSingleObject(_process.Get(), 0) == WAIT_OBJECT_0) {
    return FindInstalledCoreWindow();
  }
  return FindCoreWindowOf(_process_id);
}

bool CCoreProcessWatch::_WatchProcess(CHandle process, DWORD process_id) {
  _StopWait();
  _process = std::move(process);
  _process_id = process_id;
  if (!_window) return true;
  _post = {_window, _ended_message};
  if (!RegisterWaitForSingleObject(&_wait, _process.Get(), &CCoreProcessWatch::_PostEnded, &_post,
                                   INFINITE, WT_EXECUTEONLYONCE)) {
    // Without the wait the end is not noticed, but the reports still count.
    OV_LOG(kLogError, "Coreプロセス監視失敗 ERR:0x%08X", U(GetLastError()));
    _wait = nullptr;
  }
  return true;
}

bool CCoreProcessWatch::TakeEnd(DWORD* exit_code) {
  if (!_process || WaitForSingleObject(_process.Get(), 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(_process.Get(), &code);
  _StopWait();
  _process.Reset();
  // A second start hands its charges to the core that already runs and
  // ends at once: that core is the one to follow. (An ended process has no
  // windows left, so a core window is another process's.)
  if (AdoptRunningCore()) return false;
  *exit_code = code;
  return true;
}

void CCoreProcessWatch::_StopWait() {
  if (!_wait) return;
  // Waits for a callback under way, which only posts.
  UnregisterWaitEx(_wait, INVALID_HANDLE_VALUE);
  _wait = nullptr;
}

void CCoreProcessWatch::Stop() {
  _StopWait();
  _process.Reset();
}

}  // namespace mainwin
