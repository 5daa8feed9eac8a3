// The log-upload consent window against the stand-in's permission check and
// upload, with a recording parent in the launcher's place: when it shows
// itself, what its buttons do, what its parent hears when it closes, and the
// drawer's slide and fade read back from the window and its pixels.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ErrorMessage.h"
#include "Folders.h"
#include "notices/LogUploadWindow.h"
#include "MainWindowTestSupport.h"
#include "MessageBoxCapture.h"
#include "ScreenLock.h"
#include "SkinWindowItemOverlay.h"
#include "StandIn.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

using maintest::CRecordingParent;
using mainwin::CLogUploadWindow;
using ovtest::PumpUntil;

// Every wait in these tests gives up after this many milliseconds, so a window that never closes
// fails the test instead of hanging it.
constexpr DWORD kLimitMs = 60000;
// Service path whose reply the permission tests set with Set; an unset path gets the service's
// default reply, which the drawer tests rely on.
constexpr const char* kPermissionPath = "/pcapp/LogUploadCheckAPI";
// Also used to pick the upload requests out of the service's request list.
constexpr const char* kUploadPath = "/pcapp/LogUploadAPI";
constexpr uint32_t kCcid = 5;
// Expected at back-buffer pixel (6, 120) once the screen overlay's alpha has reached zero.
constexpr COLORREF kPanel = RGB(236, 240, 246);  // the drawer's light panel

// Within the rounding of a blend that has faded to nothing.
bool Near(COLORREF a, COLORREF b) {
  // Each channel may differ by at most 2 either way, so 236 against 238 passes and 236 against 239
  // fails.
  const auto close = [](int x, int y) { return x - y <= 2 && y - x <= 2; };
  return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
         close(GetBValue(a), GetBValue(b));
}

// Makes the event name unique per process and test, for example
// "AplLogUploadCancel-1234-WithoutTheUnitNoJobStarts"; outside a running test the name part is
// empty.
std::string PrivateEventName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return FormatString("AplLogUploadCancel-%lu-%s", GetCurrentProcessId(), info ? info->name() : "");
}

class LogUploadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails at once when no service is running, rather than letting every wait time out.
    ASSERT_TRUE(_standin.IsRunning()) << "tools/test starts the stand-in service";
    const std::string info = _dir.File("Connection.info");
    // The window finds the service through this file, named in OV_CONNECTION_INFO until TearDown
    // clears it.
    ASSERT_TRUE(ovtest::WriteFileBytes(info, _standin.ConnectionInfo()));
    SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str());
    // Gives the upload a log to include; the Yes test checks for it as zip:Ostrovelle_EV.log.
    ASSERT_TRUE(
        ovtest::WriteFileBytes(GetLogFolder() + "Ostrovelle_EV.log", "a launcher line\r\n"));
  }
  void TearDown() override {
    // The window goes first, and the pump then drains what its destruction posted while the parent
    // still exists.
    _window.reset();
    ovtest::Pump();
    SetEnvironmentVariableA("OV_CONNECTION_INFO", nullptr);
  }

  // The parent sits at x=120 and is 480 by 300. An ASSERT failing here returns only from Open, so
  // callers assert again on what follows.
  void Open(int parent_top = 400) {
    _parent = std::make_unique<CRecordingParent>(120, parent_top, 480, 300);
    _window = std::make_unique<CLogUploadWindow>(_event_name.c_str());
    ASSERT_TRUE(_window->SetLogUploadInfo(kCcid, "11VuqTRNO/1.000203", "DEV123"));
    _window->Create(_parent->Get());
  }

  // The tests see a close only as message 0xB98 recorded by the parent.
  bool Closed() const { return _parent->Has(0xB98); }

  // Until the drawer has slid out and its overlay has faded; records
  // whether the window was ever shown before.
  ::testing::AssertionResult WaitForOpenDrawer() {
    // Stops early when the window closes, so a close without a drawer fails now rather than after
    // kLimitMs.
    const bool opened = PumpUntil(
        [&] {
          return Closed() || (_window->Drawer().Opened() && !_window->Drawer().Sliding() &&
                              !_window->Drawer().Fading());
        },
        kLimitMs);
    if (!opened || Closed()) return ::testing::AssertionFailure() << "the drawer never opened";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult WaitForClose() {
    if (!PumpUntil([&] { return Closed(); }, kLimitMs)) {
      return ::testing::AssertionFailure() << "the parent heard no close";
    }
    // One more pump lets the window finish tearing down, so ExpectClosedWith can require a null
    // handle.
    ovtest::Pump();
    return ::testing::AssertionSuccess();
  }

  // Requires exactly one close, with the outcome in wparam and zero in lparam.
  void ExpectClosedWith(uint32_t outcome) {
    const auto closes = _parent->Of(0xB98);
    ASSERT_EQ(1u, closes.size());
    EXPECT_EQ(outcome, static_cast<uint32_t>(closes[0].wparam)) << std::hex << closes[0].wparam;
    EXPECT_EQ(0, closes[0].lparam);
    EXPECT_EQ(nullptr, _window->Handle());
  }

  ovtest::CScreenLock _screen;
  ovtest::CScopedDataRoot _root;
  ovtest::CStandIn _standin;
  ovtest::CTempDir _dir;
  ovtest::CMessageBoxCapture _boxes;
  std::string _event_name = PrivateEventName();
  // Declared before _window, so at fixture destruction the window is destroyed before its parent.
  std::unique_ptr<CRecordingParent> _parent;
  std::unique_ptr<CLogUploadWindow> _window;
};

// A valid=FALSE permission reply closes the window with 0x90000001, never shown, drawer never
// opened and no message box.
TEST_F(LogUploadWindowTest, LogsNotWantedNeverShowTheWindow) {
  ASSERT_TRUE(_standin.Set(kPermissionPath, "valid=FALSE"));
  Open();
  bool ever_visible = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        // Visibility is sampled on every pump, since the window could appear and vanish between
        // polls. The handle is null before creation and after closing.
        if (_window->Handle() && IsWindowVisible(_window->Handle())) ever_visible = true;
        return Closed();
      },
      kLimitMs));
  ovtest::Pump();
  EXPECT_FALSE(ever_visible);
  EXPECT_FALSE(_window->Drawer().Opened());
  ExpectClosedWith(0x90000001);
  EXPECT_TRUE(_boxes.Boxes().empty());
}

TEST_F(LogUploadWindowTest, WantedLogsSlideTheDrawerOutOfTheParentAndCancelClosesIt) {
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  const HWND window = _window->Handle();
  EXPECT_TRUE(IsWindowVisible(window));
  RECT r;
  GetWindowRect(window, &r);
  const RECT parent = _parent->Rect();
  // The drawer has the parent's width and a height of 190, and its bottom overlaps the parent's
  // top by 4 px: a parent at top 400 gives a drawer from 214 to 404.
  EXPECT_EQ(parent.left, r.left);
  EXPECT_EQ(parent.right, r.right);
  EXPECT_EQ(parent.top + 4, r.bottom);
  EXPECT_EQ(190, r.bottom - r.top);
  EXPECT_EQ(0, _window->ScreenOverlay()->Alpha());
  // The parent's first WM_SYSCOMMAND must be SC_RESTORE.
  EXPECT_TRUE(_parent->Has(WM_SYSCOMMAND));
  EXPECT_EQ(static_cast<WPARAM>(SC_RESTORE), _parent->Of(WM_SYSCOMMAND)[0].wparam);
  // The overlay has faded: the panel shows through, and the close button
  // kept its distance from the right edge of the wider drawer.
  EXPECT_TRUE(Near(kPanel, _window->BackBuffer()->GetPixel(6, 120)));
  const RECT close = _window->FindItem(CLogUploadWindow::kLook.close.id)->Rect();
  // The close button keeps its 293 - 267 = 26 px offset from the right edge, so in the 480-wide
  // drawer its left is 454.
  EXPECT_EQ(480 - (293 - 267), close.left);
  maintest::Screenshot("log_upload_drawer");
  ASSERT_TRUE(_window->ClickItem(CLogUploadWindow::kLook.cancel.id));
  ASSERT_TRUE(WaitForClose());
  // Cancel closes with 0x90000000 and shows no box.
  ExpectClosedWith(0x90000000);
  EXPECT_TRUE(_boxes.Boxes().empty());
}

TEST_F(LogUploadWindowTest, AParentAtTheTopOfTheScreenIsMovedDownFirst) {
  // A parent at top 0 leaves no room above it. The parent moves down to 186, so the drawer spans 0
  // to 190 and still overlaps by 4 px.
  Open(0);
  ASSERT_TRUE(WaitForOpenDrawer());
  RECT r;
  GetWindowRect(_window->Handle(), &r);
  EXPECT_EQ(190 - 4, _parent->Rect().top);
  EXPECT_EQ(0, r.top);
  EXPECT_EQ(_parent->Rect().top + 4, r.bottom);
}

struct UploadCase {
  const char* name;
  const char* scenario;
  uint32_t outcome;
};
// Makes gtest print the case's name instead of its raw bytes.
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class LogUploadWindowYesTest : public LogUploadWindowTest,
                               public ::testing::WithParamInterface<UploadCase> {};

TEST_P(LogUploadWindowYesTest, YesUploadsTheLogsAndShowsTheOutcome) {
  ASSERT_TRUE(_standin.Set(kUploadPath, GetParam().scenario));
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  ASSERT_TRUE(_window->ClickItem(CLogUploadWindow::kYesButton.id));
  // A fast reply can close the window before Yes is seen disabled, so Cancel's disabled state is
  // checked only while the window is still open.
  ASSERT_TRUE(PumpUntil(
      [&] { return Closed() || !_window->FindItem(CLogUploadWindow::kYesButton.id)->IsEnabled(); },
      kLimitMs));
  if (!Closed()) {
    EXPECT_FALSE(_window->FindItem(CLogUploadWindow::kLook.cancel.id)->IsEnabled());
  }
  ASSERT_TRUE(WaitForClose());
  ExpectClosedWith(GetParam().outcome);

  const auto boxes = _boxes.Boxes();
  ASSERT_EQ(1u, boxes.size());
  uint32_t style = 0;
  // Box text and style must match GetErrorMessage for the outcome, so the success outcome also
  // shows exactly one box.
  EXPECT_EQ(ToWide(GetErrorMessage(GetParam().outcome, &style, 0)), boxes[0].text);
  EXPECT_EQ(style, boxes[0].style);

  bool uploaded = false;
  // Every upload request must be multipart and carry the log, and at least one must have been
  // sent.
  for (const ovtest::StandInRequest& request : _standin.Requests()) {
    if (request.path != kUploadPath) continue;
    uploaded = true;
    EXPECT_NE(std::string::npos, request.Header("Content-Type").find("multipart/form-data"));
    bool has_log = false;
    for (const auto& note : request.notes) has_log |= note.first == "zip:Ostrovelle_EV.log";
    EXPECT_TRUE(has_log);
  }
  EXPECT_TRUE(uploaded);
}

// "ret=0" maps to outcome 0x90000000 and "ret=3" to 0x90200003.
INSTANTIATE_TEST_SUITE_P(Replies, LogUploadWindowYesTest,
                         ::testing::Values(UploadCase{"Done", "ret=0", 0x90000000},
                                           UploadCase{"ServerError", "ret=3", 0x90200003}),
                         ovtest::CaseName());

TEST_F(LogUploadWindowTest, ClosingDuringADelayedUploadWaitsForTheJob) {
  ASSERT_TRUE(_standin.Set(kUploadPath, "delay_ms=3000"));
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  ASSERT_TRUE(_window->ClickItem(CLogUploadWindow::kYesButton.id));
  ovtest::Pump();
  // The upload has reached the service, which holds its reply back.
  ASSERT_TRUE(_standin.WaitForRequests(2, kLimitMs));
  ASSERT_TRUE(_window->ClickItem(CLogUploadWindow::kLook.close.id));
  ASSERT_TRUE(WaitForClose());
  // Closing mid-upload still reports 0x90000000 and shows no box, even though the reply arrives
  // later.
  ExpectClosedWith(0x90000000);
  EXPECT_TRUE(_boxes.Boxes().empty());
}

// Zero CCID, empty user agent and null device number are each rejected and logged in call order;
// Create then closes with 0x9040FFA1 and sends not even the permission check.
TEST_F(LogUploadWindowTest, WithoutTheUnitNoJobStarts) {
  ovtest::CLogCapture log;
  _parent = std::make_unique<CRecordingParent>(120, 400, 480, 300);
  _window = std::make_unique<CLogUploadWindow>(_event_name.c_str());
  EXPECT_FALSE(_window->SetLogUploadInfo(0, "agent", "DEV123"));
  EXPECT_FALSE(_window->SetLogUploadInfo(kCcid, "", "DEV123"));
  EXPECT_FALSE(_window->SetLogUploadInfo(kCcid, "agent", nullptr));
  EXPECT_EQ((std::vector<std::string>{"CLogUploadWindow::SetLogUploadInfo - CCID指定不正",
                                      "CLogUploadWindow::SetLogUploadInfo - UserAgent指定不正",
                                      "CLogUploadWindow::SetLogUploadInfo - DwvicwNo指定不正"}),
            log.Errors());
  _window->Create(_parent->Get());
  ASSERT_TRUE(WaitForClose());
  ExpectClosedWith(0x9040FFA1);
  EXPECT_TRUE(_standin.Requests().empty());
}

TEST_F(LogUploadWindowTest, KeysGoToTheParentExceptTheWindowsOwnTabs) {
  Open();
  ASSERT_TRUE(WaitForOpenDrawer());
  SendMessageA(_window->Handle(), WM_KEYDOWN, 'A', 0);
  BYTE keys[256];
  GetKeyboardState(keys);
  BYTE held[256];
  memcpy(held, keys, sizeof(held));
  // 0x80 marks Control as held, so the window sees Ctrl+Tab; the saved state is restored straight
  // after so later input is unaffected.
  held[VK_CONTROL] = 0x80;
  SetKeyboardState(held);
  SendMessageA(_window->Handle(), WM_KEYDOWN, VK_TAB, 0);
  SetKeyboardState(keys);
  ovtest::Pump();
  // Only the 'A' press reaches the parent, and the Ctrl+Tab stays with the window.
  const auto posted = _parent->Of(WM_KEYDOWN);
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(static_cast<WPARAM>('A'), posted[0].wparam);
}

}  // namespace
