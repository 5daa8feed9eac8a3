// The worker-thread owner; see Worker.h.
#include "Worker.h"

#include <process.h>

#include <utility>

#include "Log.h"

namespace {

uint32_t DefaultEscape(const std::exception* escaped) {
  // A null pointer stands for a thrown value that is no std::exception.
  OV_LOG(kLogError, "スレッド処理中の例外 %s", escaped ? escaped->what() : "不明な例外");
  return kWorkerEscaped;
}

uint32_t RunJob(const WorkerJob& job) {
  // finish and the posted message both receive this value: the body's result, or what the escape
  // report answered.
  const uint32_t result = RunBehindBarrier(job.body, job.escaped);
  if (job.finish) {
    // finish runs behind its own barrier with no escape handler. A throwing finish logs the
    // default line, and the thread's result stays the body's.
    RunBehindBarrier(
        [&job, result] {
          job.finish(result);
          return result;
        },
        nullptr);
  }
  // The result travels as the LPARAM. PostMessageA does not wait for the window, and its failure
  // is ignored.
  if (job.window) PostMessageA(job.window, job.message, 0, static_cast<LPARAM>(result));
  return result;
}

// Hands an escape to its report, which is called in place: a copy of it
// could fail as well.
uint32_t Report(const WorkerEscape& escaped, const std::exception* thrown) noexcept {
  // Report is noexcept, so this catch keeps a throwing report from ending the process.
  try {
    return escaped ? escaped(thrown) : DefaultEscape(thrown);
  } catch (...) {
    // A report that fails (no memory for its line) leaves the result only.
    return kWorkerEscaped;
  }
}

}  // namespace

uint32_t RunBehindBarrier(const std::function<uint32_t()>& body,
                          const WorkerEscape& escaped) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    return Report(escaped, &e);
  } catch (...) {
    return Report(escaped, nullptr);
  }
}

// If CreateEventA fails, _stop stays null. Start and Stop check for that before touching it.
CWorker::CWorker() : _stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CWorker::~CWorker() { StopAndAwait(); }

CWorker::CWorker(CWorker&& other) noexcept
    : _stop(std::move(other._stop)),
      _thread(std::move(other._thread)),
      _job(std::move(other._job)),
      _unresumed(std::exchange(other._unresumed, false)) {}

CWorker& CWorker::operator=(CWorker&& other) noexcept {
  // Without this check, StopAndAwait would stop and wait for the very thread being kept.
  if (this == &other) return *this;
  // The held thread is stopped and awaited first, so it does not outlive the job this assignment
  // frees.
  StopAndAwait();
  _stop = std::move(other._stop);
  _thread = std::move(other._thread);
  _job = std::move(other._job);
  _unresumed = std::exchange(other._unresumed, false);
  return *this;
}

void CWorker::StopAndAwait() {
  if (!_thread) return;
  Stop();
  if (_unresumed) {
    // The thread has run nothing of its job yet: it gets an empty one and
    // runs out at once; waiting for it would never end while it slept.
    *_job = WorkerJob([] { return 0u; });
    Resume();
  }
  Join(INFINITE);
}

uintptr_t CWorker::Begin(unsigned(__stdcall* entry)(void*), WorkerJob* job, StartMode mode) {
  return _beginthreadex(nullptr, 0, entry, job, mode == kSuspended ? CREATE_SUSPENDED : 0, nullptr);
}

bool CWorker::Start(WorkerJob job, StartMode mode) {
  // ERROR_BUSY is set by hand because no platform call failed.
  if (_thread) {
    SetLastError(ERROR_BUSY);
    return false;
  }
  // The stop event is cleared so that a Stop meant for the previous thread does not reach the new
  // one.
  if (_stop) ResetEvent(_stop.Get());
  _job = std::make_unique<WorkerJob>(std::move(job));
  const uintptr_t thread = Begin(&CWorker::ThreadMain, _job.get(), mode);
  if (thread == 0) return false;
  _thread.Reset(reinterpret_cast<HANDLE>(thread));
  _unresumed = mode == kSuspended;
  return true;
}

bool CWorker::StartDetached(WorkerJob job) {
  auto owned = std::make_unique<WorkerJob>(std::move(job));
  const uintptr_t thread = Begin(&CWorker::DetachedMain, owned.get(), kRun);
  if (thread == 0) return false;
  // The job is released only once the thread exists. On failure, owned frees it here.
  owned.release();  // the thread's now
  // Closing the handle does not end the thread; it only lets it run unjoined.
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

void CWorker::Resume() {
  if (!_thread) return;
  ResumeThread(_thread.Get());
  _unresumed = false;
}

void CWorker::Stop() {
  if (_stop) SetEvent(_stop.Get());
}

DWORD CWorker::Join(DWORD ms) {
  if (!_thread) return WAIT_OBJECT_0;
  const DWORD wait = WaitForSingleObject(_thread.Get(), ms);
  // Only an ended thread is let go. On a time-out the handle stays for a later Join or Terminate.
  if (wait == WAIT_OBJECT_0) _thread.Reset();
  return wait;
}

void CWorker::Terminate() {
  if (!_thread) return;
  TerminateThread(_thread.Get(), 0);
  // TerminateThread can return before the thread has ended; the wait makes sure it has.
  WaitForSingleObject(_thread.Get(), INFINITE);
  _thread.Reset();
  _unresumed = false;
}

bool CWorker::IsRunning() const {
  return _thread && WaitForSingleObject(_thread.Get(), 0) == WAIT_TIMEOUT;
}

unsigned __stdcall CWorker::ThreadMain(void* job) {
  return static_cast<unsigned>(RunJob(*static_cast<const WorkerJob*>(job)));
}

unsigned __stdcall CWorker::DetachedMain(void* job) {
  // The detached thread owns its job and frees it when RunJob returns.
  const std::unique_ptr<WorkerJob> owned(static_cast<WorkerJob*>(job));
  return static_cast<unsigned>(RunJob(*owned));
}
