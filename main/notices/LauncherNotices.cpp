// The launcher's questions; see LauncherNotices.h.
#include "notices/LauncherNotices.h"

#include <utility>

#include "CoreMessages.h"
#include "ErrorMessage.h"
#include "notices/InfoChargeWindow.h"
#include "Log.h"
#include "MessageBox.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "Placement.h"
#include "ProgramStart.h"
#include "SkinException.h"

namespace mainwin {

namespace mapnotice {

namespace {

// Fifteen minutes in FILETIME units (100 ns).
constexpr ULONGLONG kInfoChargeGap = 15ull * 60ull * 10000000ull;
// A result word holds the kind in its top byte and the code in the low 24 bits. For example,
// 0x04000000 (kind 4, code 0) and 0x0400010B (kind 4, code 267) count as success, while 0x03000000
// (kind 3) does not.
constexpr uint32_t kCodeMask = 0x00FFFFFF;
constexpr uint32_t kTrafficDone = 0;
constexpr uint32_t kTrafficDoneNothingLeft = 267;

// The two 32-bit halves are packed into one count of 100 ns ticks, so times compare and add as
// plain integers. It returns false when the SYSTEMTIME is not a valid date.
bool ToFileTime(const SYSTEMTIME& time, ULONGLONG* out) {
  FILETIME file_time;
  if (!SystemTimeToFileTime(&time, &file_time)) return false;
  *out = (static_cast<ULONGLONG>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
  return true;
}

}  // namespace

// A zero year means no traffic charge has succeeded yet, since the member starts zeroed. Example:
// last at 10:00:00 and now at 10:15:00 is exactly the gap and not due; 10:15:01 is due. Both are
// local times, so a clock change between them shifts the result.
bool IsInfoChargeDue(const SYSTEMTIME& last_traffic, const SYSTEMTIME& now) {
  ULONGLONG last = 0;
  ULONGLONG current = 0;
  return last_traffic.wYear != 0 && ToFileTime(last_traffic, &last) && ToFileTime(now, &current) &&
         current > last + kInfoChargeGap;
}

bool IsTrafficSuccess(uint32_t word) {
  const uint32_t code = word & kCodeMask;
  return (word >> 24) == kTrafficKind && (code == kTrafficDone || code == kTrafficDoneNothingLeft);
}

}  // namespace mapnotice

namespace {

SYSTEMTIME LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

unsigned U(uint32_t value) { return static_cast<unsigned>(value); }

}  // namespace

// The object starts with the real core starter, the local clock and the real window question. The
// Set methods swap these and restore them when given null.
CLauncherNotices::CLauncherNotices()
    : _msg_map_license(RegisterOvMessage(kMsgMapLicense)),
      _start(&::StartCoreProcess),
      _clock(&LocalNow),
      _ask(&mainwin::CInfoChargeWindow::Ask) {}

CLauncherNotices::~CLauncherNotices() = default;

void CLauncherNotices::SetCoreStarter(CoreStarter start) {
  _start = start ? start : &::StartCoreProcess;
}
void CLauncherNotices::SetClock(Clock clock) { _clock = clock ? clock : &LocalNow; }
void CLauncherNotices::SetAsker(Asker ask) { _ask = ask ? ask : &mainwin::CInfoChargeWindow::Ask; }

void CLauncherNotices::OnMapVerify() {
  OV_LOG(kLogInfo, "マップベリファイ要求");
  BringLauncherToFront();
  ShowScreen(mainwin::mapnotice::kScreenVerify, 0);
}

void CLauncherNotices::OnNoSendProbe() {
  OV_LOG(kLogInfo, "未送信プローブ通知");
  BringLauncherToFront();
  ShowScreen(mainwin::mapnotice::kScreenProbe, 0);
}

// The drawer is made once and then kept. A failed creation leaves _window null, so the next
// request tries again. The window is stored only once it has a handle, and it takes the unit model
// at that moment; a later SetUnitModel does not reach a drawer that already exists.
bool CLauncherNotices::EnsureWindow() {
  if (_window) return true;
  auto window = std::make_unique<mainwin::CMapChargeWindow>(_launcher);
  try {
    window->Create();
  } catch (const ui::CSkinWindowException& e) {
    OV_LOG(kLogError, "マップチャージ画面生成失敗 %s", e.what());
    ui::ShowSkinLoadBox(e);
    return false;
  }
  if (!window->Handle()) {
    OV_LOG(kLogError, "マップチャージ画面生成失敗 ERR:0x%08X", U(GetLastError()));
    return false;
  }
  _window = std::move(window);
  _window->SetUnitModel(_model);
  return true;
}

void CLauncherNotices::BringLauncherToFront() {
  if (!_launcher) return;
  SendMessageA(_launcher, WM_SYSCOMMAND, SC_RESTORE, 0);
  lib::wfc::ForceForegroundWindow(_launcher);
}

// The answer is posted to the launcher as kAnswerMessage, the same route the drawer's own answers
// take. The check-box flag is always false on this route.
void CLauncherNotices::PostAnswer(uint32_t type, bool yes) {
  if (_launcher) {
    PostMessageA(_launcher, mainwin::mapnotice::kAnswerMessage, type,
                 mainwin::mapnotice::AnswerParam(yes, false));
  }
}

// There are three paths. A reminder the user has silenced is answered no at once. The
// card-too-small question is a blocking message box. Every other type maps to a drawer screen, and
// types with no screen are only logged.
void CLauncherNotices::OnMapLicense(uint32_t type, uint32_t data) {
  OV_LOG(kLogInfo, "マップチャージ要求 0x%08X", U(type));
  if (type == mainwin::mapnotice::kRequestReminder) {
    COstrovelleConfig config;
    // If the map setting cannot be loaded, the reminder is shown as usual.
    if (config.LoadMap() && config.GetMapNotifyMessage() == 0) {
      OV_LOG(kLogInfo, "地図更新リマインド通知 今後表示しないため、即応答");
      PostAnswer(mainwin::mapnotice::kAnswerReminder, false);
      return;
    }
  }
  if (type == mainwin::mapnotice::kRequestCardTooSmall) {
    // Yes lets the core erase the card: only the user's yes may say so.
    uint32_t style = MB_YESNO | MB_ICONQUESTION;
    const std::string text = GetErrorMessage(mainwin::mapnotice::kCardTooSmallCode, &style, 0);
    BringLauncherToFront();
    const bool yes = lib::wfc::MessageBox(_launcher, text.c_str(), style) == IDYES;
    PostAnswer(mainwin::mapnotice::kAnswerCardTooSmall, yes);
    return;
  }
  const int screen = mainwin::mapnotice::ScreenOfRequest(type);
  if (screen == mainwin::mapnotice::kScreenNone) {
    OV_LOG(kLogError, "未定義のマップチャージ要求 0x%08X", U(type));
    return;
  }
  BringLauncherToFront();
  ShowScreen(screen, data);
}

// The drawer slides out only when SetUpScreen accepts the screen and its data.
void CLauncherNotices::ShowScreen(int screen, uint32_t data) {
  if (!EnsureWindow()) {
    // Without the drawer the core would wait for an answer nobody can give.
    PostAnswer(mainwin::mapnotice::AnswerTypeOfScreen(screen), false);
    return;
  }
  if (_window->SetUpScreen(screen, data)) _window->Show();
}

// Every known type except the refresh answer ends by setting the named event for the type and
// answer. The refresh question belongs to the launcher, so a yes to it starts the core here
// instead.
void CLauncherNotices::OnAnswer(uint32_t type, bool yes, bool check_box, char drive) {
  OV_LOG(kLogInfo, "マップチャージ画面終了通知 TYPE:%d RESULT:%s %s", static_cast<int>(type),
         yes ? "OK" : "CANCEL", check_box ? "今後表示しない" : " ");
  switch (type) {
    case mainwin::mapnotice::kAnswerReminder:
      // Saving 0 makes OnMapLicense answer later reminders no at once, without showing them.
      if (check_box) {
        COstrovelleConfig config;
        if (!config.SaveMapNotifyMessage(0)) OV_LOG(kLogError, "ランチャー設定ファイル更新失敗");
      }
      if (!yes && _launcher) {
        // Declined: the user is asked again in five minutes whether to
        // refresh everything.
        _refresh_armed = SetTimer(_launcher, mainwin::mapnotice::kRefreshTimer,
                                  mainwin::mapnotice::kRefreshDelayMs, nullptr) != 0;
      }
      mainwin::mapnotice::SetAnswerEvent(mainwin::mapnotice::AnswerEventName(type, yes));
      break;
    case mainwin::mapnotice::kAnswerDownload:
    case mainwin::mapnotice::kAnswerVerify:
    case mainwin::mapnotice::kAnswerProbe:
    case mainwin::mapnotice::kAnswerCardTooSmall:
      mainwin::mapnotice::SetAnswerEvent(mainwin::mapnotice::AnswerEventName(type, yes));
      break;
    case mainwin::mapnotice::kAnswerRefresh:
      // The card may have left while the question waited.
      if (yes && drive == 0) {
        OV_LOG(kLogError, "最新情報更新要求時のSDカード無し(チャージ実行無し)");
      } else if (yes) {
        StartCore(drive, kMapDownloadKinds);
      }
      break;
    default:
      OV_LOG(kLogError, "未定義のマップチャージ画面終了通知 0x%08X", U(type));
      break;
  }
}

// The timer is killed on its first tick, which makes it one-shot. The refresh question comes back
// through the launcher's own map-license message as kRequestRefresh, so OnMapLicense handles it
// like a request from the core.
bool CLauncherNotices::OnTimer(UINT_PTR id) {
  if (id != mainwin::mapnotice::kRefreshTimer) return false;
  if (_launcher) {
    KillTimer(_launcher, mainwin::mapnotice::kRefreshTimer);
    PostMessageA(_launcher, _msg_map_license, mainwin::mapnotice::kRequestRefresh, 0);
  }
  _refresh_armed = false;
  return true;
}

void CLauncherNotices::CancelRefresh() {
  if (_launcher) KillTimer(_launcher, mainwin::mapnotice::kRefreshTimer);
  _refresh_armed = false;
}

// The refresh question would be stale once the download runs. Other screens stay as they are.
void CLauncherNotices::OnMapDownload() {
  CancelRefresh();
  if (_window && _window->Screen() == mainwin::mapnotice::kScreenRefresh && _window->IsShowing()) {
    _window->Hide();
  }
}

void CLauncherNotices::OnRestored() {
  // Showing restores the launcher, which lands here again.
  if (_reshowing || !_window || !_window->IsShowing()) return;
  _reshowing = true;
  _window->Show();
  _reshowing = false;
}

void CLauncherNotices::HideNotice() {
  if (_window && _window->IsShowing()) _window->Hide();
}

void CLauncherNotices::OnCoreEnded() {
  // The refresh question is the launcher's own; every other one waits for
  // a core that is gone.
  if (_window && _window->Screen() != mainwin::mapnotice::kScreenRefresh) HideNotice();
}

// Only a successful traffic result updates the time, read from the replaceable clock. Every other
// word leaves the last time in place.
void CLauncherNotices::OnChargeResult(uint32_t word) {
  if (mainwin::mapnotice::IsTrafficSuccess(word)) _last_traffic = _clock();
}

// TransmitExe3 vetoes only when the setting loads and reads 0. An unreadable setting leaves the
// decision to the time rule.
bool CLauncherNotices::IsInfoChargeDue(char drive) const {
  if (drive == 0) return false;
  COstrovelleConfig config;
  if (config.LoadTransmitExe3() && config.GetTransmitExe(3) == 0) return false;
  const bool due = mainwin::mapnotice::IsInfoChargeDue(_last_traffic, _clock());
  if (due) OV_LOG(kLogInfo, "インフォチャージ確認 前回取得から15分経過");
  return due;
}

bool CLauncherNotices::AskInfoCharge() { return _ask(_launcher); }

// The started process goes to the launcher's watch when one is attached. Without a watch, the
// process is not kept past this call.
bool CLauncherNotices::StartCore(char drive, uint32_t kinds) {
  CHandle process;
  const bool started = _start(_launcher, drive, kinds, &process);
  if (!started) {
    OV_LOG(kLogError, "Core起動失敗 KIND:0x%08X", U(kinds));
    return false;
  }
  if (_core) _core->Watch(std::move(process));
  return true;
}

}  // namespace mainwin
