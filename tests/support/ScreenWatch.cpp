// Linked into every test program: the screen watch (ScreenLock.h) runs
// around each case, so a case that shows or activates a window without the
// screen lock fails at once instead of, now and then, a window case of
// another process beside it.
#include <gtest/gtest.h>

#include "ScreenLock.h"

namespace {

class CScreenWatchListener final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { ovtest::StartScreenWatch(); }
  void OnTestEnd(const ::testing::TestInfo&) override { ovtest::StopScreenWatch(); }
};

struct CRegistration {
  // gtest owns its listeners.
  CRegistration() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CScreenWatchListener);
  }
};

const CRegistration g_registration;

}  // namespace
