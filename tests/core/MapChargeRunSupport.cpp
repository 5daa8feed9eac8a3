// The map charge's run-test helpers; see MapChargeRunSupport.h.
#include "MapChargeRunSupport.h"

#include <atomic>
#include <map>
#include <thread>

#include "CoreMessages.h"
#include "StringUtil.h"

namespace maptest {

namespace {

// The card space that TestDiskSpace reports, as last given to SetCardSpace.
CardSpace g_space;

}  // namespace

std::string AnswerEvent(CMapQuestions::Question question, bool yes) {
  return CMapQuestions::EventName(question, yes);
}

// The probe question waits for kMsgNoSendProbe with kind 0; the download question uses kind 3, and
// every other question kind 239, the kinds these questions are posted with.
Reply Yes(CMapQuestions::Question question) {
  if (question == CMapQuestions::kQuestionProbe)
    return {kMsgNoSendProbe, 0, AnswerEvent(question, true)};
  const WPARAM kind = question == CMapQuestions::kQuestionDownload ? 3 : 239;
  return {kMsgMapLicense, kind, AnswerEvent(question, true)};
}

// The same message and kind as the Yes reply, so it answers the same question, only through the No
// event.
Reply No(CMapQuestions::Question question) {
  Reply reply = Yes(question);
  reply.event = AnswerEvent(question, false);
  return reply;
}

// Replies are given strictly in order: a reply fires only once the messages with its id and kind
// outnumber the answers already given to that pair, so two replies to one question need two
// askings, and the loop stops at the first reply whose question has not come yet.
bool PumpAnswering(coretest::CRecorderWindow& window, const std::function<bool()>& done,
                   const std::vector<Reply>& replies, DWORD limit_ms) {
  // Answers given so far, per question message and kind.
  std::map<std::pair<UINT, WPARAM>, size_t> answered;
  size_t next = 0;
  const auto answer = [&] {
    while (next < replies.size()) {
      const Reply& r = replies[next];
      const UINT id = coretest::Msg(r.message);
      size_t asked = 0;
      for (const coretest::RecordedMessage& m : window.Of(id)) asked += m.wparam == r.wparam;
      size_t& given = answered[{id, r.wparam}];
      if (asked <= given) break;
      // Creating by name opens the event if it already exists; the handle is closed right after it
      // is set.
      const CHandle event(CreateEventA(nullptr, FALSE, FALSE, r.event.c_str()));
      SetEvent(event.Get());
      ++given;
      ++next;
    }
    return done();
  };
  return ovtest::PumpUntil(answer, limit_ms, coretest::kCorePump);
}

// Runs the step on a worker while this thread pumps messages and answers the questions the step
// posts.
bool RunAnswering(coretest::CRecorderWindow& window, const std::function<void()>& step,
                  const std::vector<Reply>& replies, DWORD limit_ms) {
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    step();
    ended = true;
  });
  const bool in_time = PumpAnswering(
      window, [&] { return ended.load(); }, replies, limit_ms);
  // On a timeout every reply's event is set, so a step still blocked on a question can end and the
  // join below does not hang.
  if (!in_time) {
    for (const Reply& r : replies) {
      const CHandle event(CreateEventA(nullptr, FALSE, FALSE, r.event.c_str()));
      SetEvent(event.Get());
    }
  }
  worker.join();
  // Messages posted at the end of the step are still in the queue.
  ovtest::Pump(coretest::kCorePump);
  return in_time;
}

// Sets the variable for this process for the object's lifetime; the destructor deletes it by
// passing a null value.
CScopedEnvironment::CScopedEnvironment(const char* name, const std::string& value) : _name(name) {
  SetEnvironmentVariableA(name, value.c_str());
}

CScopedEnvironment::~CScopedEnvironment() { SetEnvironmentVariableA(_name.c_str(), nullptr); }

// Three manual-reset events named from the tag, and an environment variable whose value is the
// release event's name.
CHeldChecker::CHeldChecker(const std::string& tag)
    : _release(CreateEventA(nullptr, TRUE, FALSE, ("OvTestChkdsk_" + tag).c_str())),
      _started(CreateEventA(nullptr, TRUE, FALSE, ("OvTestChkdsk_" + tag + "_started").c_str())),
      _done(CreateEventA(nullptr, TRUE, FALSE, ("OvTestChkdsk_" + tag + "_done").c_str())),
      _environment("OV_CHKDSK_HOLD", "OvTestChkdsk_" + tag) {}

CHeldChecker::~CHeldChecker() {
  // Releasing first lets a held check run on to its end before the wait below.
  Release();
  // A checker still on its way would outlive the events and hold the test's
  // output open: let it end first.
  if (WaitStarted(0)) WaitDone(30000);
}

bool CHeldChecker::WaitStarted(DWORD limit_ms) const {
  return WaitForSingleObject(_started.Get(), limit_ms) == WAIT_OBJECT_0;
}

bool CHeldChecker::WaitDone(DWORD limit_ms) const {
  return WaitForSingleObject(_done.Get(), limit_ms) == WAIT_OBJECT_0;
}

void SetCardSpace(const CardSpace& space) { g_space = space; }

// Takes the place of the free-space query: when the space is unknown it fails with
// ERROR_NOT_READY, otherwise it fills each output that is not null, giving the same free value
// both to the caller and as the total free.
BOOL WINAPI TestDiskSpace(LPCSTR, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                          PULARGE_INTEGER total_free) {
  if (!g_space.known) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if (free_to_caller) free_to_caller->QuadPart = g_space.free;
  if (total) total->QuadPart = g_space.total;
  if (total_free) total_free->QuadPart = g_space.free;
  return TRUE;
}

}  // namespace maptest
