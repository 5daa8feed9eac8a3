// The charge base class; see Charge.h.
#include "Charge.h"

#include "ChargeKind.h"
#include "CoreMessages.h"
#include "Folders.h"
#include "Log.h"
#include "StringUtil.h"

#include <exception>

namespace {

// How long ReapThread waits for the worker to end after setting the abort event; any other outcome
// of the wait leads to Terminate.
constexpr DWORD kReapWaitMs = 1000;
// The result of a charge whose work ended with an exception; memory
// exhaustion, the one the design expects, has this code everywhere.
constexpr uint32_t kResultThrown = 0xFFFF;

// Set by tests before any charge starts.
std::string& AbortEventTag() {
  // A function-local static is built on its first call, so a tag can be set from any point before
  // a charge starts, including another file's static initialisers.
  static std::string tag;
  return tag;
}

}  // namespace

namespace chargetest {
void SetAbortEventTag(const std::string& tag) { AbortEventTag() = tag; }
}  // namespace chargetest

// Charges use the file-backed store by default; SetStore replaces it for tests.
CCharge::CCharge(uint32_t kind) : _kind(kind), _store(&GetChargeStore()) {}

CCharge::~CCharge() {
  // ChargeDeleter has usually reaped already; the call here covers a charge deleted without that
  // deleter. The event is closed only after the worker has been asked to stop, since the worker
  // polls it.
  ReapThread();
  _abort.Reset();
}

void CCharge::ReapThread() {
  if (!_worker.IsStarted()) return;
  // Ask first: a worker that stops by itself needs no termination.
  if (_abort) SetEvent(_abort.Get());
  // Join yields WAIT_OBJECT_0 only when the worker ended; a timeout or a failed wait both end in
  // Terminate.
  if (_worker.Join(kReapWaitMs) != WAIT_OBJECT_0) _worker.Terminate();
}

bool CCharge::Start() {
  if (_worker.IsStarted()) {
    OV_LOG(kLogError, "処理開始時のスレッド存在.");
    return false;
  }
  if (!_abort) {
    // The name holds the kind as eight hex digits plus the test tag (kind 0x02 with no tag gives
    // Event_Core_Abort_00000002). The event is manual-reset, so once set it stays set for every
    // later _IsAbort poll.
    const std::string name =
        FormatString("Event_Core_Abort_%08X", static_cast<unsigned>(_kind)) + AbortEventTag();
    _abort.Reset(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  }
  // A named event may already exist and be set from an earlier run or by another holder of the
  // name, so it is cleared before each start.
  if (_abort) ResetEvent(_abort.Get());

  // Both early exits post an error and a finish with wParam 0 and return true, so the manager
  // finds the entry active and removes it through the normal finish path.
  if (!_IsExistSD()) {
    OV_LOG(kLogInfo, "チャージ開始時のSD無し CHARGTYPE:%08X", static_cast<unsigned>(_kind));
    _NotifyError(CHARGE_RESULT_NOSD, 0);
    Post(kMsgNotifyFinish, 0, static_cast<LPARAM>(_kind));
    return true;
  }
  // The run-switch test runs only after the card test, so a missing card is reported as NOSD even
  // when the kind is switched off.
  if (!MayRun()) {
    OV_LOG(kLogInfo, "チャージ開始時のスキップ CHARGTYPE:%08X", static_cast<unsigned>(_kind));
    _NotifyError(CHARGE_RESULT_SKIP, 0);
    Post(kMsgNotifyFinish, 0, static_cast<LPARAM>(_kind));
    return true;
  }
  // Only the first 16 characters of the card's device number are kept; this value later keys the
  // probe log.
  _device_no = _store->ReadDeviceNo(_drive).substr(0, 16);

  // Nothing may end the worker without its finish: the manager waits for it.
  WorkerJob job;
  // Each lambda captures this, so the object must outlive the worker; ReapThread, run by the
  // deleter before deletion, is what ensures that.
  job.body = [this] { return RunWork(); };
  job.escaped = [this](const std::exception* escaped) { return Escaped(escaped); };
  job.finish = [this](uint32_t) { Finish(); };
  // Suspended, so that the handle the worker reports is known before it runs.
  if (!_worker.Start(std::move(job), CWorker::kSuspended)) {
    OV_LOG(kLogError, "処理スレッド開始失敗 ERR:0x%08X.", static_cast<unsigned>(GetLastError()));
    return false;
  }
  // Read while the worker is still suspended, so Finish can post this value without touching
  // _worker from the worker thread.
  _reported_thread = _worker.Handle();
  _worker.Resume();
  return true;
}

bool CCharge::MayRun() {
  int value = 0;
  // When the switch cannot be loaded the charge runs anyway.
  if (!_store->LoadRunSwitch(_kind, &value)) return true;
  // The music charge runs only for the value 2 (1 means skip); every other kind runs for any
  // nonzero value.
  if (_kind == CHARGE_KIND_MUSIC) return value == 2;
  return value != 0;
}

bool CCharge::Abort(DWORD wait_ms) {
  if (!_worker.IsStarted()) {
    OV_LOG(kLogError, "処理中断時のスレッドなし.");
    return false;
  }
  if (_abort) SetEvent(_abort.Get());
  // The join result is not checked, so true comes back even when the worker is still running after
  // wait_ms.
  _worker.Join(wait_ms);
  return true;
}

uint32_t CCharge::Escaped(const std::exception* escaped) {
  if (escaped) {
    OV_LOG(kLogError, "チャージ処理の例外 CHARGTYPE:%08X %s", static_cast<unsigned>(_kind),
           escaped->what());
  } else {
    OV_LOG(kLogError, "チャージ処理の例外 CHARGTYPE:%08X 不明な例外", static_cast<unsigned>(_kind));
  }
  // Reported like any other result, so the manager removes the entry on the finish that follows.
  _NotifyError(kResultThrown, 0);
  return kResultThrown;
}

void CCharge::Finish() {
  // A failed lock test is only logged; the finish is always posted, because the manager waits for
  // it.
  if (!IsVolumeLockable(_drive)) {
    OV_LOG(kLogError, "SDフラッシュ失敗 SD:%c ERR:0x%08X", _drive,
           static_cast<unsigned>(GetLastError()));
  }
  Post(kMsgNotifyFinish, reinterpret_cast<WPARAM>(_reported_thread), static_cast<LPARAM>(_kind));
}

uint32_t CCharge::RunWork() {
  // A request made during the rerun stays set, and this object's next run then gets no rerun of
  // its own; at most two _Proc calls happen per run.
  const bool restarted_before = _restart;
  _restart = false;
  uint32_t result = _Proc();
  if (_restart && !restarted_before) {
    _restart = false;
    result = _Proc();
  }
  return result;
}

bool CCharge::_IsAbort() const {
  // Any wait result other than a timeout, including WAIT_FAILED, counts as an abort.
  return _abort && WaitForSingleObject(_abort.Get(), 0) != WAIT_TIMEOUT;
}

void CCharge::_NotifyProgress(uint32_t percent) const {
  Post(kMsgNotifyProgress, percent, static_cast<LPARAM>(_kind));
}

void CCharge::_NotifyError(uint32_t code, LPARAM detail) const {
  // The kind fills the top byte and the code the low bits: kind 0x04 with code 0x12 posts
  // 0x04000012.
  Post(kMsgNotifyError, (_kind << 24) | code, detail);
}

CCharge::HistoryStage CCharge::_FailedStage(uint32_t code) {
  return code == CHARGE_RESULT_ABORT ? kHistoryAborted : kHistoryFailed;
}

bool CCharge::_SaveHistory(HistoryStage stage, uint32_t code, uint32_t data_version,
                           uint32_t map_version, uint32_t record_id) const {
  const uint32_t result = (_kind << 24) | code;
  OV_LOG(kLogInfo, "CCharge::_SaveHistory - Start RES:0x%08X VER:0x%08X MAP:0x%08X",
         static_cast<unsigned>(result), static_cast<unsigned>(data_version),
         static_cast<unsigned>(map_version));
  // A start stage is recorded for the music charge only, and a skip or no-data result is never
  // recorded; both still report success.
  if (stage == kHistoryStart && _kind != CHARGE_KIND_MUSIC) return true;
  const uint32_t low = code & 0xFFFF;
  // Only the low 16 bits of the code are compared, so a code with extra high bits still matches.
  if (low == CHARGE_RESULT_SKIP || low == CHARGE_RESULT_NODATA) return true;

  SYSTEMTIME now;
  GetLocalTime(&now);
  if (_kind == CHARGE_KIND_PROBE) {
    if (stage == kHistoryNotLogged) return true;
    return _store->SaveProbeLog(_device_no, now, stage, result);
  }
  ChargeHistoryRecord record;
  // A record id of zero falls back to the charge's kind.
  record.id = record_id != 0 ? record_id : _kind;
  record.time = now;
  record.stage = stage;
  record.result = result;
  record.data_version = data_version;
  record.map_version = map_version;
  return _store->SaveCardHistory(_drive, record);
}

bool IsCardPresent(char drive) {
  // Drive 0 never counts as present; for drive E the root checked is "E:\".
  return drive != 0 && PathFileExists(FormatString("%c:\\", drive));
}

bool CCharge::_IsExistSD() const { return IsCardPresent(_drive); }

void CCharge::Post(const char* message, WPARAM wparam, LPARAM lparam) const {
  // Without a target window the report is not sent at all.
  if (_target) PostMessageA(_target, RegisterOvMessage(message), wparam, lparam);
}
