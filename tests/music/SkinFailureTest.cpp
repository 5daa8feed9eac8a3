// A window of the music manager whose skin cannot be read: the toolkit logs
// the failure and throws it, and the program, where it catches it, shows one
// "Skin Load" box with the failure's text; the window is not made.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "manual/ManualWindow.h"
#include "setting/SettingWindow.h"
#include "SkinFailureCapture.h"
#include "SkinSource.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "_WindowPolicy.h"

namespace {

// The shipped skin texts with one file missing.
class CSkinWithoutFile final : public ui::ISkinTextSource {
 public:
  explicit CSkinWithoutFile(std::string missing)
      : _missing(std::move(missing)),
        _shipped(&ui::CurrentSkinTextSource()),
        _previous(ui::SetSkinTextSource(this)) {}
  ~CSkinWithoutFile() override { ui::SetSkinTextSource(_previous); }
  CSkinWithoutFile(const CSkinWithoutFile&) = delete;
  CSkinWithoutFile& operator=(const CSkinWithoutFile&) = delete;

  bool ReadText(const std::string& name, HMODULE module, ui::SkinTextBytes* out) override {
    if (ToUpper(name) == ToUpper(_missing)) return false;
    return _shipped->ReadText(name, module, out);
  }

 private:
  const std::string _missing;
  ui::ISkinTextSource* const _shipped;   // not owned
  ui::ISkinTextSource* const _previous;  // not owned
};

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
    const CSkinWithoutFile skin(c.missing);
    EXPECT_FALSE(c.open());
  }
  EXPECT_EQ(failures.Logged(), std::vector<std::string>{"skin file open error"});
  const std::vector<ovtest::CapturedBox> boxes = failures.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"skin file open error");
  EXPECT_EQ(boxes[0].caption, L"Skin Load");
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MusicSkinFailureTest,
    ::testing::Values(SkinFailureCase{"Manual", "ManualWindow.txt", &OpenManualWindow},
                      SkinFailureCase{"Setting", "SettingWindow.txt", &OpenSettingWindow}),
    ovtest::CaseName());

}  // namespace
