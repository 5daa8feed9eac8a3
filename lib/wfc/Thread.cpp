/*
 * Runs a CThread's Run on the foundation worker between InitThread and TermThread, logging any
 * escaping exception and ending with -1.
 */
#include "Thread.h"

#include <utility>

#include "Log.h"
#include "_WindowPolicy.h"

namespace lib::wfc {

bool CThread::Start() {
  WorkerJob job;
  job.body = [this] {
    InitThread();
    return static_cast<uint32_t>(Run());
  };
  job.escaped = [](const std::exception* e) {
    LogEscapedException(e ? e->what() : "unknown exception");
    return static_cast<uint32_t>(-1);
  };
  // After the body or its escape alike.
  job.finish = [](uint32_t) { TermThread(); };
  return _worker.Start(std::move(job));
}

// WAIT_FAILED when no thread was started.
DWORD CThread::Wait(DWORD ms) { return Handle() ? WaitForSingleObject(Handle(), ms) : WAIT_FAILED; }

}  // namespace lib::wfc
