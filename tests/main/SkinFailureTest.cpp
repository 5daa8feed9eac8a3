// A window of the main program whose skin cannot be read: the toolkit logs
// the failure and throws it, and the program, where it catches it, shows one
// "Skin Load" box with the failure's text; the window is not made.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CoreProcessLock.h"
#include "launcher/LauncherWindow.h"
#include "notices/InfoChargeWindow.h"
#include "registration/InitializationWindow.h"
#include "SkinFailureCapture.h"
#include "SkinSource.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "windows/ProbeLogWindow.h"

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

bool OpenLauncher() {
  mainwin::CLauncherWindow launcher;
  launcher.SetQuitOnDestroy(false);
  return launcher.CreateMainWindow();
}

bool OpenRegistration() {
  const std::string cancel =
      FormatString("EventInitializationCancel-%lu-skin", GetCurrentProcessId());
  mainwin::CInitializationWindow registration(cancel.c_str());
  return registration.CreateMainWindow();
}

bool AskInfoCharge() { return mainwin::CInfoChargeWindow::Ask(nullptr); }

bool ShowProbeLog() { return mainwin::ShowProbeLogWindow(nullptr, "DEV-SKIN"); }

struct SkinFailureCase {
  const char* name;
  const char* missing;  // the skin file that cannot be read
  bool (*open)();       // true when the window was made (or answered yes)
  // The launcher's window exists before its menu is made: opening it ends
  // a core left from an earlier run, so the case holds the one core.
  bool ends_core;
};

void PrintTo(const SkinFailureCase& c, std::ostream* os) { *os << c.name; }

class SkinFailureTest : public ::testing::TestWithParam<SkinFailureCase> {};

TEST_P(SkinFailureTest, TheProgramShowsOneBoxWithTheFailuresText) {
  const SkinFailureCase& c = GetParam();
  std::unique_ptr<ovtest::CCoreProcessLock> core;
  if (c.ends_core) core = std::make_unique<ovtest::CCoreProcessLock>();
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

// The launcher's own file first: a case that loads it whole keeps it in the
// process's skin cache.
INSTANTIATE_TEST_SUITE_P(
    Windows, SkinFailureTest,
    ::testing::Values(
        SkinFailureCase{"Launcher", "LauncherWindow.txt", &OpenLauncher, false},
        SkinFailureCase{"Registration", "InitializationWindow.txt", &OpenRegistration, false},
        SkinFailureCase{"InfoChargeQuestion", "InfoChargeWindow.txt", &AskInfoCharge, false},
        SkinFailureCase{"ProbeLog", "ProbeLogWindow.txt", &ShowProbeLog, false},
        SkinFailureCase{"LauncherMenu", "MenuWindow.txt", &OpenLauncher, true}),
    ovtest::CaseName());

}  // namespace
