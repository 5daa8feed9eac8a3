// A window of the main program whose skin cannot be read: the toolkit logs
// the failure and throws it, and the program, where it catches it, shows one
// "Skin Load" box with the failure's text; the window is not made.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "CoreProcessLock.h"
#include "launcher/LauncherWindow.h"
#include "notices/InfoChargeWindow.h"
#include "registration/InitializationWindow.h"
#include "SkinFailureCapture.h"
#include "SkinWithoutFile.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "windows/ProbeLogWindow.h"

namespace {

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
    const ovtest::CSkinWithoutFile skin(c.missing);
    EXPECT_FALSE(c.open());
  }
  ovtest::ExpectOneSkinLoadBox(failures, "skin file open error");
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
