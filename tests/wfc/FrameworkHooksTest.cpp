// The framework's hooks in a program's start-up: hooks the program set
// before keep running, inside the framework's life (its initialize after the
// framework started, its close before it ends), and a message-box handler
// its prepare set is kept. Runs the shell's real start-up in this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkEnvironment.h"
#include "MessageBox.h"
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

}  // namespace
