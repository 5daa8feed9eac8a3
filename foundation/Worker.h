// One owner per worker thread: it starts the thread with a stop event of its
// own, runs the thread's body behind the one catch-all barrier, passes the
// result on (to a finishing step and, optionally, to a window as a posted
// message) and waits for the thread's end, with a time-out where the owner
// has one and a hard end (termination) for the owners whose design has one.
//
// Threads: a CWorker is started, joined, terminated and destroyed by its
// owner's thread; Stop may be called from any thread (it only sets the
// event). The job's steps run on the worker: what they share with the owner
// is theirs to guard, and they reach windows only by posting.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "Handle.h"
#include "OvWindows.h"

// The result of a body that threw when its job names no other.
constexpr uint32_t kWorkerEscaped = 0xFFFFFFFF;

// What escaped a body: the exception, or null for one that is no
// std::exception. Logs the job's one line and answers the result the body
// stands for.
using WorkerEscape = std::function<uint32_t(const std::exception* escaped)>;

struct WorkerJob {
  WorkerJob() = default;
  // A job that is its body alone: the barrier's line, no finish, no post.
  WorkerJob(std::function<uint32_t()> work) : body(std::move(work)) {}

  // The work; its value is the thread's exit code and the result passed on.
  std::function<uint32_t()> body;
  // Called once when the body throws. Without it the barrier logs a line of
  // its own and the result is kWorkerEscaped.
  WorkerEscape escaped;
  // Runs on the worker after the body (or its escape) with the result,
  // before the post; behind the barrier too.
  std::function<void(uint32_t result)> finish;
  // Where the result goes: posted as (0, result) after finish. No window, no
  // post.
  HWND window = nullptr;  // not owned
  UINT message = 0;
};

// Runs the body behind the barrier: what escapes it is handed to `escaped`
// once (or, without one, logged with the barrier's own line). Never throws.
// For loops on one thread that must outlive a failed round as well as for
// thread bodies.
uint32_t RunBehindBarrier(const std::function<uint32_t()>& body,
                          const WorkerEscape& escaped) noexcept;

class CWorker final {
 public:
  enum StartMode { kRun, kSuspended };

  // Makes the stop event (manual-reset); StopEvent is null when it could not
  // be made.
  CWorker();
  // Stops a thread still held and waits for it as long as it takes: nothing
  // the job uses is freed before the thread has ended. A thread started
  // suspended and never resumed ends without running its job.
  ~CWorker();
  CWorker(const CWorker&) = delete;
  CWorker& operator=(const CWorker&) = delete;
  CWorker(CWorker&& other) noexcept;
  CWorker& operator=(CWorker&& other) noexcept;

  // Starts the job on a new thread, the stop event cleared first. False (the
  // platform error kept as the last error, nothing logged: the owner knows
  // what failed) while a thread is held or when none could start. A
  // suspended thread runs once Resume is called: its handle is known first.
  bool Start(WorkerJob job, StartMode mode = kRun);
  void Resume();
  // Starts a job that no one joins: the thread frees its job when it ends,
  // and the program may end first. Only for awaiting the end of work whose
  // owner has already gone.
  static bool StartDetached(WorkerJob job);

  // Sets the stop event; a body sees it through StopEvent.
  void Stop();
  HANDLE StopEvent() const { return _stop.Get(); }

  // Waits up to ms for the thread. WAIT_OBJECT_0 once it has ended (or when
  // none is held): the thread is let go. WAIT_TIMEOUT, or WAIT_FAILED with
  // the last error set: it is still held.
  DWORD Join(DWORD ms = INFINITE);
  // The hard end of a thread that did not stop in time: terminated, then
  // awaited. It leaves whatever the thread held (the heap's lock, a mutex)
  // as it was, so only the owners whose design ends a thread so use it.
  void Terminate();

  // A thread is held (it may have ended).
  bool IsStarted() const { return static_cast<bool>(_thread); }
  // A thread is held and has not ended.
  bool IsRunning() const;
  HANDLE Handle() const { return _thread.Get(); }

 private:
  static unsigned __stdcall ThreadMain(void* job);
  static unsigned __stdcall DetachedMain(void* job);
  static uintptr_t Begin(unsigned(__stdcall* entry)(void*), WorkerJob* job, StartMode mode);

  // Stops and awaits the held thread (the destructor, a move over it).
  void StopAndAwait();

  CHandle _stop;
  CHandle _thread;
  std::unique_ptr<WorkerJob> _job;  // outlives its thread
  bool _unresumed = false;          // started suspended, Resume not called yet
};
