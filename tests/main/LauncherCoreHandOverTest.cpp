// The launcher's charge start (menu 0.1) while a core runs: the installed
// core's second start hands the launcher's requests to the installed core
// alone, never to another program's window of the core's class and title,
// nor to a copy of the core run from another folder. A start that no core
// of the installed program takes ends with a code of its own, which the
// launcher logs and tells the user about, so that nobody waits for charges
// that will not run. Real programs in processes of their own: the product's
// core in an install folder of the test's (and once in another folder), the
// core-window program posing as the core.
#include <gtest/gtest.h>

#include "OvWindows.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "CoreWindowProgram.h"
#include "ErrorMessage.h"
#include "Handle.h"
#include "MainWindowTestSupport.h"
#include "MessageBoxCapture.h"
#include "MessagePump.h"
#include "ProgramStart.h"
#include "ScreenLock.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "launcher/LauncherWindow.h"

namespace {

using mainwin::CLauncherWindow;
using ovtest::CCoreWindowProgram;
using ovtest::PumpUntil;

constexpr DWORD kLimitMs = 30000;
// A start that finds no installed core keeps looking for ten seconds.
constexpr DWORD kUnclaimedLimitMs = 60000;
constexpr uint32_t kCodeChargeNotRun = 0xFF00BB01;

// The test's card, as the launcher finds it; it holds no unit files, so the
// core refuses its drive and every kind asked for reports no card at once.
class CTestCardScan final : public mainwin::CLauncherCardScan {
 public:
  explicit CTestCardScan(char drive) : _drive(drive) {}
  void FindCards(std::vector<char>& cards, DWORD* last_error) override {
    cards.assign(1, _drive);
    *last_error = 0;
  }
  bool IsWritable(char) override { return true; }
  mainwin::LauncherCard ReadCard(char) override { return mainwin::LauncherCard{true, "DEV123", 3}; }
  bool IsRegistered(const std::string&) override { return true; }
  uint64_t FreeSpace(char) override { return 16000000000ull; }

 private:
  char _drive;
};

// The chain's starts: those of the launcher's opening are counted and go
// nowhere; once opened, a start runs the installed core as the product does.
int g_held_starts = 0;
bool g_starts_run = false;
bool GatedStart(HWND notify, char drive, uint32_t kinds, CHandle* process) {
  if (g_starts_run) return StartCoreProcess(notify, drive, kinds, process);
  ++g_held_starts;
  return true;
}

std::string NotRunText(uint32_t exit_code) {
  uint32_t style = 0;
  return GetErrorMessage(kCodeChargeNotRun, &style, exit_code);
}

// What runs when the launcher starts its charge.
enum class Running {
  kInstalledCoreBehindAnotherProgram,  // another program's window found first
  kAnotherProgramHoldingTheName,       // its window and the core's mutex, no core
  kCopyOfTheCoreElsewhere,             // the product's core run from another folder
};

struct HandOverCase {
  const char* name;
  Running running;
  bool handed_over;
};
void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

const HandOverCase kHandOverCases[] = {
    {"InstalledCoreBehindAnotherProgram", Running::kInstalledCoreBehindAnotherProgram, true},
    {"AnotherProgramHoldingTheName", Running::kAnotherProgramHoldingTheName, false},
    {"CopyOfTheCoreElsewhere", Running::kCopyOfTheCoreElsewhere, false},
};

class LauncherCoreHandOverTest : public ::testing::TestWithParam<HandOverCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_card.IsValid());
    ASSERT_TRUE(_core_lock.IsHeld());
    ASSERT_TRUE(CopyFileA(maintest::BuiltProgram(OV_CORE_EXE_RELATIVE).c_str(),
                          _install.File("Ostrovelle_Core.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(maintest::BuiltProgram(OV_CORE_EXE_RELATIVE).c_str(),
                          _elsewhere.File("Ostrovelle_Core.exe").c_str(), FALSE));
    SetEnvironmentVariableA("OV_INSTALL_DIR", _install.Path().c_str());
    g_starts_run = false;
    g_held_starts = 0;
  }
  void TearDown() override {
    if (_window && _window->Handle()) DestroyWindow(_window->Handle());
    _window.reset();
    ovtest::Pump();
    if (_core && WaitForSingleObject(_core.Get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(_core.Get(), 1);
      WaitForSingleObject(_core.Get(), kLimitMs);
    }
    g_starts_run = false;
    SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr);
  }

  // The launcher with its card, once the start its opening made is past.
  void Open() {
    maintest::WriteSetting(0, 0, SYSTEMTIME{});
    _window = std::make_unique<CLauncherWindow>();
    _window->Chain().SetCoreStarter(&GatedStart);
    _window->SetQuitOnDestroy(false);
    _window->SetUnitModel(3);
    _window->SetCardScan(std::make_unique<CTestCardScan>(_card.Letter()));
    ASSERT_TRUE(_window->CreateMainWindow());
    ShowWindow(_window->Handle(), SW_SHOW);
    ASSERT_TRUE(PumpUntil([] { return g_held_starts > 0; }, kLimitMs))
        << "the opening never started the charges";
    ovtest::Pump();
  }

  // A first start of the product's core from `folder` for the launcher,
  // asked for nothing; its window is awaited.
  void StartCore(const ovtest::CTempDir& folder) {
    const std::string command = BuildCommandLine(
        folder.File("Ostrovelle_Core.exe"),
        FormatString(" /d %c /w %08X /p", _card.Letter(),
                     static_cast<unsigned>(reinterpret_cast<UINT_PTR>(_window->Handle()))));
    ASSERT_TRUE(StartProcess(command, SW_HIDE, &_core));
    ASSERT_TRUE(PumpUntil(
        [&] { return FindWindowA(kCoreWindowClass, kCoreWindowTitle) != nullptr; }, kLimitMs));
  }

  std::string CoreLog() const {
    return ovtest::ReadFileOrEmpty(_root.Root() + "Log\\Ostrovelle_Core.log");
  }

  // Taken before the lock.
  ovtest::CTestCard _card;
  // The one-core lock before the screen, in the order every holder takes them.
  ovtest::CCoreProcessLock _core_lock;
  ovtest::CScreenLock _screen;
  ovtest::CScopedDataRoot _root;
  ovtest::CTempDir _install;
  ovtest::CTempDir _elsewhere;
  ovtest::CMessageBoxCapture _boxes;
  CHandle _core;  // the core that runs before the launcher's start
  std::unique_ptr<CLauncherWindow> _window;
};

TEST_P(LauncherCoreHandOverTest, OnlyTheInstalledCoreTakesTheChargesAndNoTakerIsReported) {
  const HandOverCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open());
  CHandle held_name;
  std::unique_ptr<CCoreWindowProgram> impostor;
  if (c.running == Running::kCopyOfTheCoreElsewhere) {
    ASSERT_NO_FATAL_FAILURE(StartCore(_elsewhere));
  } else {
    if (c.running == Running::kInstalledCoreBehindAnotherProgram) {
      ASSERT_NO_FATAL_FAILURE(StartCore(_install));
      // The launcher's own core, watched as the launcher watches every core
      // it starts.
      HANDLE watched = nullptr;
      ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), _core.Get(), GetCurrentProcess(), &watched,
                                  SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, 0));
      _window->WatchCore(CHandle(watched));
    } else {
      // The name is held as that program would hold it, before any core.
      held_name.Reset(CreateMutexA(nullptr, TRUE, kCoreMutexName));
      ASSERT_TRUE(held_name);
      ASSERT_NE(ERROR_ALREADY_EXISTS, GetLastError());
    }
    impostor =
        std::make_unique<CCoreWindowProgram>(ovtest::CoreWindowProgramPath(), _window->Handle());
    ASSERT_NE(nullptr, impostor->Window());
    ASSERT_EQ(impostor->Window(), FindWindowA(kCoreWindowClass, kCoreWindowTitle));
  }

  ovtest::CLogCapture log;
  g_starts_run = true;
  PostMessageA(_window->Handle(), CLauncherWindow::kMenuCommandMessage, 0, 1);
  if (c.handed_over) {
    // Every kind asked for reaches the installed core, which refuses the
    // drive: each reports no card to the launcher.
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("転送完了通知"); }, kLimitMs))
        << log.Text() << "\nthe core's log:\n"
        << CoreLog();
    EXPECT_TRUE(log.Contains("ERC:0x")) << log.Text();
    EXPECT_NE(std::string::npos, CoreLog().find("多重起動"));
    EXPECT_FALSE(log.Contains("チャージ未実行")) << log.Text();
    for (const std::string& text : maintest::BoxTexts(_boxes)) EXPECT_NE(NotRunText(183), text);
  } else {
    const std::string ended = FormatString("Core終了検知 ExitCode:0x%08X",
                                           static_cast<unsigned>(kCoreNotHandedOverExitCode));
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Core終了検知"); }, kUnclaimedLimitMs))
        << log.Text() << "\nthe core's log:\n"
        << CoreLog();
    EXPECT_TRUE(log.Contains(ended)) << log.Text();
    ASSERT_TRUE(PumpUntil([&] { return !_boxes.Boxes().empty(); }, kLimitMs)) << log.Text();
    ovtest::Pump();
    EXPECT_EQ(std::vector<std::string>{NotRunText(kCoreNotHandedOverExitCode)},
              maintest::BoxTexts(_boxes));
    EXPECT_FALSE(log.Contains("転送完了通知")) << log.Text();
    EXPECT_NE(std::string::npos, CoreLog().find("起動中のCoreウィンドウが見つからない"))
        << CoreLog();
    EXPECT_FALSE(_window->IsCoreWatched());
  }
  // The second start passed the window that is not the installed core's
  // over, and said so.
  const DWORD other = impostor ? impostor->Id() : GetProcessId(_core.Get());
  EXPECT_NE(std::string::npos, CoreLog().find(FormatString("Coreプロセス照合失敗 PID:%u ",
                                                           static_cast<unsigned>(other))))
      << CoreLog();
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherCoreHandOverTest, ::testing::ValuesIn(kHandOverCases),
                         ovtest::CaseName());

}  // namespace
