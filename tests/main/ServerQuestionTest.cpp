// The launcher's question owner: the events its steps watch (the shared,
// auto-reset cancel event is consumed once seen; a question without one
// watches its stop event alone), Stop leaves the shared event alone while
// Cancel sets it, and a thrown step is logged once with the question's words.
#include "server/ServerQuestion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Handle.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

std::string PrivateName(const char* what) {
  return FormatString("OvQuestionTest_%s_%lu", what, GetCurrentProcessId());
}

TEST(ServerQuestionTest, StepsSeeTheStopAndTheSharedCancel) {
  struct Case {
    const char* name;
    bool has_cancel;
    bool cancel;  // Cancel rather than Stop
  };
  const Case cases[] = {
      {"stop, no shared event", false, false},
      {"stop leaves the shared event alone", true, false},
      {"cancel sets both", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = PrivateName("cancel");
    mainwin::CServerQuestion question(c.has_cancel ? name.c_str() : nullptr);
    ASSERT_TRUE(question.IsReady());
    EXPECT_EQ(question.CancelEvent() != nullptr, c.has_cancel);
    const mainwin::QuestionEvents events = question.Events();
    EXPECT_FALSE(events.Cancelled());
    if (c.cancel) {
      question.Cancel();
    } else {
      question.Stop();
    }
    EXPECT_TRUE(events.Cancelled());
    EXPECT_TRUE(events.Cancelled());  // the stop event stays set
    // Stop leaves it unset; Cancel's was consumed by the first look.
    if (c.has_cancel) {
      EXPECT_EQ(WaitForSingleObject(question.CancelEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
  }
}

TEST(ServerQuestionTest, SharedCancelAloneIsConsumedOnceSeen) {
  const std::string name = PrivateName("shared");
  mainwin::CServerQuestion question(name.c_str());
  const CHandle other(OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str()));
  ASSERT_TRUE(other);
  SetEvent(other.Get());  // another party cancels
  const mainwin::QuestionEvents events = question.Events();
  EXPECT_TRUE(events.Cancelled());
  EXPECT_FALSE(events.Cancelled());
}

TEST(ServerQuestionTest, ThrownStepIsLoggedOnceWithTheQuestionsWords) {
  struct Case {
    const char* name;
    bool standard;
    const char* line;
  };
  for (const Case& c : {Case{"std", true, "テスト問い合わせ中の例外 no reply"},
                        Case{"other", false, "テスト問い合わせ中の例外"}}) {
    SCOPED_TRACE(c.name);
    ovtest::CLogCapture log;
    mainwin::CServerQuestion question;
    WorkerJob job;
    job.body = [&c]() -> uint32_t {
      if (c.standard) throw std::runtime_error("no reply");
      throw 1;
    };
    job.escaped = mainwin::QuestionEscape("テスト問い合わせ中の例外", 0x40FFFF);
    uint32_t result = 0;
    job.finish = [&result](uint32_t value) { result = value; };
    ASSERT_TRUE(question.Start(job));
    ASSERT_EQ(question.Join(10000), WAIT_OBJECT_0);
    EXPECT_EQ(result, 0x40FFFFu);
    const std::vector<std::string> errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.line), std::string::npos) << errors[0];
  }
}

}  // namespace
