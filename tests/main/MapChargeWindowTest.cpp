// The map update's question drawer and the information-charge question,
// each with a recording parent in the launcher's place: the screens' texts
// and buttons, the answers the parent hears, the settings that silence them,
// and the rules behind them (answer types, event names, the fifteen-minute
// rule).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "CoreMessages.h"
#include "notices/InfoChargeWindow.h"
#include "notices/LauncherNotices.h"
#include "MainWindowTestSupport.h"
#include "notices/MapChargeWindow.h"
#include "MessageBoxCapture.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "ScreenLock.h"
#include "SkinWindowItemOverlay.h"
#include "TestSupport.h"

namespace {

using maintest::CRecordingParent;
using mainwin::CInfoChargeWindow;
using mainwin::CMapChargeWindow;
using ovtest::PumpUntil;

constexpr DWORD kLimitMs = 10000;

// Requests map onto screens 2→2, 3→4 and 5→5, and any other request, 0 and the all-ones value
// included, gives kScreenNone. Screens then map onto the answer types the parent hears: 2→2, 4→3,
// 5→5, 7→16 and 8→17. Screens with no answer (3, -1, 239) give 0xFFFFFFFF.
TEST(MapNoticeRuleTest, RequestsScreensAndAnswerTypesFollowTheTable) {
  EXPECT_EQ(2, mainwin::mapnotice::ScreenOfRequest(2));
  EXPECT_EQ(4, mainwin::mapnotice::ScreenOfRequest(3));
  EXPECT_EQ(5, mainwin::mapnotice::ScreenOfRequest(5));
  for (const uint32_t other : {0u, 1u, 4u, 7u, 239u, 0xFFFFFFFFu}) {
    EXPECT_EQ(mainwin::mapnotice::kScreenNone, mainwin::mapnotice::ScreenOfRequest(other)) << other;
  }
  // Each pair is (screen, answer type). Screen 3 is listed among the answerless ones because it is
  // no screen: ScreenOfRequest turns request 3 into screen 4.
  const std::pair<int, uint32_t> answers[] = {{2, 2},           {4, 3},           {5, 5},
                                              {7, 16},          {8, 17},          {3, 0xFFFFFFFF},
                                              {-1, 0xFFFFFFFF}, {239, 0xFFFFFFFF}};
  for (const auto& [screen, type] : answers) {
    EXPECT_EQ(type, mainwin::mapnotice::AnswerTypeOfScreen(screen)) << screen;
  }
}

// Each answer type names a yes event and a no event. Type 239 shares the license pair with type 2.
// Type 5 and the all-ones type get empty names: they have no event to set.
TEST(MapNoticeRuleTest, AnswersSetTheirOwnEventOfThePair) {
  struct Row {
    uint32_t type;
    const char* yes;
    const char* no;
  };
  const Row rows[] = {
      {2, "Global\\EVOVMapLicense", "Global\\EVOVMapLicenseNo"},
      {3, "Global\\EVOVMapDownload", "Global\\EVOVMapDownloadNo"},
      {16, "Global\\EVOVMapVerify", "Global\\EVOVMapVerifyNo"},
      {17, "Global\\EVOVMapProbe", "Global\\EVOVMapProbeNo"},
      {239, "Global\\EVOVMapLicense", "Global\\EVOVMapLicenseNo"},
      {5, "", ""},
      {0xFFFFFFFF, "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.yes, mainwin::mapnotice::AnswerEventName(row.type, true)) << row.type;
    EXPECT_EQ(row.no, mainwin::mapnotice::AnswerEventName(row.type, false)) << row.type;
  }
  // The answer's lParam holds two flags: 1 for yes and 0x10000 for the checked box. A yes with the
  // box checked is therefore 0x10001. AnswerIsYes looks at the yes flag alone, so a lone 0x10000
  // is a no.
  EXPECT_EQ(0x10001, mainwin::mapnotice::AnswerParam(true, true));
  EXPECT_EQ(0, mainwin::mapnotice::AnswerParam(false, false));
  EXPECT_TRUE(mainwin::mapnotice::AnswerIsYes(0x10001));
  EXPECT_TRUE(mainwin::mapnotice::AnswerCheckBox(0x10000));
  EXPECT_FALSE(mainwin::mapnotice::AnswerIsYes(0x10000));
  // An event nobody made: no core waits, nothing to set.
  EXPECT_FALSE(mainwin::mapnotice::SetAnswerEvent("Global\\EVOVMapNobodyWaits"));
}

// ReminderDate reads the data's hex digits as a date: 0x00261224 gives year 26 as 2026, month 12,
// day 24. EstimateText takes seconds and shows hours and whole minutes, dropping the seconds. So
// 3725 s (1 h 2 min 5 s) shows as "1:02", 59 s as "0:00", and 100000 s as "27:46".
TEST(MapNoticeRuleTest, TextsCarryTheDateAndTheEstimate) {
  EXPECT_EQ("2026年12月24日", mainwin::mapnotice::ReminderDate(0x00261224));
  EXPECT_EQ("2009年01月05日", mainwin::mapnotice::ReminderDate(0x00090105));
  EXPECT_EQ("1:02", mainwin::mapnotice::EstimateText(3725));
  EXPECT_EQ("0:00", mainwin::mapnotice::EstimateText(59));
  EXPECT_EQ("0:59", mainwin::mapnotice::EstimateText(3599));
  EXPECT_EQ("27:46", mainwin::mapnotice::EstimateText(100000));
  EXPECT_EQ(
      "地図ダウンロードが可能になりました。\r\nダウンロードを開始しますか？\r\n（予想時間 1:02）",
      mainwin::mapnotice::ScreenText(4, 3725));
  EXPECT_EQ(
      "地図更新ダウンロード予約日が近づいております。\r\n"
      "ご予約いただいた内容をお知らせいたします。\r\n予約日：2026年12月24日",
      mainwin::mapnotice::ScreenText(2, 0x261224));
  // Screen 3 has no text, as it is no screen.
  EXPECT_EQ("", mainwin::mapnotice::ScreenText(3, 0));
}

// A fixed day, 11 December 2026, so the cases differ only in the time of day; next_day below moves
// to the 12th to cross midnight.
SYSTEMTIME At(int hour, int minute, int second) {
  SYSTEMTIME t = {};
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = 11;
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return t;
}

// IsInfoChargeDue(last traffic charge, now) holds only when more than fifteen minutes lie between
// them. Exactly 10:15:00 after 10:00:00 is still false, while 10:15:01 is true. An all-zero time
// means no traffic charge yet. The span counts across midnight: 23:50 to 00:10 the next day is
// twenty minutes.
TEST(MapNoticeRuleTest, TheInformationChargeIsOfferedOnlyAfterFifteenMinutes) {
  EXPECT_FALSE(
      mainwin::mapnotice::IsInfoChargeDue(SYSTEMTIME{}, At(10, 0, 0)));  // no traffic charge yet
  EXPECT_FALSE(mainwin::mapnotice::IsInfoChargeDue(At(10, 0, 0), At(10, 14, 59)));
  EXPECT_FALSE(mainwin::mapnotice::IsInfoChargeDue(At(10, 0, 0), At(10, 15, 0)));
  EXPECT_TRUE(mainwin::mapnotice::IsInfoChargeDue(At(10, 0, 0), At(10, 15, 1)));
  SYSTEMTIME next_day = At(0, 10, 0);
  next_day.wDay = 12;
  EXPECT_TRUE(mainwin::mapnotice::IsInfoChargeDue(At(23, 50, 0), next_day));
  // A clock set back is no reason to ask.
  EXPECT_FALSE(mainwin::mapnotice::IsInfoChargeDue(At(10, 30, 0), At(10, 0, 0)));

  // These values pin the success rule. 0x4000000 and 0x400010B count as a successful traffic
  // charge. 0x400FF02 and 0x4000001 do not, nor do 0x8000000 and 0x2000000.
  EXPECT_TRUE(mainwin::mapnotice::IsTrafficSuccess(0x4000000));
  EXPECT_TRUE(mainwin::mapnotice::IsTrafficSuccess(0x400010B));  // done, 267
  EXPECT_FALSE(mainwin::mapnotice::IsTrafficSuccess(0x400FF02));
  EXPECT_FALSE(mainwin::mapnotice::IsTrafficSuccess(0x4000001));
  EXPECT_FALSE(mainwin::mapnotice::IsTrafficSuccess(0x8000000));
  EXPECT_FALSE(mainwin::mapnotice::IsTrafficSuccess(0x2000000));
}

// Saves the map notify setting through the real config into the test's data root. The ASSERT
// returns only from this helper, so a failed save does not stop the calling case by itself.
void WriteMapNotify(int value) {
  COstrovelleConfig config;
  ASSERT_TRUE(config.SaveMapNotifyMessage(value));
}

class MapChargeWindowTest : public ::testing::Test {
 protected:
  // The parent sits at (300, 500), 480 by 300, which leaves room above its top edge for the drawer
  // that hangs there.
  void SetUp() override {
    _parent = std::make_unique<CRecordingParent>(300, 500, 480, 300);
    _window = std::make_unique<CMapChargeWindow>(_parent->Get());
    _window->Create();
    ASSERT_NE(nullptr, _window->Handle());
  }
  // The window goes first, and what its destruction posts is pumped while the parent still exists.
  // The screen lock, data root and box capture are declared before _parent, so they are destroyed
  // last.
  void TearDown() override {
    _window.reset();
    ovtest::Pump();
  }

  ::testing::AssertionResult ShowAndWait(int screen, uint32_t data) {
    // A refused setup, such as a silenced reminder or an unknown screen, fails here without
    // showing.
    if (!_window->SetUpScreen(screen, data)) return ::testing::AssertionFailure() << "refused";
    _window->Show();
    // Showing starts the drawer's slide and fade; the checks are only meaningful once both have
    // stopped.
    const bool opened = PumpUntil(
        [&] { return !_window->Drawer().Sliding() && !_window->Drawer().Fading(); }, kLimitMs);
    if (!opened) return ::testing::AssertionFailure() << "the drawer never settled";
    // One more pump lets the settled window paint and handle what the animation posted before the
    // case reads it.
    ovtest::Pump();
    return ::testing::AssertionSuccess();
  }

  // The answers the parent heard: (type, lParam).
  std::vector<std::pair<uint32_t, LPARAM>> Answers() const {
    std::vector<std::pair<uint32_t, LPARAM>> answers;
    // Only kAnswerMessage records count. Their wParam is the answer type and their lParam the yes
    // and checkbox flags.
    for (const auto& r : _parent->Of(mainwin::mapnotice::kAnswerMessage)) {
      answers.emplace_back(static_cast<uint32_t>(r.wparam), r.lparam);
    }
    return answers;
  }

  // The item must belong to this window, as FindItem's result is used without a check.
  bool Shown(const ui::SkinItemDescriptor& item) { return _window->FindItem(item.id)->IsVisible(); }

  ovtest::CScreenLock _screen;
  ovtest::CScopedDataRoot _root;
  ovtest::CMessageBoxCapture _boxes;
  std::unique_ptr<CRecordingParent> _parent;
  std::unique_ptr<CMapChargeWindow> _window;
};

using AnswerList = std::vector<std::pair<uint32_t, LPARAM>>;

// One screen's expectations: the data passed with it, the two buttons that must be the only ones
// visible, the window's height, the answer type and a piece of its text.
struct ScreenCase {
  const char* name;
  int screen;
  uint32_t data;
  const ui::SkinItemDescriptor* yes;
  const ui::SkinItemDescriptor* no;
  int height;
  uint32_t answer_type;
  const char* text_part;
};
// gtest prints a parameter through this, so the case appears by its name.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// The Reminder's data is the date 0x261224 and the Download's is the estimate 3725 s ("1:02"). The
// two screens with bottom buttons are 172 pixels high; the three yes/cancel screens are 150.
const ScreenCase kScreens[] = {
    {"Reminder", 2, 0x261224, &CMapChargeWindow::kOKShortButton,
     &CMapChargeWindow::kReReserveButton, 172, 2, "予約日：2026年12月24日"},
    {"Download", 4, 3725, &CMapChargeWindow::kYesBottomButton,
     &CMapChargeWindow::kCancelBottomButton, 172, 3, "（予想時間 1:02）"},
    {"Refresh", 5, 0, &CMapChargeWindow::kYesButton, &CMapChargeWindow::kLook.cancel, 150, 5,
     "最新の情報に更新しますか？"},
    {"Verify", 7, 0, &CMapChargeWindow::kYesButton, &CMapChargeWindow::kLook.cancel, 150, 16,
     "転送済データのチェック"},
    {"UnsentProbe", 8, 0, &CMapChargeWindow::kYesButton, &CMapChargeWindow::kLook.cancel, 150, 17,
     "未送信のプローブデータがあります。"},
};

class MapChargeScreenTest : public MapChargeWindowTest,
                            public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(MapChargeScreenTest, ShowsItsOwnButtonsAndAnswersWithThem) {
  const ScreenCase& c = GetParam();
  ASSERT_TRUE(ShowAndWait(c.screen, c.data));
  EXPECT_EQ(c.screen, _window->Screen());
  EXPECT_NE(std::string::npos, _window->InformationText().find(c.text_part))
      << _window->InformationText();
  RECT r;
  GetWindowRect(_window->Handle(), &r);
  EXPECT_EQ(c.height, r.bottom - r.top);
  // The drawer's bottom edge overlaps the parent's top edge by 4 pixels.
  EXPECT_EQ(_parent->Rect().top + 4, r.bottom);
  EXPECT_EQ(0, _window->ScreenOverlay()->Alpha());
  for (const ui::SkinItemDescriptor* button :
       {&CMapChargeWindow::kYesButton, &CMapChargeWindow::kLook.cancel,
        &CMapChargeWindow::kYesBottomButton, &CMapChargeWindow::kCancelBottomButton,
        &CMapChargeWindow::kOKShortButton, &CMapChargeWindow::kReReserveButton}) {
    // Each of the six buttons is visible exactly when it is this screen's yes or no.
    EXPECT_EQ(button == c.yes || button == c.no, Shown(*button)) << button->section;
  }
  // Only the download screen carries a note, and only the reminder shows the checkbox.
  EXPECT_EQ(c.screen == 4, !_window->NoteText().empty());
  EXPECT_EQ(c.screen == 2, Shown(CMapChargeWindow::kDispMsgCheckBox));
  maintest::Screenshot(std::string("map_notice_") + c.name);

  // Yes sends (type, 1) to the parent and hides the window, which then no longer counts as
  // showing.
  ASSERT_TRUE(_window->ClickItem(c.yes->id));
  ASSERT_TRUE(PumpUntil([&] { return !Answers().empty(); }, kLimitMs));
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
  EXPECT_FALSE(_window->IsShowing());

  // The same window asks again, and starts at no.
  ASSERT_TRUE(ShowAndWait(c.screen, c.data));
  // A fresh question starts with the answer at no, whatever the last answer was.
  EXPECT_FALSE(_window->AnswerYes());
  ASSERT_TRUE(_window->ClickItem(c.no->id));
  ASSERT_TRUE(PumpUntil([&] { return Answers().size() == 2; }, kLimitMs));
  ovtest::Pump();
  // Both answers carry the screen's type: yes as 1 first, then no as 0.
  EXPECT_EQ((AnswerList{{c.answer_type, 1}, {c.answer_type, 0}}), Answers());
  EXPECT_TRUE(_boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, MapChargeScreenTest, ::testing::ValuesIn(kScreens),
                         ovtest::CaseName());

// Closing the reminder acknowledges it, so it answers 1. Closing the unsent-probe question (screen
// 8) answers no, with 0.
TEST_F(MapChargeWindowTest, TheCloseButtonAcknowledgesOnlyTheReminder) {
  ASSERT_TRUE(ShowAndWait(2, 0x261224));
  ASSERT_TRUE(_window->ClickItem(CMapChargeWindow::kLook.close.id));
  ASSERT_TRUE(PumpUntil([&] { return Answers().size() == 1; }, kLimitMs));
  ASSERT_TRUE(ShowAndWait(8, 0));
  ASSERT_TRUE(_window->ClickItem(CMapChargeWindow::kLook.close.id));
  ASSERT_TRUE(PumpUntil([&] { return Answers().size() == 2; }, kLimitMs));
  ovtest::Pump();
  EXPECT_EQ((AnswerList{{2, 1}, {17, 0}}), Answers());
}

// Checking the box and choosing re-reserve answers 0x10000: the checkbox flag without yes. The
// next reminder starts unchecked, so OK then answers a plain 1.
TEST_F(MapChargeWindowTest, TheReminderCarriesTheCheckBoxAndANewQuestionClearsIt) {
  ASSERT_TRUE(ShowAndWait(2, 0x261224));
  ASSERT_TRUE(_window->ClickItem(CMapChargeWindow::kDispMsgCheckBox.id));
  ASSERT_TRUE(PumpUntil([&] { return _window->CheckBoxOn(); }, kLimitMs));
  ASSERT_TRUE(_window->ClickItem(CMapChargeWindow::kReReserveButton.id));
  ASSERT_TRUE(PumpUntil([&] { return Answers().size() == 1; }, kLimitMs));
  ASSERT_TRUE(ShowAndWait(2, 0x261224));
  EXPECT_FALSE(_window->CheckBoxOn());
  ASSERT_TRUE(_window->ClickItem(CMapChargeWindow::kOKShortButton.id));
  ASSERT_TRUE(PumpUntil([&] { return Answers().size() == 2; }, kLimitMs));
  ovtest::Pump();
  EXPECT_EQ((AnswerList{{2, 0x10000}, {2, 1}}), Answers());
}

// With the notify setting at 0, SetUpScreen refuses the reminder. It still answers no at once, as
// (2, 0), leaves the window hidden and logs the refusal with its type.
TEST_F(MapChargeWindowTest, ASilencedReminderIsAnsweredNoWithoutShowing) {
  WriteMapNotify(0);
  ovtest::CLogCapture log;
  EXPECT_FALSE(_window->SetUpScreen(2, 0x261224));
  ovtest::Pump();
  EXPECT_EQ((AnswerList{{2, 0}}), Answers());
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
  EXPECT_TRUE(log.Contains("今後表示しない設定 TYPE:2"));
  // The setting silences the reminder alone.
  EXPECT_TRUE(ShowAndWait(8, 0));
}

// Screen 3 is refused and logged but, unlike a silenced reminder, sends the parent no answer at
// all.
TEST_F(MapChargeWindowTest, AnUnknownScreenIsNeitherShownNorAnswered) {
  ovtest::CLogCapture log;
  EXPECT_FALSE(_window->SetUpScreen(3, 0));
  ovtest::Pump();
  EXPECT_TRUE(Answers().empty());
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
  EXPECT_TRUE(log.Contains("不正な種別指定 3"));
}

// A second question over an unanswered first replaces its text and buttons and answers neither.
// Here 7200 s shows as "2:00".
TEST_F(MapChargeWindowTest, ASecondQuestionReplacesTheScreenOnShow) {
  ASSERT_TRUE(ShowAndWait(7, 0));
  ASSERT_TRUE(ShowAndWait(4, 7200));
  EXPECT_NE(std::string::npos, _window->InformationText().find("2:00"));
  EXPECT_TRUE(Shown(CMapChargeWindow::kYesBottomButton));
  EXPECT_FALSE(Shown(CMapChargeWindow::kYesButton));
  EXPECT_TRUE(Answers().empty());
}

// The information-charge question.
class InfoChargeWindowTest : public ::testing::Test {
 protected:
  // Automatic update is written as 1, so the question is shown. Each case makes its own window
  // against this parent.
  void SetUp() override {
    maintest::WriteSetting(1, 0, SYSTEMTIME{});
    _parent = std::make_unique<CRecordingParent>(300, 500, 480, 300);
  }
  void TearDown() override {
    _window.reset();
    ovtest::Pump();
  }

  ::testing::AssertionResult OpenAndWait() {
    // Each open makes a new window, and Create decides at once whether to ask.
    _window = std::make_unique<CInfoChargeWindow>();
    _window->Create(_parent->Get());
    const bool opened = PumpUntil(
        [&] {
          // Done also ends the wait, so a window that answered without showing fails at once
          // rather than after the limit.
          return _window->Done() || (_window->Drawer().Opened() && !_window->Drawer().Sliding() &&
                                     !_window->Drawer().Fading());
        },
        kLimitMs);
    if (!opened || _window->Done()) return ::testing::AssertionFailure() << "never opened";
    ovtest::Pump();
    return ::testing::AssertionSuccess();
  }

  ovtest::CScreenLock _screen;
  ovtest::CScopedDataRoot _root;
  ovtest::CMessageBoxCapture _boxes;
  std::unique_ptr<CRecordingParent> _parent;
  std::unique_ptr<CInfoChargeWindow> _window;
};

// One way to answer: a click on `item`, or, when `item` is 0, `key` sent as WM_KEYDOWN.
struct InfoAnswerCase {
  const char* name;
  int item;  // a click on this item, or 0
  UINT key;  // or this key
  bool yes;
};
void PrintTo(const InfoAnswerCase& c, std::ostream* os) { *os << c.name; }

class InfoChargeAnswerTest : public InfoChargeWindowTest,
                             public ::testing::WithParamInterface<InfoAnswerCase> {};

// The question hangs 150 pixels high with its bottom 4 pixels below the parent's top, and it has
// no checkbox. Only the OK button and Enter answer yes; cancel, close and Escape answer no.
TEST_P(InfoChargeAnswerTest, AnswersYesOnlyThroughItsYesButton) {
  const InfoAnswerCase& c = GetParam();
  ASSERT_TRUE(OpenAndWait());
  RECT r;
  GetWindowRect(_window->Handle(), &r);
  EXPECT_EQ(150, r.bottom - r.top);
  EXPECT_EQ(_parent->Rect().top + 4, r.bottom);
  EXPECT_EQ("終了前にインフォチャージしますか？\r\n(「いいえ」を選ぶと取得せずに終了します)",
            _window->QuestionText());
  EXPECT_FALSE(_window->FindItem(CInfoChargeWindow::kDispMsgCheckBox.id)->IsVisible());
  // The screenshot is taken once, in the Yes case only.
  if (c.item == CInfoChargeWindow::kLook.ok.id) maintest::Screenshot("info_charge_question");
  if (c.item) {
    ASSERT_TRUE(_window->ClickItem(c.item));
  } else {
    SendMessageA(_window->Handle(), WM_KEYDOWN, c.key, 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return _window->Done(); }, kLimitMs));
  EXPECT_EQ(c.yes, _window->AnswerYes());
  _window->RunModal();  // ends at once and destroys the window
  EXPECT_EQ(nullptr, _window->Handle());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InfoChargeAnswerTest,
    ::testing::Values(InfoAnswerCase{"Yes", CInfoChargeWindow::kLook.ok.id, 0, true},
                      InfoAnswerCase{"No", CInfoChargeWindow::kLook.cancel.id, 0, false},
                      InfoAnswerCase{"Close", CInfoChargeWindow::kLook.close.id, 0, false},
                      InfoAnswerCase{"Enter", 0, VK_RETURN, true},
                      InfoAnswerCase{"Escape", 0, VK_ESCAPE, false}),
    ovtest::CaseName());

// With automatic update off, Create answers no without asking: Done is set, the drawer never opens
// and the window stays hidden. Ask likewise returns false.
TEST_F(InfoChargeWindowTest, AutomaticUpdateOffAnswersNoWithoutShowing) {
  maintest::WriteSetting(0, 0, SYSTEMTIME{});
  _window = std::make_unique<CInfoChargeWindow>();
  _window->Create(_parent->Get());
  EXPECT_TRUE(_window->Done());
  EXPECT_FALSE(_window->AnswerYes());
  EXPECT_FALSE(_window->Drawer().Opened());
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
  EXPECT_FALSE(CInfoChargeWindow::Ask(_parent->Get()));
}

// Ask runs its own loop: the test answers from a timer of the thread.
bool g_click_yes = false;
// A thread timer, so it fires inside Ask's own message loop. It waits until the question window
// exists and is visible, then kills itself so the key is posted only once.
void CALLBACK AnswerFromTimer(HWND, UINT, UINT_PTR id, DWORD) {
  const HWND window = FindWindowA(lib::wfc::kDefaultWindowClass, kInfoNoticeTitle);
  if (!window || !IsWindowVisible(window)) return;
  KillTimer(nullptr, id);
  // Enter and Escape stand for the two buttons.
  PostMessageA(window, WM_KEYDOWN, g_click_yes ? VK_RETURN : VK_ESCAPE, 0);
}

TEST_F(InfoChargeWindowTest, AskRunsUntilAnsweredAndDestroysTheWindow) {
  for (const bool yes : {true, false}) {
    g_click_yes = yes;
    // Ask blocks this thread, so the answer can only come from this 50 ms timer. It is killed
    // again after Ask in case it never fired, and no question window may remain once Ask returns.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &AnswerFromTimer);
    ASSERT_NE(0u, timer);
    EXPECT_EQ(yes, CInfoChargeWindow::Ask(_parent->Get()));
    KillTimer(nullptr, timer);
    EXPECT_EQ(nullptr, FindWindowA(lib::wfc::kDefaultWindowClass, kInfoNoticeTitle));
  }
}

}  // namespace
