// The charge manager; see CoreManager.h.
#include "CoreManager.h"

#include "ChargeFactory.h"
#include "ChargeKind.h"
#include "ConnectionFile.h"
#include "CoreMessages.h"
#include "CoreWindow.h"
#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "ProcessProgram.h"
#include "StringUtil.h"
#include "shell/MessageLoop.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Up to 50 waits of 100 ms each, about 5 s in all, for a finished worker to end.
constexpr int kFinishWaits = 50;
constexpr DWORD kFinishWaitMs = 100;
constexpr DWORD kAbortWaitMs = 1000;

// Error words (top byte cleared) that mean the unit is not registered.
constexpr uint32_t kNotRegisteredCodes[] = {0x200203, 0x200301, 0x200402, 0x220009, 0x230009,
                                            0x260009, 0x270009, 0x280009, 0x290009};

// Message words and kinds as the 32-bit values the log lines print.
template <typename T>
unsigned U(T value) {
  return static_cast<unsigned>(value);
}

bool IsChargeKind(uint32_t kind) {
  return kind == CHARGE_KIND_PROBE || kind == CHARGE_KIND_MAP || kind == CHARGE_KIND_TIDEWHEEL ||
         kind == CHARGE_KIND_WEATHER || kind == CHARGE_KIND_MUSIC;
}

bool IsNotRegistered(uint32_t word) {
  // The top byte (the kind) is cleared first: 0x02200203 becomes 0x200203 and matches.
  const uint32_t code = word & 0xFFFFFF;
  return std::find(std::begin(kNotRegisteredCodes), std::end(kNotRegisteredCodes), code) !=
         std::end(kNotRegisteredCodes);
}

// Every entry in either list holds a charge, so this needs no null check.
uint32_t KindOf(const ChargeReserve& entry) { return entry.charge->GetKind(); }

// A drive in a log line: a refused one may be any byte, or none.
char Printable(char drive) { return drive >= 'A' && drive <= 'Z' ? drive : '-'; }

std::list<ChargeReserve>::iterator FindKind(std::list<ChargeReserve>& list, uint32_t kind) {
  // Only the first match is returned; AddCharge and AddRepeatCharge refuse a second entry of the
  // same kind, so each list holds at most one.
  return std::find_if(list.begin(), list.end(),
                      [kind](const ChargeReserve& e) { return KindOf(e) == kind; });
}

void LogEntries(int mark, const std::list<ChargeReserve>& list) {
  for (const ChargeReserve& entry : list) {
    OV_LOG(mark, "│ Act:%s Pri:0x%08X Typ:0x%02X Ptr:%p  │", entry.active ? "○" : "－",
           U(entry.priority), U(KindOf(entry)), static_cast<void*>(entry.charge.get()));
  }
}

}  // namespace

// True only when owner process, program path, window class and title all match; every false return
// fills why for the log.
bool IsLauncherMainWindow(HWND window, std::string* why) {
  // The process first: a window of the core's own process is never asked
  // for its title, which could wait on another of the core's threads.
  const WindowProgram owner = OpenWindowProgram(window);
  if (owner.id == 0) {
    *why = "ウィンドウなし";
    return false;
  }
  if (owner.program.empty()) {
    *why = FormatString("PID:%u ERR:0x%08X", U(owner.id), U(owner.error));
    return false;
  }
  if (!IsSameProgramPath(owner.program, ToWide(GetInstallProgramPath(kInstallMain)))) {
    *why = FormatString("PID:%u [%s]", U(owner.id), ToMultiByte(owner.program).c_str());
    return false;
  }
  // Longer names are cut to 255 bytes and then fail the comparison.
  char class_name[256] = {};
  char title[256] = {};
  GetClassNameA(window, class_name, sizeof(class_name));
  GetWindowTextA(window, title, sizeof(title));
  if (lstrcmpiA(class_name, kFrameworkWindowClass) != 0 || strcmp(title, kLauncherTitle) != 0) {
    *why = FormatString("PID:%u CLASS:[%s] TITLE:[%s]", U(owner.id), class_name, title);
    return false;
  }
  return true;
}

CCoreManager::CCoreManager(HWND notify_window, char drive)
    : CCoreManager([&] {
        // An args object with every injected function left empty, so the other constructor picks
        // the real functions.
        CoreManagerArgs args;
        args.own_window = GetCoreWindow();
        args.notify_window = notify_window;
        args.drive = drive;
        return args;
      }()) {}

CCoreManager::CCoreManager(const CoreManagerArgs& args)
    : _own(args.own_window),
      _notify(args.notify_window),
      _drive(0),
      _is_card_drive(args.is_card_drive ? args.is_card_drive : IsDiruSDCard),
      _create_charge(args.create_charge ? args.create_charge : CreateChargeObject),
      _tick(args.tick ? args.tick : [] { return GetTickCount(); }),
      _is_launcher_window(args.is_launcher_window ? args.is_launcher_window
                                                  : IsLauncherMainWindow) {
  // Read once here, so that a bad replacement file is logged at start-up
  // rather than in the middle of a charge.
  CConnectionFile::GetInstance().Read();
  OV_LOG(kLogInfo, "CCoreManager::CCoreManager - Start");
  _ids.request_charge = RegisterOvMessage(kMsgRequestCharge);
  _ids.request_abort = RegisterOvMessage(kMsgRequestAbort);
  _ids.request_end = RegisterOvMessage(kMsgRequestEnd);
  _ids.notify_progress = RegisterOvMessage(kMsgNotifyProgress);
  _ids.notify_error = RegisterOvMessage(kMsgNotifyError);
  _ids.notify_finish = RegisterOvMessage(kMsgNotifyFinish);
  _ids.map_license = RegisterOvMessage(kMsgMapLicense);
  _ids.map_download = RegisterOvMessage(kMsgMapDownload);
  _ids.reconst_core_manager = RegisterOvMessage(kMsgReConstCoreManager);
  _ids.map_progress_start = RegisterOvMessage(kMsgMapProgressStart);
  _ids.map_progress_end = RegisterOvMessage(kMsgMapProgressEnd);
  _ids.map_progress = RegisterOvMessage(kMsgMapProgress);
  _ids.map_verify = RegisterOvMessage(kMsgMapVerify);
  _ids.no_send_probe = RegisterOvMessage(kMsgNoSendProbe);
  // A drive that holds no card of the unit is never handed to a charge: the
  // requests of this start then end as they do for a card that has gone.
  _drive = CardDriveOf(static_cast<unsigned char>(args.drive));
  if (_drive == 0) {
    OV_LOG(kLogError, "ターゲットドライブ拒否(ナビSDではない) DRIVE:0x%02X",
           U(static_cast<unsigned char>(args.drive)));
  }
}

CCoreManager::~CCoreManager() {
  DumpList(false, "デストラクタ");
  _repeats.clear();
  // The timer is killed only when this object started it.
  if (_timer_running && _own) KillTimer(_own, kRepeatTimerId);
  // A running charge's deleter asks its worker to stop and waits for it.
  _reserves.clear();
  OV_LOG(kLogInfo, "CCoreManager::~CCoreManager - End");
}

bool CCoreManager::RecieveWindowMessage(const MSG& msg) {
  if (msg.message == WM_CLOSE && msg.hwnd == _own) {
    if (_close_posted) {
      _close_posted = false;
      // A request behind the close (or one already taken) outlives the end.
      if (!_end_requested || shell::IsQueued(_own, _ids.request_charge)) {
        OV_LOG(kLogInfo,
               "CCoreManager::RecieveWindowMessage 終了要求後のチャージ要求のため終了しない");
        return true;
      }
    }
    OV_LOG(kLogInfo, "CCoreManager::RecieveWindowMessage 親ウィンドウが終了要求受信");
    return false;
  }
  if (msg.message == WM_TIMER && msg.wParam == kRepeatTimerId && msg.hwnd == _own) {
    CheckRepeatCharge();
    return false;
  }
  // Registered messages lie in 0xC000 to 0xFFFF; everything outside that range is not the core's.
  if (msg.message < 0xC000 || msg.message > 0xFFFF) return false;

  const UINT m = msg.message;
  if (m == _ids.request_charge) {
    OnRequestCharge(msg.wParam, msg.lParam);
  } else if (m == _ids.request_abort) {
    OnRequestAbort(msg.wParam, msg.lParam);
  } else if (m == _ids.request_end) {
    OnRequestEnd(msg.wParam, msg.lParam);
  } else if (m == _ids.notify_progress) {
    OnNotifyProgress(msg.wParam, msg.lParam);
  } else if (m == _ids.notify_error) {
    OnNotifyError(msg.wParam, msg.lParam);
  } else if (m == _ids.notify_finish) {
    OnNotifyFinish(msg.wParam, msg.lParam);
  } else if (m == _ids.map_license || m == _ids.map_download || m == _ids.map_verify ||
             m == _ids.no_send_probe || m == _ids.map_progress_start ||
             m == _ids.map_progress_end || m == _ids.map_progress) {
    OnThroughMessage(msg);
  }
  return false;
}

uint32_t CCoreManager::ReconfirmChargeReserve() {
  uint32_t kinds = 0;
  // Every reserved kind is ORed into one word.
  for (const ChargeReserve& entry : _reserves) kinds |= KindOf(entry);
  OV_LOG(kLogInfo, "CCoreManager::ReconfirmChargeReserve チャージ予約確認 [0x%08X]", U(kinds));
  return kinds;
}

char CCoreManager::CardDriveOf(WPARAM drive) const {
  // Lower case is folded first: 'e' becomes 'E'.
  if (drive >= 'a' && drive <= 'z') drive -= 'a' - 'A';
  if (drive < 'A' || drive > 'Z') return 0;
  const char letter = static_cast<char>(drive);
  return _is_card_drive(letter) ? letter : 0;
}

char CCoreManager::DriveForCharge() const {
  // The drive is tested again at each start, since the card may have been swapped since it was
  // set.
  if (_drive == 0 || _is_card_drive(_drive)) return _drive;
  // Swapped or gone since it came: the charge finds no card.
  OV_LOG(kLogInfo, "CCoreManager::StartCharge ナビSDではないドライブ %c:", _drive);
  return 0;
}

int CCoreManager::OnReConstCoreManager(WPARAM drive_word, HWND notify_window) {
  // Posted by any program: a window of another program would get every
  // report and the map charge's questions, whose answer events any program
  // may set; another window of the launcher's process ignores them.
  std::string why;
  // The window already in use skips the launcher check.
  if (notify_window != _notify && !_is_launcher_window(notify_window, &why)) {
    OV_LOG(kLogError, "情報再設定時の通知先HWND拒否 %08X -> %08X %s",
           U(reinterpret_cast<UINT_PTR>(_notify)), U(reinterpret_cast<UINT_PTR>(notify_window)),
           why.c_str());
    return 0;
  }
  const char drive = CardDriveOf(drive_word);
  if (drive == 0) {
    // Likewise a drive that is not the unit's card must not become the drive
    // of the charges that follow.
    OV_LOG(kLogError, "情報再設定時のドライブ拒否(ナビSDではない) DRIVE:0x%llX",
           static_cast<unsigned long long>(drive_word));
  } else if (drive == _drive && notify_window == _notify) {
    OV_LOG(kLogTrace, "情報再設定時の同一内容受信");
    return 1;
  }
  if (drive != _drive) {
    if (drive != 0) {
      OV_LOG(kLogInfo, "情報再設定時のドライブ変更 %c -> %c", Printable(_drive), drive);
    }
    // A refused drive is 0 here, so it clears _drive and the following charges find no card.
    _drive = drive;
  }
  if (notify_window != _notify) {
    OV_LOG(kLogInfo, "情報再設定時の通知先HWND変更 %08X -> %08X",
           U(reinterpret_cast<UINT_PTR>(_notify)), U(reinterpret_cast<UINT_PTR>(notify_window)));
    _notify = notify_window;
  }
  return 0;
}

bool CCoreManager::CreateCharge(ChargeReserve& entry, uint32_t kind) {
  if (!IsChargeKind(kind)) return false;
  ChargePtr charge = _create_charge(kind);
  if (!charge) return false;
  entry.charge = std::move(charge);
  entry.priority = ChargePriority(kind);
  return true;
}

void CCoreManager::AddCharge(uint32_t kind) {
  OV_LOG(kLogInfo, "CCoreManager::AddCharge type[0x%08X]", U(kind));
  const DWORD now = Now();
  // A manual request restarts the repeat interval of that kind, even when the reservation itself
  // turns out to be a duplicate.
  for (ChargeReserve& entry : _repeats) {
    if (KindOf(entry) == kind) entry.last_tick = now;
  }
  if (FindKind(_reserves, kind) != _reserves.end()) {
    OV_LOG(kLogError, "CCoreManager::AddCharge 重複登録");
    return;
  }
  ChargeReserve entry;
  entry.last_tick = now;
  if (!CreateCharge(entry, kind)) {
    OV_LOG(kLogError, "CCoreManager::AddCharge 予約オブジェクト作成失敗");
    return;
  }
  _reserves.push_back(std::move(entry));
  DumpList(false, "予約リストに追加");
}

void CCoreManager::AddRepeatCharge(uint32_t kind) {
  OV_LOG(kLogInfo, "CCoreManager::AddRepeatCharge type[0x%08X]", U(kind));
  if (FindKind(_repeats, kind) != _repeats.end()) {
    OV_LOG(kLogError, "CCoreManager::AddRepeatCharge 重複登録");
    return;
  }
  ChargeReserve entry;
  entry.last_tick = Now();
  if (!CreateCharge(entry, kind)) {
    OV_LOG(kLogError, "CCoreManager::AddRepeatCharge 予約オブジェクト作成失敗");
    return;
  }
  _repeats.push_back(std::move(entry));
  DumpList(false, "継続リストに追加");
  // SetTimer with an existing id replaces that timer, so a second repeat kind does not add a
  // second timer.
  if (_own) SetTimer(_own, kRepeatTimerId, kRepeatTimerMs, nullptr);
  _timer_running = true;
}

void CCoreManager::DelCharge(uint32_t kind) {
  OV_LOG(kLogInfo, "CCoreManager::DelCharge type[0x%08X]", U(kind));
  const auto it = FindKind(_reserves, kind);
  if (it == _reserves.end()) {
    OV_LOG(kLogError, "CCoreManager::DelCharge 削除対象なし");
    return;
  }
  _reserves.erase(it);
  DumpList(false, "予約リストから削除");
}

void CCoreManager::DelRepeatCharge(uint32_t kind) {
  OV_LOG(kLogInfo, "CCoreManager::DelRepeatCharge type[0x%08X]", U(kind));
  const auto it = FindKind(_repeats, kind);
  if (it == _repeats.end()) {
    OV_LOG(kLogError, "CCoreManager::DelRepeatCharge 削除対象なし");
  } else {
    _repeats.erase(it);
    DumpList(false, "継続リストから削除");
  }
  // Runs even when nothing was removed, so the timer stops whenever the list is empty.
  StopRepeatTimerIfIdle();
}

void CCoreManager::DelAllCharge() {
  OV_LOG(kLogInfo, "CCoreManager::DelAllCharge");
  // The active entry goes too; its deleter reaps the worker.
  _reserves.clear();
}

void CCoreManager::DelAllRepeatCharge() {
  OV_LOG(kLogInfo, "CCoreManager::DelAllRepeatCharge");
  _repeats.clear();
  StopRepeatTimerIfIdle();
}

void CCoreManager::StopRepeatTimerIfIdle() {
  if (!_repeats.empty() || !_timer_running) return;
  if (_own) KillTimer(_own, kRepeatTimerId);
  _timer_running = false;
}

void CCoreManager::StartCharge() {
  OV_LOG(kLogInfo, "CCoreManager::StartCharge");
  for (;;) {
    if (_reserves.empty()) {
      OV_LOG(kLogInfo, "CCoreManager::StartCharge 予約リストなし");
      return;
    }
    // Only the head can be active: sorting happens only while the head is idle, and new entries
    // are appended behind a running one.
    if (_reserves.front().active) {
      OV_LOG(kLogInfo, "CCoreManager::StartCharge 処理中のためスキップ");
      return;
    }
    // Lower priority values go first (probe 0x1 before music 0x1000000); list::sort is stable, so
    // equal priorities keep their arrival order.
    _reserves.sort(
        [](const ChargeReserve& a, const ChargeReserve& b) { return a.priority < b.priority; });
    ChargeReserve& head = _reserves.front();
    head.active = true;
    head.charge->SetDriveLetter(DriveForCharge());
    head.charge->SetTargetWindow(_own);
    DumpList(true, "チャージ開始直前");
    // True also covers a charge that ended inside Start; its posted finish removes the entry
    // later.
    if (head.charge->Start()) return;
    // A charge that did not start would hold the head for ever: nothing
    // else could start and an end could not close the core.
    OV_LOG(kLogError, "CCoreManager::StartCharge チャージ開始失敗");
    // The loop then tries the next reservation until one starts or the list is empty.
    _reserves.pop_front();
    DumpList(false, "予約リストから削除");
  }
}

void CCoreManager::CheckRepeatCharge() {
  const DWORD now = Now();
  std::vector<uint32_t> due;
  for (const ChargeReserve& entry : _repeats) {
    // Unsigned subtraction survives tick wrap: last_tick 0xFFFFFF00 and now 0x100 give 0x200.
    if (entry.interval < static_cast<uint32_t>(now - entry.last_tick)) due.push_back(KindOf(entry));
  }
  // AddCharge restamps last_tick, so each due kind waits one full interval again.
  for (uint32_t kind : due) AddCharge(kind);
  if (!due.empty()) StartCharge();
}

void CCoreManager::AbortCharge(uint32_t kind) {
  OV_LOG(kLogInfo, "CCoreManager::AbortCharge");
  // The repeat entry goes first, so the timer cannot queue the kind again.
  DelRepeatCharge(kind);
  if (_reserves.empty()) {
    OV_LOG(kLogError, "CCoreManager::AbortCharge 予約リストなし");
    return;
  }
  for (auto it = _reserves.begin(); it != _reserves.end();) {
    if (KindOf(*it) != kind) {
      ++it;
    } else if (it->active) {
      // The entry stays until its finish arrives.
      it->charge->Abort(kAbortWaitMs);
      ++it;
    } else {
      it = _reserves.erase(it);
      DumpList(false, "予約リストから削除");
    }
  }
}

void CCoreManager::EndCharge() {
  OV_LOG(kLogInfo, "CCoreManager::EndCharge");
  // Set before anything is aborted, so the finish that follows posts the close instead of starting
  // the next charge.
  _end_requested = true;
  DelAllRepeatCharge();
  bool running = false;
  for (auto it = _reserves.begin(); it != _reserves.end();) {
    if (it->active) {
      it->charge->Abort(kAbortWaitMs);
      running = true;
      ++it;
    } else {
      it = _reserves.erase(it);
    }
  }
  // With nothing running no finish will arrive, so the close is posted now.
  if (!running) {
    OV_LOG(kLogInfo, "CCoreManager::EndCharge 親ウィンドウに終了要求");
    PostClose();
  }
}

void CCoreManager::PostClose() {
  if (!_own) return;
  // Marks the coming WM_CLOSE as the core's own for RecieveWindowMessage.
  _close_posted = true;
  PostMessageA(_own, WM_CLOSE, 0, 0);
}

void CCoreManager::OnRequestCharge(WPARAM wparam, LPARAM lparam) {
  OV_LOG(kLogInfo, "CCoreManager::OnRequestCharge - w[0x%08X] l[0x%08X]", U(wparam), U(lparam));
  const uint32_t kind = static_cast<uint32_t>(lparam);
  if (!IsChargeKind(kind)) {
    OV_LOG(kLogError, "CCoreManager::OnRequestCharge 想定外のパラメータ");
    return;
  }
  if (_end_requested) {
    // A newer request wins over the end: the core stays for it.
    OV_LOG(kLogInfo, "CCoreManager::OnRequestCharge 終了要求後のチャージ要求のため終了取り消し");
    _end_requested = false;
  }
  AddCharge(kind);
  // Only the tidewheel kind is also kept for repeating.
  if (kind == CHARGE_KIND_TIDEWHEEL) AddRepeatCharge(kind);
  StartCharge();
}

void CCoreManager::OnRequestAbort(WPARAM wparam, LPARAM lparam) {
  OV_LOG(kLogInfo, "CCoreManager::OnRequestAbort - w[0x%08X] l[0x%08X]", U(wparam), U(lparam));
  AbortCharge(static_cast<uint32_t>(lparam));
}

void CCoreManager::OnRequestEnd(WPARAM wparam, LPARAM lparam) {
  OV_LOG(kLogInfo, "CCoreManager::OnRequestEnd - w[0x%08X] l[0x%08X]", U(wparam), U(lparam));
  EndCharge();
}

void CCoreManager::OnNotifyProgress(WPARAM wparam, LPARAM lparam) {
  OV_LOG(kLogTrace, "CCoreManager::OnNotifyProgress - w[0x%08X] l[0x%08X]", U(wparam), U(lparam));
  // Progress is forwarded unchanged to the notify window.
  PostMessageA(_notify, _ids.notify_progress, wparam, lparam);
}

void CCoreManager::OnNotifyError(WPARAM wparam, LPARAM lparam) {
  OV_LOG(kLogInfo, "CCoreManager::OnNotifyError - w[0x%08X] l[0x%08X]", U(wparam), U(lparam));
  // Kept for DecideAfterFinish when this charge's finish arrives.
  _last_error = static_cast<uint32_t>(wparam);
  PostMessageA(_notify, _ids.notify_error, wparam, lparam);
}

void CCoreManager::OnThroughMessage(const MSG& msg) {
  // Every pass-through message except map progress is logged.
  if (msg.message != _ids.map_progress) {
    OV_LOG(kLogInfo, "CCoreManager::OnThroughMessage - MSG[0x%08X] w[0x%08X] l[0x%08X]",
           U(msg.message), U(msg.wParam), U(msg.lParam));
  }
  PostMessageA(_notify, msg.message, msg.wParam, msg.lParam);
}

ChargeReserve* CCoreManager::FindActive(uint32_t kind) {
  for (ChargeReserve& entry : _reserves) {
    if (entry.active && KindOf(entry) == kind) return &entry;
  }
  return nullptr;
}

void CCoreManager::OnNotifyFinish(WPARAM wparam, LPARAM lparam) {
  OV_LOG(kLogInfo, "CCoreManager::OnNotifyFinish - w[0x%08X] l[0x%08X]", U(wparam), U(lparam));
  const uint32_t kind = static_cast<uint32_t>(lparam);
  ChargeReserve* finished = FindActive(kind);
  if (!finished) {
    // Not the running charge's finish: a stray or forged message must
    // neither remove a waiting reservation nor close the core under a
    // running charge.
    OV_LOG(kLogError, "CCoreManager::OnNotifyFinish 実行中でない種別の終了通知");
    return;
  }
  // The handle in wParam may have been closed by an abort already; only the
  // handle the charge still holds is safe to wait on.
  if (finished->charge->GetThreadHandle()) WaitForWorker(finished->charge->GetThreadHandle());
  DecideAfterFinish(kind);
  if (_end_requested) {
    OV_LOG(kLogInfo, "CCoreManager::OnNotifyFinish 親ウィンドウに終了要求");
    PostClose();
  } else {
    StartCharge();
  }
}

void CCoreManager::WaitForWorker(HANDLE thread) {
  // A timeout or a failed wait tries again; after the last attempt the manager goes on without the
  // worker having ended.
  for (int attempt = 0; attempt < kFinishWaits; ++attempt) {
    const DWORD wait = WaitForSingleObject(thread, kFinishWaitMs);
    if (wait == WAIT_OBJECT_0) {
      OV_LOG(kLogInfo, "CCoreManager::OnNotifyFinish - スレッド終了");
      return;
    }
    if (wait == WAIT_ABANDONED) {
      OV_LOG(kLogInfo, "CCoreManager::OnNotifyFinish - WAIT_ABANDONED");
      OV_LOG(kLogInfo, "CCoreManager::OnNotifyFinish - スレッド終了");
      return;
    }
    if (wait == WAIT_FAILED) {
      OV_LOG(kLogError, "CCoreManager::OnNotifyFinish - WAIT_FAILED 0x%08x",
             U(reinterpret_cast<UINT_PTR>(thread)));
    }
  }
}

void CCoreManager::DecideAfterFinish(uint32_t kind) {
  // Only the low 16 bits are compared; a missing card clears both lists, including the finished
  // entry.
  if ((_last_error & 0xFFFF) == CHARGE_RESULT_NOSD) {
    OV_LOG(kLogInfo, "エラー0x%08X 終了のため、全チャージ予約削除", U(_last_error));
    DelAllCharge();
    DelAllRepeatCharge();
    return;
  }
  if (IsNotRegistered(_last_error)) {
    OV_LOG(kLogInfo, "エラー0x%08X 未登録終了のため、チャージ予約削除", U(_last_error));
    // Music reservations are kept; only these four kinds are removed.
    for (uint32_t k :
         {CHARGE_KIND_PROBE, CHARGE_KIND_MAP, CHARGE_KIND_TIDEWHEEL, CHARGE_KIND_WEATHER}) {
      DelCharge(k);
    }
    DelAllRepeatCharge();
  }
  // Whatever the word said, the finished charge leaves the head: a word
  // left by an earlier charge must not keep it there.
  if (FindActive(kind)) DelCharge(kind);
}

void CCoreManager::DumpList(bool at_start, const char* label) {
  // Only the log before a start is at info level; every other dump is at trace level.
  const int mark = at_start ? kLogInfo : kLogTrace;
  OV_LOG(mark, "┌─┤予約リスト├───────────────┐←(%s)", label);
  LogEntries(mark, _reserves);
  OV_LOG(mark, "├─┤継続リスト├───────────────┤");
  LogEntries(mark, _repeats);
  OV_LOG(mark, "└───────────────────────┘");
}

std::vector<uint32_t> CCoreManager::ReservedKinds() const {
  std::vector<uint32_t> kinds;
  for (const ChargeReserve& entry : _reserves) kinds.push_back(KindOf(entry));
  return kinds;
}

std::vector<uint32_t> CCoreManager::RepeatKinds() const {
  std::vector<uint32_t> kinds;
  for (const ChargeReserve& entry : _repeats) kinds.push_back(KindOf(entry));
  return kinds;
}

uint32_t CCoreManager::ActiveKind() const {
  for (const ChargeReserve& entry : _reserves) {
    if (entry.active) return KindOf(entry);
  }
  // 0 when no charge is running.
  return 0;
}
