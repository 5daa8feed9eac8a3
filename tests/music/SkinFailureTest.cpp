// A window of the music manager whose skin cannot be read: the toolkit logs
// the failure and throws it, and the program, where it catches it, shows one
// "Skin Load" box with the failure's text; the window is not made.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "manual/ManualWindow.h"
#include "setting/SettingWindow.h"
#include "SkinFailureCapture.h"
#include "SkinWithoutFile.h"
#include "TestSupport.h"
#include "_WindowPolicy.h"

namespace {

bool OpenManualWindow() {
  ovmusic::CManualWindow window;
  return window.CreateMusicWindow();
}

bool OpenSettingWindow() {
  ovmusic::CSettingWindow window;
  return window.CreateMusicWindow();
}

struct SkinFailureCase {
  const char* name;
  const char* missing;  // the skin file that cannot be read
  bool (*open)();       // true when the window was made
};

void PrintTo(const SkinFailureCase& c, std::ostream* os) { *os << c.name; }

class MusicSkinFailureTest : public ::testing::TestWithParam<SkinFailureCase> {
 protected:
  static void SetUpTestSuite() {
    lib::wfc::Initialize(GetModuleHandleA(nullptr), "OvMusicTest", nullptr, nullptr);
    lib::wfc::InitThread();
  }
  static void TearDownTestSuite() {
    lib::wfc::TermThread();
    lib::wfc::Terminate();
  }
};

TEST_P(MusicSkinFailureTest, TheProgramShowsOneBoxWithTheFailuresText) {
  const SkinFailureCase& c = GetParam();
  ovtest::CSkinFailureCapture failures;
  {
    const ovtest::CSkinWithoutFile skin(c.missing);
    EXPECT_FALSE(c.open());
  }
  ovtest::ExpectOneSkinLoadBox(failures, "skin file open error");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MusicSkinFailureTest,
    ::testing::Values(SkinFailureCase{"Manual", "ManualWindow.txt", &OpenManualWindow},
                      SkinFailureCase{"Setting", "SettingWindow.txt", &OpenSettingWindow}),
    ovtest::CaseName());

}  // namespace
