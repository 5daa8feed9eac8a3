// The launcher's one-shot questions to the service; see ServerQuestion.h.
#include "server/ServerQuestion.h"

#include "Log.h"

namespace mainwin {

// The cancel event is made only when a name is given; _has_cancel remembers that one was asked
// for, so IsReady can tell a failed creation (empty handle) from a question that never had one.
CServerQuestion::CServerQuestion(const char* cancel_event_name)
    : _has_cancel(cancel_event_name != nullptr),
      _cancel(cancel_event_name ? CreateEventA(nullptr, FALSE, FALSE, cancel_event_name)
                                : nullptr) {}

bool CServerQuestion::IsReady() const {
  return StopEvent() != nullptr && (_cancel || !_has_cancel);
}

void CServerQuestion::Cancel() {
  if (_cancel) SetEvent(_cancel.Get());
  _worker.Stop();
}

bool QuestionEvents::Cancelled() const {
  // Without a cancel event only the stop event is polled; the zero timeout makes this a check,
  // never a wait.
  if (!cancel) return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
  const HANDLE events[] = {cancel, stop};
  // The cancel event comes first in the array, so when both are set the wait reports, and
  // consumes, the cancel event.
  const DWORD wait = WaitForMultipleObjects(2, events, FALSE, 0);
  return wait == WAIT_OBJECT_0 || wait == WAIT_OBJECT_0 + 1;
}

void LogQuestionEscape(const char* words, const std::exception* escaped) {
  if (escaped) {
    OV_LOG(kLogError, "%s %s", words, escaped->what());
  } else {
    OV_LOG(kLogError, "%s", words);
  }
}

WorkerEscape QuestionEscape(const char* words, uint32_t result) {
  return [words, result](const std::exception* escaped) {
    LogQuestionEscape(words, escaped);
    return result;
  };
}

}  // namespace mainwin
