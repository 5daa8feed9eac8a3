// The launcher window shown for real under the test screen, its drives
// scripted through a card scan of the test's own and its eject through a
// scripted volume device: what it shows with and without a card, the
// detection step after a volume notice (new card, removal, read-only,
// unregistered, small card, another model, drives not ready), the card
// change from other processes, the windows it ends and tells, eject, a
// close that asks before ending a busy core, and which process's window it
// takes for the core: whose reports, questions and phases it hears, and
// which window it asks, ends and waits for.
#include <gtest/gtest.h>

#include "OvWindows.h"

#include <dbt.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ChargeKind.h"
#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "CoreWindowProgram.h"
#include "ErrorMessage.h"
#include "Folders.h"
#include "launcher/LauncherWindow.h"
#include "MainWindowTestSupport.h"
#include "MessageBoxCapture.h"
#include "OstrovelleLite/UserListFile.h"
#include "ProgramStart.h"
#include "ScreenLock.h"
#include "Handle.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "ScriptedVolumeDevice.h"
#include "launcher/VolumeEject.h"
#include "Window.h"

namespace {

using mainwin::CLauncherWindow;
using ovtest::CCoreWindowProgram;

constexpr DWORD kLimitMs = 10000;
constexpr uint8_t kModel = 3;

// What the scripted drives hold; shared with the launcher's scan.
struct Drives {
  struct Card {
    bool writable = true;
    bool registered = true;
    uint8_t model = kModel;
    uint64_t free = 16000000000ull;
  };
  std::map<char, Card> cards;
  // Scans that still answer "no card, drive not ready".
  int not_ready_scans = 0;
  int scans = 0;
};

class CScriptedScan final : public mainwin::CLauncherCardScan {
 public:
  explicit CScriptedScan(Drives* drives) : _drives(drives) {}
  void FindCards(std::vector<char>& cards, DWORD* last_error) override {
    ++_drives->scans;
    cards.clear();
    *last_error = 0;
    if (_drives->not_ready_scans > 0) {
      --_drives->not_ready_scans;
      *last_error = ERROR_NOT_READY;
      return;
    }
    for (const auto& card : _drives->cards) cards.push_back(card.first);
  }
  bool IsWritable(char drive) override { return _drives->cards.at(drive).writable; }
  mainwin::LauncherCard ReadCard(char drive) override {
    mainwin::LauncherCard card;
    // A drive without a card has no link file to read.
    if (_drives->cards.count(drive) == 0) return card;
    card.link_read = true;
    card.device_no = std::string("DEV-") + drive;
    card.ccid = 0x100u + static_cast<uint32_t>(drive);
    card.model = _drives->cards.at(drive).model;
    return card;
  }
  bool IsRegistered(const std::string& device_no) override {
    return _drives->cards.at(device_no.back()).registered;
  }
  uint64_t FreeSpace(char drive) override { return _drives->cards.at(drive).free; }

 private:
  Drives* _drives;  // not owned
};

// The core, played by the core-window program installed as the core (the
// fixture's install folder): it answers the busy kinds, counts the
// questions and end requests it gets and stays, whatever it is told.
class CCoreStandIn final {
 public:
  explicit CCoreStandIn(uint32_t busy)
      : _program(GetInstallProgramPath(kInstallCore), nullptr, {busy, true}) {}

  int Ends() { return _program.Ends(); }
  int Asked() { return _program.Asked(); }

 private:
  CCoreWindowProgram _program;
};

// A music-manager window, played by the test in the framework's class (as
// the launcher looks for it): it records the messages of one kind.
class CMusicStandIn final : public lib::wfc::CWindow {
 public:
  explicit CMusicStandIn(const char* title) { Create(0, nullptr, title, WS_POPUP, 0, 0, 10, 10); }
  ~CMusicStandIn() override {
    if (Handle()) DestroyWindow();
  }
  std::vector<WPARAM> Of(UINT message) const {
    std::vector<WPARAM> found;
    for (const auto& m : _messages) {
      if (m.first == message) found.push_back(m.second);
    }
    return found;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message >= 0xC000) _messages.emplace_back(message, wparam);
    return CWindow::WindowProc(message, wparam, lparam);
  }

 private:
  std::vector<std::pair<UINT, WPARAM>> _messages;
};

// The chain's core starts, counted instead of made; the "core" leaves no
// process to watch, as a start through the shell may.
int g_core_starts = 0;
bool CountStart(HWND, char, uint32_t, CHandle*) {
  ++g_core_starts;
  return true;
}

// A post from another program, made by the poster program.
bool PostFromAnotherProgram(HWND window, const char* message, WPARAM wparam, LPARAM lparam) {
  const std::string line = FormatString(
      "\"%s%s\" %llX %s %llX %llX", ovtest::ExecutableFolder().c_str(), OV_POSTER_EXE,
      static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), message,
      static_cast<unsigned long long>(wparam), static_cast<unsigned long long>(lparam));
  const ovtest::ProcessResult result = ovtest::RunProcess(line, kLimitMs);
  return result.finished && result.exit_code == 0;
}

// The text the message table gives a code.
std::string CodeText(uint32_t code) {
  uint32_t style = 0;
  return GetErrorMessage(code, &style, 0);
}
const std::string kAskTransfer = "データチャージ中です。転送を中断しますか？";
const std::string kUnregistered =
    "挿入されたSDカードのお客様登録情報が見つかりませんでした。\r\n"
    "Ostrovelleを再起動して、初期設定を行ってください。";

class LauncherWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (_window && _window->Handle()) DestroyWindow(_window->Handle());
    _window.reset();
    ovtest::Pump();
    mainwin::SetVolumeDevice(nullptr);
  }

  void Open() {
    // No version inquiry, and the chain's charge starts go nowhere.
    maintest::WriteSetting(0, 0, SYSTEMTIME{});
    _window = std::make_unique<CLauncherWindow>();
    _window->Chain().SetCoreStarter(&CountStart);
    _window->SetQuitOnDestroy(false);
    _window->SetUnitModel(kModel);
    _window->SetCardScan(std::make_unique<CScriptedScan>(&_drives));
    ASSERT_TRUE(_window->CreateMainWindow());
    ShowWindow(_window->Handle(), SW_SHOW);
    UpdateWindow(_window->Handle());
    ovtest::Pump();
  }

  // The system's volume notice, sent as OvDeviceChange sends it.
  void SendVolumeNotice(WPARAM event, char drive) {
    DEV_BROADCAST_VOLUME volume = {};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_unitmask = 1u << (drive - 'A');
    SendMessageA(_window->Handle(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume));
  }

  ::testing::AssertionResult WaitForDetection() {
    if (!ovtest::PumpUntil([&] { return !_window->IsDetectionPending(); }, kLimitMs)) {
      return ::testing::AssertionFailure() << "the detection step never ran";
    }
    ovtest::Pump();
    return ::testing::AssertionSuccess();
  }

  // The texts of the captured boxes in order, in code page 932.
  std::vector<std::string> BoxTexts() const { return maintest::BoxTexts(_boxes); }

  // The pixel in the middle of the card icon's left edge band.
  COLORREF CardIconPixel() { return _window->BackBuffer()->GetPixel(324, 72); }

  // The one-core lock before the screen, in the order every holder takes them.
  ovtest::CCoreProcessLock _core_lock;
  ovtest::CScreenLock _screen;
  ovtest::CScopedDataRoot _root;
  // The core the launcher may take: the core-window program.
  ovtest::CCoreWindowInstall _install;
  ovtest::CMessageBoxCapture _boxes;
  Drives _drives;
  std::unique_ptr<CLauncherWindow> _window;
};

constexpr COLORREF kNoCardIcon = RGB(190, 192, 198);
constexpr COLORREF kCardIcon = RGB(70, 160, 100);

TEST_F(LauncherWindowTest, ShowsNoCardAndThenTheCardItFinds) {
  Open();
  EXPECT_EQ(0, _window->CurrentDrive());
  EXPECT_EQ("SDカードを挿入してください。", _window->StatusText());
  EXPECT_EQ(kNoCardIcon, CardIconPixel());
  // Each kind's state picture shows its idle frame.
  EXPECT_EQ(RGB(200, 204, 212), _window->BackBuffer()->GetPixel(28 + 20, 140 + 20));
  char title[64] = {};
  GetWindowTextA(_window->Handle(), title, sizeof(title));
  EXPECT_STREQ(kLauncherTitle, title);
  maintest::Screenshot("launcher_no_card");

  _drives.cards['E'] = {};
  SendVolumeNotice(DBT_DEVICEARRIVAL, 'E');
  EXPECT_TRUE(_window->IsDetectionPending());
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ('E', _window->CurrentDrive());
  EXPECT_EQ("SDカードを検出しました。", _window->StatusText());
  EXPECT_EQ(kCardIcon, CardIconPixel());
  EXPECT_TRUE(_boxes.Boxes().empty());
  maintest::Screenshot("launcher_card");

  _drives.cards.clear();
  SendVolumeNotice(DBT_DEVICEREMOVECOMPLETE, 'E');
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ(0, _window->CurrentDrive());
  EXPECT_EQ(kNoCardIcon, CardIconPixel());
}

TEST_F(LauncherWindowTest, FirstScanTakesTheFirstWritableCard) {
  _drives.cards['E'].writable = false;
  _drives.cards['F'] = {};
  Open();
  EXPECT_EQ('F', _window->CurrentDrive());
  EXPECT_TRUE(BoxTexts().empty());
}

// The shell's change notification, the path a real system takes: a media
// or drive event starts the detection step as the volume notice does; other
// events start nothing.
TEST_F(LauncherWindowTest, TheShellsDriveNotificationStartsADetection) {
  Open();
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA | SHCNF_FLUSH, "C:\\", nullptr);
  ovtest::Pump();
  EXPECT_FALSE(_window->IsDetectionPending());
  EXPECT_EQ(1, _drives.scans);

  _drives.cards['E'] = {};
  SHChangeNotify(SHCNE_MEDIAINSERTED, SHCNF_PATHA | SHCNF_FLUSH, "E:\\", nullptr);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->IsDetectionPending(); }, kLimitMs));
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ('E', _window->CurrentDrive());

  _drives.cards.clear();
  SHChangeNotify(SHCNE_DRIVEREMOVED, SHCNF_PATHA | SHCNF_FLUSH, "E:\\", nullptr);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->IsDetectionPending(); }, kLimitMs));
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ(0, _window->CurrentDrive());
}

TEST_F(LauncherWindowTest, OtherNoticesAndRecordsStartNoDetection) {
  Open();
  DEV_BROADCAST_HDR port = {};
  port.dbch_size = sizeof(port);
  port.dbch_devicetype = DBT_DEVTYP_PORT;
  SendMessageA(_window->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
               reinterpret_cast<LPARAM>(&port));
  SendMessageA(_window->Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  EXPECT_FALSE(_window->IsDetectionPending());
  EXPECT_EQ(1, _drives.scans);  // the first scan only
}

struct DetectCase {
  const char* name;
  std::map<char, Drives::Card> cards;
  char current;                    // the drive taken afterwards
  std::vector<std::string> texts;  // the boxes shown, in order
  bool restarts;
};
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

Drives::Card ReadOnly() {
  Drives::Card card;
  card.writable = false;
  return card;
}
Drives::Card Unregistered() {
  Drives::Card card;
  card.registered = false;
  return card;
}
Drives::Card Small() {
  Drives::Card card;
  card.free = CLauncherWindow::kSmallCardBytes - 1;
  return card;
}
Drives::Card OtherModel() {
  Drives::Card card;
  card.model = kModel + 1;
  return card;
}

const DetectCase kDetectCases[] = {
    {"RegisteredCard", {{'E', {}}}, 'E', {}, false},
    {"ReadOnlyCardOnly", {{'E', ReadOnly()}}, 0, {CodeText(0xFF00EE02)}, false},
    {"ReadOnlyCardBeforeAWritableOne", {{'E', ReadOnly()}, {'F', {}}}, 'F', {}, false},
    {"UnregisteredCard", {{'E', Unregistered()}}, 0, {kUnregistered}, false},
    {"SmallCard", {{'E', Small()}}, 'E', {CodeText(0xFF00EE08)}, false},
    {"CardOfAnotherModel", {{'E', OtherModel()}}, 0, {CodeText(0xFF00EE09)}, true},
};

class LauncherDetectTest : public LauncherWindowTest,
                           public ::testing::WithParamInterface<DetectCase> {};

TEST_P(LauncherDetectTest, TakesTheCardTheStepFinds) {
  const DetectCase& c = GetParam();
  Open();
  _drives.cards = c.cards;
  SendVolumeNotice(DBT_DEVICEARRIVAL, 'E');
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ(c.current, _window->CurrentDrive());
  EXPECT_EQ(c.texts, BoxTexts());
  EXPECT_EQ(c.restarts, _window->WantsRestart());
  if (c.restarts) {
    EXPECT_TRUE(ovtest::PumpUntil([&] { return _window->Handle() == nullptr; }, kLimitMs));
  } else {
    EXPECT_NE(nullptr, _window->Handle());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherDetectTest, ::testing::ValuesIn(kDetectCases),
                         ovtest::CaseName());

// While the map charge checks the card its drive answers "not ready": the
// launcher looks again each second instead of taking the card as gone.
TEST_F(LauncherWindowTest, RetriesWhileTheCheckedCardIsNotReady) {
  _drives.cards['E'] = {};
  Open();
  ASSERT_EQ('E', _window->CurrentDrive());
  // The phase comes as from a core the launcher started.
  _window->WatchCore(maintest::RunningProcess());
  PostMessageA(_window->Handle(), RegisterOvMessage(kMsgMapProgressStart), 3, 0);
  ovtest::Pump();
  _drives.not_ready_scans = 2;
  SendVolumeNotice(DBT_DEVICEREMOVECOMPLETE, 'E');
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->DetectRetries() == 2; }, kLimitMs));
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ('E', _window->CurrentDrive());
  EXPECT_EQ(0, _window->DetectRetries());
  EXPECT_EQ(4, _drives.scans);
}

TEST_F(LauncherWindowTest, WithoutACardCheckANotReadyDriveIsRemoval) {
  _drives.cards['E'] = {};
  Open();
  _drives.not_ready_scans = 1;
  SendVolumeNotice(DBT_DEVICEREMOVECOMPLETE, 'E');
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ(0, _window->CurrentDrive());
  EXPECT_EQ(2, _drives.scans);
}

// OVEVSDChange comes from any process: whatever it names, it only makes the
// launcher look at the drives again. A change the drives show ends the core
// and the music manager and tells the windows that follow the card.
TEST_F(LauncherWindowTest, CardChangeEndsTheCoreAndTellsTheMusicWindows) {
  Open();
  CMusicStandIn music(kMusicManualTitle);
  CCoreStandIn core(0);
  const UINT change = RegisterOvMessage(kMsgSDChange);
  for (const WPARAM named : {WPARAM('F'), WPARAM('e'), WPARAM('@'), WPARAM(0x145)}) {
    PostMessageA(_window->Handle(), change, named, 1);
  }
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->IsDetectionPending(); }, kLimitMs));
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ(0, _window->CurrentDrive());
  EXPECT_TRUE(music.Of(RegisterOvMessage(kMsgRequestEnd)).empty());
  EXPECT_EQ(0, core.Ends());

  _drives.cards['F'] = {};
  PostMessageA(_window->Handle(), change, 0, 0);
  const auto told = [&] {
    const std::vector<WPARAM> drives = music.Of(change);
    return std::find(drives.begin(), drives.end(), WPARAM('F')) != drives.end();
  };
  ASSERT_TRUE(ovtest::PumpUntil(told, kLimitMs));
  EXPECT_EQ('F', _window->CurrentDrive());
  EXPECT_EQ(1u, music.Of(RegisterOvMessage(kMsgRequestEnd)).size());
  EXPECT_EQ(1, core.Ends());
}

// Another program's card change to C: with the start flag, as an attacker
// posts it: the launcher looks at the drives, keeps E: and ends nothing.
TEST_F(LauncherWindowTest, ACardChangeFromAnotherProgramIsOnlyAReasonToLookAgain) {
  const int before = g_core_starts;
  _drives.cards['E'] = {};
  Open();
  ASSERT_EQ('E', _window->CurrentDrive());
  // The card found at the start starts the charges once the chain's workers
  // have asked what they ask: that start is awaited, so that any later one
  // would be the post's (read before it came, it was counted as the post's
  // on a loaded machine).
  ASSERT_TRUE(ovtest::PumpUntil([&] { return g_core_starts > before; }, kLimitMs));
  ovtest::Pump();
  CMusicStandIn music(kMusicManualTitle);
  CCoreStandIn core(0);
  const int starts = g_core_starts;
  const int scans = _drives.scans;
  ovtest::CLogCapture log;
  ASSERT_TRUE(PostFromAnotherProgram(_window->Handle(), kMsgSDChange, 'C', 1));
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _drives.scans > scans; }, kLimitMs))
      << "no detection step ran";
  ASSERT_TRUE(WaitForDetection());
  EXPECT_EQ('E', _window->CurrentDrive());
  EXPECT_EQ(0, core.Ends());
  EXPECT_TRUE(music.Of(RegisterOvMessage(kMsgRequestEnd)).empty());
  EXPECT_TRUE(music.Of(RegisterOvMessage(kMsgSDChange)).empty());
  EXPECT_EQ(starts, g_core_starts);
  EXPECT_FALSE(log.Contains("SD変更検知"));
  EXPECT_TRUE(BoxTexts().empty());
}

// A result word from another program while no core of the launcher's runs
// is a forgery: no box, no state. While the launcher's core runs, the same
// word is the core's report.
TEST_F(LauncherWindowTest, AResultWordCountsOnlyWhileTheLaunchersCoreRuns) {
  _drives.cards['E'] = {};
  Open();
  ovtest::Pump();
  ASSERT_FALSE(_window->IsCoreWatched());
  const uint32_t word = 0x02220005;  // the map charge: server maintenance
  ovtest::CLogCapture log;
  ASSERT_TRUE(PostFromAnotherProgram(_window->Handle(), kMsgNotifyError, word, 0));
  ASSERT_TRUE(ovtest::PumpUntil([&] { return log.Contains("Core未起動時の通知破棄"); }, kLimitMs));
  ovtest::Pump();
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(0, _window->Chain().KindType(CHARGE_KIND_MAP));
  EXPECT_FALSE(log.Contains("転送完了通知"));

  _window->WatchCore(maintest::RunningProcess());
  ASSERT_TRUE(PostFromAnotherProgram(_window->Handle(), kMsgNotifyError, word, 0));
  ASSERT_TRUE(ovtest::PumpUntil([&] { return !BoxTexts().empty(); }, kLimitMs));
  EXPECT_EQ(std::vector<std::string>{CodeText(word)}, BoxTexts());
  EXPECT_EQ(15, _window->Chain().KindType(CHARGE_KIND_MAP));
}

// The user list follows the card in use (the scan's own update writes the
// test's list): the first scan, a card the detection finds and a card change
// each make the card's unit the last user, with its CCID and model, so a
// later start without a card takes the unit of the last card used.
TEST_F(LauncherWindowTest, TheUserListFollowsTheCardInUse) {
  {
    CUserListFile users;
    ASSERT_TRUE(users.AddUser("DEV-E", "taro", 1, "UA-E", 1));
    ASSERT_TRUE(users.AddUser("DEV-F", "jiro", 2, "UA-F", 2));
    ASSERT_TRUE(users.AddUser("DEV-G", "saburo", 3, "UA-G", 3));
  }
  const auto last_user = [] {
    CUserListFile users;
    std::string device_no;
    uint32_t ccid = 0;
    std::string user_agent;
    int model = 0;
    if (!users.Load() || !users.GetLastUser(&device_no, &ccid, &user_agent, &model))
      return std::string();
    return FormatString("%s %X %d %s", device_no.c_str(), static_cast<unsigned>(ccid), model,
                        user_agent.c_str());
  };
  _drives.cards['E'] = {};
  Open();
  EXPECT_EQ("DEV-E 145 3 UA-E", last_user());

  _drives.cards.clear();
  SendVolumeNotice(DBT_DEVICEREMOVECOMPLETE, 'E');
  ASSERT_TRUE(WaitForDetection());
  _drives.cards['F'] = {};
  SendVolumeNotice(DBT_DEVICEARRIVAL, 'F');
  ASSERT_TRUE(WaitForDetection());
  ASSERT_EQ('F', _window->CurrentDrive());
  EXPECT_EQ("DEV-F 146 3 UA-F", last_user());

  _drives.cards.clear();
  _drives.cards['G'] = {};
  PostMessageA(_window->Handle(), RegisterOvMessage(kMsgSDChange), 'G', 0);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->CurrentDrive() == 'G'; }, kLimitMs));
  EXPECT_EQ("DEV-G 147 3 UA-G", last_user());
}

TEST_F(LauncherWindowTest, OpeningEndsARunningCoreAndMusicManager) {
  CMusicStandIn music(kMusicSettingTitle);
  CCoreStandIn core(0);
  Open();
  ovtest::Pump();
  EXPECT_EQ(1, core.Ends());
  EXPECT_EQ(1u, music.Of(RegisterOvMessage(kMsgRequestEnd)).size());
}

// The installed core left running when the launcher opens is told to end
// and, once it has gone, its end is taken: another program's report is then
// refused again, as before any core ran.
TEST_F(LauncherWindowTest, ACoreLeftRunningIsEndedAndItsEndTaken) {
  ASSERT_TRUE(_install.IsValid());
  CCoreWindowProgram core(_install.Core(), nullptr);
  ASSERT_NE(nullptr, core.Window());
  ovtest::CLogCapture log;
  Open();
  EXPECT_EQ(1, core.Ends());
  ASSERT_TRUE(ovtest::PumpUntil([&] { return log.Contains("Core終了検知"); }, kLimitMs))
      << log.Text();
  EXPECT_FALSE(_window->IsCoreWatched());
  ASSERT_TRUE(PostFromAnotherProgram(_window->Handle(), kMsgNotifyError, 0x02220005, 0));
  EXPECT_TRUE(ovtest::PumpUntil([&] { return log.Contains("Core未起動時の通知破棄"); }, kLimitMs))
      << log.Text();
  EXPECT_TRUE(BoxTexts().empty());
}

struct EjectCase {
  const char* name;
  bool card;
  bool other_window;
  bool lock_fails;
  uint32_t busy;
  std::vector<int> answers;
  std::vector<std::string> texts;
  int ejects;
  int ends;  // end requests the core got
};
void PrintTo(const EjectCase& c, std::ostream* os) { *os << c.name; }

const EjectCase kEjectCases[] = {
    {"NoCard", false, false, false, 0, {}, {CodeText(0xFF00EE04)}, 0, 0},
    {"AnotherWindowOpen", true, true, false, 0, {}, {CodeText(0xFF00EE07)}, 0, 0},
    {"Ejected", true, false, false, 0, {}, {CodeText(0xFF00EE05)}, 1, 1},
    {"LockRefused", true, false, true, 0, {}, {CodeText(0xFF00EE06)}, 0, 1},
    {"BusyKeptOnNo", true, false, false, 2, {IDNO}, {kAskTransfer}, 0, 0},
    {"BusyEndedOnYes", true, false, false, 2, {IDYES}, {kAskTransfer, CodeText(0xFF00EE05)}, 1, 1},
};

class LauncherEjectTest : public LauncherWindowTest,
                          public ::testing::WithParamInterface<EjectCase> {};

TEST_P(LauncherEjectTest, EjectsOnlyAFreeCard) {
  const EjectCase& c = GetParam();
  if (c.card) _drives.cards['E'] = {};
  maintest::CScriptedDevice device;
  device.lock_fails = c.lock_fails;
  mainwin::SetVolumeDevice(&device);
  Open();
  CCoreStandIn core(c.busy);
  for (const int answer : c.answers) _boxes.Answer(answer);
  HWND other = nullptr;
  if (c.other_window) {
    other = CreateWindowA("STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, _window->Handle(),
                          nullptr, nullptr, nullptr);
  }
  _window->ClickItem(CLauncherWindow::kSDEjectButton.id);
  ovtest::Pump();
  if (other) DestroyWindow(other);
  EXPECT_EQ(c.texts, BoxTexts());
  EXPECT_EQ(c.ejects, device.ejects);
  EXPECT_EQ(c.ends, core.Ends());
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherEjectTest, ::testing::ValuesIn(kEjectCases),
                         ovtest::CaseName());

TEST_F(LauncherWindowTest, CloseAsksBeforeEndingABusyCore) {
  _drives.cards['E'] = {};
  Open();
  CCoreStandIn core(0x10);
  _boxes.Answer(IDNO);
  PostMessageA(_window->Handle(), WM_CLOSE, 0, 0);
  ovtest::Pump();
  ASSERT_EQ(1u, _boxes.Boxes().size());
  EXPECT_EQ(std::wstring(L"データチャージ中です。転送を中断し、Ostrovelleを終了しますか？"),
            _boxes.Boxes()[0].text);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), _boxes.Boxes()[0].style);
  EXPECT_NE(nullptr, _window->Handle());
  EXPECT_EQ(0, core.Ends());

  _boxes.Answer(IDYES);
  PostMessageA(_window->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->Handle() == nullptr; }, kLimitMs));
  ovtest::Pump();
  EXPECT_EQ(2u, _boxes.Boxes().size());
  EXPECT_EQ(1, core.Ends());
}

// Log-off and shutdown: the launcher ends without asking, even while the
// core is busy. The query lets the base decide and closes afterwards; the
// session's end closes at once and returns only when the window is gone.
TEST_F(LauncherWindowTest, SessionEndClosesWithoutAsking) {
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    const char* first;
    const char* last;
  };
  for (const Case& c :
       {Case{WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF),
             "WM_QUERYENDSESSION 受信 Option:0x80000000", "WM_QUERYENDSESSION 結果 1"},
        Case{WM_ENDSESSION, TRUE, 0, "WM_ENDSESSION 受信 End:1 Option:0",
             "WM_ENDSESSION 処理終了"}}) {
    _drives.cards['E'] = {};
    Open();
    CCoreStandIn core(0x10);
    ovtest::CLogCapture log;
    const LRESULT answer = SendMessageA(_window->Handle(), c.message, c.wparam, c.lparam);
    if (c.message == WM_QUERYENDSESSION) {
      EXPECT_EQ(TRUE, answer);
      EXPECT_TRUE(_window->IsEnding());
    } else {
      // The window was gone before the message came back.
      EXPECT_EQ(nullptr, _window->Handle());
    }
    ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->Handle() == nullptr; }, kLimitMs))
        << c.first;
    EXPECT_TRUE(log.Contains(c.first)) << c.first;
    EXPECT_TRUE(log.Contains(c.last)) << c.last;
    EXPECT_TRUE(_boxes.Boxes().empty()) << c.first;
    EXPECT_EQ(1, core.Ends()) << c.first;
    _window.reset();
  }
}

TEST_F(LauncherWindowTest, CloseWithNothingBusyAsksNothing) {
  Open();
  CCoreStandIn core(0);
  _window->ClickItem(CLauncherWindow::kLook.close.id);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return _window->Handle() == nullptr; }, kLimitMs));
  ovtest::Pump();
  EXPECT_TRUE(_boxes.Boxes().empty());
  EXPECT_EQ(1, core.Asked());
  EXPECT_EQ(1, core.Ends());
}

// The launcher with a card and an install folder of the test's own whose
// core is the core-window program.
class LauncherCoreIdentityTest : public LauncherWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_install.IsValid());
    _drives.cards['E'] = {};
    Open();
  }

  std::string InstalledCore() const { return _install.Core(); }
  static std::string Refused(DWORD process_id) {
    return FormatString("Coreプロセス照合失敗 PID:%u ", static_cast<unsigned>(process_id));
  }
};

// Another program's window of the core's class and title is not the core:
// its result word is refused (logged, no box, no state, its process not
// watched). The installed core's window is the core's even where a search by
// class and title finds the other program's first, and its word counts.
TEST_F(LauncherCoreIdentityTest, OnlyTheInstalledCoresWindowIsTakenForTheCore) {
  const uint32_t word = 0x02220005;  // the map charge: server maintenance
  ovtest::CLogCapture log;
  {
    CCoreWindowProgram impostor(ovtest::CoreWindowProgramPath(), _window->Handle());
    ASSERT_NE(nullptr, impostor.Window());
    impostor.Report(word);
    ASSERT_TRUE(ovtest::PumpUntil([&] { return log.Contains("Core未起動時の通知破棄"); }, kLimitMs))
        << log.Text();
    ovtest::Pump();
    EXPECT_TRUE(log.Contains(Refused(impostor.Id()))) << log.Text();
    EXPECT_FALSE(log.Contains("Coreプロセス監視開始"));
    EXPECT_FALSE(log.Contains("転送完了通知"));
    EXPECT_FALSE(_window->IsCoreWatched());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(0, _window->Chain().KindType(CHARGE_KIND_MAP));
  }

  CCoreWindowProgram core(InstalledCore(), _window->Handle());
  CCoreWindowProgram impostor(ovtest::CoreWindowProgramPath(), _window->Handle());
  ASSERT_NE(nullptr, core.Window());
  ASSERT_NE(nullptr, impostor.Window());
  ASSERT_EQ(impostor.Window(), FindWindowA(kCoreWindowClass, kCoreWindowTitle));
  log.Clear();
  core.Report(word);
  ASSERT_TRUE(ovtest::PumpUntil([&] { return !BoxTexts().empty(); }, kLimitMs)) << log.Text();
  EXPECT_EQ(std::vector<std::string>{CodeText(word)}, BoxTexts());
  EXPECT_EQ(15, _window->Chain().KindType(CHARGE_KIND_MAP));
  EXPECT_EQ(core.Id(), _window->WatchedCoreId());
  EXPECT_TRUE(log.Contains(Refused(impostor.Id()))) << log.Text();
  const std::vector<std::string> info = log.Messages("..");
  EXPECT_NE(info.end(), std::find(info.begin(), info.end(),
                                  FormatString("Coreプロセス監視開始 PID:%u",
                                               static_cast<unsigned>(core.Id()))))
      << log.Text();
}

// The launcher's core ends (as a second start does once it has handed its
// charges to the core that runs): the running installed core is followed
// from then on, another program's window never; without the installed core
// the end is taken.
TEST_F(LauncherCoreIdentityTest, AnEndedCoreIsNeverFollowedIntoAnotherProgramsWindow) {
  for (const bool installed_runs : {false, true}) {
    SCOPED_TRACE(installed_runs ? "the installed core runs" : "no installed core");
    std::unique_ptr<CCoreWindowProgram> core;
    if (installed_runs) {
      core = std::make_unique<CCoreWindowProgram>(InstalledCore(), _window->Handle());
      ASSERT_NE(nullptr, core->Window());
    }
    CCoreWindowProgram impostor(ovtest::CoreWindowProgramPath(), _window->Handle());
    ASSERT_NE(nullptr, impostor.Window());
    ASSERT_EQ(impostor.Window(), FindWindowA(kCoreWindowClass, kCoreWindowTitle));
    ovtest::CLogCapture log;
    // Without a window to report to, the program ends at once (exit code 1).
    CHandle ended;
    ASSERT_TRUE(
        StartProcess(BuildCommandLine(ovtest::CoreWindowProgramPath(), ""), SW_HIDE, &ended));
    _window->WatchCore(std::move(ended));
    if (installed_runs) {
      ASSERT_TRUE(
          ovtest::PumpUntil([&] { return _window->WatchedCoreId() == core->Id(); }, kLimitMs))
          << log.Text();
      EXPECT_FALSE(log.Contains("Core終了検知"));
    } else {
      ASSERT_TRUE(ovtest::PumpUntil(
          [&] { return log.Contains("Core終了検知 ExitCode:0x00000001"); }, kLimitMs))
          << log.Text();
      EXPECT_FALSE(_window->IsCoreWatched());
    }
    EXPECT_TRUE(log.Contains(Refused(impostor.Id()))) << log.Text();
  }
}

// The core's questions and the map charge's phases, each as the core posts
// it: from another program's window while no core of the launcher's runs it
// is refused (logged and dropped: no question, no phase); from the
// installed core it is taken.
struct CoreReportCase {
  const char* name;
  const char* message;
  WPARAM wparam;
  LPARAM lparam;
  // Whether the launcher took it.
  bool (*taken)(CLauncherWindow& launcher, const ovtest::CLogCapture& log,
                const ovtest::CMessageBoxCapture& boxes);
};
void PrintTo(const CoreReportCase& c, std::ostream* os) { *os << c.name; }

bool ShowsScreen(CLauncherWindow& launcher, int screen) {
  const mainwin::CMapChargeWindow* notice = launcher.Notices().Window();
  return notice && notice->IsShowing() && notice->Screen() == screen;
}
bool InPhase(CLauncherWindow& launcher, int phase) {
  return launcher.Chain().MapRecord().phase == phase;
}

const CoreReportCase kCoreReportCases[] = {
    {"DownloadQuestion", kMsgMapLicense, 3, 3725,
     [](CLauncherWindow& l, const ovtest::CLogCapture&, const ovtest::CMessageBoxCapture&) {
       return ShowsScreen(l, 4);
     }},
    {"CardTooSmallQuestion", kMsgMapLicense, 239, 0,
     [](CLauncherWindow&, const ovtest::CLogCapture&, const ovtest::CMessageBoxCapture& boxes) {
       return !boxes.Boxes().empty();
     }},
    {"VerifyQuestion", kMsgMapVerify, 0, 0,
     [](CLauncherWindow& l, const ovtest::CLogCapture&, const ovtest::CMessageBoxCapture&) {
       return ShowsScreen(l, 7);
     }},
    {"UnsentProbeQuestion", kMsgNoSendProbe, 0, 0,
     [](CLauncherWindow& l, const ovtest::CLogCapture&, const ovtest::CMessageBoxCapture&) {
       return ShowsScreen(l, 8);
     }},
    {"CardCheckStart", kMsgMapProgressStart, 3, 0,
     [](CLauncherWindow& l, const ovtest::CLogCapture&, const ovtest::CMessageBoxCapture&) {
       return InPhase(l, mainwin::mapprogress::kPhaseCardCheck);
     }},
    {"CheckOfTheTransfer", kMsgMapProgress, 2, 1,
     [](CLauncherWindow& l, const ovtest::CLogCapture&, const ovtest::CMessageBoxCapture&) {
       return InPhase(l, mainwin::mapprogress::kPhaseChecking);
     }},
    {"CardCheckEnd", kMsgMapProgressEnd, 3, 0,
     [](CLauncherWindow&, const ovtest::CLogCapture& log, const ovtest::CMessageBoxCapture&) {
       return log.Contains("CHKDSK終了");
     }},
};

class LauncherCoreReportTest : public LauncherCoreIdentityTest,
                               public ::testing::WithParamInterface<CoreReportCase> {};

TEST_P(LauncherCoreReportTest, TakenOnlyFromTheInstalledCore) {
  const CoreReportCase& c = GetParam();
  const std::string dropped =
      FormatString("Core未起動時の通知破棄 %s w[0x%08X] l[0x%08X]", c.message,
                   static_cast<unsigned>(c.wparam), static_cast<unsigned>(c.lparam));
  ovtest::CLogCapture log;
  {
    CCoreWindowProgram impostor(ovtest::CoreWindowProgramPath(), _window->Handle());
    ASSERT_NE(nullptr, impostor.Window());
    impostor.Post(c.message, c.wparam, c.lparam);
    ASSERT_TRUE(ovtest::PumpUntil([&] { return log.Contains(dropped); }, kLimitMs)) << log.Text();
    ovtest::Pump();
    EXPECT_FALSE(c.taken(*_window, log, _boxes));
    EXPECT_EQ(nullptr, _window->Notices().Window());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(mainwin::mapprogress::kPhaseNone, _window->Chain().MapRecord().phase);
    EXPECT_FALSE(_window->IsCoreWatched());
    EXPECT_TRUE(log.Contains(Refused(impostor.Id()))) << log.Text();
  }

  log.Clear();
  CCoreWindowProgram core(InstalledCore(), _window->Handle());
  ASSERT_NE(nullptr, core.Window());
  core.Post(c.message, c.wparam, c.lparam);
  EXPECT_TRUE(ovtest::PumpUntil([&] { return c.taken(*_window, log, _boxes); }, kLimitMs))
      << log.Text();
  EXPECT_EQ(core.Id(), _window->WatchedCoreId());
  EXPECT_FALSE(log.Contains("Core未起動時の通知破棄")) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherCoreReportTest, ::testing::ValuesIn(kCoreReportCases),
                         ovtest::CaseName());

// Close, eject and abort ask the core what it holds and end it. Another
// program's window of the core's class and title, found first by class and
// title and answering that it holds a charge, is neither asked nor told to
// end nor waited for; the installed core beside it is, as before: its answer
// brings the question, the eject waits for it to go.
enum class CoreRequest { kClose, kEject, kAbort };

struct CoreRequestCase {
  const char* name;
  CoreRequest request;
  bool installed;                  // the installed core runs beside the other program
  std::vector<std::string> texts;  // the boxes, each answered yes
  bool launcher_ends;
};
void PrintTo(const CoreRequestCase& c, std::ostream* os) { *os << c.name; }

const std::string kAskClose = "データチャージ中です。転送を中断し、Ostrovelleを終了しますか？";
const std::string kAwaitsCore = "Core終了待ち";

const CoreRequestCase kCoreRequestCases[] = {
    {"CloseBesideAnotherProgram", CoreRequest::kClose, false, {}, true},
    {"CloseWithTheInstalledCore", CoreRequest::kClose, true, {kAskClose}, true},
    {"EjectBesideAnotherProgram", CoreRequest::kEject, false, {CodeText(0xFF00EE05)}, false},
    {"EjectWithTheInstalledCore",
     CoreRequest::kEject,
     true,
     {kAskTransfer, CodeText(0xFF00EE05)},
     false},
    {"AbortBesideAnotherProgram", CoreRequest::kAbort, false, {}, false},
    {"AbortWithTheInstalledCore", CoreRequest::kAbort, true, {kAskTransfer}, false},
};

class LauncherCoreRequestTest : public LauncherCoreIdentityTest,
                                public ::testing::WithParamInterface<CoreRequestCase> {};

TEST_P(LauncherCoreRequestTest, AsksEndsAndAwaitsOnlyTheInstalledCore) {
  const CoreRequestCase& c = GetParam();
  constexpr uint32_t kInstalledBusy = 0x10;
  constexpr uint32_t kImpostorBusy = 0x02;
  maintest::CScriptedDevice device;
  mainwin::SetVolumeDevice(&device);
  ovtest::CLogCapture log;
  // Both stay when told to end, as a core still writing does.
  ovtest::CCoreBehindImpostor cores;
  ASSERT_NO_FATAL_FAILURE(cores.Start(c.installed ? InstalledCore() : std::string(),
                                      _window->Handle(), {kInstalledBusy, true},
                                      {kImpostorBusy, true}));
  CCoreWindowProgram& impostor = cores.Impostor();
  CCoreWindowProgram* const core = cores.Core();

  EXPECT_EQ(c.installed ? kInstalledBusy : 0u, _window->BusyKinds());
  for (size_t i = 0; i < c.texts.size(); ++i) _boxes.Answer(IDYES);
  // Each request ends with the launcher closed or, for eject and abort,
  // with its card panel turned over.
  const bool panel = _window->IsSDPanelOpen();
  const ovtest::CStopwatch wait;
  switch (c.request) {
    case CoreRequest::kClose:
      PostMessageA(_window->Handle(), WM_CLOSE, 0, 0);
      break;
    case CoreRequest::kEject:
      ASSERT_TRUE(_window->ClickItem(CLauncherWindow::kSDEjectButton.id));
      break;
    case CoreRequest::kAbort:
      ASSERT_TRUE(_window->ClickItem(CLauncherWindow::kSDAbortButton.id));
      break;
  }
  ASSERT_TRUE(ovtest::PumpUntil(
      [&] {
        return c.launcher_ends ? _window->Handle() == nullptr : _window->IsSDPanelOpen() != panel;
      },
      kLimitMs));
  const uint64_t waited = wait.Ms();
  ovtest::Pump();
  EXPECT_EQ(c.texts, BoxTexts());
  if (c.request == CoreRequest::kEject) {
    EXPECT_EQ(1, device.ejects);
    // The eject awaits the end of the launcher's own core only: the wait
    // starts (and says so) for the installed core, which stays, so it runs
    // its course (a tenth of a second at a time, ten times); it never starts
    // for the other program's window.
    EXPECT_EQ(c.installed, log.Contains(kAwaitsCore)) << log.Text();
    if (c.installed) {
      EXPECT_GE(waited, 900u);
    }
  }
  EXPECT_EQ(0, impostor.Asked());
  EXPECT_EQ(0, impostor.Ends());
  EXPECT_TRUE(log.Contains(Refused(impostor.Id()))) << log.Text();
  if (core) {
    // The test's question and the request's.
    EXPECT_EQ(2, core->Asked());
    EXPECT_EQ(1, core->Ends());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherCoreRequestTest, ::testing::ValuesIn(kCoreRequestCases),
                         ovtest::CaseName());

}  // namespace
