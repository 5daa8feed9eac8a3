// Ostrovelle_EV.exe as a process: "MapDownload" reaches a running launcher
// (a window of this test posing as one, or the program's own launcher, which
// then starts the core from the test's install folder) and opens nothing
// without one; "Uninstall" empties the data root; each mode runs once,
// side by side, and a second start brings the running window back.
// Every case holds the one-core lock: the programs' names are global.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectionParameterData.h"
#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "Handle.h"
#include "MainWindowTestSupport.h"
#include "MessagePump.h"
#include "OstrovelleLite/UserAgent.h"
#include "OstrovelleLite/UserListFile.h"
#include "PosingWindow.h"
#include "ProgramStart.h"
#include "CardMaker.h"
#include "ScreenLock.h"
#include "StandIn.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "XvfbScreenshot.h"

namespace {

using ovtest::PumpUntil;

constexpr DWORD kTimeoutMs = 20000;

std::string MainExe() { return maintest::BuiltProgram(OV_MAIN_EXE_RELATIVE); }

// One start of the program with these arguments.
class CMainProcess final {
 public:
  explicit CMainProcess(const std::string& arguments)
      : _program("\"" + MainExe() + "\" " + arguments, kTimeoutMs) {}

  bool IsStarted() const { return _program.IsStarted(); }
  bool IsRunning() const { return _program.IsRunning(); }
  long Wait(DWORD limit_ms = kTimeoutMs) const { return _program.Wait(limit_ms); }
  HWND WaitWindow(const char* title) const { return _program.WaitWindow(title); }

 private:
  maintest::CStartedProgram _program;
};

// The CCID as the request's form carries it.
std::string CcidText(uint32_t ccid) {
  ConnectionParameterData parameters;
  parameters.SetCcidHeadParameter(8, ccid);
  return parameters.GetValue(8);
}

// The message box a program shows (a dialog of its process): answered with
// `button` once it is there; false when none came within the limit.
struct BoxSearch {
  DWORD program;
  HWND box;
};

BOOL CALLBACK FindBoxOfProgram(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char name[16] = {};
  GetClassNameA(window, name, sizeof(name));
  if (owner == search->program && lstrcmpA(name, "#32770") == 0 && IsWindowVisible(window)) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

bool AnswerBoxOf(HWND window_of_program, int button) {
  DWORD program = 0;
  GetWindowThreadProcessId(window_of_program, &program);
  BoxSearch search = {program, nullptr};
  const bool found = PumpUntil(
      [&] {
        EnumWindows(&FindBoxOfProgram, reinterpret_cast<LPARAM>(&search));
        return search.box != nullptr;
      },
      kTimeoutMs, ovtest::kPumpPointer);
  if (found) PostMessageA(search.box, WM_COMMAND, static_cast<WPARAM>(button), 0);
  return found;
}

// The edit controls among a window's children.
BOOL CALLBACK CollectEdits(HWND child, LPARAM found) {
  char name[32] = {};
  GetClassNameA(child, name, sizeof(name));
  if (lstrcmpiA(name, "Edit") == 0) reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
  return TRUE;
}

// An install folder of the test's own (OV_INSTALL_DIR) whose core and music
// manager are the recording stand-in.
class CScopedInstallDir final {
 public:
  CScopedInstallDir() {
    const std::string recorder = ovtest::ExecutableFolder() + OV_RECORDER_EXE;
    _ok = CopyFileA(recorder.c_str(), _dir.File("Ostrovelle_Core.exe").c_str(), FALSE) &&
          CopyFileA(recorder.c_str(), _dir.File("Ostrovelle_Music.exe").c_str(), FALSE);
    SetEnvironmentVariableA("OV_INSTALL_DIR", _dir.Path().c_str());
  }
  ~CScopedInstallDir() { SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr); }
  CScopedInstallDir(const CScopedInstallDir&) = delete;
  CScopedInstallDir& operator=(const CScopedInstallDir&) = delete;

  bool IsReady() const { return _ok; }
  // The command lines the stand-in of a program was started with, each
  // without the blanks before it.
  std::string Started(const char* program) const {
    std::string lines = ovtest::ReadFileOrEmpty(_dir.File(std::string(program) + ".cmdline"));
    ReplaceAll(lines, "\n ", "\n");
    const size_t first = lines.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : lines.substr(first);
  }
  // The messages the music manager's stand-in window got, a line each.
  std::string Messages(const char* program) const {
    return ovtest::ReadFileOrEmpty(_dir.File(std::string(program) + ".messages"));
  }
  // Forgets what the stand-in of a program recorded.
  void Forget(const char* program) {
    DeleteFileA(_dir.File(std::string(program) + ".messages").c_str());
    DeleteFileA(_dir.File(std::string(program) + ".cmdline").c_str());
  }

 private:
  ovtest::CTempDir _dir;
  bool _ok = false;
};

class MainProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card.IsValid());
    ASSERT_TRUE(lock.IsHeld());
    ASSERT_TRUE(install.IsReady());
  }
  std::string Log() const {
    return ovtest::ReadFileOrEmpty(root.Root() + "Log\\Ostrovelle_EV.log");
  }
  bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }
  // Makes the card a unit's card; with `registered` its user is in the user list.
  void MakeUnitCard(bool registered, const char* device = kDevice, uint8_t model = 3) {
    card.Empty();
    ASSERT_TRUE(ovtest::CCardMaker().DeviceNo(device).Model(model).WriteCard(card.Letter(), true));
    if (!registered) return;
    CUserListFile users;
    users.Load();
    ASSERT_TRUE(users.AddUser(device, "tester", 0x1234, "UA", model));
  }
  static void Screenshot(HWND window, const char* name) {
    SetWindowPos(window, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    PumpUntil([] { return false; }, 300, ovtest::kPumpPointer);
    std::string error;
    EXPECT_TRUE(ovtest::SaveXvfbScreenshot(name, &error)) << error;
  }

  static constexpr char kDevice[] = "DIRU0000000042";
  // A card first (held empty: the search sees no card), then the lock.
  ovtest::CScopedDataRoot root;
  ovtest::CTestCard card;
  ovtest::CCoreProcessLock lock;
  // The programs show and activate their windows: the one-core lock first.
  ovtest::CScreenLock screen;
  CScopedInstallDir install;
};

TEST_F(MainProcessTest, MapDownloadWithoutALauncherOpensNothing) {
  CMainProcess program("MapDownload");
  ASSERT_TRUE(program.IsStarted());
  EXPECT_EQ(0, program.Wait());
  EXPECT_TRUE(Logged("プロトコル起動 ランチャー無し"));
  EXPECT_FALSE(Logged("SD挿入起動")) << "no user check, no window";
  EXPECT_EQ(nullptr, FindWindowA(kFrameworkWindowClass, kLauncherTitle));
  EXPECT_EQ(nullptr, FindWindowA(kMainStartupClass, kMainStartupTitle));
  EXPECT_EQ("", install.Started("Ostrovelle_Core.exe"));
}

TEST_F(MainProcessTest, MapDownloadIsForwardedInAnyCaseAmongOtherArguments) {
  for (const char* arguments :
       {"MapDownload", "mapdownload", "MAPDOWNLOAD extra", "x MapDownload"}) {
    maintest::CPosingWindow launcher;
    const UINT message = RegisterWindowMessageA(kMsgMapDownload);
    CMainProcess program(arguments);
    ASSERT_TRUE(program.IsStarted()) << arguments;
    EXPECT_EQ(0, program.Wait()) << arguments;
    ASSERT_TRUE(
        PumpUntil([&] { return !launcher.Of(message).empty(); }, kTimeoutMs, ovtest::kPumpPointer))
        << arguments;
    const std::vector<maintest::Recorded> got = launcher.Of(message);
    ASSERT_EQ(1u, got.size()) << arguments;
    EXPECT_EQ(0u, got[0].wparam);
    EXPECT_EQ(0, got[0].lparam);
    EXPECT_TRUE(Logged("プロトコル起動")) << arguments;
    EXPECT_FALSE(Logged("ランチャー無し")) << arguments;
  }
}

TEST_F(MainProcessTest, UninstallEmptiesTheDataRootEvenAfterMapDownload) {
  for (const char* arguments : {"Uninstall", "uninstall", "MapDownload UnInstall"}) {
    maintest::CPosingWindow launcher;
    ASSERT_TRUE(CreateDirectoryA((root.Root() + "Setting").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(ovtest::WriteFileBytes(root.Root() + "Setting\\OstrovelleEV.ini", "[Map]\r\n"));
    ASSERT_TRUE(ovtest::WriteFileBytes(root.Root() + "keep.txt", "x"));
    ovtest::CTempDir beside;
    ASSERT_TRUE(ovtest::WriteFileBytes(beside.File("other.txt"), "y"));
    CMainProcess program(arguments);
    ASSERT_TRUE(program.IsStarted()) << arguments;
    EXPECT_EQ(0, program.Wait()) << arguments;
    EXPECT_FALSE(ovtest::ReadFileOrEmpty(root.Root() + "Setting\\OstrovelleEV.ini") == "[Map]\r\n")
        << arguments;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((root.Root() + "Setting").c_str()))
        << arguments;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((root.Root() + "keep.txt").c_str()))
        << arguments;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(root.Root().c_str())) << arguments;
    EXPECT_EQ("y", ovtest::ReadFileOrEmpty(beside.File("other.txt"))) << arguments;
    PumpUntil([] { return false; }, 100, ovtest::kPumpPointer);
    EXPECT_TRUE(launcher.Of(RegisterWindowMessageA(kMsgMapDownload)).empty()) << arguments;
  }
}

TEST_F(MainProcessTest, EachModeRunsOnceSideBySideAndASecondStartRestoresIt) {
  // No card of the unit and no last user: the registration window.
  CMainProcess registration("");
  ASSERT_TRUE(registration.IsStarted());
  const HWND entry = registration.WaitWindow(kRegistrationTitle);
  ASSERT_NE(nullptr, entry);
  EXPECT_NE(nullptr, FindWindowA(kMainStartupClass, kMainStartupTitle));
  EXPECT_FALSE(IsWindowVisible(FindWindowA(kMainStartupClass, kMainStartupTitle)));
  EXPECT_EQ(nullptr, FindWindowA(kFrameworkWindowClass, kLauncherTitle));
  EXPECT_TRUE(Logged("SD未挿入起動"));
  EXPECT_TRUE(Logged("ユーザー登録状況 未"));
  Screenshot(entry, "main_registration_process");

  // A registered card: the launcher opens beside the registration window.
  MakeUnitCard(true);
  CMainProcess launcher("");
  const HWND main_window = launcher.WaitWindow(kLauncherTitle);
  ASSERT_NE(nullptr, main_window);
  EXPECT_TRUE(registration.IsRunning());
  EXPECT_TRUE(Logged("SD挿入起動"));
  EXPECT_TRUE(Logged("　－ユーザー登録情報あり"));
  EXPECT_TRUE(Logged("ユーザー登録状況 済"));
  Screenshot(main_window, "main_launcher_placeholder");

  // A second start of each mode brings its window back and ends.
  ShowWindow(main_window, SW_MINIMIZE);
  ASSERT_TRUE(
      PumpUntil([&] { return IsIconic(main_window) != FALSE; }, kTimeoutMs, ovtest::kPumpPointer));
  CMainProcess again("");
  EXPECT_EQ(0, again.Wait());
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(main_window); }, kTimeoutMs, ovtest::kPumpPointer));
  EXPECT_TRUE(launcher.IsRunning());

  // A card whose unit has no user here: the registration mode again.
  MakeUnitCard(false, "DIRU0000000077");
  ShowWindow(entry, SW_MINIMIZE);
  ASSERT_TRUE(
      PumpUntil([&] { return IsIconic(entry) != FALSE; }, kTimeoutMs, ovtest::kPumpPointer));
  CMainProcess entry_again("");
  EXPECT_EQ(0, entry_again.Wait());
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(entry); }, kTimeoutMs, ovtest::kPumpPointer));
  EXPECT_TRUE(registration.IsRunning());

  // Each ends with its window, without starting again.
  PostMessageA(main_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, launcher.Wait());
  // Unregistered, the registration window asks before it goes.
  PostMessageA(entry, WM_CLOSE, 0, 0);
  EXPECT_TRUE(AnswerBoxOf(entry, IDYES));
  EXPECT_EQ(0, registration.Wait());
  EXPECT_EQ(nullptr, FindWindowA(kMainStartupClass, kMainStartupTitle));
}

TEST_F(MainProcessTest, WithoutACardTheLastUserOpensTheLauncher) {
  CUserListFile users;
  users.Load();
  ASSERT_TRUE(users.AddUser(kDevice, "tester", 0x1234, "UA", 3));
  CMainProcess launcher("");
  const HWND main_window = launcher.WaitWindow(kLauncherTitle);
  ASSERT_NE(nullptr, main_window);
  EXPECT_TRUE(Logged("　－最終ユーザーあり"));
  PostMessageA(main_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, launcher.Wait());
}

// The hidden start-up window: its version entry (104) shows the version box;
// its exit entry (105) ends the program.
TEST_F(MainProcessTest, TheStartupWindowsEntries) {
  CUserListFile users;
  users.Load();
  ASSERT_TRUE(users.AddUser(kDevice, "tester", 0x1234, "UA", 3));
  CMainProcess launcher("");
  ASSERT_NE(nullptr, launcher.WaitWindow(kLauncherTitle));
  const HWND startup = FindWindowA(kMainStartupClass, kMainStartupTitle);
  ASSERT_NE(nullptr, startup);
  DWORD program = 0;
  GetWindowThreadProcessId(startup, &program);
  const auto box_gone = [&] {
    return PumpUntil(
        [&] {
          BoxSearch search = {program, nullptr};
          EnumWindows(&FindBoxOfProgram, reinterpret_cast<LPARAM>(&search));
          return search.box == nullptr;
        },
        kTimeoutMs, ovtest::kPumpPointer);
  };
  PostMessageA(startup, WM_COMMAND, 104, 0);
  EXPECT_TRUE(AnswerBoxOf(startup, IDOK));
  ASSERT_TRUE(box_gone());
  PostMessageA(startup, WM_COMMAND, 105, 0);
  EXPECT_EQ(0, launcher.Wait());
}

TEST_F(MainProcessTest, MapDownloadMakesTheLauncherStartTheCoreOnlyWithACard) {
  struct Case {
    const char* name;
    bool with_card;
  };
  for (const Case c : {Case{"card", true}, Case{"no card", false}}) {
    // The launcher of the last user takes the card it finds at its start.
    CUserListFile users;
    users.Load();
    ASSERT_TRUE(users.AddUser(kDevice, "tester", 0x1234, "UA", 3));
    card.Empty();
    install.Forget("Ostrovelle_Core.exe");
    if (c.with_card) MakeUnitCard(true);
    CMainProcess launcher("");
    const HWND main_window = launcher.WaitWindow(kLauncherTitle);
    ASSERT_NE(nullptr, main_window) << c.name;
    CMainProcess forward("MapDownload");
    EXPECT_EQ(0, forward.Wait()) << c.name;
    const std::string expected =
        c.with_card ? FormatString("/d %c /w %08X /p map sm wl msc\n", card.Letter(),
                                   static_cast<unsigned>(reinterpret_cast<UINT_PTR>(main_window)))
                    : std::string();
    // With a card the launcher's own charge chain may start the core too;
    // the forwarded request adds its line.
    if (c.with_card) {
      EXPECT_TRUE(PumpUntil(
          [&] {
            return install.Started("Ostrovelle_Core.exe").find(expected) != std::string::npos;
          },
          kTimeoutMs, ovtest::kPumpPointer))
          << c.name << ": " << install.Started("Ostrovelle_Core.exe");
    } else {
      EXPECT_TRUE(PumpUntil([&] { return Logged("マップ再要求時のSDカード無し"); }, kTimeoutMs,
                            ovtest::kPumpPointer))
          << c.name;
      EXPECT_EQ(expected, install.Started("Ostrovelle_Core.exe")) << c.name;
    }
    EXPECT_TRUE(Logged("マップ再要求")) << c.name;
    PostMessageA(main_window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, launcher.Wait()) << c.name;
  }
}

TEST_F(MainProcessTest, TheInstallFolderOfTheTestServesTheMusicManager) {
  struct Case {
    const char* name;
    bool setting;
    const char* title;
    const char* mode;
  };
  for (const Case c : {Case{"manual", false, kMusicManualTitle, "manual"},
                       Case{"setting", true, kMusicSettingTitle, "setting"}}) {
    maintest::CPosingWindow notify("Ostrovelle test notify");
    install.Forget("Ostrovelle_Music.exe");
    ASSERT_TRUE(StartMusic(notify.Handle(), 'E', c.setting)) << c.name;
    HWND window = nullptr;
    ASSERT_TRUE(
        PumpUntil([&] { return (window = FindWindowA(kFrameworkWindowClass, c.title)) != nullptr; },
                  kTimeoutMs, ovtest::kPumpPointer))
        << c.name;
    EXPECT_EQ(
        FormatString("/d E /w %08X /m %s\n",
                     static_cast<unsigned>(reinterpret_cast<UINT_PTR>(notify.Handle())), c.mode),
        install.Started("Ostrovelle_Music.exe"))
        << c.name;
    PostMessageA(window, RegisterWindowMessageA(kMsgSDChange), 'F', 0);
    PostMessageA(window, RegisterWindowMessageA(kMsgRequestEnd), 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }, kTimeoutMs, ovtest::kPumpPointer))
        << c.name;
    EXPECT_EQ("OVEVSDChange 46 0\nOVEVRequestEnd 0 0\n", install.Messages("Ostrovelle_Music.exe"))
        << c.name;
  }
}

// The whole first registration: the program types nothing of its own; the
// test types into the edits, presses OK, confirms the completion window and
// meets the launcher of the program's second start.
TEST_F(MainProcessTest, RegistrationAddsTheUserAndStartsAgainIntoTheLauncher) {
  ovtest::CStandIn standin;
  ASSERT_TRUE(standin.IsRunning()) << "tools/test starts the stand-in service";
  ovtest::CTempDir dir;
  const std::string info = dir.File("Connection.info");
  ASSERT_TRUE(ovtest::WriteFileBytes(info, standin.ConnectionInfo()));
  SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str());
  card.Empty();
  ASSERT_TRUE(ovtest::CCardMaker()
                  .DeviceNo(kDevice)
                  .CcidHead(0x00C0FFEE)
                  .Model(CUserAgent::kUnitModel)
                  .AddRecord(pclink::kDataIdProgram, 0x01000203, 0x2009, 1)
                  .WriteCard(card.Letter(), true));

  CMainProcess program("");
  const HWND entry = program.WaitWindow(kRegistrationTitle);
  ASSERT_NE(nullptr, entry);
  std::vector<HWND> edits;
  EnumChildWindows(entry, &CollectEdits, reinterpret_cast<LPARAM>(&edits));
  ASSERT_EQ(2u, edits.size());
  for (char c : std::string("hanako")) SendMessageA(edits[0], WM_CHAR, static_cast<BYTE>(c), 1);
  for (char c : std::string("pw-42")) SendMessageA(edits[1], WM_CHAR, static_cast<BYTE>(c), 1);
  Screenshot(entry, "main_registration_typed");
  PostMessageA(entry, WM_COMMAND, MAKEWPARAM(2005, 1), 0);  // OK

  const HWND complete = program.WaitWindow("Ostrovelle InitComplete");
  ASSERT_NE(nullptr, complete);
  PostMessageA(complete, WM_COMMAND, MAKEWPARAM(2003, 1), 0);  // its OK
  EXPECT_EQ(0, program.Wait());

  HWND launcher = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        launcher = FindWindowA(kFrameworkWindowClass, kLauncherTitle);
        return launcher && IsWindowVisible(launcher);
      },
      kTimeoutMs, ovtest::kPumpPointer))
      << "the program started again into the launcher";
  DWORD pid = 0;
  GetWindowThreadProcessId(launcher, &pid);
  CHandle again(OpenProcess(SYNCHRONIZE, FALSE, pid));

  std::vector<ovtest::StandInRequest> requests;
  for (const ovtest::StandInRequest& r : standin.Requests()) {
    if (r.path == "/pcapp/DeviceNoUserAuthenticationAPI") requests.push_back(r);
  }
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("hanako", requests[0].form["nick"]);
  EXPECT_EQ("pw-42", requests[0].form["pass"]);
  EXPECT_EQ(kDevice, requests[0].form["deviceno"]);
  EXPECT_EQ(CcidText(0x00C0FFEE), requests[0].form["ccid_head"]);
  EXPECT_FALSE(requests[0].Header("User-Agent").empty());
  CUserListFile users;
  ASSERT_TRUE(users.Load());
  EXPECT_TRUE(users.Exists(kDevice));
  std::string text;
  std::string nickname;
  std::string folder;
  ASSERT_TRUE(users.GetUser(kDevice, &nickname, &folder, &text));
  EXPECT_EQ("hanako", nickname);
  EXPECT_EQ(requests[0].Header("User-Agent"), text);
  const std::string ini = ovtest::ReadFileOrEmpty(root.Root() + "Setting\\OstrovelleEV.ini");
  EXPECT_NE(std::string::npos, ini.find("ChargeType=2")) << ini;
  EXPECT_TRUE(Logged("お客様登録確認完了[RET:0x00000000]"));
  EXPECT_FALSE(Logged("pw-42")) << "the password reached the log";

  PostMessageA(launcher, WM_CLOSE, 0, 0);
  EXPECT_TRUE(again &&
              PumpUntil([&] { return WaitForSingleObject(again.Get(), 0) == WAIT_OBJECT_0; },
                        kTimeoutMs, ovtest::kPumpPointer));
  SetEnvironmentVariableA("OV_CONNECTION_INFO", nullptr);
}

// The program's registration against a service that never answers: Close
// and yes end the program at once, not when the HTTP client gives up.
TEST_F(MainProcessTest, ClosingTheRegistrationDuringAStalledCheckEndsAtOnce) {
  ovtest::CStandIn standin;
  ASSERT_TRUE(standin.IsRunning()) << "tools/test starts the stand-in service";
  ovtest::CTempDir dir;
  const std::string info = dir.File("Connection.info");
  ASSERT_TRUE(ovtest::WriteFileBytes(info, standin.ConnectionInfo()));
  SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str());
  ASSERT_TRUE(standin.Set("/pcapp/DeviceNoUserAuthenticationAPI", "stall=headers&stall_ms=120000"));
  card.Empty();
  ASSERT_TRUE(ovtest::CCardMaker()
                  .DeviceNo(kDevice)
                  .CcidHead(0x00C0FFEE)
                  .Model(CUserAgent::kUnitModel)
                  .AddRecord(pclink::kDataIdProgram, 0x01000203, 0x2009, 1)
                  .WriteCard(card.Letter(), true));

  CMainProcess program("");
  const HWND entry = program.WaitWindow(kRegistrationTitle);
  ASSERT_NE(nullptr, entry);
  std::vector<HWND> edits;
  EnumChildWindows(entry, &CollectEdits, reinterpret_cast<LPARAM>(&edits));
  ASSERT_EQ(2u, edits.size());
  for (char c : std::string("hanako")) SendMessageA(edits[0], WM_CHAR, static_cast<BYTE>(c), 1);
  for (char c : std::string("pw-42")) SendMessageA(edits[1], WM_CHAR, static_cast<BYTE>(c), 1);
  PostMessageA(entry, WM_COMMAND, MAKEWPARAM(2005, 1), 0);  // OK
  ASSERT_TRUE(standin.WaitForRequests(1, kTimeoutMs)) << "the check never asked";

  PostMessageA(entry, WM_CLOSE, 0, 0);
  ASSERT_TRUE(AnswerBoxOf(entry, IDYES));
  const DWORD start = GetTickCount();
  EXPECT_NE(-1, program.Wait(5000)) << "the program waited for the check";
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_FALSE(IsWindow(entry));
  CUserListFile users;
  EXPECT_FALSE(users.Load() && users.Exists(kDevice));
  SetEnvironmentVariableA("OV_CONNECTION_INFO", nullptr);
}

}  // namespace
