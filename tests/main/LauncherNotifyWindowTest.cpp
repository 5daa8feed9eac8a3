// The core's reports go to the launcher's main window and to no other
// window: every other window of the installed main program's process (its
// hidden start-up window, tooltips, menu, the map charge's notice, COM's
// window, ...) and every window of the installed music manager are refused
// as the new notify window that another program posts to the running core,
// and a report still reaches the window the core had. The launcher's main
// window itself is taken. Real programs in processes of their own, all
// installed in the test's install folder: the product's launcher, core and
// music manager (its manual window); main_test_poster, another program,
// names each window to the core.
#include <gtest/gtest.h>

#include "OvWindows.h"

#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CardMaker.h"
#include "ChargeKind.h"
#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "Folders.h"
#include "Handle.h"
#include "MainWindowTestSupport.h"
#include "MessagePump.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "OstrovelleLite/UserListFile.h"
#include "PosingWindow.h"
#include "ProgramStart.h"
#include "ScreenLock.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

using maintest::CStartedProgram;
using ovtest::PumpUntil;

constexpr DWORD kLimitMs = 30000;
constexpr char kDevice[] = "DIRU0000000042";

unsigned Number(HWND window) { return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)); }

DWORD ProcessOf(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  return id;
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// Every window of a process that another program can name: its top-level
// windows, those of each of its threads, its message-only windows, and
// the children of all of them.
class CWindowsOf final {
 public:
  explicit CWindowsOf(DWORD process) : _process(process) {
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(this));
    const CHandle threads(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = threads && Thread32First(threads.Get(), &entry); more;
         more = Thread32Next(threads.Get(), &entry)) {
      if (entry.th32OwnerProcessID == process) {
        EnumThreadWindows(entry.th32ThreadID, &Collect, reinterpret_cast<LPARAM>(this));
      }
    }
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) {
      Add(w);
    }
    const std::vector<HWND> tops = _found;
    for (HWND top : tops) EnumChildWindows(top, &Collect, reinterpret_cast<LPARAM>(this));
  }

  const std::vector<HWND>& Windows() const { return _found; }
  bool HasClass(const char* name) const {
    return std::any_of(_found.begin(), _found.end(),
                       [&](HWND w) { return lstrcmpiA(ClassOf(w).c_str(), name) == 0; });
  }

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM self) {
    reinterpret_cast<CWindowsOf*>(self)->Add(window);
    return TRUE;
  }
  void Add(HWND window) {
    if (ProcessOf(window) != _process) return;
    if (std::find(_found.begin(), _found.end(), window) == _found.end()) _found.push_back(window);
  }

  DWORD _process;
  std::vector<HWND> _found;
};

class LauncherNotifyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_card.IsValid());
    ASSERT_TRUE(_core_lock.IsHeld());
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(_music_lock.Get(), 600000));
    _music_locked = true;
    for (const auto& program : {std::make_pair(OV_MAIN_EXE_RELATIVE, "Ostrovelle_EV.exe"),
                                std::make_pair(OV_CORE_EXE_RELATIVE, "Ostrovelle_Core.exe"),
                                std::make_pair(OV_MUSIC_EXE_RELATIVE, "Ostrovelle_Music.exe")}) {
      ASSERT_TRUE(CopyFileA(maintest::BuiltProgram(program.first).c_str(),
                            _install.File(program.second).c_str(), FALSE))
          << program.second;
    }
    SetEnvironmentVariableA("OV_INSTALL_DIR", _install.Path().c_str());
    // The launcher of the last user, without a card: it starts no core.
    CUserListFile users;
    users.Load();
    ASSERT_TRUE(users.AddUser(kDevice, "tester", 0x1234, "UA", 3));
    // The probe upload is off: asked for, it reports its skip at once. The
    // music manager's manual transfer method opens its window without a
    // question.
    ASSERT_TRUE(CreateDirectories(GetSettingFolder()));
    COstrovelleConfig settings;
    settings.InitSetting(false);
    settings.SetTransmitExe(1, 0);
    ASSERT_TRUE(settings.SaveSetting());
    COstrovelleConfig music;
    music.InitMusic(false);
    music.SetChargeType(1);
    ASSERT_TRUE(music.SaveMusic());
  }
  void TearDown() override {
    SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr);
    if (_music_locked) ReleaseMutex(_music_lock.Get());
  }

  std::string Installed(const char* name) const {
    return BuildCommandLine(_install.File(name), "");
  }
  std::string Log(const char* program) const {
    return ovtest::ReadFileOrEmpty(_root.Root() + "Log\\" + program + ".log");
  }
  // How many lines of the launcher's log hold `text`.
  size_t LauncherLines(const std::string& text) const {
    const std::string log = Log("Ostrovelle_EV");
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // Another program posts the core a new drive and notify window.
  void NameToCore(HWND core, HWND window) const {
    const ovtest::ProcessResult posted = ovtest::RunProcess(
        FormatString("\"%s%s\" %08X %s %02X %08X", ovtest::ExecutableFolder().c_str(),
                     OV_POSTER_EXE, Number(core), kMsgReConstCoreManager,
                     static_cast<unsigned>(_card.Letter()), Number(window)),
        kLimitMs);
    EXPECT_TRUE(posted.finished && posted.exit_code == 0) << ClassOf(window);
  }
  // The mark of the core's log line that holds `text`; empty without one.
  std::string CoreMark(const std::string& text) const {
    return ovtest::LogMarkOf(Log("Ostrovelle_Core"), text);
  }

  // A card first (held empty: the launcher finds none), then the locks.
  ovtest::CTestCard _card;
  ovtest::CScopedDataRoot _root;
  ovtest::CCoreProcessLock _core_lock;
  // The programs show and activate their windows.
  ovtest::CScreenLock _screen;
  // One test process at a time runs the music manager.
  CHandle _music_lock{CreateMutexA(nullptr, FALSE, "OvTestMusicProcessLock")};
  bool _music_locked = false;
  ovtest::CTempDir _install;
};

TEST_F(LauncherNotifyWindowTest, OnlyTheLaunchersMainWindowBecomesTheNotifyWindow) {
  const CStartedProgram launcher(Installed("Ostrovelle_EV.exe"), kLimitMs);
  const HWND main_window = launcher.WaitWindow(kLauncherTitle);
  ASSERT_NE(nullptr, main_window);
  const DWORD launcher_process = ProcessOf(main_window);

  // The core the launcher watches for, started for the card with a window
  // of the test's, as a core runs that another start left behind.
  ASSERT_TRUE(ovtest::CCardMaker().DeviceNo(kDevice).Model(3).WriteCard(_card.Letter(), true));
  const maintest::CPosingWindow record("Ostrovelle test notify");
  const CStartedProgram core(
      BuildCommandLine(_install.File("Ostrovelle_Core.exe"),
                       FormatString(" /d %c /w %08X /p", _card.Letter(), Number(record.Handle()))),
      kLimitMs);
  HWND core_window = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] { return (core_window = FindWindowA(kCoreWindowClass, kCoreWindowTitle)) != nullptr; },
      kLimitMs, ovtest::kPumpPointer));

  // The map charge's notice, opened as the core's question opens it.
  PostMessageA(main_window, RegisterOvMessage(kMsgNoSendProbe), 0, 0);
  ASSERT_NE(nullptr, launcher.WaitWindow(kMapNoticeTitle));
  // The music manager's manual window, started as the launcher starts it.
  const CStartedProgram music(BuildCommandLine(_install.File("Ostrovelle_Music.exe"),
                                               FormatString(" /d %c /w %08X /m manual",
                                                            _card.Letter(), Number(main_window))),
                              kLimitMs);
  const HWND manual = music.WaitWindow(kMusicManualTitle);
  ASSERT_NE(nullptr, manual);

  const CWindowsOf launcher_windows(launcher_process);
  EXPECT_TRUE(launcher_windows.HasClass(kMainStartupClass));
  EXPECT_TRUE(launcher_windows.HasClass("tooltips_class32"));
  std::vector<HWND> others;
  std::string names;
  for (const CWindowsOf& of : {launcher_windows, CWindowsOf(ProcessOf(manual))}) {
    for (HWND window : of.Windows()) {
      if (window == main_window) continue;
      others.push_back(window);
      names += FormatString(" %08X:%s", Number(window), ClassOf(window).c_str());
    }
  }
  for (HWND window : others) NameToCore(core_window, window);
  const std::string refused =
      FormatString("情報再設定時の通知先HWND拒否 %08X -> ", Number(record.Handle()));
  // Each post is answered with a line naming its window.
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::string log = Log("Ostrovelle_Core");
        return std::all_of(others.begin(), others.end(), [&](HWND window) {
          return log.find(FormatString("-> %08X", Number(window))) != std::string::npos;
        });
      },
      kLimitMs, ovtest::kPumpPointer))
      << names << "\n"
      << Log("Ostrovelle_Core");
  for (HWND window : others) {
    EXPECT_EQ("!!", CoreMark(refused + FormatString("%08X ", Number(window))))
        << FormatString("%08X ", Number(window)) << ClassOf(window);
  }
  EXPECT_EQ(std::string::npos, Log("Ostrovelle_Core").find("情報再設定時の通知先HWND変更"))
      << names << "\n"
      << Log("Ostrovelle_Core");

  // A report goes where it went before.
  const UINT error = RegisterOvMessage(kMsgNotifyError);
  const WPARAM skipped = ChargeErrorWord(CHARGE_KIND_PROBE, CHARGE_RESULT_SKIP);
  const std::string reached_launcher =
      FormatString("転送完了通知 CHG:1 ERC:0x%08X", static_cast<unsigned>(skipped));
  PostMessageA(core_window, RegisterOvMessage(kMsgRequestCharge), 0, CHARGE_KIND_PROBE);
  ASSERT_TRUE(PumpUntil([&] { return !record.Of(error).empty(); }, kLimitMs, ovtest::kPumpPointer))
      << Log("Ostrovelle_Core");
  EXPECT_EQ(skipped, record.Of(error)[0].wparam);
  EXPECT_EQ(0u, LauncherLines(reached_launcher));

  // The launcher's main window is taken, named by another program, and the
  // next report reaches it.
  NameToCore(core_window, main_window);
  const std::string taken = FormatString("情報再設定時の通知先HWND変更 %08X -> %08X",
                                         Number(record.Handle()), Number(main_window));
  ASSERT_TRUE(PumpUntil([&] { return !CoreMark(taken).empty(); }, kLimitMs, ovtest::kPumpPointer))
      << Log("Ostrovelle_Core");
  EXPECT_EQ("..", CoreMark(taken));
  PostMessageA(core_window, RegisterOvMessage(kMsgRequestCharge), 0, CHARGE_KIND_PROBE);
  EXPECT_TRUE(PumpUntil([&] { return LauncherLines(reached_launcher) == 1; }, kLimitMs,
                        ovtest::kPumpPointer))
      << Log("Ostrovelle_EV");
  EXPECT_EQ(1u, record.Of(error).size());

  PostMessageA(manual, RegisterOvMessage(kMsgRequestEnd), 0, 0);
  EXPECT_NE(-1, music.Wait());
  PostMessageA(core_window, RegisterOvMessage(kMsgRequestEnd), 0, 0);
  EXPECT_NE(-1, core.Wait());
  PostMessageA(main_window, WM_CLOSE, 0, 0);
  EXPECT_NE(-1, launcher.Wait());
}

}  // namespace
