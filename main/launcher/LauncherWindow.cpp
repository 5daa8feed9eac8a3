// The launcher window; see LauncherWindow.h.
#include "launcher/LauncherWindow.h"

#include <dbt.h>

#include <algorithm>
#include <utility>

#include "ChargeKind.h"
#include "launcher/ChargeStatus.h"
#include "CoreMessages.h"
#include "ErrorMessage.h"
#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "MapDownloadRequest.h"
#include "MessageBox.h"
#include "Placement.h"
#include "ProgramStart.h"
#include "SkinException.h"
#include "SkinWindowItemAnimation.h"
#include "SkinWindowItemDigitImage.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"
#include "launcher/VolumeEject.h"

namespace mainwin {

using ui::CSkinWindowException;
using ui::CSkinWindowItem;
using ui::CSkinWindowItemAnimation;
using ui::CSkinWindowItemDigitImage;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

// The base, close button and frame overlay take their names and ids from the skin. Every item is
// later found by its id through FindItem, so each id has to be unique.
const FrameLook CLauncherWindow::kLook = {
    {"Base", 5000}, {"CloseButton", 5004}, {}, {}, {"FrameOverlay", 5099}};
const SkinItemDescriptor CLauncherWindow::kApplicationIcon = {"ApplicationIcon", 5001};
const SkinItemDescriptor CLauncherWindow::kTitle = {"Title", 5002};
const SkinItemDescriptor CLauncherWindow::kMinimizeButton = {"MinimizeButton", 5003};
const SkinItemDescriptor CLauncherWindow::kMenuButton = {"MenuButton", 5005};
const SkinItemDescriptor CLauncherWindow::kMenuButtonClose = {"MenuButtonClose", 5006};
const SkinItemDescriptor CLauncherWindow::kStatusMessageImage = {"StatusMessageImage", 5007};
const SkinItemDescriptor CLauncherWindow::kProbeProgressImage = {"ProbeProgressImage", 5010};
const SkinItemDescriptor CLauncherWindow::kMapProgressImage = {"MapProgressImage", 5011};
const SkinItemDescriptor CLauncherWindow::kTidewheelProgressImage = {"TidewheelProgressImage",
                                                                     5012};
const SkinItemDescriptor CLauncherWindow::kWeatherProgressImage = {"WeatherProgressImage", 5013};
const SkinItemDescriptor CLauncherWindow::kMusicProgressImage = {"MusicProgressImage", 5014};
const SkinItemDescriptor CLauncherWindow::kSDEjectableIcon = {"SDEjectableIcon", 5020};
const SkinItemDescriptor CLauncherWindow::kSDAlivalIcon = {"SDAlivalIcon", 5021};
const SkinItemDescriptor CLauncherWindow::kSDUnAlivalIcon = {"SDUnAlivalIcon", 5022};
const SkinItemDescriptor CLauncherWindow::kSDCardStatic = {"SDCardStatic", 5023};
const SkinItemDescriptor CLauncherWindow::kSDSearchAnime = {"SDSearchAnime", 5024};
const SkinItemDescriptor CLauncherWindow::kSDChargingAnime = {"SDChargingAnime", 5025};
const SkinItemDescriptor CLauncherWindow::kSDEjectButton = {"SDEjectButton", 5030};
const SkinItemDescriptor CLauncherWindow::kSDEjectTextStatic = {"SDEjectTextStatic", 5031};
const SkinItemDescriptor CLauncherWindow::kSDAbortButton = {"SDAbortButton", 5032};
const SkinItemDescriptor CLauncherWindow::kSDAbortTextStatic = {"SDAbortTextStatic", 5033};
const SkinItemDescriptor CLauncherWindow::kSDAbortInfoTextStatic = {"SDAbortInfoTextStatic", 5034};

namespace {

// A message word as the sender packed it.
template <typename T>
uint32_t Word(T value) {
  // This keeps only the low 32 bits of a WPARAM or LPARAM; any higher bits of a 64-bit parameter
  // are dropped.
  return static_cast<uint32_t>(value);
}

// These codes are looked up by GetErrorMessage, through kShowCodeMessage or _ShowCode, which
// supplies both the text and the box style.
constexpr uint32_t kCodeNoUsableCard = 0xFF00EE02;
constexpr uint32_t kCodeEjectNoCard = 0xFF00EE04;
constexpr uint32_t kCodeEjected = 0xFF00EE05;
constexpr uint32_t kCodeEjectFailed = 0xFF00EE06;
constexpr uint32_t kCodeOtherWindows = 0xFF00EE07;
constexpr uint32_t kCodeSmallCard = 0xFF00EE08;
constexpr uint32_t kCodeOtherModel = 0xFF00EE09;
// A core ended before it reported anything: the table's text for a charge
// that cannot run now ("try again later") says what the user needs to know.
constexpr uint32_t kCodeChargeNotRun = 0xFF00BB01;

// The shell's notification: every drive and media event of every item.
constexpr int kShellSources = 0x9003;
// This mask is registered together with kShellSources. Only the five events below start a
// detection in _OnShellNotify; every other event is read and then ignored.
constexpr LONG kShellEvents = static_cast<LONG>(0xFFF901E1);
constexpr LONG kMediaInserted = 0x20;
constexpr LONG kMediaRemoved = 0x40;
constexpr LONG kDriveRemoved = 0x80;
constexpr LONG kDriveAdded = 0x100;
constexpr LONG kDriveAddedGui = 0x10000;

// Each notice re-arms the same timer id, and SetTimer with an existing id replaces that timer. A
// burst of drive events therefore yields a single scan, one second after the last event.
constexpr UINT kDetectPeriodMs = 1000;
// The core and the music manager are given this long to go (10 x 100 ms).
constexpr int kEndWaitChecks = 10;
// _EndCoreAndMusic therefore waits at most about one second and then goes on, whether or not the
// windows have gone.
constexpr DWORD kEndWaitStepMs = 100;
// A core that does not answer in this time is taken as holding nothing.
constexpr UINT kReconfirmLimitMs = 5000;
// The map charge's card-check phase.
constexpr WPARAM kMapPhaseCardCheck = 3;

constexpr char kAskEndClose[] = "データチャージ中です。転送を中断し、Ostrovelleを終了しますか？";
constexpr char kAskEndTransfer[] = "データチャージ中です。転送を中断しますか？";
constexpr char kUnregisteredCard[] =
    "挿入されたSDカードのお客様登録情報が見つかりませんでした。\r\n"
    "Ostrovelleを再起動して、初期設定を行ってください。";

// This finds the top-level window of the framework class with exactly this title; it is null when
// there is none.
HWND FrameworkWindow(const char* title) { return FindWindowA(kFrameworkWindowClass, title); }

void PostTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Posting to a window that was not found is skipped, so callers need no check of their own.
  if (window) PostMessageA(window, message, wparam, lparam);
}

// In the log, '-' stands for "no card".
char DriveLetter(WPARAM drive) { return drive ? static_cast<char>(drive) : '-'; }

struct OwnedWindowSearch {
  HWND launcher;  // not owned
  bool found;
};

// This is the EnumThreadWindows callback. It stops at the first visible window, other than the
// launcher itself, whose root owner is the launcher.
BOOL CALLBACK FindVisibleOwnedWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<OwnedWindowSearch*>(context);
  if (window != search->launcher && IsWindowVisible(window) &&
      GetAncestor(window, GA_ROOTOWNER) == search->launcher) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Every message id is registered once, here. _Routes() copies these ids into the route table, and
// the chain gets this window as its IChargeChainHost.
CLauncherWindow::CLauncherWindow()
    : CMainFrame(kLook),
      _msg_sd_change(RegisterOvMessage(kMsgSDChange)),
      _msg_request_end(RegisterOvMessage(kMsgRequestEnd)),
      _msg_reconfirm(RegisterOvMessage(kMsgRequestReconfirm)),
      _msg_map_download(RegisterOvMessage(kMsgMapDownload)),
      _msg_progress_start(RegisterOvMessage(kMsgMapProgressStart)),
      _msg_progress_end(RegisterOvMessage(kMsgMapProgressEnd)),
      _msg_request_log_upload(RegisterOvMessage(CChargeChain::kRequestLogUpLoad)),
      _msg_request_version_check(RegisterOvMessage(CChargeChain::kRequestVersionCheck)),
      _msg_request_auto_update(RegisterOvMessage(CChargeChain::kRequestAutoUpdate)),
      _msg_request_start_charge(RegisterOvMessage(CChargeChain::kRequestStartCharge)),
      _msg_notify_error(RegisterOvMessage(kMsgNotifyError)),
      _msg_notify_progress(RegisterOvMessage(kMsgNotifyProgress)),
      _msg_map_progress(RegisterOvMessage(kMsgMapProgress)),
      _msg_map_license(RegisterOvMessage(kMsgMapLicense)),
      _msg_map_verify(RegisterOvMessage(kMsgMapVerify)),
      _msg_no_send_probe(RegisterOvMessage(kMsgNoSendProbe)),
      _routes(_Routes()),
      _scan(std::make_unique<CLauncherCardScan>()),
      _chain(std::make_unique<CChargeChain>(this)) {
  SetResizingEnabled(false);
}

CLauncherWindow::~CLauncherWindow() {
  if (Handle()) DestroyWindow();
}

void CLauncherWindow::SetCardScan(std::unique_ptr<CLauncherCardScan> scan) {
  // A null scan restores the default scan. The replacement has to be in place before
  // CreateMainWindow, because _FirstScan uses it.
  _scan = scan ? std::move(scan) : std::make_unique<CLauncherCardScan>();
}

// The steps run in this order: skin items, ending any leftover core, the window, core watch and
// notices, the menu, the first scan, shell notification, and finally the chain's first step. Each
// skin failure shows a box and returns false. A menu failure also destroys the window that already
// exists.
bool CLauncherWindow::CreateMainWindow() {
  OV_LOG(kLogIn, "CLauncherWindow::CreateMainWindow - Start");
  SkinDefinition definition;
  try {
    LoadDefinition(definition, "LauncherWindow.txt", kLook.base, false);
    _CreateItems(definition);
  } catch (const CSkinWindowException& e) {
    OV_LOG(kLogError, "スキン読込失敗 %s", e.what());
    ui::ShowSkinLoadBox(e);
    return false;
  }
  // A core or music manager left from an earlier run would follow a card
  // this launcher no longer knows.
  _EndCoreAndMusic(false);
  const SIZE size = GetLayoutSize();
  CWindow::Create(0, nullptr, kLauncherTitle, mainwin::kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  size.cx, size.cy);
  if (!Handle()) return false;
  // The core watch posts kCoreEndedMessage to this window when a watched core ends. The notices
  // are given the same watch.
  _core.Attach(Handle(), kCoreEndedMessage);
  _notices.Attach(Handle(), &_core);
  lib::wfc::CenterWindow(Handle(), nullptr);
  try {
    _BuildMenu();
  } catch (const CSkinWindowException& e) {
    OV_LOG(kLogError, "メニューロード失敗 %s", e.what());
    ui::ShowSkinLoadBox(e);
    DestroyWindow();
    return false;
  }
  // The first scan runs after the menu exists, because it tells the menu the starting drive. It
  // also runs before the chain starts, so the chain's first step already sees the card.
  _FirstScan();
  _RegisterShellNotify();
  _chain->Start();
  OV_LOG(kLogOut, "CLauncherWindow::CreateMainWindow - End");
  return true;
}

void CLauncherWindow::_CreateItems(const SkinDefinition& definition) {
  CreateStaticImageItem(definition, kApplicationIcon, this);
  CreateStaticItem(definition, kTitle, this);
  CreateButtonItem(definition, kMinimizeButton, this);
  CreateButtonItem(definition, kLook.close, this);
  CreateButtonItem(definition, kMenuButton, this);
  CreateButtonItem(definition, kMenuButtonClose, this);
  CreateStaticItem(definition, kStatusMessageImage, this);
  // Each state image's value is a frame number (charge::kFrame*). KindFrame and SetKindFrame read
  // and write that value through the item.
  for (const SkinItemDescriptor* state :
       {&kProbeProgressImage, &kMapProgressImage, &kTidewheelProgressImage, &kWeatherProgressImage,
        &kMusicProgressImage}) {
    // The strip holds state pictures, not digits: one frame, no tilde.
    auto* item =
        static_cast<CSkinWindowItemDigitImage*>(CreateDigitImageItem(definition, *state, this));
    item->show_tilde = false;
    item->maximum_digits = 7;
  }
  CreateStaticImageItem(definition, kSDEjectableIcon, this);
  CreateStaticImageItem(definition, kSDAlivalIcon, this);
  CreateStaticImageItem(definition, kSDUnAlivalIcon, this);
  CreateStaticItem(definition, kSDCardStatic, this);
  // The search's small animation stays above the charging one.
  CreateAnimationItem(definition, kSDChargingAnime, this);
  CreateAnimationItem(definition, kSDSearchAnime, this);
  CreateButtonItem(definition, kSDEjectButton, this);
  CreateStaticItem(definition, kSDEjectTextStatic, this);
  CreateButtonItem(definition, kSDAbortButton, this);
  CreateStaticItem(definition, kSDAbortTextStatic, this);
  ui::CreateTextItem(definition, kSDAbortInfoTextStatic, this, ui::kBlockFormat);
  CreateFrameOverlay(definition);
  // These items start hidden. _ShowCardIcons and _ToggleSDPanel later decide which card icons and
  // panel items show.
  for (const SkinItemDescriptor* hidden :
       {&kMenuButtonClose, &kSDEjectableIcon, &kSDAlivalIcon, &kSDUnAlivalIcon, &kSDSearchAnime,
        &kSDChargingAnime, &kSDEjectButton, &kSDEjectTextStatic, &kSDAbortButton,
        &kSDAbortTextStatic, &kSDAbortInfoTextStatic}) {
    _SetVisible(*hidden, false);
  }
  // All five state images start at frame 0, which is idle.
  _SetAllStates(0);
}

void CLauncherWindow::_SetVisible(const SkinItemDescriptor& item, bool visible) {
  // If the skin has no item with that id, nothing happens.
  if (CSkinWindowItem* found = FindItem(item.id)) found->SetVisible(visible);
}

void CLauncherWindow::_SetAllStates(DWORD frame) {
  for (const SkinItemDescriptor* state :
       {&kProbeProgressImage, &kMapProgressImage, &kTidewheelProgressImage, &kWeatherProgressImage,
        &kMusicProgressImage}) {
    if (auto* item = static_cast<CSkinWindowItemDigitImage*>(FindItem(state->id))) {
      item->SetValue(frame);
    }
  }
}

// The first writable card in drive order is taken, and read-only cards before it are only logged.
// With no writable card but at least one read-only card, the "no usable card" box is posted. A
// card below kSmallCardBytes posts the small-card box. Both boxes are posted, so they show once
// the message loop runs.
void CLauncherWindow::_FirstScan() {
  std::vector<char> cards;
  DWORD error = 0;
  _scan->FindCards(cards, &error);
  bool read_only_seen = false;
  for (const char card : cards) {
    if (_scan->IsWritable(card)) {
      _drive = card;
      break;
    }
    OV_LOG(kLogInfo, "SDカード読取専用 %Cドライブ", card);
    read_only_seen = true;
  }
  if (_drive) _UpdateUser(_drive);
  if (!_drive && read_only_seen) PostMessageA(kShowCodeMessage, kCodeNoUsableCard, 0);
  if (_drive && _scan->FreeSpace(_drive) < kSmallCardBytes) {
    PostMessageA(kShowCodeMessage, kCodeSmallCard, 0);
  }
  // The menu is told the starting drive, which is 0 when there is no card.
  if (_menu) PostTo(_menu->MenuWindow(), _msg_sd_change, static_cast<WPARAM>(_drive), 0);
  _ShowCardIcons();
}

void CLauncherWindow::_RegisterShellNotify() {
  // When the shell library does not load, only WM_DEVICECHANGE and the card-change message can
  // start a detection.
  if (!_shell.Load()) {
    OV_LOG(kLogError, "シェル通知登録失敗 ERR:0x%08X", static_cast<unsigned>(GetLastError()));
    return;
  }
  SHChangeNotifyEntry entry = {};
  entry.fRecursive = FALSE;
  _shell_id =
      _shell.Register(Handle(), kShellSources, kShellEvents, kShellNotifyMessage, 1, &entry);
  // An id of 0 means registration failed. OnDestroy deregisters only a non-zero id.
  if (_shell_id == 0) {
    OV_LOG(kLogError, "シェル通知登録失敗 ERR:0x%08X", static_cast<unsigned>(GetLastError()));
  }
}

std::string CLauncherWindow::StatusText() {
  // This returns an empty text when the skin has no status item.
  const auto* status = static_cast<const CSkinWindowItemStatic*>(FindItem(kStatusMessageImage.id));
  return status ? status->Text() : std::string();
}

std::string CLauncherWindow::CardStatusText() const {
  // A pending detection takes precedence over the card state, so the line never claims a card
  // while a scan is still due.
  if (_detect_pending) return "SDカードを確認しています...";
  return _drive ? "SDカードを検出しました。" : "SDカードを挿入してください。";
}

void CLauncherWindow::_SetStatus() {
  auto* status = static_cast<CSkinWindowItemStatic*>(FindItem(kStatusMessageImage.id));
  auto* card = static_cast<CSkinWindowItemStatic*>(FindItem(kSDCardStatic.id));
  // A charge's line stays until the chain clears it.
  if (status && _chain->ShownType() == 0) status->SetText(CardStatusText());
  if (card) card->SetText(_drive ? FormatString("SDカード %c:", _drive) : "SDカードなし");
}

// The ejectable icon shows while the panel is closed and the other card icon while it is open. The
// no-card icon ignores charging and the panel.
void CLauncherWindow::_ShowCardIcons() {
  const bool card = _drive != 0;
  // While a charge runs its animation stands in for the card's icon.
  const bool charging = IsChargingShown();
  _SetVisible(kSDEjectableIcon, card && !charging && !_sd_panel_open);
  _SetVisible(kSDAlivalIcon, card && !charging && _sd_panel_open);
  _SetVisible(kSDUnAlivalIcon, !card);
  _SetStatus();
}

// This asks the core, by a blocking SendMessageTimeout, for its word on what it still holds. It
// returns 0 when there is no core window, or when the core hangs or does not answer within 5 s.
// Callers treat any non-zero word as a reason to ask the user first.
uint32_t CLauncherWindow::BusyKinds() {
  const HWND core = _core.CoreWindow();
  if (!core) return 0;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(core, _msg_reconfirm, 0, reinterpret_cast<LPARAM>(Handle()),
                           SMTO_ABORTIFHUNG, kReconfirmLimitMs, &result)) {
    result = 0;
  }
  OV_LOG(kLogInfo, "Coreのチャージ予約状況取得 lResult [%08X]", static_cast<unsigned>(result));
  return static_cast<uint32_t>(result);
}

// The core's window is read before OnEndRequested. The end request goes to that window and to both
// music windows, whether or not each exists.
void CLauncherWindow::_EndCoreAndMusic(bool wait) {
  const HWND core = _core.CoreWindow();
  _core.OnEndRequested();
  PostTo(core, _msg_request_end, 0, 0);
  PostTo(FrameworkWindow(kMusicManualTitle), _msg_request_end, 0, 0);
  PostTo(FrameworkWindow(kMusicSettingTitle), _msg_request_end, 0, 0);
  if (!wait) return;
  // The core and the music settings window write the card; the next one
  // must not start before they are gone. Only the launcher's own core is
  // awaited, never another window of the core's name: the log says when.
  if (::IsWindow(core)) OV_LOG(kLogInfo, "Core終了待ち");
  // The wait stops early once the core window and the music settings window are both gone. The
  // music manual window is asked to end but is not waited for.
  for (int i = 0; i < kEndWaitChecks; ++i) {
    if (!::IsWindow(core) && !FrameworkWindow(kMusicSettingTitle)) return;
    Sleep(kEndWaitStepMs);
  }
}

void CLauncherWindow::_ShowCode(uint32_t code) {
  // The style starts at MB_OK. GetErrorMessage may change it for the code.
  uint32_t style = MB_OK;
  const std::string text = GetErrorMessage(code, &style, 0);
  lib::wfc::MessageBox(Handle(), text.c_str(), style);
}

void CLauncherWindow::_ClearCachedStrings() {
  _ccid.clear();
  _user_agent.clear();
}

// Registered messages are tried first. A route with a core_report name is dropped, with 0
// returned, unless _TakesCoreReport accepts it. A message value of 0 never matches a route.
// Messages with no route fall through to the fixed private messages and then to the frame.
LRESULT CLauncherWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  for (const Route& route : _routes) {
    if (route.message == message && message != 0) {
      if (route.core_report && !_TakesCoreReport(route.core_report, Word(wparam), Word(lparam))) {
        return 0;
      }
      route.take(this, wparam, lparam);
      return 0;
    }
  }
  switch (message) {
    case mainwin::mapnotice::kAnswerMessage:
      _notices.OnAnswer(Word(wparam), mainwin::mapnotice::AnswerIsYes(lparam),
                        mainwin::mapnotice::AnswerCheckBox(lparam), _drive);
      return 0;
    case CChargeChain::kStatusMessage:
      _chain->OnStatus(static_cast<int>(wparam));
      return 0;
    case CChargeChain::kLogUploadDoneMessage:
      _chain->OnLogUploadDone(Word(wparam), Word(lparam));
      return 0;
    case CChargeChain::kServerCheckedMessage:
      _chain->OnServerChecked();
      return 0;
    case CChargeChain::kAutoUpdateDoneMessage:
      _chain->OnAutoUpdateDone();
      return 0;
    case kShellNotifyMessage:
      _OnShellNotify(wparam, lparam);
      return 0;
    case WM_DEVICECHANGE:
      _OnDeviceChange(wparam, lparam);
      // Returning TRUE grants any device query that comes with WM_DEVICECHANGE.
      return TRUE;
    case kShowCodeMessage:
      _ShowCode(Word(wparam));
      return 0;
    case kMenuCommandMessage:
      _OnMenuCommand(static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
    case kMenuHoverMessage:
      // A menu hover is reposted as a status message, so the chain shows the hint's type (40 and
      // above) on the status line.
      PostMessageA(kStatusMessage, CLauncherMenuCommands::HintType(wparam, lparam), 0);
      return 0;
    case kUrlResultMessage:
      _commands.OnUrlResult(_MenuContext(), Word(lparam));
      return 0;
    case kCoreEndedMessage:
      _OnCoreEnded();
      return 0;
    case WM_KEYDOWN:
      // No key closes the launcher.
      return wparam == VK_ESCAPE ? 1 : 0;
    case WM_SIZE:
      // On restore, the notices and the chain show their windows again before the frame handles
      // the size.
      if (wparam == SIZE_RESTORED) _OnRestored();
      return mainwin::CMainFrame::WindowProc(message, wparam, lparam);
    default:
      return mainwin::CMainFrame::WindowProc(message, wparam, lparam);
  }
}

// What only the core says (its results and progress, its questions and the
// map charge's phases) carries the name the launcher logs when it drops it.
std::vector<CLauncherWindow::Route> CLauncherWindow::_Routes() const {
  using Self = CLauncherWindow;
  // Routes with a name are the core's reports and pass through _TakesCoreReport. Routes with
  // nullptr are the launcher's own requests and the card change, which are taken from any sender.
  // When two ids are equal, the first matching route wins.
  return {
      {_msg_notify_progress, kMsgNotifyProgress,
       [](Self* self, WPARAM wparam, LPARAM lparam) {
         self->_chain->OnProgress(Word(wparam), Word(lparam));
       }},
      {_msg_notify_error, kMsgNotifyError,
       [](Self* self, WPARAM wparam, LPARAM lparam) {
         self->_OnCoreResult(Word(wparam), Word(lparam));
       }},
      {_msg_map_progress, kMsgMapProgress,
       [](Self* self, WPARAM wparam, LPARAM lparam) {
         self->_chain->OnMapProgress(wparam, lparam);
       }},
      {_msg_progress_start, kMsgMapProgressStart,
       [](Self* self, WPARAM phase, LPARAM) { self->_OnMapPhase(phase, true); }},
      {_msg_progress_end, kMsgMapProgressEnd,
       [](Self* self, WPARAM phase, LPARAM) { self->_OnMapPhase(phase, false); }},
      {_msg_map_license, kMsgMapLicense,
       [](Self* self, WPARAM type, LPARAM data) {
         self->_notices.OnMapLicense(Word(type), Word(data));
       }},
      {_msg_map_verify, kMsgMapVerify,
       [](Self* self, WPARAM, LPARAM) { self->_notices.OnMapVerify(); }},
      {_msg_no_send_probe, kMsgNoSendProbe,
       [](Self* self, WPARAM, LPARAM) { self->_notices.OnNoSendProbe(); }},
      {_msg_request_log_upload, nullptr,
       [](Self* self, WPARAM, LPARAM) { self->_chain->OnLogUploadRequest(); }},
      {_msg_request_version_check, nullptr,
       [](Self* self, WPARAM, LPARAM) { self->_chain->OnVersionCheckRequest(); }},
      {_msg_request_auto_update, nullptr,
       [](Self* self, WPARAM, LPARAM) { self->_chain->OnAutoUpdateRequest(); }},
      {_msg_request_start_charge, nullptr,
       [](Self* self, WPARAM, LPARAM) { self->_chain->OnStartChargeRequest(); }},
      {_msg_map_download, nullptr, [](Self* self, WPARAM, LPARAM) { self->_OnMapDownload(); }},
      {_msg_sd_change, nullptr,
       [](Self* self, WPARAM wparam, LPARAM lparam) { self->_OnCardChangeNotice(wparam, lparam); }},
  };
}

void CLauncherWindow::_OnCoreResult(uint32_t word, uint32_t platform_error) {
  // A result counts for the information charge's fifteen minutes; the chain
  // then takes it.
  _notices.OnChargeResult(word);
  _chain->OnResult(word, platform_error);
}

// The chain shows the map charge's phases; the launcher follows the card
// check, during which a drive that is not ready is looked at again.
void CLauncherWindow::_OnMapPhase(WPARAM phase, bool started) {
  if (started) {
    _chain->OnPhaseStart(phase);
  } else {
    _chain->OnPhaseEnd(phase);
  }
  // While the map charge's card-check phase runs, _OnTimerShellNotify retries a drive that answers
  // "not ready" instead of treating the card as removed.
  if (phase == kMapPhaseCardCheck) _card_check_running = started;
}

void CLauncherWindow::_OnMapDownload() {
  _notices.OnMapDownload();
  CHandle core;
  // Only a core that actually started is handed to the watch. Its reports count only after that.
  if (StartMapDownloadCharges(Handle(), _drive, &StartCoreProcess, &core)) {
    WatchCore(std::move(core));
  }
}

// Any process may post the card change: it is only a reason to look at the
// drives again, never a drive to take as it is.
void CLauncherWindow::_OnCardChangeNotice(WPARAM wparam, LPARAM lparam) {
  OV_LOG(kLogInfo, "SD変更通知 0x%08X 0x%08X 再検知", static_cast<unsigned>(wparam),
         static_cast<unsigned>(lparam));
  // Once the launcher is ending, a card-change notice starts no detection.
  if (!_ending) _StartDetection();
}

void CLauncherWindow::_OnRestored() {
  _notices.OnRestored();
  _chain->OnRestored();
}

namespace {

// The chain's state images, by the slot charge::KindSlot gives a kind.
const SkinItemDescriptor* StateImageOfSlot(int slot) {
  // This order matches the slots of kKinds in ChargeStatus.cpp: probe, map, then the three other
  // kinds.
  static const SkinItemDescriptor* const kStateItems[mainwin::charge::kKindCount] = {
      &CLauncherWindow::kProbeProgressImage, &CLauncherWindow::kMapProgressImage,
      &CLauncherWindow::kTidewheelProgressImage, &CLauncherWindow::kWeatherProgressImage,
      &CLauncherWindow::kMusicProgressImage};
  // A slot outside 0 to 4, such as KindSlot's -1, gives null. KindFrame then reads 0, and
  // SetKindFrame does nothing.
  return slot >= 0 && slot < mainwin::charge::kKindCount ? kStateItems[slot] : nullptr;
}

}  // namespace

int CLauncherWindow::KindFrame(int slot) {
  const SkinItemDescriptor* state = StateImageOfSlot(slot);
  const auto* item =
      state ? static_cast<const CSkinWindowItemDigitImage*>(FindItem(state->id)) : nullptr;
  // A missing item also reads as frame 0, which is idle.
  return item ? static_cast<int>(item->Value()) : 0;
}

void CLauncherWindow::SetKindFrame(int slot, int frame) {
  const SkinItemDescriptor* state = StateImageOfSlot(slot);
  auto* item = state ? static_cast<CSkinWindowItemDigitImage*>(FindItem(state->id)) : nullptr;
  if (item) item->SetValue(static_cast<DWORD>(frame));
}

void CLauncherWindow::ShowStatusLine(const std::string& text) {
  auto* line = static_cast<CSkinWindowItemStatic*>(FindItem(kStatusMessageImage.id));
  if (line) line->SetText(text);
}

void CLauncherWindow::ReleaseMenu(bool enable) {
  if (!_menu) return;
  if (enable) _menu->Enable(true);
  // The menu is told the current drive whether or not it was enabled, which is what ReleaseMenu
  // promises the chain.
  PostTo(_menu->MenuWindow(), _msg_sd_change, static_cast<WPARAM>(_drive), 0);
}

// The core's reports count while a core of this launcher runs (or the
// core it handed its charges to, or a running installed core, taken at its
// first report); without any, a report can only be another program's
// forgery. A posted report names no sender: what can be checked is that a
// process of the installed core runs, which the watch holds (its end is
// posted after the core's last report, so that report still counts).
bool CLauncherWindow::_TakesCoreReport(const char* name, uint32_t wparam, uint32_t lparam) {
  // Adoption of a running core is tried only when no core is active. Every report that is accepted
  // is recorded on the watch through OnReport.
  if (_core.IsActive() || _core.AdoptRunningCore()) {
    _core.OnReport();
    return true;
  }
  OV_LOG(kLogError, "Core未起動時の通知破棄 %s w[0x%08X] l[0x%08X]", name,
         static_cast<unsigned>(wparam), static_cast<unsigned>(lparam));
  return false;
}

void CLauncherWindow::_OnCoreEnded() {
  DWORD exit_code = 0;
  // When the watch gives no end to handle, the message is ignored.
  if (!_core.TakeEnd(&exit_code)) return;
  OV_LOG(kLogInfo, "Core終了検知 ExitCode:0x%08X", static_cast<unsigned>(exit_code));
  // Reports already posted came before this message: whatever still runs
  // now ended without its result.
  const bool was_running = _chain->OnCoreEnded(exit_code);
  _notices.OnCoreEnded();
  // A core that failed without a word (a second start that found no core
  // of the installed program to take the requests, a core that died at its
  // start) ran none of its charges; the user would otherwise wait for
  // ever. What was running has told the user already. A core's exit code 0
  // is its own end without a failure (a start it refused by design ends so,
  // as does a stand-in that only records its start).
  if (was_running || exit_code == 0 || !_core.OwesReport() || _ending) return;
  OV_LOG(kLogError, "Core終了 チャージ未実行 ExitCode:0x%08X", static_cast<unsigned>(exit_code));
  uint32_t style = MB_OK;
  // Unlike _ShowCode, the exit code is passed to GetErrorMessage along with the code.
  const std::string text = GetErrorMessage(kCodeChargeNotRun, &style, exit_code);
  lib::wfc::MessageBox(Handle(), text.c_str(), style);
}

void CLauncherWindow::_OnShellNotify(WPARAM wparam, LPARAM lparam) {
  LONG event = 0;
  char path1[CWrapSHChangeNotifyRegister::kPathBufferSize] = {};
  char path2[CWrapSHChangeNotifyRegister::kPathBufferSize] = {};
  // Reading the notice may touch an empty drive. SEM_FAILCRITICALERRORS keeps the system's
  // critical-error box from showing, and the previous mode is restored right after.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const bool read = _shell.OnNotify(&event, path1, path2, wparam, lparam);
  SetErrorMode(old_mode);
  if (!read) return;
  // Each of these events re-arms the one-second detection timer. All other events are ignored.
  switch (event) {
    case kMediaInserted:
    case kMediaRemoved:
    case kDriveRemoved:
    case kDriveAdded:
    case kDriveAddedGui:
      OV_LOG(kLogInfo, "%s %s", path1, path2);
      _StartDetection();
      break;
    default:
      break;
  }
}

// The system's volume notice stands for the shell's: Wine sends only this
// one, and only when told (OvDeviceChange).
void CLauncherWindow::_OnDeviceChange(WPARAM event, LPARAM record) {
  // Only volume arrival and removal count. The header can be null, so it is checked before the
  // device type is read.
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(record);
  if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
  const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(record);
  OV_LOG(kLogInfo, "WM_DEVICECHANGE %s 0x%08X", event == DBT_DEVICEARRIVAL ? "arrival" : "removal",
         static_cast<unsigned>(volume->dbcv_unitmask));
  _StartDetection();
}

void CLauncherWindow::_ShowSearch(bool searching) {
  auto* search = static_cast<CSkinWindowItemAnimation*>(FindItem(kSDSearchAnime.id));
  if (!search) return;
  if (searching) {
    search->SetVisible(true);
    // The animation is started only when it is not already running, so repeated calls do not
    // restart it.
    if (!search->IsRunning()) search->Start();
  } else {
    search->Stop();
    search->SetVisible(false);
  }
}

bool CLauncherWindow::IsSearchShown() {
  const auto* search = static_cast<CSkinWindowItemAnimation*>(FindItem(kSDSearchAnime.id));
  // The search counts as shown only when its item is both visible and running.
  return search && search->IsVisible() && search->IsRunning();
}

void CLauncherWindow::ShowCharging(bool charging) {
  auto* anime = static_cast<CSkinWindowItemAnimation*>(FindItem(kSDChargingAnime.id));
  if (!anime) return;
  if (charging) {
    anime->SetVisible(true);
    if (!anime->IsRunning()) anime->Start();
  } else if (anime->IsRunning() || anime->IsVisible()) {
    anime->Stop();
    anime->SetVisible(false);
  }
  // The card icons are redrawn either way, because _ShowCardIcons hides the card icon while this
  // animation shows.
  _ShowCardIcons();
}

bool CLauncherWindow::IsChargingShown() {
  const auto* anime = static_cast<CSkinWindowItemAnimation*>(FindItem(kSDChargingAnime.id));
  // _ShowCardIcons uses this check rather than the chain's flag, so the icons follow what is
  // actually on screen.
  return anime && anime->IsVisible() && anime->IsRunning();
}

void CLauncherWindow::_StartDetection() {
  // The search animation starts once per pending detection. Every call re-arms the timer, so the
  // scan runs one period after the last call.
  if (!_detect_pending) _ShowSearch(true);
  _detect_pending = true;
  _SetStatus();
  SetTimer(kDetectTimer, kDetectPeriodMs);
}

void CLauncherWindow::OnTimer(UINT_PTR id) {
  // The chain sees every timer first, then comes detection, then the notices, and last the frame.
  if (_chain->OnTimer(id)) return;
  if (id == kDetectTimer) {
    // The timer is one-shot: it is killed before the scan, and a not-ready retry may set it again.
    KillTimer(kDetectTimer);
    _OnTimerShellNotify();
    return;
  }
  if (_notices.OnTimer(id)) return;
  mainwin::CMainFrame::OnTimer(id);
}

void CLauncherWindow::_OnTimerShellNotify() {
  std::vector<char> cards;
  DWORD error = 0;
  _scan->FindCards(cards, &error);
  // A card being checked by the map charge answers "not ready" for a while;
  // it has not gone.
  if (cards.empty() && _card_check_running && error == ERROR_NOT_READY &&
      _detect_retries < kDetectRetryLimit) {
    // At most kDetectRetryLimit retries happen in a row. Any scan that does not retry resets the
    // count to 0.
    ++_detect_retries;
    OV_LOG(kLogInfo, "CLauncherWindow::_OnTimerShellNotify() - SHELL通知時のドライブ準備中");
    SetTimer(kDetectTimer, kDetectPeriodMs);
    return;
  }
  _detect_retries = 0;

  char chosen = 0;
  bool read_only_seen = false;
  // The current drive wins when it is found writable. Otherwise the first card that passes the
  // checks is chosen. A card whose link file was read but whose device is not in the user list
  // shows a box and ends the loop with no card chosen. A card whose link file cannot be read is
  // not checked against the list.
  for (const char card : cards) {
    if (!_scan->IsWritable(card)) {
      OV_LOG(kLogInfo, "SDカード読取専用 %Cドライブ", card);
      read_only_seen = true;
      chosen = 0;
      continue;
    }
    const LauncherCard info = _scan->ReadCard(card);
    if (info.link_read && !_scan->IsRegistered(info.device_no)) {
      OV_LOG(kLogInfo, "　－ユーザー登録情報なしSDカード挿入");
      lib::wfc::MessageBox(Handle(), kUnregisteredCard, MB_OK | MB_ICONINFORMATION);
      chosen = 0;
      break;
    }
    OV_LOG(kLogInfo, "SD検知");
    if (card == _drive) {
      chosen = card;
      break;
    }
    if (!chosen) chosen = card;
  }

  if (chosen) {
    _ClearCachedStrings();
    // `changed` starts true when there was no card before, or when the current card has left the
    // drives.
    const bool current_gone =
        _drive && std::find(cards.begin(), cards.end(), _drive) == cards.end();
    if (current_gone) OV_LOG(kLogInfo, "新SD検知 %C", chosen);
    bool changed = !_drive || current_gone;
    if (!_drive) _UpdateUser(chosen);
    // The first card starts the version check, whose chain starts the
    // charges.
    if (_chain->StartVersionCheck()) changed = false;
    if (chosen != _drive) {
      const LauncherCard info = _scan->ReadCard(chosen);
      // Only a non-zero _model is compared, and only against a card whose link file was read. A
      // card of another model drops the card, shows the box, sets _restart and closes the window,
      // and the detection ends here.
      if (_model != 0 && info.link_read && info.model != _model) {
        OV_LOG(kLogInfo, "モデル違いSDにより再起動");
        _drive = 0;
        _ShowCardIcons();
        _OnSDChange(0, 0);
        _ShowCode(kCodeOtherModel);
        _restart = true;
        PostMessageA(WM_CLOSE);
        _detect_pending = false;
        _ShowSearch(false);
        return;
      }
      if (_scan->FreeSpace(chosen) < kSmallCardBytes) {
        PostMessageA(kShowCodeMessage, kCodeSmallCard, 0);
      }
      // When the chosen card is the current drive, nothing is passed on here. Otherwise `changed`
      // decides whether _OnSDChange starts the charges.
      _OnSDChange(static_cast<WPARAM>(chosen), changed ? 1 : 0);
    }
  } else {
    OV_LOG(kLogInfo, "SD抜取検知");
    _ClearCachedStrings();
    // No card was chosen, so the scan counts as a removal. The "no usable card" box is posted only
    // when a read-only card was seen.
    if (read_only_seen) PostMessageA(kShowCodeMessage, kCodeNoUsableCard, 0);
    _OnSDChange(0, 0);
  }
  _detect_pending = false;
  _ShowSearch(false);
  _ShowCardIcons();
}

// The card change the detection step found.
void CLauncherWindow::_OnSDChange(WPARAM drive, LPARAM start) {
  // A drive value that IsSDChangeDrive rejects is logged and leaves every state unchanged.
  if (!IsSDChangeDrive(drive)) {
    OV_LOG(kLogError, "SD変更通知不正 0x%08X", static_cast<unsigned>(drive));
    return;
  }
  const char new_drive = static_cast<char>(drive);
  // The kinds are reset and the core and music are ended, waiting up to about a second, before the
  // new drive is taken. This way nothing started for the old card runs on the new one. The change
  // is passed on even when the drive is the same.
  if (new_drive != _drive) {
    OV_LOG(kLogInfo, "SD変更検知 %C -> %C", DriveLetter(static_cast<WPARAM>(_drive)),
           DriveLetter(drive));
    _chain->ResetKinds();
    _ClearCachedStrings();
    _EndCoreAndMusic(true);
    _drive = new_drive;
    if (_drive) _UpdateUser(_drive);
    // Charges start only with a card and a non-zero `start`.
    if (_drive && start) _chain->StartChargesByVersion();
    _ShowCardIcons();
  }
  _PassSDChangeOn();
}

// The user list follows the card in use: a later start without a card takes
// the unit of the last card used.
void CLauncherWindow::_UpdateUser(char drive) {
  const LauncherCard card = _scan->ReadCard(drive);
  if (!_scan->UpdateUser(card)) {
    OV_LOG(kLogInfo, "ユーザー情報更新なし %C DeviceNo:%s", drive, card.device_no.c_str());
  }
}

void CLauncherWindow::_PassSDChangeOn() {
  const WPARAM drive = static_cast<WPARAM>(_drive);
  // The change goes to the command handler, the menu and the three framework windows. Any window
  // that does not exist is skipped.
  _commands.PassCardChange(_msg_sd_change, _drive);
  if (_menu) PostTo(_menu->MenuWindow(), _msg_sd_change, drive, 0);
  PostTo(FrameworkWindow(kProbeLogTitle), _msg_sd_change, drive, 0);
  PostTo(FrameworkWindow(kMusicManualTitle), _msg_sd_change, drive, 0);
  PostTo(FrameworkWindow(kMusicSettingTitle), _msg_sd_change, drive, 0);
}

void CLauncherWindow::OnCommand(UINT id, UINT code, HWND control) {
  if (id == kLook.close.id) {
    _ExitCheck();
  } else if (id == kMinimizeButton.id) {
    _CloseMenu();
    ShowWindow(SW_MINIMIZE);
  } else if (id == kMenuButton.id || id == kMenuButtonClose.id) {
    // An open SD panel is closed before the menu toggles. The two menu buttons then swap, so the
    // visible one is always the one that acts next.
    if (_sd_panel_open) _ToggleSDPanel();
    if (!_menu) {
      OV_LOG(kLogInfo, "メニュー未設定");
    } else if (_menu->IsOpen()) {
      _menu->Close();
    } else {
      _PlaceMenu();
      _menu->Open();
    }
    const bool open = _menu && _menu->IsOpen();
    _SetVisible(kMenuButton, !open);
    _SetVisible(kMenuButtonClose, open);
  } else if (id == kSDEjectButton.id) {
    _RequestEject();
  } else if (id == kSDAbortButton.id) {
    _RequestAbort();
  } else {
    mainwin::CMainFrame::OnCommand(id, code, control);
  }
}

void CLauncherWindow::OnLButtonUp(UINT keys, int x, int y) {
  mainwin::CMainFrame::OnLButtonUp(keys, x, y);
  // A click counts only while the launcher is the active window. A click inside any visible card
  // icon or animation toggles the panel.
  if (GetActiveWindow() != Handle()) return;
  const POINT pt = {x, y};
  for (const SkinItemDescriptor* icon :
       {&kSDEjectableIcon, &kSDAlivalIcon, &kSDUnAlivalIcon, &kSDSearchAnime, &kSDChargingAnime}) {
    const CSkinWindowItem* item = FindItem(icon->id);
    if (!item || !item->IsVisible()) continue;
    const RECT rect = item->Rect();
    if (PtInRect(&rect, pt)) {
      _ToggleSDPanel();
      return;
    }
  }
}

void CLauncherWindow::_ToggleSDPanel() {
  _sd_panel_open = !_sd_panel_open;
  const bool open = _sd_panel_open;
  // While a charge runs the panel offers to abort it, else to eject.
  const bool charging = _chain->IsCharging();
  for (const SkinItemDescriptor* state :
       {&kProbeProgressImage, &kMapProgressImage, &kTidewheelProgressImage, &kWeatherProgressImage,
        &kMusicProgressImage, &kStatusMessageImage}) {
    _SetVisible(*state, !open);
  }
  _SetVisible(kSDEjectButton, open && !charging);
  _SetVisible(kSDEjectTextStatic, open && !charging);
  // Eject is disabled when there is no card.
  if (CSkinWindowItem* eject = FindItem(kSDEjectButton.id)) eject->SetEnabled(_drive != 0);
  for (const SkinItemDescriptor* abort :
       {&kSDAbortButton, &kSDAbortTextStatic, &kSDAbortInfoTextStatic}) {
    _SetVisible(*abort, open && charging);
  }
  _ShowCardIcons();
}

// Any window of the launcher's thread but the launcher, or a music-manager
// window, still shows: the card may be in use.
bool CLauncherWindow::_OtherWindowsVisible() {
  OwnedWindowSearch search = {Handle(), false};
  EnumThreadWindows(GetCurrentThreadId(), &FindVisibleOwnedWindow,
                    reinterpret_cast<LPARAM>(&search));
  if (search.found) return true;
  for (const char* title : {kMusicManualTitle, kMusicSettingTitle}) {
    const HWND music = FrameworkWindow(title);
    if (music && IsWindowVisible(music)) return true;
  }
  return false;
}

// The checks run in this order: a card exists, no other window shows, and the user confirms if the
// core is busy. Then the core and music are ended. If the user wants fresh traffic information,
// that charge's end ejects the card; otherwise the card is ejected now. Every path that reaches
// the end closes the panel.
void CLauncherWindow::_RequestEject() {
  if (!_drive) {
    _ShowCode(kCodeEjectNoCard);
    return;
  }
  if (_OtherWindowsVisible()) {
    _ShowCode(kCodeOtherWindows);
    return;
  }
  const uint32_t busy = BusyKinds();
  if (busy) {
    OV_LOG(kLogInfo, "処理中のSD抜取要求 PROCs:0x%08X", static_cast<unsigned>(busy));
    if (lib::wfc::MessageBox(Handle(), kAskEndTransfer, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      return;
    }
  }
  _ClearCachedStrings();
  _EndCoreAndMusic(true);
  // Fresh traffic information first, when the user wants it: the card goes
  // once that charge has ended (the chain ejects it).
  if (_notices.IsInfoChargeDue(_drive) && _notices.AskInfoCharge()) {
    _chain->ExpectAfterTraffic(CChargeChain::kAfterTrafficEject);
    if (_notices.StartCore(_drive, mainwin::mapnotice::kTrafficKind)) {
      _ToggleSDPanel();
      return;
    }
    // The core did not start, so no mode is left behind and the eject follows at once.
    _chain->ExpectAfterTraffic(CChargeChain::kAfterTrafficNone);
  }
  EjectNow();
  _ToggleSDPanel();
}

void CLauncherWindow::EjectNow() {
  if (!_drive) return;
  // Only a return value of 1 from EjectVolume counts as success. Anything else logs the last error
  // and shows the failure box.
  if (EjectVolume(_drive) == 1) {
    _ShowCode(kCodeEjected);
  } else {
    OV_LOG(kLogError, "SD取り出し失敗 ERR:0x%08X", static_cast<unsigned>(GetLastError()));
    _ShowCode(kCodeEjectFailed);
  }
}

// The close button: offers the traffic information before the program
// ends, then closes once that charge has ended.
void CLauncherWindow::_ExitCheck() {
  // The traffic charge is offered only when no after-traffic mode is set. With a mode already set,
  // the button posts WM_CLOSE at once.
  if (_chain->AfterTrafficMode() == CChargeChain::kAfterTrafficNone &&
      _notices.IsInfoChargeDue(_drive) && _notices.AskInfoCharge()) {
    // A busy core is ended, with a wait, before the traffic charge's core starts.
    if (BusyKinds()) _EndCoreAndMusic(true);
    _chain->ExpectAfterTraffic(CChargeChain::kAfterTrafficClose);
    if (_notices.StartCore(_drive, mainwin::mapnotice::kTrafficKind)) return;
    // No core, no result to wait for: close now.
    _chain->ExpectAfterTraffic(CChargeChain::kAfterTrafficNone);
  }
  PostMessageA(WM_CLOSE);
}

void CLauncherWindow::_RequestAbort() {
  // Unlike the eject, only the core is asked to end here; the music windows stay open.
  const uint32_t busy = BusyKinds();
  if (busy) {
    OV_LOG(kLogInfo, "処理中の中断要求 PROCs:0x%08X", static_cast<unsigned>(busy));
    if (lib::wfc::MessageBox(Handle(), kAskEndTransfer, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      return;
    }
  }
  _core.OnEndRequested();
  PostTo(_core.CoreWindow(), _msg_request_end, 0, 0);
  _ToggleSDPanel();
  _notices.HideNotice();
}

void CLauncherWindow::OnClose() {
  // The busy question is skipped while a close waits for the traffic charge and once the launcher
  // is ending, so the close cannot be refused then.
  if (_chain->AfterTrafficMode() != CChargeChain::kAfterTrafficClose && !_ending) {
    const uint32_t busy = BusyKinds();
    if (busy) {
      OV_LOG(kLogInfo, "処理中の終了要求 PROCs:0x%08X", static_cast<unsigned>(busy));
      if (lib::wfc::MessageBox(Handle(), kAskEndClose, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
      }
    }
  }
  // _ending is set before anything else, so the host reports IsEnding and late card notices start
  // nothing.
  _ending = true;
  _EndCoreAndMusic(false);
  _DeleteTemporaryFiles();
  DestroyWindow();
}

// This deletes only the files directly in the temporary folder. Subfolders stay, and a failed
// delete is ignored.
void CLauncherWindow::_DeleteTemporaryFiles() {
  const std::string folder = GetTemporaryFolder();
  if (folder.empty()) return;
  WIN32_FIND_DATAA found;
  const CFindHandle find(FindFirstFileA((folder + "\\*").c_str(), &found));
  if (!find) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    DeleteFileA((folder + "\\" + found.cFileName).c_str());
  } while (FindNextFileA(find.Get(), &found));
}

bool CLauncherWindow::OnQueryEndSession(LPARAM lparam) {
  OV_LOG(kLogInfo, "WM_QUERYENDSESSION 受信 Option:0x%08X", static_cast<unsigned>(lparam));
  // The launcher is marked as ending, answers with the frame's result, and posts WM_CLOSE. OnClose
  // then skips the busy question.
  _ending = true;
  const bool result = mainwin::CMainFrame::OnQueryEndSession(lparam);
  OV_LOG(kLogInfo, "WM_QUERYENDSESSION 結果 %d", result ? 1 : 0);
  PostMessageA(WM_CLOSE);
  return result;
}

void CLauncherWindow::OnEndSession(bool ending, LPARAM lparam) {
  OV_LOG(kLogInfo, "WM_ENDSESSION 受信 End:%d Option:%d", ending ? 1 : 0, static_cast<int>(lparam));
  if (ending) {
    _ending = true;
    PostMessageA(WM_CLOSE);
  }
  mainwin::CMainFrame::OnEndSession(ending, lparam);
  if (ending) OV_LOG(kLogInfo, "WM_ENDSESSION 処理終了");
}

void CLauncherWindow::OnDestroy() {
  // The teardown order is: detection timer, core watch, the chain's timers and windows, commands,
  // menu, and shell registration. PostQuitMessage is posted only when _quit_on_destroy is set.
  KillTimer(kDetectTimer);
  _core.Stop();
  _chain->OnDestroy();
  _commands.Stop();
  if (_menu) _menu->Close();
  if (_shell_id) {
    _shell.Deregister(_shell_id);
    _shell_id = 0;
  }
  _ending = true;
  mainwin::CMainFrame::OnDestroy();
  if (_quit_on_destroy) PostQuitMessage(0);
}

// This returns a launcher whose window does not exist yet; CreateMainWindow creates it.
MainWindowPtr MakeLauncherWindow() { return std::make_unique<CLauncherWindow>(); }

}  // namespace mainwin
