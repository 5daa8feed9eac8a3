// The worker-thread owner; see Worker.h.
#include "Worker.h"

#include <process.h>

#include <utility>

#include "Log.h"

namespace {

uint32_t DefaultEscape(const std::exception* escaped) {
  OV_LOG(kLogError, "スレッド処理中の例外 %s", escaped ? escaped->what() : "不明な例外");
  return kWorkerEscaped;
}

uint32_t RunJob(const WorkerJob& job) {
  const uint32_t result = RunBehindBarrier(job.body, job.escaped);
  if (job.finish) {
    RunBehindBarrier(
        [&job, result] {
          job.finish(result);
          return result;
        },
        nullptr);
  }
  if (job.window) PostMessageA(job.window, job.message, 0, static_cast<LPARAM>(result));
  return result;
}

}  // namespace

uint32_t RunBehindBarrier(const std::function<uint32_t()>& body, const WorkerEscape& escaped) {
  const WorkerEscape& report = escaped ? escaped : WorkerEscape(&DefaultEscape);
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      return report(&e);
    } catch (...) {
      // A report that fails (no memory for its line) leaves the result only.
    }
  } catch (...) {
    try {
      return report(nullptr);
    } catch (...) {
    }
  }
  return kWorkerEscaped;
}

CWorker::CWorker() : _stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CWorker::~CWorker() {
  if (!_thread) return;
  Stop();
  Join(INFINITE);
}

CWorker::CWorker(CWorker&& other) noexcept
    : _stop(std::move(other._stop)),
      _thread(std::move(other._thread)),
      _job(std::move(other._job)) {}

CWorker& CWorker::operator=(CWorker&& other) noexcept {
  if (this == &other) return *this;
  if (_thread) {
    Stop();
    Join(INFINITE);
  }
  _stop = std::move(other._stop);
  _thread = std::move(other._thread);
  _job = std::move(other._job);
  return *this;
}

uintptr_t CWorker::Begin(unsigned(__stdcall* entry)(void*), WorkerJob* job, StartMode mode) {
  return _beginthreadex(nullptr, 0, entry, job, mode == kSuspended ? CREATE_SUSPENDED : 0, nullptr);
}

bool CWorker::Start(WorkerJob job, StartMode mode) {
  if (_thread) {
    SetLastError(ERROR_BUSY);
    return false;
  }
  if (_stop) ResetEvent(_stop.Get());
  _job = std::make_unique<WorkerJob>(std::move(job));
  const uintptr_t thread = Begin(&CWorker::ThreadMain, _job.get(), mode);
  if (thread == 0) return false;
  _thread.Reset(reinterpret_cast<HANDLE>(thread));
  return true;
}

bool CWorker::StartDetached(WorkerJob job) {
  auto owned = std::make_unique<WorkerJob>(std::move(job));
  const uintptr_t thread = Begin(&CWorker::DetachedMain, owned.get(), kRun);
  if (thread == 0) return false;
  owned.release();  // the thread's now
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

void CWorker::Resume() {
  if (_thread) ResumeThread(_thread.Get());
}

void CWorker::Stop() {
  if (_stop) SetEvent(_stop.Get());
}

DWORD CWorker::Join(DWORD ms) {
  if (!_thread) return WAIT_OBJECT_0;
  const DWORD wait = WaitForSingleObject(_thread.Get(), ms);
  if (wait == WAIT_OBJECT_0) _thread.Reset();
  return wait;
}

void CWorker::Terminate() {
  if (!_thread) return;
  TerminateThread(_thread.Get(), 0);
  WaitForSingleObject(_thread.Get(), INFINITE);
  _thread.Reset();
}

bool CWorker::IsRunning() const {
  return _thread && WaitForSingleObject(_thread.Get(), 0) == WAIT_TIMEOUT;
}

unsigned __stdcall CWorker::ThreadMain(void* job) {
  return static_cast<unsigned>(RunJob(*static_cast<const WorkerJob*>(job)));
}

unsigned __stdcall CWorker::DetachedMain(void* job) {
  const std::unique_ptr<WorkerJob> owned(static_cast<WorkerJob*>(job));
  return static_cast<unsigned>(RunJob(*owned));
}
