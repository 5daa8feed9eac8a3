// The core as a real process: single instance, hand-over of drive, window
// and requests to the running core, the reservation answer, abort, end, the
// version box, the debug menu, the music charge filling a card, drives
// that hold no card of the unit, refused however they come, and new notify
// windows, taken only when they are the installed main program's launcher
// window.
// Ostrovelle_Core.exe has no other charges yet, so the runs of charges use
// core_test_host.exe (the same start-up with charges of the tests' own; see
// host/). Only one core may run in the Wine session at a time: the tests
// take a lock across processes.
#include "CardMaker.h"
#include "ChargeKind.h"
#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "CoreProcessSupport.h"
#include "CoreTestSupport.h"
#include "Folders.h"
#include "Handle.h"
#include "MapChargeRunSupport.h"
#include "MusicTestSupport.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "StringUtil.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using coretest::CRecorderWindow;
using coretest::Msg;

constexpr DWORD kTimeoutMs = 30000;

std::string BuiltCore() {
  std::string relative = OV_CORE_EXE_RELATIVE;
  ReplaceAll(relative, "/", "\\");
  return ovtest::ExecutableFolder() + relative;
}

std::string BuiltHost() { return ovtest::ExecutableFolder() + OV_CORE_HOST_EXE; }

std::string CoreArguments(char drive, HWND notify, const char* kinds) {
  return FormatString(" /d %c /w %08X /p %s", drive,
                      static_cast<unsigned>(reinterpret_cast<UINT_PTR>(notify)), kinds);
}

HWND FindCore() { return FindWindowA(kCoreWindowClass, kCoreWindowTitle); }

// One started program; terminated if it is still running at the end.
class CProgram final {
 public:
  explicit CProgram(const std::string& command_line) {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string line = command_line;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      const CHandle thread(pi.hThread);
      _process.Reset(pi.hProcess);
    }
  }
  ~CProgram() {
    if (_process && WaitForSingleObject(_process.Get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(_process.Get(), 1);
      WaitForSingleObject(_process.Get(), kTimeoutMs);
    }
  }
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;

  bool IsStarted() const { return _process.IsValid(); }
  bool HasEnded() const { return WaitForSingleObject(_process.Get(), 0) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(_process.Get(), &code);
    return code;
  }
  bool WaitIdle() const { return WaitForInputIdle(_process.Get(), kTimeoutMs) == 0; }
  // Pumps this thread's messages meanwhile, so that reports keep arriving.
  bool WaitExit(DWORD* code) const {
    const bool ended =
        ovtest::PumpUntil([&] { return HasEnded(); }, kTimeoutMs, coretest::kCorePump);
    if (ended) *code = ExitCode();
    return ended;
  }

 private:
  CHandle _process;
};

class CoreProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card.IsValid());
    ASSERT_TRUE(_lock.IsHeld());
    // The core acts only on a card of the unit.
    ASSERT_TRUE(ovtest::CCardMaker().WriteCard(card.Letter()));
    SetEnvironmentVariableA("OV_TEST_TAG", _tag.c_str());
  }
  void TearDown() override {
    ovtest::EndStrayPrograms();
    SetEnvironmentVariableA("OV_TEST_TAG", nullptr);
    SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr);
  }

  // The product's core or the steered host as the installed core: a second
  // start hands its requests only to a core that runs the installed
  // program. Copied into the case's install folder once (a running copy
  // cannot be replaced); it then logs as "Ostrovelle_Core".
  std::string CoreExe() { return Installed(BuiltCore()); }
  std::string HostExe() { return Installed(BuiltHost()); }
  std::string Installed(const std::string& program) {
    if (program != _installed_from && !install.Place(program, "Ostrovelle_Core.exe").empty()) {
      _installed_from = program;
    }
    return install.File("Ostrovelle_Core.exe");
  }

  // Starts a program that is expected to end by itself (a second start).
  static DWORD RunToEnd(const std::string& command_line) {
    CProgram program(command_line);
    DWORD code = 0xFFFFFFFF;
    program.WaitExit(&code);
    return code;
  }
  bool WaitForCore() {
    return ovtest::PumpUntil([] { return FindCore() != nullptr; }, kTimeoutMs, coretest::kCorePump);
  }
  DWORD_PTR Reconfirm(HWND core) {
    DWORD_PTR answer = 0xFFFFFFFF;
    SendMessageTimeoutA(core, Msg(kMsgRequestReconfirm), 0, reinterpret_cast<LPARAM>(notify.Get()),
                        SMTO_ABORTIFHUNG, kTimeoutMs, &answer);
    return answer;
  }
  // The answer once it is `expected`, or the last one after the time-out.
  // A report or a second start's request is followed by messages that
  // change the reservations (the finish that drops a charge comes after
  // its report; the requests after the new window), and the core answers
  // a sent reconfirmation before the posted messages still queued.
  DWORD_PTR ReconfirmOnceItIs(HWND core, DWORD_PTR expected) {
    DWORD_PTR answer = 0xFFFFFFFF;
    ovtest::PumpUntil([&] { return (answer = Reconfirm(core)) == expected; }, kTimeoutMs,
                      coretest::kCorePump);
    return answer;
  }
  void Release(uint32_t kind) {
    CHandle e(CreateEventA(nullptr, TRUE, FALSE,
                           FormatString("OvCoreHost_%s_release_%u", _tag.c_str(), kind).c_str()));
    SetEvent(e.Get());
    // Kept open until the charge has seen it.
    _released.push_back(std::move(e));
  }
  // Kinds whose start (progress 0) the window received, in order.
  static std::vector<uint32_t> Started(const CRecorderWindow& window) {
    std::vector<uint32_t> kinds;
    for (const auto& m : window.Of(Msg(kMsgNotifyProgress))) {
      if (m.wparam == 0) kinds.push_back(static_cast<uint32_t>(m.lparam));
    }
    return kinds;
  }
  static bool WaitStarted(const CRecorderWindow& window, const std::vector<uint32_t>& kinds) {
    return ovtest::PumpUntil([&] { return Started(window) == kinds; }, kTimeoutMs,
                             coretest::kCorePump);
  }
  static bool HasErrorWord(const CRecorderWindow& window, WPARAM word) {
    for (const auto& m : window.Of(Msg(kMsgNotifyError))) {
      if (m.wparam == word) return true;
    }
    return false;
  }
  std::string Log(const char* program) const {
    return ovtest::ReadFileOrEmpty(root.Root() + "Log\\" + program + ".log");
  }

  // Taken before the lock.
  ovtest::CTestCard card;
  ovtest::CScopedDataRoot root;
  CRecorderWindow notify;
  // The case's install folder (OV_INSTALL_DIR, read by the core at its
  // start): the installed core and any installed program a case places.
  const coretest::CInstallFolder install;

 private:
  ovtest::CCoreProcessLock _lock;
  std::string _installed_from;
  const std::string _tag = FormatString("%lu", GetCurrentProcessId());
  std::vector<CHandle> _released;
};

TEST_F(CoreProcessTest, ABadCommandLineEndsBeforeTheMutex) {
  for (const std::string& arguments :
       {std::string(" /d E /p map"), FormatString(" /w %08X /p map", 0x1234u)}) {
    const ovtest::ProcessResult result = ovtest::RunProcess(CoreExe() + arguments, kTimeoutMs);
    ASSERT_TRUE(result.finished) << arguments;
    EXPECT_EQ(0u, result.exit_code);
    CHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, kCoreMutexName));
    EXPECT_FALSE(mutex) << arguments;
  }
  EXPECT_NE(std::string::npos, Log("Ostrovelle_Core").find("コマンドライン不正"));
}

TEST_F(CoreProcessTest, ASecondStartHandsOverAndTheFirstEndsWhenAsked) {
  // Named before the core starts: the core reads it from its environment.
  CProgram first(CoreExe() + CoreArguments(card.Letter(), notify.Get(), ""));
  ASSERT_TRUE(first.IsStarted());
  ASSERT_TRUE(WaitForCore());
  const HWND core = FindCore();
  EXPECT_EQ(0u, Reconfirm(core));

  // A drive without a card: the charge ends at its start, whatever its kind.
  const char missing = coretest::MissingDriveLetter();
  ASSERT_NE(missing, 0);
  // The new window is the installed main program's launcher window.
  CRecorderWindow second_record;
  const coretest::CNotifyWindowProgram second_notify(
      install.Place(coretest::NotifyWindowProgram(), "Ostrovelle_EV.exe"), second_record, nullptr,
      0, coretest::NotifyWindowLook::kLauncher);
  ASSERT_NE(nullptr, second_notify.Window());
  EXPECT_EQ(0u, RunToEnd(CoreExe() + CoreArguments(missing, second_notify.Window(), "map")));
  EXPECT_EQ(core, FindCore());
  // The new window hears of it; nothing stays reserved.
  const UINT error = Msg(kMsgNotifyError);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return second_record.Count(error) > 0; }, kTimeoutMs,
                                coretest::kCorePump));
  EXPECT_EQ(ChargeErrorWord(CHARGE_KIND_MAP, CHARGE_RESULT_NOSD),
            second_record.Of(error)[0].wparam);
  EXPECT_EQ(0u, ReconfirmOnceItIs(core, 0u));

  PostMessageA(core, Msg(kMsgRequestEnd), 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(first.WaitExit(&code));
  EXPECT_EQ(0u, code);
  const std::string log = Log("Ostrovelle_Core");
  EXPECT_NE(std::string::npos, log.find("多重起動"));
  // A drive without a card is refused as it comes.
  EXPECT_NE(std::string::npos,
            log.find(FormatString("情報再設定時のドライブ拒否(ナビSDではない) DRIVE:0x%X",
                                  static_cast<unsigned>(missing))));
  EXPECT_NE(std::string::npos, log.find("CCoreManager::~CCoreManager - End"));
}

TEST_F(CoreProcessTest, ChargesRunInOrderReportToTheNewWindowAndStopOnAbortAndEnd) {
  // Named before the core starts: the core reads it from its environment.
  CProgram first(HostExe() + CoreArguments(card.Letter(), notify.Get(), "msc map"));
  ASSERT_TRUE(WaitForCore());
  const HWND core = FindCore();
  ASSERT_TRUE(WaitStarted(notify, {CHARGE_KIND_MAP}));
  EXPECT_EQ(0x12u, Reconfirm(core));

  // The new window is the installed main program's launcher window.
  CRecorderWindow second_record;
  const coretest::CNotifyWindowProgram second_window(
      install.Place(coretest::NotifyWindowProgram(), "Ostrovelle_EV.exe"), second_record, nullptr,
      0, coretest::NotifyWindowLook::kLauncher);
  ASSERT_NE(nullptr, second_window.Window());
  EXPECT_EQ(0u, RunToEnd(HostExe() + CoreArguments(card.Letter(), second_window.Window(), "wl")));
  EXPECT_EQ(0x1Au, ReconfirmOnceItIs(core, 0x1Au));

  // Weather comes before music; the reports now go to the second window.
  PostMessageA(core, Msg(kMsgRequestAbort), 0, CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted(second_record, {CHARGE_KIND_WEATHER}));
  EXPECT_TRUE(HasErrorWord(second_record, 0x0200FF00));
  Release(CHARGE_KIND_WEATHER);
  ASSERT_TRUE(WaitStarted(second_record, {CHARGE_KIND_WEATHER, CHARGE_KIND_MUSIC}));
  EXPECT_TRUE(HasErrorWord(second_record, 0x08000000));
  EXPECT_EQ(0x10u, Reconfirm(core));

  PostMessageA(core, Msg(kMsgRequestEnd), 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(first.WaitExit(&code));
  EXPECT_EQ(0u, code);
  EXPECT_TRUE(HasErrorWord(second_record, 0x1000FF00));
  EXPECT_EQ(1u, Started(notify).size());
}

// Whichever of two starts comes first becomes the core; the other hands
// its request over, even when the core's window is not there yet.
TEST_F(CoreProcessTest, TwoStartsAtOnceRunTheRequestOnce) {
  CProgram a(HostExe() + CoreArguments(card.Letter(), notify.Get(), ""));
  CProgram b(HostExe() + CoreArguments(card.Letter(), notify.Get(), "map"));
  ASSERT_TRUE(WaitStarted(notify, {CHARGE_KIND_MAP})) << Log("Ostrovelle_Core");
  Release(CHARGE_KIND_MAP);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return HasErrorWord(notify, 0x02000000); }, kTimeoutMs,
                                coretest::kCorePump));
  // The start that became the core may run the charge and end before the
  // other found its window: that one then takes over as a core of its own
  // (a start that meets a core on its way out is not lost). Every core that
  // shows itself is asked to end, until both programs have ended.
  HWND asked = nullptr;
  ASSERT_TRUE(ovtest::PumpUntil(
      [&] {
        const HWND core = FindCore();
        if (core && core != asked) {
          PostMessageA(core, Msg(kMsgRequestEnd), 0, 0);
          asked = core;
        }
        return a.HasEnded() && b.HasEnded();
      },
      kTimeoutMs, coretest::kCorePump))
      << Log("Ostrovelle_Core");
  EXPECT_EQ(0u, a.ExitCode());
  EXPECT_EQ(0u, b.ExitCode());
  EXPECT_EQ(Started(notify), std::vector<uint32_t>{CHARGE_KIND_MAP}) << "the request ran once";
}

// A start that meets a core on its way out is not lost. Here the core
// still waits for its last charge: the new request withdraws the end.
TEST_F(CoreProcessTest, ARequestToACoreThatIsEndingWithdrawsTheEnd) {
  SetEnvironmentVariableA("OV_TEST_STUBBORN_2", "1");
  CProgram a(HostExe() + CoreArguments(card.Letter(), notify.Get(), "map"));
  SetEnvironmentVariableA("OV_TEST_STUBBORN_2", nullptr);
  ASSERT_TRUE(WaitStarted(notify, {CHARGE_KIND_MAP}));
  const HWND core = FindCore();
  PostMessageA(core, Msg(kMsgRequestEnd), 0, 0);
  EXPECT_EQ(0u, RunToEnd(HostExe() + CoreArguments(card.Letter(), notify.Get(), "wl")));
  Release(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted(notify, {CHARGE_KIND_MAP, CHARGE_KIND_WEATHER}))
      << Log("Ostrovelle_Core");
  EXPECT_EQ(core, FindCore());
  PostMessageA(core, Msg(kMsgRequestEnd), 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(a.WaitExit(&code));
  EXPECT_EQ(0u, code);
  EXPECT_TRUE(HasErrorWord(notify, 0x0800FF00));
  EXPECT_NE(std::string::npos, Log("Ostrovelle_Core").find("多重起動"));
}

// Here the core's window is gone but the process still holds the mutex
// while it reaps a worker that ignores its abort: the new start waits for
// the mutex and becomes the core itself.
TEST_F(CoreProcessTest, AStartWhileTheCoreWindowIsGoneTakesOver) {
  SetEnvironmentVariableA("OV_TEST_STUBBORN_2", "1");
  CProgram a(HostExe() + CoreArguments(card.Letter(), notify.Get(), "map"));
  SetEnvironmentVariableA("OV_TEST_STUBBORN_2", nullptr);
  ASSERT_TRUE(WaitStarted(notify, {CHARGE_KIND_MAP}));
  // The first core lives on for the reap alone (about a second), less than
  // a program start takes under load: kept open here, the mutex outlives
  // it, so the new start always finds it taken or abandoned.
  const CHandle held_name(OpenMutexA(SYNCHRONIZE, FALSE, kCoreMutexName));
  ASSERT_TRUE(held_name);
  PostMessageA(FindCore(), WM_COMMAND, 105, 0);
  ASSERT_TRUE(
      ovtest::PumpUntil([] { return FindCore() == nullptr; }, kTimeoutMs, coretest::kCorePump));
  CProgram b(HostExe() + CoreArguments(card.Letter(), notify.Get(), "wl"));
  ASSERT_TRUE(WaitStarted(notify, {CHARGE_KIND_MAP, CHARGE_KIND_WEATHER}))
      << Log("Ostrovelle_Core");
  DWORD code = 1;
  ASSERT_TRUE(a.WaitExit(&code));
  EXPECT_EQ(0u, code);
  PostMessageA(FindCore(), Msg(kMsgRequestEnd), 0, 0);
  ASSERT_TRUE(b.WaitExit(&code));
  EXPECT_EQ(0u, code);
  EXPECT_NE(std::string::npos,
            Log("Ostrovelle_Core").find("起動中のCoreが終了したため、このCoreで処理を継続"));
}

TEST_F(CoreProcessTest, TheMusicChargeFillsTheCard) {
  ovtest::CTempDir pc;
  const std::wstring folder = ToWide(pc.Path()) + L"ミュージック";
  ASSERT_TRUE(
      musictest::WriteFileW(folder + L"\\Rock\\アルバム\\1.mp3", musictest::MakeMp3(L"A", 1)));
  ASSERT_TRUE(
      musictest::WriteFileW(folder + L"\\Rock\\アルバム\\\u0132.mp3", musictest::MakeMp3(L"A", 2)));
  ASSERT_TRUE(CreateDirectories(GetSettingFolder()));
  COstrovelleConfig config;
  config.InitMusic(false);
  config.SetMusicFolderW(folder);
  config.SetChargeInterval(0);
  ASSERT_TRUE(config.SaveMusic());

  CProgram core(CoreExe() + CoreArguments(card.Letter(), notify.Get(), "msc"));
  ASSERT_TRUE(ovtest::PumpUntil([&] { return HasErrorWord(notify, 0x10000000); }, kTimeoutMs,
                                coretest::kCorePump))
      << Log("Ostrovelle_Core");
  const std::wstring sd = std::wstring(1, static_cast<wchar_t>(card.Letter())) + L":\\AV\\MUSIC";
  EXPECT_TRUE(musictest::FileExistsW(sd + L"\\アルバム\\1.mp3"));
  EXPECT_TRUE(musictest::FileExistsW(sd + L"\\アルバム\\\u0132.mp3"));
  bool full_bar = false;
  for (const auto& m : notify.Of(Msg(kMsgNotifyProgress))) full_bar |= m.wparam == 100;
  EXPECT_TRUE(full_bar);
  PostMessageA(FindCore(), Msg(kMsgRequestEnd), 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(core.WaitExit(&code));
  EXPECT_EQ(0u, code);
}

// ---- Drives that hold no card of the unit ----

// However a drive comes (on the command line, posted by any program, from a
// second start), the core gives it to no charge unless it holds a card of
// the unit: the charges asked for then report no card (0xFF06) to the
// window that asked, as for a card that has gone, and the disk checker,
// which repairs with a forced dismount, never runs.
enum class DriveWay { kCommandLine, kPosted, kSecondStart };

enum class DriveOf {
  kPlainFolder,           // C:, a folder of the prefix mapped as a drive
  kCardWithoutUnitFiles,  // the removable test card, its unit file gone
  kCardLetterPlus256,     // cut to a byte, the card's own letter
};

struct DriveCase {
  const char* name;
  DriveWay way;
  DriveOf drive;
  const char* words;  // the kinds asked for
  uint32_t kind;
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

class CoreDriveTest : public CoreProcessTest, public ::testing::WithParamInterface<DriveCase> {
 protected:
  WPARAM DriveValue(DriveOf drive) const {
    switch (drive) {
      case DriveOf::kPlainFolder:
        return 'C';
      case DriveOf::kCardWithoutUnitFiles:
        return static_cast<WPARAM>(card.Letter());
      case DriveOf::kCardLetterPlus256:
        return 0x100 + static_cast<WPARAM>(card.Letter());
    }
    return 0;
  }
  bool Reported(uint32_t kind) const {
    for (const auto& m : notify.Of(Msg(kMsgNotifyError))) {
      if ((m.wparam >> 24) == kind) return true;
    }
    return false;
  }
};

TEST_P(CoreDriveTest, ADriveThatHoldsNoCardOfTheUnitIsRefused) {
  const DriveCase& c = GetParam();
  ovtest::CTempDir dir;
  const std::string checker_runs = dir.File("chkdsk.log");
  const maptest::CScopedEnvironment record("OV_CHKDSK_LOG", checker_runs);
  const WPARAM drive = DriveValue(c.drive);
  if (c.drive == DriveOf::kCardWithoutUnitFiles) {
    ASSERT_TRUE(DeleteFileA(card.Path("PC\\NAVIINFO.DAT").c_str()));
  }

  std::unique_ptr<CProgram> core;
  if (c.way == DriveWay::kCommandLine) {
    core = std::make_unique<CProgram>(
        CoreExe() + CoreArguments(static_cast<char>(drive), notify.Get(), c.words));
  } else {
    // A core at work on the unit's card for the same window (a new window
    // is taken only from the suite's installed programs).
    core = std::make_unique<CProgram>(CoreExe() + CoreArguments(card.Letter(), notify.Get(), ""));
    ASSERT_TRUE(WaitForCore());
    if (c.way == DriveWay::kPosted) {
      // As any other program on the desktop may post them.
      const HWND running = FindCore();
      ASSERT_TRUE(PostMessageA(running, Msg(kMsgReConstCoreManager), drive,
                               reinterpret_cast<LPARAM>(notify.Get())));
      ASSERT_TRUE(PostMessageA(running, Msg(kMsgRequestCharge), 0, static_cast<LPARAM>(c.kind)));
    } else {
      EXPECT_EQ(
          0u, RunToEnd(CoreExe() + CoreArguments(static_cast<char>(drive), notify.Get(), c.words)));
    }
  }
  ASSERT_TRUE(core->IsStarted());
  ASSERT_TRUE(ovtest::PumpUntil([&] { return Reported(c.kind); }, kTimeoutMs, coretest::kCorePump))
      << Log("Ostrovelle_Core");
  const std::vector<coretest::RecordedMessage> reports = notify.Of(Msg(kMsgNotifyError));
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(ChargeErrorWord(c.kind, CHARGE_RESULT_NOSD), reports[0].wparam);
  EXPECT_EQ("", ovtest::ReadFileOrEmpty(checker_runs)) << "the disk checker ran";
  EXPECT_EQ(0u, ReconfirmOnceItIs(FindCore(), 0u));
  const std::string log = Log("Ostrovelle_Core");
  const std::string refusal =
      c.way == DriveWay::kCommandLine
          ? FormatString("ターゲットドライブ拒否(ナビSDではない) DRIVE:0x%02X",
                         static_cast<unsigned>(drive))
          : FormatString("情報再設定時のドライブ拒否(ナビSDではない) DRIVE:0x%X",
                         static_cast<unsigned>(drive));
  EXPECT_NE(std::string::npos, log.find(refusal)) << log;

  PostMessageA(FindCore(), Msg(kMsgRequestEnd), 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(core->WaitExit(&code));
  EXPECT_EQ(0u, code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreDriveTest,
    ::testing::Values(DriveCase{"MapOnAPlainFolderDriveByTheCommandLine", DriveWay::kCommandLine,
                                DriveOf::kPlainFolder, "map", CHARGE_KIND_MAP},
                      DriveCase{"MapOnACardWithoutTheUnitsFileByTheCommandLine",
                                DriveWay::kCommandLine, DriveOf::kCardWithoutUnitFiles, "map",
                                CHARGE_KIND_MAP},
                      DriveCase{"MapOnAPlainFolderDrivePosted", DriveWay::kPosted,
                                DriveOf::kPlainFolder, "map", CHARGE_KIND_MAP},
                      DriveCase{"WeatherOnAPlainFolderDrivePosted", DriveWay::kPosted,
                                DriveOf::kPlainFolder, "wl", CHARGE_KIND_WEATHER},
                      DriveCase{"MapOnAValueThatCutsToTheCardsLetterPosted", DriveWay::kPosted,
                                DriveOf::kCardLetterPlus256, "map", CHARGE_KIND_MAP},
                      DriveCase{"MapOnAPlainFolderDriveBySecondStart", DriveWay::kSecondStart,
                                DriveOf::kPlainFolder, "map", CHARGE_KIND_MAP}),
    ovtest::CaseName());

// ---- The notify window: the launcher's main window only ----

// A new notify window, posted to the running core, is taken only when it is
// the launcher's main window: the launcher's class and title, its process
// running the installed main program. Any other window would get every
// report and the map charge's questions, whose answer events any program
// may set; another window of the main program (or one of the music
// manager's) ignores the reports, and the launcher would wait for ever.
// Here the window's program posts the message itself, naming the card and
// its own window, from a process of its own.
enum class NotifyProgramAt { kInstallFolder, kOtherFolder, kBuildFolder };

struct NotifyWindowCase {
  const char* name;
  NotifyProgramAt at;
  const char* file;  // the program's name there
  coretest::NotifyWindowLook look;
  bool taken;
};

void PrintTo(const NotifyWindowCase& c, std::ostream* os) { *os << c.name; }

class CoreNotifyWindowTest : public CoreProcessTest,
                             public ::testing::WithParamInterface<NotifyWindowCase> {};

TEST_P(CoreNotifyWindowTest, OnlyTheInstalledLaunchersMainWindowTakesTheReports) {
  const NotifyWindowCase& c = GetParam();
  const std::string launcher_program =
      install.Place(coretest::NotifyWindowProgram(), "Ostrovelle_EV.exe");
  CRecorderWindow launcher_record;
  const coretest::CNotifyWindowProgram launcher(launcher_program, launcher_record);
  ASSERT_NE(nullptr, launcher.Window());
  // Started from the build folder, no second start being made: the install
  // folder's core name stays free for the case of a window of that program.
  CProgram core(BuiltCore() + CoreArguments(card.Letter(), launcher.Window(), ""));
  ASSERT_TRUE(WaitForCore());
  const HWND running = FindCore();

  ovtest::CTempDir other_folder;
  std::string program = coretest::NotifyWindowProgram();
  if (c.at == NotifyProgramAt::kInstallFolder) {
    // The main program started again: its running file cannot be replaced.
    program = launcher_program.find(c.file) != std::string::npos ? launcher_program
                                                                 : install.Place(program, c.file);
  } else if (c.at == NotifyProgramAt::kOtherFolder) {
    program = CopyFileA(program.c_str(), other_folder.File(c.file).c_str(), FALSE)
                  ? other_folder.File(c.file)
                  : std::string();
  }
  ASSERT_FALSE(program.empty());
  CRecorderWindow other_record;
  const coretest::CNotifyWindowProgram other(program, other_record, running, card.Letter(), c.look);
  ASSERT_NE(nullptr, other.Window());

  // Asked for after the new window: the probe upload, switched off, reports
  // its skip at once.
  ASSERT_TRUE(CreateDirectories(GetSettingFolder()));
  COstrovelleConfig settings;
  settings.InitSetting(false);
  settings.SetTransmitExe(1, 0);
  ASSERT_TRUE(settings.SaveSetting());
  ASSERT_TRUE(PostMessageA(running, Msg(kMsgRequestCharge), 0, CHARGE_KIND_PROBE));
  const CRecorderWindow& reached = c.taken ? other_record : launcher_record;
  const CRecorderWindow& passed_over = c.taken ? launcher_record : other_record;
  const UINT error = Msg(kMsgNotifyError);
  ASSERT_TRUE(
      ovtest::PumpUntil([&] { return reached.Count(error) > 0; }, kTimeoutMs, coretest::kCorePump))
      << Log("Ostrovelle_Core");
  EXPECT_EQ(ChargeErrorWord(CHARGE_KIND_PROBE, CHARGE_RESULT_SKIP), reached.Of(error)[0].wparam);
  EXPECT_EQ(0u, passed_over.Count(error));
  EXPECT_EQ(0u, passed_over.Count(Msg(kMsgNotifyProgress)));

  const std::string log = Log("Ostrovelle_Core");
  const std::string windows = FormatString(
      "%08X -> %08X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(launcher.Window())),
      static_cast<unsigned>(reinterpret_cast<UINT_PTR>(other.Window())));
  if (c.taken) {
    EXPECT_EQ("..", ovtest::LogMarkOf(log, "情報再設定時の通知先HWND変更 " + windows)) << log;
  } else {
    EXPECT_EQ("!!", ovtest::LogMarkOf(log, "情報再設定時の通知先HWND拒否 " + windows)) << log;
    EXPECT_EQ(std::string::npos, log.find("情報再設定時の通知先HWND変更"));
  }

  PostMessageA(running, Msg(kMsgRequestEnd), 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(core.WaitExit(&code));
  EXPECT_EQ(0u, code);
}

using coretest::NotifyWindowLook;

const NotifyWindowCase kNotifyWindowCases[] = {
    {"TheInstalledMainProgramsMainWindow", NotifyProgramAt::kInstallFolder, "Ostrovelle_EV.exe",
     NotifyWindowLook::kLauncher, true},
    {"TheInstalledMainProgramsWindowOfAnotherClass", NotifyProgramAt::kInstallFolder,
     "Ostrovelle_EV.exe", NotifyWindowLook::kOwn, false},
    {"TheInstalledMainProgramsWindowOfAnotherTitle", NotifyProgramAt::kInstallFolder,
     "Ostrovelle_EV.exe", NotifyWindowLook::kNotice, false},
    // The music manager's settings window passes on the launcher's window.
    {"TheInstalledMusicManager", NotifyProgramAt::kInstallFolder, "Ostrovelle_Music.exe",
     NotifyWindowLook::kLauncher, false},
    {"AnotherProgram", NotifyProgramAt::kBuildFolder, "", NotifyWindowLook::kLauncher, false},
    {"AnotherProgramInTheInstallFolder", NotifyProgramAt::kInstallFolder, "Helper.exe",
     NotifyWindowLook::kLauncher, false},
    // The core never starts a core: its own window is no notify window.
    {"TheInstalledCore", NotifyProgramAt::kInstallFolder, "Ostrovelle_Core.exe",
     NotifyWindowLook::kLauncher, false},
    {"TheMainProgramsNameOutsideTheInstallFolder", NotifyProgramAt::kOtherFolder,
     "Ostrovelle_EV.exe", NotifyWindowLook::kLauncher, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CoreNotifyWindowTest, ::testing::ValuesIn(kNotifyWindowCases),
                         ovtest::CaseName());

TEST_F(CoreProcessTest, TheVersionBoxKeepsTheChargesGoingAndTheMenuWorks) {
  CProgram core_program(HostExe() + CoreArguments(card.Letter(), notify.Get(), ""));
  ASSERT_TRUE(WaitForCore());
  const HWND core = FindCore();
  PostMessageA(core, WM_COMMAND, 104, 0);
  // Found once it is shown, its controls made.
  HWND box = nullptr;
  ASSERT_TRUE(ovtest::PumpUntil(
      [&] {
        box = FindWindowA("#32770", "バージョン情報");
        return box && IsWindowVisible(box);
      },
      kTimeoutMs, coretest::kCorePump));
  EXPECT_EQ(core, GetWindow(box, GW_OWNER));
  EXPECT_NE(nullptr, FindWindowExA(box, nullptr, "Static", "OstrovelleEVCore Version 1.0"));
  char text[64] = {};
  GetWindowTextA(GetDlgItem(box, IDOK), text, sizeof(text));
  EXPECT_STREQ("OK", text);

  // The debug menu's map request runs while the box is open.
  PostMessageA(core, WM_COMMAND, 0x8010, 0);
  ASSERT_TRUE(WaitStarted(notify, {CHARGE_KIND_MAP}));
  PostMessageA(core, WM_COMMAND, 0x8015, 0);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return HasErrorWord(notify, 0x0200FF00); }, kTimeoutMs,
                                coretest::kCorePump));

  PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return !IsWindow(box); }, kTimeoutMs, coretest::kCorePump));
  PostMessageA(core, WM_COMMAND, 105, 0);
  DWORD code = 1;
  ASSERT_TRUE(core_program.WaitExit(&code));
  EXPECT_EQ(0u, code);
}

}  // namespace
