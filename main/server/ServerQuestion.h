// CServerQuestion: the owner of the launcher's one-shot questions to the
// service (the download page, the update inquiry, the user check, the log
// upload). Each question is a WorkerJob run on the owner's worker: it asks,
// a thrown step is logged once with the question's own words
// (QuestionEscape), its finish keeps what the window reads and logs the end,
// and its result is posted to the window.
//
// One question at a time. A question stops when the owner's stop event is
// set, or the shared cancel event (named, auto-reset, for any party that
// cancels the step) when the question has one: the steps watch both
// through QuestionEvents. Threads: the owner's thread starts, stops, joins
// and destroys it (which stops and awaits a running question); the steps
// run on the worker.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "Handle.h"
#include "OvWindows.h"
#include "Worker.h"

namespace mainwin {

// The events a question's steps watch; not owned.
struct QuestionEvents {
  HANDLE cancel = nullptr;  // the shared one; null when the question has none
  HANDLE stop = nullptr;    // the owner's
  // Whether either is set. Seeing the auto-reset cancel event consumes it.
  bool Cancelled() const;
};

class CServerQuestion final {
 public:
  // cancel_event_name: null for a question only its owner stops.
  explicit CServerQuestion(const char* cancel_event_name = nullptr);
  CServerQuestion(CServerQuestion&&) noexcept = default;
  CServerQuestion& operator=(CServerQuestion&&) noexcept = default;

  // Both events were made.
  bool IsReady() const;
  // Starts the question with the stop event cleared; false (the platform
  // error kept) while one is held or when its thread cannot start.
  bool Start(WorkerJob question) { return _worker.Start(std::move(question)); }
  // A question is held (its result may already have come).
  bool IsRunning() const { return _worker.IsStarted(); }
  // Sets the stop event only: the cancel event is shared with other parties.
  void Stop() { _worker.Stop(); }
  // Sets the cancel event too: every party that waits on it stops.
  void Cancel();
  DWORD Join(DWORD ms = INFINITE) { return _worker.Join(ms); }

  HANDLE StopEvent() const { return _worker.StopEvent(); }
  HANDLE CancelEvent() const { return _cancel.Get(); }
  QuestionEvents Events() const { return {CancelEvent(), StopEvent()}; }

 private:
  bool _has_cancel;
  CHandle _cancel;  // named, auto-reset; empty without a name
  CWorker _worker;
};

// The one line for what escaped a question: "<words> <what>" ("<words>"
// alone for what is no std::exception).
void LogQuestionEscape(const char* words, const std::exception* escaped);
// The barrier's report for a question: that line, then the result the
// question stands for.
WorkerEscape QuestionEscape(const char* words, uint32_t result);

}  // namespace mainwin
