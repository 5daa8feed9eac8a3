// The map charge's questions to the main program; see MapQuestions.h.
#include "map/MapQuestions.h"

#include "CoreMessages.h"
#include "ShareMem.h"
#include "map/MapChargeProgress.h"

namespace {

// [question] = the yes event's name; the no event's adds "No".
constexpr const char* kAnswerEventNames[] = {
    kMapLicenseEvent,
    kMapDownloadEvent,
    kMapVerifyEvent,
    kMapProbeEvent,
};

// Set by tests before any charge runs.
std::string& QuestionEventTag() {
  static std::string tag;
  return tag;
}

}  // namespace

std::string CMapQuestions::EventName(Question question, bool yes) {
  return std::string(kAnswerEventNames[question]) + (yes ? "" : kMapAnswerNoSuffix) +
         QuestionEventTag();
}

void CMapQuestions::SetEventTag(const std::string& tag) { QuestionEventTag() = tag; }

void CMapQuestions::OpenEvents() {
  // The main program answers from its own process, which may run as another
  // user or in another session: it must be able to set the events.
  CFullCtrlSecrAttr security;
  for (int q = kQuestionCardClear; q <= kQuestionProbe; ++q) {
    for (int answer = 0; answer < 2; ++answer) {
      const std::string name = EventName(static_cast<Question>(q), answer == 0);
      _answers[q][answer].Reset(CreateEventA(security.Get(), FALSE, FALSE, name.c_str()));
    }
  }
}

CMapQuestions::Answer CMapQuestions::Ask(const MapRunContext& run, Question question,
                                         const char* message, WPARAM wparam, LPARAM lparam,
                                         DWORD* wait_error) {
  const HANDLE yes = _answers[question][0].Get();
  const HANDLE no = _answers[question][1].Get();
  // Reset before the question goes out: an answer that comes at once must
  // not be erased, an answer left from an earlier question must not count.
  if (yes) ResetEvent(yes);
  if (no) ResetEvent(no);
  PostMapChargeMessage(run.window, message, wparam, lparam);
  HANDLE handles[3] = {yes, no, run.abort_event};
  const DWORD count = handles[2] ? 3 : 2;
  const DWORD waited = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
  if (waited == WAIT_OBJECT_0) return kAnswerYes;
  if (waited == WAIT_OBJECT_0 + 1) return kAnswerNo;
  if (count == 3 && waited == WAIT_OBJECT_0 + 2) return kAnswerAbort;
  *wait_error = GetLastError();
  return kAnswerWaitFailed;
}
