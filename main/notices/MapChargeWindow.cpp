// The map update's question drawer; see MapChargeWindow.h.
#include "notices/MapChargeWindow.h"

#include "CoreMessages.h"
#include "Log.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "SkinWindowItemButton.h"
#include "SkinWindowItemOverlay.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"

namespace mainwin::mapnotice {

namespace {

// Ends at its label, so ScreenText appends the ReminderDate text directly after it.
constexpr char kReminderText[] =
    "地図更新ダウンロード予約日が近づいております。\r\n"
    "ご予約いただいた内容をお知らせいたします。\r\n"
    "予約日：";
// Ends inside an open bracket; ScreenText adds the EstimateText hours and minutes and then the
// closing bracket.
constexpr char kDownloadText[] =
    "地図ダウンロードが可能になりました。\r\n"
    "ダウンロードを開始しますか？\r\n"
    "（予想時間 ";
constexpr char kRefreshText[] = "最新の情報に更新しますか？";
constexpr char kVerifyText[] =
    "SDカードへ転送済データのチェックを行いますか？\r\n"
    "(チェックには数分かかります)";
constexpr char kProbeText[] =
    "未送信のプローブデータがあります。\r\n"
    "このまま全データ更新を行うとドライブレポートへ反映されない場合があります。\r\n"
    "全データ更新を続行しますか？";

}  // namespace

// Only three request types lead to a screen. The verify and probe screens have no request type
// here, and the card-too-small type falls to kScreenNone along with every unknown value.
int ScreenOfRequest(uint32_t type) {
  switch (type) {
    case kRequestReminder:
      return kScreenReminder;
    case kRequestDownload:
      return kScreenDownload;
    case kRequestRefresh:
      return kScreenRefresh;
    default:
      return kScreenNone;
  }
}

// Maps each of the five screens to the wParam of kAnswerMessage; kAnswerCardTooSmall never comes
// from here because no screen gives it.
uint32_t AnswerTypeOfScreen(int screen) {
  switch (screen) {
    case kScreenReminder:
      return kAnswerReminder;
    case kScreenDownload:
      return kAnswerDownload;
    case kScreenRefresh:
      return kAnswerRefresh;
    case kScreenVerify:
      return kAnswerVerify;
    case kScreenProbe:
      return kAnswerProbe;
    default:
      return kAnswerUndefined;
  }
}

// Each byte is printed with %02X, so the two BCD digits of a byte show as its two decimal digits:
// a month byte 0x12 prints "12". The top byte is ignored.
std::string ReminderDate(uint32_t bcd) {
  return FormatString("20%02X年%02X月%02X日", (bcd >> 16) & 0xFF, (bcd >> 8) & 0xFF, bcd & 0xFF);
}

// Hours are whole 3600-second blocks and minutes what remains, with leftover seconds dropped and
// hours uncapped: 5430 gives "1:30" and 90000 gives "25:00".
std::string EstimateText(uint32_t seconds) {
  return FormatString("%u:%02u", seconds / 3600, (seconds % 3600) / 60);
}

// SetUpScreen never writes the empty result, because it returns at LookOf first for unknown
// screens.
std::string ScreenText(int screen, uint32_t data) {
  switch (screen) {
    case kScreenReminder:
      return kReminderText + ReminderDate(data);
    case kScreenDownload:
      return kDownloadText + EstimateText(data) + "）";
    case kScreenRefresh:
      return kRefreshText;
    case kScreenVerify:
      return kVerifyText;
    case kScreenProbe:
      return kProbeText;
    default:
      return std::string();
  }
}

// The reminder and card-too-small answers share one event. A no names the same event with
// kMapAnswerNoSuffix appended, and refresh or unknown types give an empty name.
std::string AnswerEventName(uint32_t answer_type, bool yes) {
  const char* name = nullptr;
  switch (answer_type) {
    case kAnswerReminder:
    case kAnswerCardTooSmall:
      name = kMapLicenseEvent;
      break;
    case kAnswerDownload:
      name = kMapDownloadEvent;
      break;
    case kAnswerVerify:
      name = kMapVerifyEvent;
      break;
    case kAnswerProbe:
      name = kMapProbeEvent;
      break;
    default:
      return std::string();
  }
  return yes ? std::string(name) : std::string(name) + kMapAnswerNoSuffix;
}

bool SetAnswerEvent(const std::string& name) {
  // The core made the event; without a waiting map charge there is none,
  // and the answer has nobody to go to.
  const HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (!event) {
    OV_LOG(kLogTrace, "応答イベントなし %s ERR:0x%08X", name.c_str(),
           static_cast<unsigned>(GetLastError()));
    return false;
  }
  // The handle is closed whether or not SetEvent succeeded; only that result is returned.
  const bool set = SetEvent(event) != FALSE;
  CloseHandle(event);
  return set;
}

}  // namespace mainwin::mapnotice

namespace mainwin {

using ui::CSkinWindowItem;
using ui::CSkinWindowItemButton;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kAnchorFar;
using ui::kAnchorNear;
using ui::kItemSetSelected;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

const FrameLook CMapChargeWindow::kLook = {
    {"Base", 2200}, {"CloseButton", 2203}, {}, {"CancelButton", 2205}, {"FrameOverlay", 2215}};
const NoticeItems CMapChargeWindow::kNotice = {
    {"ApplicationIcon", 2201}, {"TitleStatic", 2202}, {"ScreenOverlay", 2214}};
const SkinItemDescriptor CMapChargeWindow::kYesButton = {"YesButton", 2204};
const SkinItemDescriptor CMapChargeWindow::kYesBottomButton = {"YesBottomButton", 2206};
const SkinItemDescriptor CMapChargeWindow::kCancelBottomButton = {"CancelBottomButton", 2207};
const SkinItemDescriptor CMapChargeWindow::kOKShortButton = {"OKShortButton", 2208};
const SkinItemDescriptor CMapChargeWindow::kReReserveButton = {"ReReserveButton", 2209};
const SkinItemDescriptor CMapChargeWindow::kDispMsgCheckBox = {"DispMsgCheckBox", 2210};
const SkinItemDescriptor CMapChargeWindow::kDispMsgTextStatic = {"DispMsgTextStatic", 2211};
const SkinItemDescriptor CMapChargeWindow::kInformationTextStatic = {"InformationTextStatic", 2212};
const SkinItemDescriptor CMapChargeWindow::kInformationTextSmallStatic = {
    "InformationTextSmallStatic", 2213};

namespace {

constexpr char kTitle[] = "マップチャージ";
constexpr char kDoNotShowText[] = "今後このメッセージを表示しない。";
constexpr char kDownloadNote[] =
    "※パソコンの動作環境やお使いいただいているソフト（ウイルス対策ソフトなど）によっては、"
    "ダウンロード完了までの時間が長くなることがあります。";

// One screen's pair of buttons and whether it shows the note and the check
// box row.
struct ScreenLook {
  int screen;
  const SkinItemDescriptor* yes;
  const SkinItemDescriptor* no;
  bool note;
  bool check_box;
};

// Looked up by screen. Refresh, verify and probe share kYesButton and the frame's cancel, so
// OnCommand must match against the current screen's row only.
const ScreenLook kLooks[] = {
    // The reminder alone offers to stay silent from now on: the setting
    // it writes silences only the reminder.
    {mainwin::mapnotice::kScreenReminder, &CMapChargeWindow::kOKShortButton,
     &CMapChargeWindow::kReReserveButton, false, true},
    {mainwin::mapnotice::kScreenDownload, &CMapChargeWindow::kYesBottomButton,
     &CMapChargeWindow::kCancelBottomButton, true, false},
    {mainwin::mapnotice::kScreenRefresh, &CMapChargeWindow::kYesButton,
     &CMapChargeWindow::kLook.cancel, false, false},
    {mainwin::mapnotice::kScreenVerify, &CMapChargeWindow::kYesButton,
     &CMapChargeWindow::kLook.cancel, false, false},
    {mainwin::mapnotice::kScreenProbe, &CMapChargeWindow::kYesButton,
     &CMapChargeWindow::kLook.cancel, false, false},
};

// A linear search over the five rows; nullptr for any other screen, which SetUpScreen logs as an
// invalid type.
const ScreenLook* LookOf(int screen) {
  for (const ScreenLook& look : kLooks) {
    if (look.screen == screen) return &look;
  }
  return nullptr;
}

// All six answer buttons are created once and hidden before each screen, so only the current
// look's two are visible.
const SkinItemDescriptor* const kButtons[] = {
    &CMapChargeWindow::kYesButton,       &CMapChargeWindow::kLook.cancel,
    &CMapChargeWindow::kYesBottomButton, &CMapChargeWindow::kCancelBottomButton,
    &CMapChargeWindow::kOKShortButton,   &CMapChargeWindow::kReReserveButton,
};

}  // namespace

// The owner is stored first because Create uses it as the window's owner and CloseWithAnswer posts
// answers to it.
CMapChargeWindow::CMapChargeWindow(HWND owner) : CNoticeFrame(kLook, kNotice) { SetOwner(owner); }

// DestroyWindow runs OnDestroy, which stops the drawer before the object goes.
CMapChargeWindow::~CMapChargeWindow() {
  if (Handle()) DestroyWindow();
}

void CMapChargeWindow::CreateItems(const SkinDefinition& definition) {
  CreateButtonItem(definition, kNotice.application_icon, this);
  CreateStaticItem(definition, kNotice.title, this);
  CreateButtonItem(definition, kLook.close, this);
  for (const SkinItemDescriptor* button : kButtons) CreateButtonItem(definition, *button, this);
  CreateToggleButton(kDispMsgCheckBox.id, definition.GetSection(kDispMsgCheckBox));
  ui::CreateTextItem(definition, kDispMsgTextStatic, this, ui::kLabelFormat);
  for (const SkinItemDescriptor* block : {&kInformationTextStatic, &kInformationTextSmallStatic}) {
    ui::CreateTextItem(definition, *block, this, ui::kBlockFormat);
  }
  CreateScreenOverlay(definition);
  CreateFrameOverlay(definition);
  SetText(kNotice.title, kTitle);
  SetText(kDispMsgTextStatic, kDoNotShowText);
  SetText(kInformationTextSmallStatic, kDownloadNote);

  // Anchored far, near, far, near, which keeps the close button at the top right as the drawer is
  // resized.
  CLayoutManager::AddItem(kLook.close.id, kAnchorFar, kAnchorNear, kAnchorFar, kAnchorNear);
  static_cast<CSkinWindowItemButton*>(FindItem(kDispMsgCheckBox.id))->SetHandCursor(false);
}

// Created at 0,0 with the base image's size and owned by Owner(); Show later slides it out of the
// owner.
void CMapChargeWindow::Create() {
  SkinDefinition definition;
  LoadDefinition(definition, "MapChargeWindow.txt", kLook.base, false);
  CreateItems(definition);
  const SIZE size = GetBaseImageSize();
  CWindow::Create(0, nullptr, kMapNoticeTitle, mainwin::kWindowStyle, 0, 0, size.cx, size.cy,
                  Owner());
}

// An item missing from the skin is skipped without error, and so is it in SetText.
void CMapChargeWindow::SetVisible(const SkinItemDescriptor& item, bool visible) {
  if (CSkinWindowItem* found = FindItem(item.id)) found->SetVisible(visible);
}

void CMapChargeWindow::SetText(const SkinItemDescriptor& item, const std::string& text) {
  if (auto* label = static_cast<CSkinWindowItemStatic*>(FindItem(item.id))) label->SetText(text);
}

std::string CMapChargeWindow::InformationText() {
  const auto* label =
      static_cast<const CSkinWindowItemStatic*>(FindItem(kInformationTextStatic.id));
  return label ? label->Text() : std::string();
}

// Empty while the note is hidden, even though CreateItems filled it; among the screens, only the
// download's look shows it.
std::string CMapChargeWindow::NoteText() {
  const CSkinWindowItem* note = FindItem(kInformationTextSmallStatic.id);
  if (!note || !note->IsVisible()) return std::string();
  return static_cast<const CSkinWindowItemStatic*>(note)->Text();
}

// A settings file that fails to load lets the screen show. Only the reminder can be silenced, when
// GetMapNotifyMessage() returns 0.
bool CMapChargeWindow::CheckIniFile(int screen) {
  OV_LOG(kLogInfo, "ランチャー設定ファイルチェック処理開始");
  COstrovelleConfig config;
  if (!config.LoadMap()) {
    OV_LOG(kLogError, "設定ファイル読み込み失敗(MAP) ERR:0x%08X",
           static_cast<unsigned>(GetLastError()));
    return true;
  }
  if (screen == mainwin::mapnotice::kScreenReminder && config.GetMapNotifyMessage() == 0) {
    OV_LOG(kLogInfo, "CMapChargeWindow::CheckIniFile() - 今後表示しない設定 TYPE:%d", screen);
    return false;
  }
  OV_LOG(kLogInfo, "ランチャー設定ファイルチェック処理終了");
  return true;
}

bool CMapChargeWindow::SetUpScreen(int screen, uint32_t data) {
  OV_LOG(kLogInfo, "地図更新画面種別設定 TYPE:%d", screen);
  // Stored before the settings check, so a silenced reminder is answered with the reminder's type,
  // as no with the box clear.
  _screen = screen;
  if (!CheckIniFile(screen)) {
    _yes = false;
    _check_box = false;
    CloseWithAnswer();
    return false;
  }
  // Everything optional is hidden first, so an unknown screen ends with no buttons shown and
  // returns false without posting any answer.
  for (const SkinItemDescriptor* button : kButtons) SetVisible(*button, false);
  SetVisible(kInformationTextSmallStatic, false);
  SetVisible(kDispMsgCheckBox, false);
  SetVisible(kDispMsgTextStatic, false);
  const ScreenLook* look = LookOf(screen);
  if (!look) {
    OV_LOG(kLogError, "不正な種別指定 %d", screen);
    return false;
  }
  SetText(kInformationTextStatic, mainwin::mapnotice::ScreenText(screen, data));
  SetVisible(*look->yes, true);
  SetVisible(*look->no, true);
  SetVisible(kInformationTextSmallStatic, look->note);
  SetVisible(kDispMsgCheckBox, look->check_box);
  SetVisible(kDispMsgTextStatic, look->check_box);
  // Each question starts unticked: an earlier tick must not silence it.
  _check_box = false;
  if (CSkinWindowItem* check_box = FindItem(kDispMsgCheckBox.id)) {
    check_box->OnNotify(kItemSetSelected, 0, 0);
  }
  // A bottom row (the reminder's check box or the download's bottom buttons) needs the taller
  // drawer: 172 rather than 150.
  const bool bottom_row = look->check_box || look->yes == &kYesBottomButton;
  _height = bottom_row ? mainwin::mapnotice::kTallHeight : mainwin::mapnotice::kShortHeight;
  return true;
}

void CMapChargeWindow::Show() {
  // Cleared so that a close without a button, such as WM_CLOSE from elsewhere, answers no.
  _yes = false;
  _showing = true;
  OpenDrawer(Owner(), _height);
}

void CMapChargeWindow::Hide() {
  StopDrawer();
  _showing = false;
  ShowWindow(SW_HIDE);
}

// Ignored when no question is up, so a late click cannot answer twice. The answer leaves through
// WM_CLOSE, OnClose and CloseWithAnswer.
void CMapChargeWindow::Answer(bool yes) {
  if (!_showing) return;
  _yes = yes;
  PostMessageA(WM_CLOSE);
}

// wParam carries the answer type and lParam carries yes in the low half and the box in the high
// half, so yes with the box ticked posts 0x10001. Without an owner nothing is posted, but the
// window still hides.
void CMapChargeWindow::CloseWithAnswer() {
  const uint32_t type = mainwin::mapnotice::AnswerTypeOfScreen(_screen);
  if (Owner()) {
    ::PostMessageA(Owner(), mainwin::mapnotice::kAnswerMessage, type,
                   mainwin::mapnotice::AnswerParam(_yes, _check_box));
  }
  Hide();
}

void CMapChargeWindow::OnClose() {
  // Only a question on the screen has an answer to give; the window stays
  // for the next one.
  if (_showing) {
    CloseWithAnswer();
  } else {
    Hide();
  }
}

void CMapChargeWindow::OnCommand(UINT id, UINT code, HWND control) {
  if (id == kDispMsgCheckBox.id) {
    // Only flips the flag that goes out with the answer; the settings file is not written here.
    _check_box = !_check_box;
    return;
  }
  if (id == kLook.close.id) {
    // Closing the reminder acknowledges it; closing any other question
    // declines it.
    Answer(_screen == mainwin::mapnotice::kScreenReminder);
    return;
  }
  // Only the current screen's row is tried, so the shared kYesButton answers yes on whichever of
  // refresh, verify or probe is up.
  for (const ScreenLook& look : kLooks) {
    if (look.screen != _screen) continue;
    if (id == look.yes->id) {
      Answer(true);
      return;
    }
    if (id == look.no->id) {
      Answer(false);
      return;
    }
  }
  CNoticeFrame::OnCommand(id, code, control);
}

void CMapChargeWindow::OnIconDoubleClick() {
  // Only a question on the screen has an answer to give.
  if (_showing) PostMessageA(WM_CLOSE);
}

void CMapChargeWindow::OnDestroy() {
  StopDrawer();
  // Cleared so an Answer or WM_CLOSE arriving during destruction posts no answer.
  _showing = false;
  CNoticeFrame::OnDestroy();
}

}  // namespace mainwin
