// The launcher's charge chain; see ChargeChain.h.
#include "launcher/ChargeChain.h"

#include <utility>

#include "ChargeKind.h"
#include "launcher/ChargeStatus.h"
#include "ConnectionFile.h"
#include "ConnectionParameterData.h"
#include "CoreMessages.h"
#include "ErrorMessage.h"
#include "Log.h"
#include "notices/LogUploadWindow.h"
#include "MessageBox.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/UserAgent.h"
#include "OstrovelleLite/UserListFile.h"
#include "ProgramStart.h"
#include "SkinException.h"
#include "notices/UpdateNotifyWindow.h"

namespace mainwin {

using ui::CSkinWindowException;

namespace {

// The period of the running kind's state-frame animation.
constexpr UINT kStateTickMs = 500;
constexpr UINT kDotsTickMs = 1000;
constexpr UINT kAfterTrafficCloseMs = 1000;
// The dot count cycles 0, 1, 2, 3 and then back to 0.
constexpr int kDotSteps = 4;

// Flag bits in the version inquiry's result. The transfer bit is tested first, so a result with
// both bits set counts as a transfer error.
constexpr uint32_t kVersionTransferError = 0x100000;
constexpr uint32_t kVersionServerError = 0x200000;
// The server's own code sits in the low 16 bits of a server-error result.
constexpr uint32_t kServerCodeNoUnit = 5;
constexpr uint32_t kCodeNoUnitOnServer = 0xFF00DD01;
// The code of a charge whose core ended before it reported: the core's own
// code for a charge whose work broke off.
constexpr uint32_t kCoreEndedCode = 0xFFFF;

// The customer-registration page.
constexpr int kRegistrationConnection = 3;
// These are the connection number and function code that OpenRegistrationPage uses to build the
// registration page's address.
constexpr int kRegistrationFunctionCode = 100;

// The unit's data for the servers: from the card's link file, else from the
// last user of the user list.
struct UnitData {
  std::string device_no;
  uint32_t ccid = 0;
  std::string user_agent;
  // Stays empty when the device number is unknown or the user list does not load.
  std::string nickname;
};

// With a drive, the device number and CCID come from the card's link file and the user agent from
// the card. The nickname is filled only when a device number is known and the user list loads.
UnitData CardUnit(char drive) {
  UnitData unit;
  if (drive) {
    const CPcLinkFile link(CPcLinkFile::kLinkFile, drive);
    if (link.IsLoaded()) {
      unit.device_no = link.GetDeviceNo();
      unit.ccid = link.GetCcidHead();
    }
    unit.user_agent = GetUserAgent(drive).GetUserAgentA();
    CUserListFile users;
    if (!unit.device_no.empty() && users.Load()) {
      users.GetUser(unit.device_no, &unit.nickname, nullptr, nullptr);
    }
    return unit;
  }
  CUserListFile users;
  int value = 0;
  // Without a drive, the last user of the list supplies everything. On failure a fully empty unit
  // is returned, which OnLogUploadRequest treats as too little to upload.
  if (!users.Load() || !users.GetLastUser(&unit.device_no, &unit.ccid, &unit.user_agent, &value)) {
    OV_LOG(kLogError, "CLauncherWindow::OnLogUpLoadStart - ログアップロード用情報取得失敗");
    return UnitData();
  }
  // A second lookup of the last user fetches only the nickname.
  users.GetLastUser(nullptr, &unit.nickname);
  return unit;
}

void OpenRegistrationPage(char drive) {
  const UnitData unit = CardUnit(drive);
  ConnectionParameterData parameters;
  parameters.SetUserAgentParameters(unit.user_agent.c_str(), unit.nickname.c_str(),
                                    kRegistrationFunctionCode);
  parameters.SetDeviceParameters(unit.device_no.c_str(), unit.ccid);
  CConnectionFile connections;
  const std::string page = connections.BuildRequestUrl(kRegistrationConnection, &parameters);
  // An empty address and a browser that fails to open are both only logged.
  if (page.empty() || !OpenDefaultBrowser(page.c_str())) {
    OV_LOG(kLogError, "お客様登録ページ表示失敗");
  }
}

}  // namespace

// Each step of the chain posts the message id of the next step to the host's window. This runs the
// steps one per message in this order: log upload, version check, automatic update, start of the
// charges.
CChargeChain::CChargeChain(IChargeChainHost* host)
    : _host(host),
      _start(&StartCoreProcess),
      _msg_log_upload(RegisterOvMessage(kRequestLogUpLoad)),
      _msg_version_check(RegisterOvMessage(kRequestVersionCheck)),
      _msg_auto_update(RegisterOvMessage(kRequestAutoUpdate)),
      _msg_start_charge(RegisterOvMessage(kRequestStartCharge)) {}

CChargeChain::~CChargeChain() = default;

// A null starter puts back StartCoreProcess, so _start is never null.
void CChargeChain::SetCoreStarter(CoreStarter start) { _start = start ? start : &StartCoreProcess; }

// A null name makes the matching window use its default constructor (see OnLogUploadRequest and
// StartVersionCheck).
void CChargeChain::SetCancelEvents(const char* log_upload, const char* inquiry) {
  _log_upload_event = log_upload;
  _inquiry_event = inquiry;
}

// Every post and timer goes to the host's ChainWindow, so that window must exist before the chain
// is started.
void CChargeChain::_Post(UINT message, WPARAM wparam, LPARAM lparam) {
  ::PostMessageA(_host->ChainWindow(), message, wparam, lparam);
}

bool CChargeChain::_SetTimer(UINT_PTR id, UINT ms) {
  return ::SetTimer(_host->ChainWindow(), id, ms, nullptr) != 0;
}

void CChargeChain::_KillTimer(UINT_PTR id) { ::KillTimer(_host->ChainWindow(), id); }

void CChargeChain::Start() { _Post(_msg_log_upload); }

void CChargeChain::_FollowTimers() {
  // The state timer runs only while a charge of a kind with a slot is running.
  const bool state = _charging && mainwin::charge::KindSlot(_running_kind) >= 0;
  if (state != _state_ticking) {
    if (state) {
      // A failed SetTimer leaves the flag false, so a later call tries again.
      _state_ticking = _SetTimer(kStateTimer, kStateTickMs);
    } else {
      _KillTimer(kStateTimer);
      _state_ticking = false;
    }
  }
  // The dots run while the current type is a running type or while the map charge is checking the
  // card.
  const bool dots = mainwin::charge::IsRunningType(_current_type) ||
                    _record.phase == mainwin::mapprogress::kPhaseChecking;
  if (dots != _dots_ticking) {
    if (dots) {
      _dots_ticking = _SetTimer(kDotsTimer, kDotsTickMs);
    } else {
      _KillTimer(kDotsTimer);
      _dots_ticking = false;
      // The last refresh the dots would have made: the line leaves the
      // running text.
      RefreshStatusLine();
    }
  }
}

void CChargeChain::OnDestroy() {
  // All five timers are killed, whether or not they are running.
  for (const UINT_PTR id :
       {kStateTimer, kDotsTimer, kModeTimer, kCountdownTimer, kAfterTrafficCloseTimer}) {
    _KillTimer(id);
  }
  _state_ticking = _dots_ticking = false;
  // The windows belong to the launcher's thread and go with it.
  _log_upload.reset();
  _update.reset();
}

void CChargeChain::OnRestored() {
  // Only windows whose drawer is open are lifted. They go to the top and are shown without taking
  // activation.
  const HWND open[] = {
      _update && _update->Handle() && _update->Drawer().Opened() ? _update->Handle() : nullptr,
      _log_upload && _log_upload->Handle() && _log_upload->Drawer().Opened() ? _log_upload->Handle()
                                                                             : nullptr};
  for (const HWND window : open) {
    if (!window) continue;
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
}

bool CChargeChain::OnTimer(UINT_PTR id) {
  switch (id) {
    case kStateTimer:
      _OnStateTick();
      return true;
    case kDotsTimer:
      // For example, with _dots at 3 the next tick gives 0.
      _dots = (_dots + 1) % kDotSteps;
      if (mainwin::mapprogress::DotsRefreshLine(_record)) RefreshStatusLine();
      return true;
    case kModeTimer:
      // The mode timer is re-armed under the same id with the period that StepDisplayMode returns,
      // so each display mode sets the length of the next one.
      _SetTimer(kModeTimer, mainwin::mapprogress::StepDisplayMode(&_record));
      RefreshStatusLine();
      return true;
    case kCountdownTimer:
      if (mainwin::mapprogress::CountDown(&_record)) RefreshStatusLine();
      return true;
    case kAfterTrafficCloseTimer:
      // This is a one-shot timer: it is killed before the close is posted so the close is asked
      // for only once.
      _KillTimer(kAfterTrafficCloseTimer);
      _Post(WM_CLOSE);
      return true;
    default:
      return false;
  }
}

// ---- The chain.

void CChargeChain::OnLogUploadRequest() {
  OV_LOG(kLogInfo, "ログアップロード開始");
  const char drive = _host->CurrentDrive();
  const UnitData unit = CardUnit(drive);
  bool opened = false;
  // All three values are needed; a CCID of 0 counts as missing.
  if (!unit.device_no.empty() && unit.ccid != 0 && !unit.user_agent.empty()) {
    try {
      _log_upload = _log_upload_event ? std::make_unique<CLogUploadWindow>(_log_upload_event)
                                      : std::make_unique<CLogUploadWindow>();
      opened =
          _log_upload->SetLogUploadInfo(unit.ccid, unit.user_agent.c_str(), unit.device_no.c_str());
      // The window is created only after the upload data was accepted.
      if (opened) _log_upload->Create(_host->ChainWindow());
    } catch (const CSkinWindowException& e) {
      OV_LOG(kLogError, "ログアップロード画面失敗 %s", e.what());
      ui::ShowSkinLoadBox(e);
      opened = false;
    }
    // Any failure, including a thrown skin error, drops the half-made window.
    if (!opened) _log_upload.reset();
  } else {
    OV_LOG(kLogInfo,
           "CLauncherWindow::OnLogUpLoadStart - ログアップロード用情報不足のためSKIP　DeviceNo:%s "
           "ID:%X UserAgent:%s",
           unit.device_no.c_str(), static_cast<unsigned>(unit.ccid), unit.user_agent.c_str());
  }
  // Without its window the chain goes on as if the user had said no.
  if (!opened) _Post(kLogUploadDoneMessage);
  // The server-check status is shown whether or not the upload window opened.
  _SetCurrentType(mainwin::charge::kStatusServerCheck);
}

void CChargeChain::OnLogUploadDone(uint32_t code, uint32_t error) {
  OV_LOG(kLogInfo, "ログアップロード終了通知 MSG:0x%08X ERR:0x%08X", static_cast<unsigned>(code),
         static_cast<unsigned>(error));
  // The upload's outcome is only logged; the chain always goes on to the version check.
  _Post(_msg_version_check);
}

void CChargeChain::OnVersionCheckRequest() {
  OV_LOG(kLogInfo, "バージョンチェック開始");
  if (StartVersionCheck()) _SetCurrentType(mainwin::charge::kStatusServerCheck);
}

bool CChargeChain::StartVersionCheck() {
  // A window already in place, or a host that is ending, gives false with nothing posted and the
  // status left as it was.
  if (_update || _host->IsEnding()) return false;
  const char drive = _host->CurrentDrive();
  try {
    _update = _inquiry_event ? std::make_unique<CUpdateNotifyWindow>(_host->ChainWindow(), drive,
                                                                     _inquiry_event)
                             : std::make_unique<CUpdateNotifyWindow>(_host->ChainWindow(), drive);
    _update->Create(_host->ChainWindow());
  } catch (const CSkinWindowException& e) {
    // Without the window no report would come: the chain goes on with a
    // failed check, which allows the music charge only.
    OV_LOG(kLogError, "バージョンチェック画面失敗 %s", e.what());
    ui::ShowSkinLoadBox(e);
    _update.reset();
    _Post(kAutoUpdateDoneMessage);
  }
  // Returns true even after a failed window, because the posted done message keeps the chain
  // going.
  return true;
}

void CChargeChain::OnServerChecked() {
  OV_LOG(kLogInfo, "自動アップデートサーバーチェック終了通知");
  // The flag tells OnAutoUpdateDone that the automatic-update step has already run.
  _server_checked = true;
  _Post(_msg_auto_update);
}

void CChargeChain::OnAutoUpdateRequest() {
  OV_LOG(kLogInfo, "自動アップデート開始");
  _SetCurrentType(mainwin::charge::kStatusNone);
  // The menu is released with true unless the inquiry found a newer version.
  _host->ReleaseMenu(VersionResult() != update::kNewer);
}

void CChargeChain::OnAutoUpdateDone() {
  OV_LOG(kLogInfo, "自動アップデート終了通知");
  const uint32_t result = VersionResult();
  if (result & kVersionTransferError) {
    OV_LOG(kLogError, "サーバー通信エラー");
  } else if (result & kVersionServerError) {
    OV_LOG(kLogError, "サーバーレスポンスコードエラー 0x%08X", static_cast<unsigned>(result));
    // For example, 0x00200005 has no transfer bit, has the server bit and has 5 in its low 16
    // bits, so the no-unit box is shown.
    if ((result & 0xFFFF) == kServerCodeNoUnit) {
      uint32_t style = MB_OK;
      const std::string text = GetErrorMessage(kCodeNoUnitOnServer, &style, 0);
      if (!text.empty()) lib::wfc::MessageBox(_host->ChainWindow(), text.c_str(), style);
    }
  }
  // No inquiry was due: the window closed without the server check's
  // report, and the automatic-update step (the menu) has not run yet.
  if (!_server_checked) {
    _server_checked = true;
    OnAutoUpdateRequest();
  }
  // The start of the charges is posted whatever the result; StartChargesByVersion decides what
  // actually runs.
  _Post(_msg_start_charge);
}

void CChargeChain::OnStartChargeRequest() {
  OV_LOG(kLogInfo, "データ更新開始");
  _SetCurrentType(mainwin::charge::kStatusNone);
  StartChargesByVersion();
}

// Without the update window the result reads as 0, which is then judged like any other value.
uint32_t CChargeChain::VersionResult() const { return _update ? _update->Result() : 0; }

void CChargeChain::StartChargesByVersion() {
  const uint32_t result = VersionResult();
  // The default is music only; only an up-to-date result widens this to every kind, and a newer
  // version starts nothing.
  uint32_t kinds = CHARGE_KIND_MUSIC;
  if (result == update::kUpToDate) {
    _host->CancelRefreshQuestion();
    kinds = CHARGE_KIND_ALL;
  } else if (result == update::kNewer) {
    OV_LOG(kLogInfo, "バージョンアップ確認未達成のためチャージ無し RET:0x%08X",
           static_cast<unsigned>(result));
    return;
  } else {
    OV_LOG(kLogInfo, "バージョンアップ確認接続エラーのため、音楽転送のみ RET:0x%08X",
           static_cast<unsigned>(result));
  }
  // The core needs a drive: without one it would have nowhere to charge.
  if (!_host->CurrentDrive()) {
    OV_LOG(kLogInfo, "自動アップデート終了通知時のSDカード無し(チャージ実行無し)");
    return;
  }
  _Start(kinds);
}

bool CChargeChain::_Start(uint32_t kinds) {
  CHandle process;
  // The host's current drive is read again here, at the moment of starting.
  const bool started = _start(_host->ChainWindow(), _host->CurrentDrive(), kinds, &process);
  if (!started) {
    OV_LOG(kLogError, "Core起動失敗 KIND:0x%02X ERR:0x%08X", static_cast<unsigned>(kinds),
           static_cast<unsigned>(GetLastError()));
    return false;
  }
  // The started process passes to the host, which watches it and reports its end through
  // OnCoreEnded.
  _host->WatchCore(std::move(process));
  return true;
}

void CChargeChain::StartAfterTraffic(int mode) {
  // The mode is stored before the start so that the traffic charge's result, or the core's end,
  // finds it.
  _after_traffic = mode;
  // Without a drive, or when the start fails, no traffic result will come, so the follow-up runs
  // at once.
  if (_host->CurrentDrive() && _Start(CHARGE_KIND_TIDEWHEEL)) return;
  // No traffic charge will report: the eject or close is due now.
  _AfterTraffic();
}

void CChargeChain::_AfterTraffic() {
  const int mode = _after_traffic;
  if (mode == kAfterTrafficEject) {
    // An eject clears the mode before ejecting; a close keeps it and only arms the one-shot close
    // timer. With no mode nothing happens.
    _after_traffic = kAfterTrafficNone;
    _host->EjectNow();
  } else if (mode == kAfterTrafficClose) {
    // The mode stays: the close asks nothing.
    _SetTimer(kAfterTrafficCloseTimer, kAfterTrafficCloseMs);
  }
}

// ---- The core's reports.

void CChargeChain::OnProgress(uint32_t percent, uint32_t kind) {
  // Each progress report marks charging and records the running kind, its percent and the kind's
  // running status type.
  _host->ShowCharging(true);
  _charging = true;
  _running_kind = kind;
  _running_percent = percent;
  const int type = mainwin::charge::RunningStatusType(kind);
  _current_type = type;
  _kind_types[kind] = type;
  _FollowTimers();
}

void CChargeChain::OnResult(uint32_t word, uint32_t platform_error) {
  OV_LOG(kLogInfo, "転送完了通知 CHG:%x ERC:0x%08X WinERC:0x%08X",
         static_cast<unsigned>(word >> 24), static_cast<unsigned>(word),
         static_cast<unsigned>(platform_error));
  _StopCharging();
  // A word below 0x1000000 carries kind 0 in its top byte, so nothing beyond stopping the charge
  // is done.
  if (word < 0x1000000) return;
  // For example, the word 0x05000003 gives kind 5.
  const uint32_t kind = word >> 24;
  const mainwin::charge::ResultOutcome outcome = mainwin::charge::OutcomeOf(word);
  if (outcome.slot >= 0) {
    _SetState(outcome.slot, outcome.frame);
    _kind_types[kind] = outcome.status_type;
  }
  _current_type = mainwin::charge::kStatusNone;
  _FollowTimers();
  // The traffic charge's result releases any pending eject or close.
  if (kind == CHARGE_KIND_TIDEWHEEL) _AfterTraffic();
  // The answer stays 0 when no box is shown, so the registration page opens only after a box
  // answered with Yes.
  int answer = 0;
  if (outcome.shows_box) {
    uint32_t style = MB_OK;
    const std::string text = GetErrorMessage(word, &style, platform_error);
    if (!text.empty()) answer = lib::wfc::MessageBox(_host->ChainWindow(), text.c_str(), style);
  }
  if (outcome.removes_user) _RemoveCardUser();
  if (outcome.offers_registration && answer == IDYES) {
    OpenRegistrationPage(_host->CurrentDrive());
  }
}

bool CChargeChain::OnCoreEnded(uint32_t exit_code) {
  // The state is captured first because OnResult and _StopCharging clear it.
  const uint32_t kind = _running_kind;
  const bool charging = _charging;
  const bool map_phase = _record.phase != mainwin::mapprogress::kPhaseNone;
  const int after_traffic = _after_traffic;
  // False when nothing was waiting on the core: no charge, no map phase and no pending eject or
  // close.
  if (!charging && !map_phase && after_traffic == kAfterTrafficNone) return false;
  OV_LOG(kLogError, "Core終了 結果通知なし CHG:%x ExitCode:0x%08X", static_cast<unsigned>(kind),
         static_cast<unsigned>(exit_code));
  if (map_phase) {
    _StopMapTimers();
    mainwin::mapprogress::Zero(&_record);
  }
  if (charging && mainwin::charge::KindSlot(kind) >= 0) {
    // The kind fails as a charge whose work broke off does, with the core's
    // exit code as the platform error.
    OnResult((kind << 24) | kCoreEndedCode, exit_code);
  } else {
    _StopCharging();
    _current_type = mainwin::charge::kStatusNone;
  }
  RefreshStatusLine();
  // The traffic charge the exit or eject waits for will not report: the
  // eject or close is due now.
  if (after_traffic != kAfterTrafficNone && !(charging && kind == CHARGE_KIND_TIDEWHEEL)) {
    _AfterTraffic();
  }
  return true;
}

void CChargeChain::_RemoveCardUser() {
  const char drive = _host->CurrentDrive();
  // Nothing is removed without a card or a loaded link file; a failed load or deletion is only
  // logged.
  if (!drive) return;
  const CPcLinkFile link(CPcLinkFile::kLinkFile, drive);
  if (!link.IsLoaded()) return;
  const std::string device_no = link.GetDeviceNo();
  CUserListFile users;
  if (!users.Load() || !users.DeleteUser(device_no)) {
    OV_LOG(kLogError, "ユーザーリスト削除失敗 %s", device_no.c_str());
    return;
  }
  OV_LOG(kLogInfo, "ユーザーリスト削除 %s", device_no.c_str());
}

void CChargeChain::_StopCharging() {
  _charging = false;
  _running_kind = 0;
  _running_percent = 0;
  _host->ShowCharging(false);
  _FollowTimers();
}

void CChargeChain::ResetKinds() {
  // Every kind's slot goes back to the idle frame.
  for (int slot = 0; slot < mainwin::charge::kKindCount; ++slot)
    _SetState(slot, mainwin::charge::kFrameIdle);
  _kind_types.clear();
  // The core is ended for the card change: a charge it never reported the
  // end of is not running any more.
  _StopCharging();
}

int CChargeChain::KindType(uint32_t kind) const {
  const auto found = _kind_types.find(kind);
  // A kind never seen gives 0.
  return found == _kind_types.end() ? 0 : found->second;
}

void CChargeChain::_OnStateTick() {
  const int slot = mainwin::charge::KindSlot(_running_kind);
  if (slot < 0) return;
  // The next frame comes from the running percent and the frame currently shown.
  _SetState(slot, mainwin::charge::RunningFrame(_running_percent, _StateFrame(slot)));
}

void CChargeChain::_SetState(int slot, int frame) { _host->SetKindFrame(slot, frame); }

int CChargeChain::_StateFrame(int slot) const { return _host->KindFrame(slot); }

// ---- The status line.

void CChargeChain::_SetCurrentType(int type) {
  _current_type = type;
  RefreshStatusLine();
  _FollowTimers();
}

void CChargeChain::RefreshStatusLine() {
  // A hint at or above kFirstHintType keeps the line. Otherwise a refresh is posted, and OnStatus
  // builds the text when the message arrives.
  if (_shown_type < mainwin::charge::kFirstHintType) {
    _Post(kStatusMessage, static_cast<WPARAM>(_current_type));
  }
}

void CChargeChain::OnStatus(int type) {
  // A hint that leaves the line gives it back to what is running.
  if (type == mainwin::charge::kStatusNone) type = _current_type;
  _shown_type = type;
  std::string text;
  // Type 2 gets its text from the map progress record and the dot count.
  if (type == 2) {
    text = mainwin::mapprogress::MapLine(_record, _dots);
  } else if (mainwin::charge::IsRunningType(type)) {
    text = mainwin::charge::StatusTypeText(type) + mainwin::charge::DotCells(_dots);
  } else if (type == mainwin::charge::kStatusNone) {
    text = _host->CardStatusText();
  } else {
    text = mainwin::charge::StatusTypeText(type);
  }
  _host->ShowStatusLine(text);
}

// ---- The map charge's progress.

void CChargeChain::_StartMapTimers() {
  _SetTimer(kModeTimer, mainwin::mapprogress::kFirstStepMs);
  _SetTimer(kCountdownTimer, mainwin::mapprogress::kCountdownMs);
}

void CChargeChain::_StopMapTimers() {
  _KillTimer(kModeTimer);
  _KillTimer(kCountdownTimer);
}

void CChargeChain::OnPhaseStart(WPARAM phase) {
  // The record is zeroed at every phase start, so an unknown phase leaves it empty.
  mainwin::mapprogress::Zero(&_record);
  mainwin::mapprogress::Block block;
  if (phase == mainwin::mapprogress::kStartDownload) {
    _record.phase = mainwin::mapprogress::kPhaseDownload;
    const DWORD error = mainwin::mapprogress::ReadBlock(kMapChargeDLProgress, &block);
    // When the shared block cannot be read, the phase is still set but its start values stay zero.
    if (error == 0) {
      mainwin::mapprogress::ApplyDownloadStart(&_record, block);
    } else {
      OV_LOG(kLogError, "CLauncherWindow::OnMapChargeStart - DL用共有メモリオープン失敗 Err=0x%08X",
             static_cast<unsigned>(error));
    }
  } else if (phase == mainwin::mapprogress::kStartTransfer) {
    _record.phase = mainwin::mapprogress::kPhaseTransfer;
    const DWORD error = mainwin::mapprogress::ReadBlock(kMapChargeTRProgress, &block);
    if (error == 0) {
      mainwin::mapprogress::ApplyTransferStart(&_record, block);
    } else {
      OV_LOG(kLogError, "CLauncherWindow::OnMapChargeStart - TR用共有メモリオープン失敗 Err=0x%08X",
             static_cast<unsigned>(error));
    }
  } else if (phase == mainwin::mapprogress::kStartCardCheck) {
    _record.phase = mainwin::mapprogress::kPhaseCardCheck;
    OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeStart - CHKDSK開始");
    // The card check sets only its phase: no display mode, no map timers and no refresh.
    return;
  } else {
    return;
  }
  // Only the download and transfer phases reach here and start the display-mode and countdown
  // timers.
  _record.mode = mainwin::mapprogress::kModePhase;
  RefreshStatusLine();
  _StartMapTimers();
}

void CChargeChain::OnMapProgress(WPARAM which, LPARAM detail) {
  if (which == mainwin::mapprogress::kBlockTransfer &&
      detail == mainwin::mapprogress::kDetailCheckBegins) {
    _record.phase = mainwin::mapprogress::kPhaseChecking;
    RefreshStatusLine();
    // During the check the map timers stop and _FollowTimers starts the dots instead.
    _StopMapTimers();
    _FollowTimers();
    return;
  }
  if (which == mainwin::mapprogress::kBlockTransfer &&
      detail == mainwin::mapprogress::kDetailTransferResumes) {
    // Resuming restarts the map timers and sets the phase back to transfer without a refresh; the
    // next progress report refreshes the figures.
    _StartMapTimers();
    _record.phase = mainwin::mapprogress::kPhaseTransfer;
    return;
  }
  if (which != mainwin::mapprogress::kBlockDownload &&
      which != mainwin::mapprogress::kBlockTransfer)
    return;
  const bool download = which == mainwin::mapprogress::kBlockDownload;
  _record.phase =
      download ? mainwin::mapprogress::kPhaseDownload : mainwin::mapprogress::kPhaseTransfer;
  mainwin::mapprogress::Block block;
  // The block is read again on every report; on failure the record keeps its earlier figures.
  const DWORD error = mainwin::mapprogress::ReadBlock(
      download ? kMapChargeDLProgress : kMapChargeTRProgress, &block);
  if (error != 0) {
    OV_LOG(kLogError,
           "CLauncherWindow::OnMapChargeProgress - 共有メモリオープン失敗 : Type=%d Err=0x%08X",
           static_cast<int>(which), static_cast<unsigned>(error));
    return;
  }
  mainwin::mapprogress::ApplyProgress(&_record, block);
}

void CChargeChain::OnPhaseEnd(WPARAM phase) {
  if (phase == mainwin::mapprogress::kStartCardCheck) {
    // The end of the card check only zeroes the record; the map timers were never started for it.
    mainwin::mapprogress::Zero(&_record);
    OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - CHKDSK終了");
    _FollowTimers();
    return;
  }
  _StopMapTimers();
  OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - マップチャージ処理種別 = %d ",
         static_cast<int>(phase));
  OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - マップチャージ全体サイズ = %lld ",
         static_cast<long long>(_record.total));
  OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - マップチャージ累計サイズ = %lld ",
         static_cast<long long>(_record.processed));
  OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - マップチャージ予測時間 = %lld ",
         static_cast<long long>(_record.remaining));
  OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - マップチャージ進捗率 = %5.1f ",
         _record.percent);
  OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - マップチャージ現在処理サイズ = %lld ",
         static_cast<long long>(_record.step));
  OV_LOG(kLogInfo, "CLauncherWindow::OnMapChargeEnd - マップチャージ回線速度 = %d ",
         static_cast<int>(_record.speed));
  // The record is zeroed after the figures are logged, so a later OnCoreEnded finds no map phase.
  mainwin::mapprogress::Zero(&_record);
  _FollowTimers();
}

}  // namespace mainwin
