// The framework's hooks in a program's start-up: hooks the program set
// before keep running, inside the framework's life (its initialize after the
// framework started, its close before it ends), and a message-box handler
// its prepare set is kept. Runs the shell's real start-up in this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkEnvironment.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "Version.h"
#include "shell/ProgramStartup.h"
#include "_WindowPolicy.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new wfctest::CFrameworkEnvironment);

int KeptHandler(HWND, const char*, const char*, UINT) { return IDOK; }

TEST(FrameworkHooksTest, TheProgramsOwnHooksStayInsideTheFrameworksLife) {
  std::vector<std::string> ran;
  bool framework_at_initialize = false;
  bool framework_at_close = false;
  std::string name_at_initialize;

  shell::ProgramArgs args;
  args.window.instance = GetModuleHandleA(nullptr);
  args.window.class_name = "FrameworkHooksTestStartup";
  args.window.title = "FrameworkHooksTest";
  args.own_log = false;
  args.os_type = [] { return kOSWinXP; };
  args.prepare = [&] {
    ran.push_back("prepare");
    lib::wfc::SetMessageBoxHandler(&KeptHandler);
  };
  args.initialize = [&] {
    ran.push_back("initialize");
    framework_at_initialize = lib::wfc::GetThreadRecord() != nullptr;
    name_at_initialize = lib::wfc::GetAppName();
  };
  args.close = [&] {
    ran.push_back("close");
    framework_at_close = lib::wfc::GetThreadRecord() != nullptr;
  };
  lib::wfc::AddFrameworkHooks(&args, 1);
  args.read_command = [&](shell::InstanceClaim* claim) {
    claim->mutex = "FrameworkHooksTestMutex";
    return true;
  };
  args.open = [&](HWND) {
    ran.push_back("open");
    return false;  // no loop
  };
  // The start-up starts and ends the framework itself; it was started for
  // the process already.
  lib::wfc::TermThread();
  lib::wfc::Terminate();
  const lib::wfc::MessageBoxHandler before =
      lib::wfc::SetMessageBoxHandler(lib::wfc::MessageBoxHandler{nullptr});

  EXPECT_EQ(0, shell::RunProgram(args));
  const lib::wfc::MessageBoxHandler after = lib::wfc::SetMessageBoxHandler(before);
  const bool framework_after = lib::wfc::GetThreadRecord() != nullptr;
  wfctest::CFrameworkEnvironment().SetUp();  // as the process had it

  EXPECT_EQ((std::vector<std::string>{"prepare", "initialize", "open", "close"}), ran);
  EXPECT_TRUE(framework_at_initialize);
  EXPECT_EQ("FrameworkHooksTest", name_at_initialize);
  EXPECT_TRUE(framework_at_close);
  EXPECT_FALSE(framework_after);
  EXPECT_EQ(&KeptHandler, after);
}

// A first window whose making fails with the toolkit's exception (a window
// or a DC the system refuses) ends the start-up with the failed call in the
// log, and the framework still ends as it began; before, the exception left
// the program through its entry point.
TEST(FrameworkHooksTest, AFirstWindowThatThrowsEndsTheStartWithTheCallInTheLog) {
  bool closed = false;
  shell::ProgramArgs args;
  args.window.instance = GetModuleHandleA(nullptr);
  args.window.class_name = "FrameworkHooksTestStartup";
  args.window.title = "FrameworkHooksTest";
  args.own_log = false;
  args.os_type = [] { return kOSWinXP; };
  args.close = [&] { closed = true; };
  lib::wfc::AddFrameworkHooks(&args, 1);
  args.read_command = [&](shell::InstanceClaim* claim) {
    claim->mutex = "FrameworkHooksTestMutex";
    return true;
  };
  args.open = [&](HWND) -> bool {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    lib::wfc::ThrowCallFailed("CreateWindowExA");
  };
  lib::wfc::TermThread();
  lib::wfc::Terminate();
  const lib::wfc::MessageBoxHandler before = lib::wfc::SetMessageBoxHandler(&KeptHandler);
  ovtest::CLogCapture log;

  int code = -1;
  try {
    code = shell::RunProgram(args);
  } catch (...) {
    ADD_FAILURE() << "the start-up let the exception out";
  }
  lib::wfc::SetMessageBoxHandler(before);
  const bool framework_after = lib::wfc::GetThreadRecord() != nullptr;
  wfctest::CFrameworkEnvironment().SetUp();

  EXPECT_EQ(0, code);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(framework_after);
  EXPECT_TRUE(log.Contains("アプリケーション初期化失敗 ::CreateWindowExAエラー 0x00000008"))
      << log.Text();
}

}  // namespace
