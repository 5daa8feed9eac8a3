// The manual window's worker threads; see MusicFileThread.h.
#include "manual/MusicFileThread.h"

#include "CoreMessages.h"
#include "Log.h"
#include "manual/MusicFileThreadRequest.h"
#include "_WindowPolicy.h"

#include <utility>

namespace ovmusic {

namespace {

// How long Start waits for an aborted thread that has not ended yet.
constexpr DWORD kEndingThreadWaitMs = 5000;
constexpr DWORD kDestructorAbortMs = 1000;

}  // namespace

CMusicFileThread::CMusicFileThread(const std::string& name)
    : _name(name), _message(RegisterOvMessage(kMsgMusicManual)) {}

CMusicFileThread::~CMusicFileThread() {
  if (_worker.IsStarted()) Abort(kDestructorAbortMs);
  if (_worker.IsStarted()) {
    // The thread still uses this object: wait for it, however long it takes.
    const DWORD start = GetTickCount();
    _worker.Join(INFINITE);
    OV_LOG(kLogInfo, "スレッド終了待ち[%s][%lu ms]", _name.c_str(),
           static_cast<unsigned long>(GetTickCount() - start + kDestructorAbortMs));
  }
  DeleteQueued();
}

bool CMusicFileThread::CreateEvents() {
  // Unnamed: nobody outside this process waits on them, and named ones
  // would be shared by every instance of the program on the desktop.
  if (!_request_event) _request_event.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  return _request_event && _worker.StopEvent();
}

bool CMusicFileThread::IsRunning() const { return _worker.IsRunning(); }

bool CMusicFileThread::IsAborting() const {
  return AbortEvent() && WaitForSingleObject(AbortEvent(), 0) == WAIT_OBJECT_0;
}

bool CMusicFileThread::Start() {
  if (_worker.IsStarted()) {
    if (IsRunning() && !IsAborting()) return true;
    // An aborted thread may still be on its way out; the abort event can be
    // cleared only once it has gone.
    if (_worker.Join(kEndingThreadWaitMs) == WAIT_TIMEOUT) {
      OV_LOG(kLogError, "処理スレッド開始失敗 ERR:0x%08X.", static_cast<unsigned>(WAIT_TIMEOUT));
      return false;
    }
  }
  if (!CreateEvents()) {
    OV_LOG(kLogError, "処理スレッド開始失敗 ERR:0x%08X.", static_cast<unsigned>(GetLastError()));
    return false;
  }
  ResetEvent(AbortEvent());
  {
    lib::wfc::CLock lock(&_lock);
    // Requests left by a thread that ended are taken by the new one.
    if (_queue.empty()) {
      ResetEvent(_request_event.Get());
    } else {
      SetEvent(_request_event.Get());
    }
  }
  WorkerJob job;
  job.body = [this] { return Run(); };
  job.escaped = [](const std::exception*) {
    LogEscapedException("music worker");
    return static_cast<uint32_t>(-1);
  };
  if (!_worker.Start(std::move(job))) {
    OV_LOG(kLogError, "処理スレッド開始失敗 ERR:0x%08X.", static_cast<unsigned>(GetLastError()));
    return false;
  }
  OV_LOG(kLogInfo, "処理スレッドを開始しました。");
  return true;
}

bool CMusicFileThread::Abort(DWORD timeout_ms) {
  if (!_worker.IsStarted()) {
    OV_LOG(kLogError, "処理中断時のスレッドなし.");
    DeleteQueued();
    return false;
  }
  _worker.Stop();
  SetEvent(_request_event.Get());
  if (_worker.Join(timeout_ms) != WAIT_OBJECT_0) {
    OV_LOG(kLogError, "スレッド終了待ちタイムアウト[%s]", _name.c_str());
  }
  OV_LOG(kLogInfo, "スレッド処理を中断しました.");
  DeleteQueued();
  return true;
}

void CMusicFileThread::Enqueue(std::unique_ptr<CMusicFileThreadRequest> request) {
  if (!request) return;
  lib::wfc::CLock lock(&_lock);
  _queue.push_back(std::move(request));
  if (_request_event) SetEvent(_request_event.Get());
}

size_t CMusicFileThread::QueuedCount() {
  lib::wfc::CLock lock(&_lock);
  return _queue.size();
}

void CMusicFileThread::DeleteQueued() {
  std::deque<std::unique_ptr<CMusicFileThreadRequest>> dropped;
  {
    lib::wfc::CLock lock(&_lock);
    dropped.swap(_queue);
  }
  for (const auto& request : dropped) {
    OV_LOG(kLogInfo, "処理待ちリクエストを削除します.[%d]", static_cast<int>(request->kind));
  }
}

std::unique_ptr<CMusicFileThreadRequest> CMusicFileThread::Take() {
  lib::wfc::CLock lock(&_lock);
  std::unique_ptr<CMusicFileThreadRequest> request;
  if (!_queue.empty()) {
    request = std::move(_queue.front());
    _queue.pop_front();
  }
  if (_queue.empty()) ResetEvent(_request_event.Get());
  return request;
}

void CMusicFileThread::PostProgress(int percent) const {
  const HWND target = TargetWindow();
  if (target) PostMessageA(target, _message, kMusicManualProgress, static_cast<LPARAM>(percent));
}

bool CMusicFileThread::PostResult(std::unique_ptr<CMusicFileThreadRequest> request) const {
  if (!request) return false;
  const WPARAM kind = request->kind;
  const HWND target = TargetWindow();
  request->SetPosted(true);
  // A null window would post to this thread's own queue, where nobody reads.
  if (target && PostMessageA(target, _message, kind, reinterpret_cast<LPARAM>(request.get()))) {
    request.release();  // the window owns it now
    return true;
  }
  OV_LOG(kLogError, "応答送信失敗[%d] ERR:0x%08X", static_cast<int>(kind),
         static_cast<unsigned>(GetLastError()));
  request->SetPosted(false);
  return false;
}

uint32_t CMusicFileThread::Run() {
  for (;;) {
    const HANDLE events[2] = {AbortEvent(), _request_event.Get()};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_FAILED) return 1;
    if (IsAborting()) return 0;
    std::unique_ptr<CMusicFileThreadRequest> request = Take();
    if (!request) continue;
    if (!request->Execute(this)) return 0;
    PostResult(std::move(request));
  }
}

}  // namespace ovmusic
