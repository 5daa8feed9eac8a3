// The update notice against the stand-in's latest-version service, with a
// recording parent in the launcher's place: the settings rule, the results
// its parent hears, the drawer, the download page and the check box.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "MessageBoxCapture.h"
#include "OstrovelleLite/UserAgent.h"
#include "OstrovelleLite/UserListFile.h"
#include "ScreenLock.h"
#include "StandIn.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "notices/UpdateNotifyWindow.h"

namespace {

using maintest::CRecordingParent;
using mainwin::CUpdateNotifyWindow;
using ovtest::PumpUntil;

// Upper bound for every pump-and-wait, including the delayed reply in the last test.
constexpr DWORD kLimitMs = 60000;
// The latest-version request path; Inquiries counts only requests to it.
constexpr const char* kLatestPath = "/pcapp/GetLatestPcaplAPI";
// Version 99 is above the program's own, so this reply opens the drawer, and OK opens its url.
constexpr const char* kNewer = "ver=99.0.0.0&url=http://127.0.0.1/new/download.html";
constexpr const char* kUserAgent = "11VuqTRNO/1.000203";

// Files handed to the shell by the window, cleared in SetUp.
std::vector<std::string> g_opened;

// Records the file instead of launching it; 42 is above 32, which ShellExecute callers read as
// success.
HINSTANCE WINAPI RecordShellCall(HWND, LPCSTR, LPCSTR file, LPCSTR, LPCSTR, INT) {
  g_opened.push_back(file ? file : "");
  return reinterpret_cast<HINSTANCE>(42);
}

// Adds the process id and test name so each test's cancel event is its own.
std::string PrivateEventName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return FormatString("EventInquiryCancel-%lu-%s", GetCurrentProcessId(), info ? info->name() : "");
}

class UpdateNotifyWindowTest : public ::testing::Test {
 protected:
  // The connection info is written into a temporary folder and named through OV_CONNECTION_INFO;
  // the user DEV123 gives the inquiry a user to send, and the shell hook keeps any page from
  // opening.
  void SetUp() override {
    ASSERT_TRUE(_standin.IsRunning()) << "tools/test starts the stand-in service";
    const std::string info = _dir.File("Connection.info");
    ASSERT_TRUE(ovtest::WriteFileBytes(info, _standin.ConnectionInfo()));
    SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str());
    CUserListFile users;
    ASSERT_TRUE(users.AddUser("DEV123", "taro", 5, kUserAgent, 9));
    g_opened.clear();
    browsertest::SetShellExecute(&RecordShellCall);
    // Due unless a case says otherwise.
    maintest::WriteSetting(1, 0, SYSTEMTIME{});
  }
  void TearDown() override {
    // The window goes first and its pending messages are pumped before the shell hook and
    // environment are restored.
    _window.reset();
    ovtest::Pump();
    browsertest::SetShellExecute(nullptr);
    SetEnvironmentVariableA("OV_CONNECTION_INFO", nullptr);
  }

  void Open(int parent_top = 400) {
    // The parent's top edge is a parameter because the drawer is placed against it, as the
    // newer-version test checks.
    _parent = std::make_unique<CRecordingParent>(120, parent_top, 480, 300);
    _window = std::make_unique<CUpdateNotifyWindow>(_parent->Get(), '\0', _event_name.c_str());
    _window->Create(_parent->Get());
  }

  // The window counts as closed once the parent has heard 0xB77.
  bool Closed() const { return _parent->Has(0xB77); }

  ::testing::AssertionResult WaitForClose() {
    if (!PumpUntil([&] { return Closed(); }, kLimitMs)) {
      return ::testing::AssertionFailure() << "the parent heard no close";
    }
    // One more pump delivers the messages posted together with the close, such as WM_CLOSE to the
    // parent.
    ovtest::Pump();
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult WaitForOpenDrawer() {
    const bool opened = PumpUntil(
        [&] {
          // The drawer is done only when open and neither sliding nor fading; a close ends the
          // wait early so it fails fast.
          return Closed() || (_window->Drawer().Opened() && !_window->Drawer().Sliding() &&
                              !_window->Drawer().Fading());
        },
        kLimitMs);
    if (!opened || Closed()) return ::testing::AssertionFailure() << "the drawer never opened";
    return ::testing::AssertionSuccess();
  }

  size_t Inquiries() const {
    size_t count = 0;
    for (const ovtest::StandInRequest& request : _standin.Requests()) {
      count += request.path == kLatestPath;
    }
    return count;
  }

  // The parent's 0xB78 and 0xB77 in order, each with its result.
  std::vector<std::pair<UINT, uint32_t>> Reports() const {
    // Each message is paired with its n-th record, n being how many of the same message are
    // already listed: a sequence 0xB78, 0xB77 gives the first record of each.
    std::vector<std::pair<UINT, uint32_t>> reports;
    for (UINT message : _parent->Sequence()) {
      if (message != 0xB78 && message != 0xB77) continue;
      const auto records = _parent->Of(message);
      size_t seen = 0;
      for (const auto& r : reports) seen += r.first == message;
      reports.emplace_back(message, static_cast<uint32_t>(records[seen].wparam));
    }
    return reports;
  }

  ovtest::CScreenLock _screen;
  ovtest::CScopedDataRoot _root;
  ovtest::CStandIn _standin;
  ovtest::CTempDir _dir;
  ovtest::CMessageBoxCapture _boxes;
  std::string _event_name = PrivateEventName();
  std::unique_ptr<CRecordingParent> _parent;
  std::unique_ptr<CUpdateNotifyWindow> _window;
};

using ReportList = std::vector<std::pair<UINT, uint32_t>>;

// With auto update off, no request is made, the parent hears only 0xB77 with 2, and the window's
// handle is already gone.
TEST_F(UpdateNotifyWindowTest, AutoUpdateOffAsksNothingAndOnlyCloses) {
  maintest::WriteSetting(0, 0, SYSTEMTIME{});
  Open();
  ASSERT_TRUE(WaitForClose());
  EXPECT_EQ(0u, Inquiries());
  EXPECT_EQ((ReportList{{0xB77, 2}}), Reports());
  EXPECT_EQ(nullptr, _window->Handle());
}

struct LaterCase {
  const char* name;
  int days_ago;
  bool asks;
};
void PrintTo(const LaterCase& c, std::ostream* os) { *os << c.name; }

class UpdateNotifyLaterTest : public UpdateNotifyWindowTest,
                              public ::testing::WithParamInterface<LaterCase> {};

TEST_P(UpdateNotifyLaterTest, NotifiesLaterWaitsThreeDaysFromTheLastConfirmation) {
  // Notify later set, last confirmed the given number of days back; only beyond three days is the
  // service asked.
  maintest::WriteSetting(1, 1, maintest::DaysAgo(GetParam().days_ago));
  Open();
  ASSERT_TRUE(WaitForClose());
  EXPECT_EQ(GetParam().asks ? 1u : 0u, Inquiries());
  // The stand-in answers with the program's own version: up to date.
  EXPECT_EQ(GetParam().asks ? (ReportList{{0xB78, 2}, {0xB77, 2}}) : (ReportList{{0xB77, 2}}),
            Reports());
}

INSTANTIATE_TEST_SUITE_P(Dates, UpdateNotifyLaterTest,
                         ::testing::Values(LaterCase{"TwoDaysBack", 2, false},
                                           LaterCase{"FourDaysBack", 4, true}),
                         ovtest::CaseName());

// Exactly three days after the confirmation is no longer within; one second earlier still is. A
// zero year counts as never confirmed.
TEST(UpdateNotifyRuleTest, ThreeDaysAreCountedToTheSecond) {
  SYSTEMTIME confirmed = {};
  confirmed.wYear = 2026;
  confirmed.wMonth = 3;
  confirmed.wDay = 1;
  confirmed.wHour = 12;
  SYSTEMTIME now = confirmed;
  now.wDay = 4;
  now.wHour = 11;
  now.wMinute = 59;
  now.wSecond = 59;
  EXPECT_TRUE(mainwin::update::IsWithinThreeDays(confirmed, now));
  now.wHour = 12;
  now.wMinute = 0;
  now.wSecond = 0;
  EXPECT_FALSE(mainwin::update::IsWithinThreeDays(confirmed, now));
  EXPECT_FALSE(mainwin::update::IsWithinThreeDays(SYSTEMTIME{}, now));  // no year: never confirmed
}

struct ReplyCase {
  const char* name;
  const char* scenario;
  uint32_t result;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class UpdateNotifyReplyTest : public UpdateNotifyWindowTest,
                              public ::testing::WithParamInterface<ReplyCase> {};

// Each reply without a newer version means one request, then 0xB78 and 0xB77 with the same result,
// no drawer and nothing opened; the no-update line is logged only for result 2.
TEST_P(UpdateNotifyReplyTest, RepliesWithoutANewerVersionCloseAfterTheInquiry) {
  ovtest::CLogCapture log;
  ASSERT_TRUE(_standin.Set(kLatestPath, GetParam().scenario));
  Open();
  ASSERT_TRUE(WaitForClose());
  EXPECT_EQ(1u, Inquiries());
  EXPECT_EQ((ReportList{{0xB78, GetParam().result}, {0xB77, GetParam().result}}), Reports());
  EXPECT_FALSE(_window->Drawer().Opened());
  EXPECT_EQ(GetParam().result == 2, log.Contains("アプリ更新なし"));
  EXPECT_TRUE(g_opened.empty());
}

// The results are built from the reply: ret=12 gives 0x200000 plus 12 (0x20000C), and status=500
// gives 0x100000 plus 500.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateNotifyReplyTest,
    ::testing::Values(ReplyCase{"SameVersion", "", 2}, ReplyCase{"OlderVersion", "ver=0.9.0.0", 2},
                      // "<html>error</html>": no ampersand, no RET.
                      ReplyCase{"NoAmpersand", "reply_hex=3c68746d6c3e6572726f723c2f68746d6c3e",
                                0x200000},
                      ReplyCase{"ServerError", "ret=12", 0x20000C},
                      ReplyCase{"Status", "status=500", 0x100000 + 500}),
    ovtest::CaseName());

TEST_F(UpdateNotifyWindowTest, ANewerVersionOpensTheDrawerAndOKOpensItsPage) {
  maintest::WriteSetting(1, 1, maintest::DaysAgo(4));
  ASSERT_TRUE(_standin.Set(kLatestPath, kNewer));
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  EXPECT_EQ((ReportList{{0xB78, 1}}), Reports());
  RECT r;
  GetWindowRect(_window->Handle(), &r);
  // The opened drawer is 172 px high, its bottom 4 px below the parent's top.
  EXPECT_EQ(172, r.bottom - r.top);
  EXPECT_EQ(_parent->Rect().top + 4, r.bottom);
  EXPECT_TRUE(_window->FindItem(CUpdateNotifyWindow::kDispMsgCheckBox.id)->IsVisible());
  EXPECT_EQ("99.0.0.0", _window->LatestVersion());
  maintest::Screenshot("update_notify_drawer");

  ASSERT_TRUE(_window->ClickItem(CUpdateNotifyWindow::kLook.ok.id));
  ASSERT_TRUE(WaitForClose());
  EXPECT_EQ((std::vector<std::string>{"http://127.0.0.1/new/download.html"}), g_opened);
  // Choosing OK also clears the notify-later setting and asks the parent to close.
  EXPECT_EQ(0, maintest::ReadNotifiesLater());
  EXPECT_TRUE(_parent->Has(WM_CLOSE));
  EXPECT_EQ((ReportList{{0xB78, 1}, {0xB77, 1}}), Reports());
}

TEST_F(UpdateNotifyWindowTest, AnAddressThatIsNoWebPageOpensTheProductPageInstead) {
  ASSERT_TRUE(
      _standin.Set(kLatestPath, "ver=99.0.0.0&url=file:///C:/windows/system32/notepad.exe"));
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  ASSERT_TRUE(_window->ClickItem(CUpdateNotifyWindow::kLook.ok.id));
  ASSERT_TRUE(WaitForClose());
  ASSERT_EQ(1u, g_opened.size());
  // A non-web address falls back to the product page on the local server.
  EXPECT_EQ(0u, g_opened[0].find("http://127.0.0.1:")) << g_opened[0];
  EXPECT_NE(std::string::npos, g_opened[0].find("/car/ostrovelle/ostrovelle_ev/index.html"))
      << g_opened[0];
  EXPECT_TRUE(_parent->Has(WM_CLOSE));
}

// The same for an address a quote would break out of: the browser would get
// the rest as a further argument.
TEST_F(UpdateNotifyWindowTest, AnAddressWithAQuoteOpensTheProductPageInstead) {
  ASSERT_TRUE(_standin.Set(kLatestPath,
                           "ver=99.0.0.0&url=http://127.0.0.1/x%22%20C:%5Cwindows%5Cnotepad.exe"));
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  ASSERT_TRUE(_window->ClickItem(CUpdateNotifyWindow::kLook.ok.id));
  ASSERT_TRUE(WaitForClose());
  ASSERT_EQ(1u, g_opened.size());
  EXPECT_NE(std::string::npos, g_opened[0].find("/car/ostrovelle/ostrovelle_ev/index.html"))
      << g_opened[0];
}

TEST_F(UpdateNotifyWindowTest, TheCheckBoxSilencesTheNoticeAndASecondClickUndoesIt) {
  ASSERT_TRUE(_standin.Set(kLatestPath, kNewer));
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  ASSERT_TRUE(_window->ClickItem(CUpdateNotifyWindow::kDispMsgCheckBox.id));
  ASSERT_TRUE(PumpUntil([&] { return _window->DoNotShowAgain(); }, kLimitMs));
  // Ticking the box turns the launcher's auto update off; ticking it again turns it back on.
  EXPECT_EQ(0, maintest::ReadLauncherAutoUpdate());
  ASSERT_TRUE(_window->ClickItem(CUpdateNotifyWindow::kDispMsgCheckBox.id));
  ASSERT_TRUE(PumpUntil([&] { return !_window->DoNotShowAgain(); }, kLimitMs));
  EXPECT_EQ(1, maintest::ReadLauncherAutoUpdate());
  ASSERT_TRUE(_window->ClickItem(CUpdateNotifyWindow::kLook.close.id));
  ASSERT_TRUE(WaitForClose());
  EXPECT_TRUE(g_opened.empty());
  // Closing by the close button opens no page and sends the parent no WM_CLOSE.
  EXPECT_FALSE(_parent->Has(WM_CLOSE));
}

TEST_F(UpdateNotifyWindowTest, DestroyingTheWindowStopsAndJoinsARunningInquiry) {
  // The reply is delayed 3 s, so the inquiry is still running when the window is destroyed.
  ASSERT_TRUE(_standin.Set(kLatestPath, "delay_ms=3000"));
  Open();
  ASSERT_TRUE(_standin.WaitForRequests(1, kLimitMs));
  ASSERT_TRUE(_window->InquiryRunning());
  _window->DestroyWindow();
  // DestroyWindow returns only after the inquiry has been stopped and joined.
  EXPECT_FALSE(_window->InquiryRunning());
  ovtest::Pump();
  // Destroyed with its owner, the window reports nothing more.
  EXPECT_FALSE(_parent->Has(0xB78));
  EXPECT_FALSE(_parent->Has(0xB77));
}

}  // namespace
