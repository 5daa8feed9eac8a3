// The map charge's questions to the main program: the download
// confirmation, the unsent-probe question and the card-clear question,
// each posted to the core's window and answered on a pair of named events
// ("Global\EVOVMap..." for yes, the same with "No" appended for no). The
// charge owns one for its runs (the events live as long as the charge);
// the agreement of what to download (CMapDownloadAgreement) and the card's
// upkeep (CMapCardUpkeep) ask through it.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place); the main program sets the answers from its own process.
#pragma once

#include <string>

#include "Handle.h"
#include "OvWindows.h"
#include "map/MapRunContext.h"

class CMapQuestions final {
 public:
  enum Question { kQuestionCardClear = 0, kQuestionDownload, kQuestionVerify, kQuestionProbe };
  enum Answer { kAnswerYes = 0, kAnswerNo, kAnswerAbort, kAnswerWaitFailed };

  CMapQuestions() = default;
  ~CMapQuestions() = default;
  CMapQuestions(const CMapQuestions&) = delete;
  CMapQuestions& operator=(const CMapQuestions&) = delete;

  // The yes event's name ("Global\EVOVMapDownload"); the no event's is this
  // with "No" appended. Tests running side by side give a tag that is
  // appended to every name.
  static std::string EventName(Question question, bool yes);
  static void SetEventTag(const std::string& tag);

  // Creates (or opens) the answer events of every question; part of _Init.
  void OpenEvents();

  // Resets both answers, posts the question to the run's window, then
  // waits for an answer, the run's abort or a failed wait (wait_error: its
  // platform error).
  Answer Ask(const MapRunContext& run, Question question, const char* message, WPARAM wparam,
             LPARAM lparam, DWORD* wait_error);

 private:
  CHandle _answers[4][2];  // [question][yes, no]
};
