// The map charge's transfer to the card; see MapTransfer.h.
#include "map/MapTransfer.h"

#include "ChargeKind.h"
#include "CoreMessages.h"
#include "Log.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "map/MapCardUpkeep.h"
#include "map/MapChargeProgress.h"
#include "map/MapDataIds.h"
#include "map/MapDownloadListStep.h"
#include "map/RecoverFile.h"

namespace {

// The room-check code that CopyRecord takes as a full card once at least one record has been
// copied.
constexpr uint32_t kNoRoomForOne = 0x350109;
constexpr uint32_t kTransmitAborted = 0x5FF00;
constexpr uint32_t kVerifyAborted = 0xAFF00;
constexpr uint32_t kLinkNotUpdated = 0x30FF03;
// Set when the download list holds no records.
constexpr uint32_t kNothingToDo = 0xFF02;
// The run has not told the transfer how to check the card and the link file.
constexpr uint32_t kNoCardSteps = 0x5FFFF;

// A kind the table lacks gives an id no record has.
uint32_t DataIdOf(uint8_t kind) { return static_cast<uint32_t>(DataIdOfKind(kind)); }

}  // namespace

CMapTransfer::CMapTransfer(Setting setting) : _setting(std::move(setting)) {}

CMapTransfer::~CMapTransfer() = default;

bool CMapTransfer::IsAborted() const {
  return _setting.run.abort_event &&
         WaitForSingleObject(_setting.run.abort_event, 0) != WAIT_TIMEOUT;
}

// _sizes gets one entry per record, in record order, so index i matches record i; records already
// on the card keep 0 and add nothing to the total.
bool CMapTransfer::SumTransferSizes(CRecoverFile& recover) {
  const std::string& folder = _setting.run.data_folder;
  const char drive = _setting.run.drive;
  _sizes.clear();
  for (const CDownloadListData& record : _setting.records.GetRecords()) {
    _sizes.emplace_back();
    if (recover.CheckTransferredFile(record.version, drive, folder, record.data_kind, record.detail,
                                     DataIdOf(record.data_kind))) {
      // A map-set record already on the card clears map_update.
      if (IsMapSetKind(record.data_kind)) _setting.map_update = false;
      continue;
    }
    uint64_t size = 0;
    const uint32_t code = recover.CheckFile(&size, record.version, folder, drive, record.data_kind,
                                            record.detail, CRecoverFile::kCheckSize, 1);
    if (code != 0) {
      // The check's code is merged into the transfer's range: 0x12 gives 0x50012.
      _error.code = code | 0x50000;
      OV_LOG(kLogError, "CMapCharge::_StartTransmit - 転送サイズ取得失敗 RET:0x%08X",
             static_cast<unsigned>(_error.code));
      return false;
    }
    OV_LOG(kLogInfo, "CMapCharge::_StartTransmit - 転送サイズ KIND:%X SIZE:%lld", record.data_kind,
           static_cast<long long>(size));
    _transfer_total += size;
    _sizes.back() = size;
  }
  return true;
}

bool CMapTransfer::Start() {
  OV_LOG(kLogTrace, "CMapCharge::_StartTransmit - Start");
  if (!_setting.card) {
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - カード確認手順未設定");
    _error.code = kNoCardSteps;
    return false;
  }
  CRecoverFile recover(_setting.run.abort_event);
  recover.SetDataFolder(_setting.run.data_folder);
  recover.SetWindow(_setting.run.window);
  recover.SetTickSource(_setting.tick);
  // Reset here because SumTransferSizes only adds to it.
  _transfer_total = 0;
  if (!SumTransferSizes(recover)) return false;
  if (IsAborted()) {
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - SDカードサイズ確認前キャンセル RET:0x%08X",
           static_cast<unsigned>(kTransmitAborted));
    _error.code = kTransmitAborted;
    return false;
  }
  CMapProgressWriter block(kMapProgressTransfer);
  // The total is written to the progress block before the start message is posted.
  block.Write(MapProgressWords::Make(kMapProgressTransfer, 0, 0, 0, _transfer_total));
  PostMapChargeMessage(_setting.run.window, kMsgMapProgressStart, kMapProgressTransfer, 0);
  const CDownloadList::Records& records = _setting.records.GetRecords();
  // This must come before CheckVolume, which reads _sizes[0] and the first record.
  if (records.empty()) {
    _error.code = kNothingToDo;
    OV_LOG(kLogTrace, "CMapCharge::_StartTransmit - 転送対象無しのため終了");
    return false;
  }
  if (!CheckVolume(true, 0)) return false;

  bool result = true;
  int topic_no = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    // Only kind-4 records advance the counter: kinds 3, 4, 4 run with topic numbers 0, 1, 2.
    if (records[i].data_kind == 4) ++topic_no;
    const RecordStep step = TransmitRecord(recover, i, topic_no);
    // kFailedGoOn marks the run failed but goes on to the next record; kEndKeepResult stops and
    // keeps the result so far.
    if (step == RecordStep::kFailedGoOn || step == RecordStep::kFailed) result = false;
    if (step == RecordStep::kEndKeepResult || step == RecordStep::kFailed) break;
  }
  OV_LOG(kLogTrace, "CMapCharge::_StartTransmit - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapTransfer::CheckVolume(bool whole, size_t index) {
  // Both the whole transfer's total and this record's own size go to the card's check; whole
  // selects which is checked.
  const TransferSizes sizes{_transfer_total, _sizes[index]};
  const MapStepError room =
      _setting.card->CheckVolume(whole, _setting.records.GetRecords()[index], sizes);
  // Take keeps an earlier detail when the check gives none.
  _error.Take(room);
  return room.code == 0;
}

CMapTransfer::RecordStep CMapTransfer::TransmitRecord(CRecoverFile& recover, size_t index,
                                                      int topic_no) {
  const CDownloadListData& record = _setting.records.GetRecords()[index];
  const uint32_t version = record.GetVersionNumber();
  // Set before the transferred-file check and the copy, so both use this record's topic number.
  if (record.data_kind == 4) recover.SetSearchFolderNo(static_cast<uint32_t>(topic_no));
  if (recover.CheckTransferredFile(record.version, _setting.run.drive, _setting.run.data_folder,
                                   record.data_kind, record.detail, DataIdOf(record.data_kind))) {
    OV_LOG(kLogInfo,
           "CMapCharge::_StartTransmit - 転送済み判定 KIND:%X Detail:%X Year:%d Version:%08X "
           "TopicNo:%d",
           record.data_kind, record.detail, static_cast<int>(record.year),
           static_cast<unsigned>(version), topic_no);
  } else {
    const RecordStep copied = CopyRecord(recover, index, topic_no);
    if (copied != RecordStep::kNext) return copied;
  }
  // Records that were skipped as already transferred still go through the plain list, the progress
  // post and the link-file update.
  if (!TransmitPlainListAfter(record)) return RecordStep::kFailedGoOn;
  PostTransferPercentage(recover);
  if (!_setting.card->UpdateLinkFile(record, topic_no)) {
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - お出かけ管理ファイル 更新失敗");
    _error.code = kLinkNotUpdated;
    return RecordStep::kFailed;
  }
  // Any code still pending, including one left by an earlier record, holds back the record_done
  // callback for this and every later record.
  if (_error.code == 0 && _setting.record_done) {
    _setting.record_done(version, DataIdOf(record.data_kind));
  }
  return RecordStep::kNext;
}

CMapTransfer::RecordStep CMapTransfer::CopyRecord(CRecoverFile& recover, size_t index,
                                                  int topic_no) {
  const CDownloadListData& record = _setting.records.GetRecords()[index];
  const char drive = _setting.run.drive;
  const uint32_t version = record.GetVersionNumber();
  const auto stop = [this](uint32_t code) {
    _error.code = code;
    return RecordStep::kFailed;
  };
  OV_LOG(kLogInfo,
         "CMapCharge::_StartTransmit - 転送開始 KIND:%X Detail:%X Year:%d Version:%08X "
         "TopicNo:%d",
         record.data_kind, record.detail, static_cast<int>(record.year),
         static_cast<unsigned>(version), topic_no);
  if (IsAborted()) {
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - 転送済み判定キャンセル RET:0x%08X",
           static_cast<unsigned>(kTransmitAborted));
    return stop(kTransmitAborted);
  }
  if (!CheckVolume(false, index)) {
    // Only a card that is full after the first data set keeps what was
    // copied as a success; every other failure is the run's result.
    if (index != 0 && _error.code == kNoRoomForOne) {
      _error.code = 0;
      return RecordStep::kEndKeepResult;
    }
    return RecordStep::kFailed;
  }
  const uint32_t copied = recover.JointFile(drive, record.version, record.data_kind, record.detail);
  if (copied != 0) {
    _error.detail = recover.GetLastSystemError();
    // A copy failure seen while the abort event is set reports the abort instead: copy code 0x12
    // gives 0x350012 without abort.
    const uint32_t code = IsAborted() ? kTransmitAborted : (copied | 0x350000);
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - 転送失敗 RET:0x%08X",
           static_cast<unsigned>(code));
    return stop(code);
  }
  // Step 1 follows the copy and step 2 the verification, so the main program sees both stages of
  // each record.
  PostProgress(1);
  OV_LOG(kLogInfo,
         "CMapCharge::_StartTransmit - 転送後のベリファイチェック開始 KIND:%X Detail:%X "
         "Year:%d Version:%08X TopicNo:%d",
         record.data_kind, record.detail, static_cast<int>(record.year),
         static_cast<unsigned>(version), topic_no);
  uint64_t unused = 0;
  const uint32_t verified =
      recover.CheckFile(&unused, record.version, _setting.run.data_folder, drive, record.data_kind,
                        record.detail, CRecoverFile::kCheckVerify, static_cast<uint32_t>(topic_no));
  PostProgress(2);
  if (verified != 0) {
    const uint32_t code = IsAborted() ? kVerifyAborted : (verified | 0x3A0000);
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - 転送後のベリファイチェック失敗 RET:0x%08X",
           static_cast<unsigned>(code));
    return stop(code);
  }
  return RecordStep::kNext;
}

void CMapTransfer::PostProgress(LPARAM step) const {
  PostMapChargeMessage(_setting.run.window, kMsgMapProgress, kMapProgressTransfer, step);
}

bool CMapTransfer::TransmitPlainListAfter(const CDownloadListData& record) {
  // Sent at most once per transfer, and only after a kind-3 record.
  if (_setting.plain_list_sent || record.data_kind != 3) return true;
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, _setting.run.drive);
  if (!unit.IsLoaded()) {
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - NAVIINFO.DAT読み込み失敗");
    return false;
  }
  // A unit whose info file is of another kind needs no list; sent stays false, so each later
  // kind-3 record reads the file again.
  if (unit.GetFileKind() != 2) return true;
  const MapStepError sent = CMapDownloadListStep::TransmitPlain(
      _setting.run.drive, _setting.run.abort_event, _setting.list_path);
  if (sent.code != 0) {
    OV_LOG(kLogError, "CMapCharge::_StartTransmit - 転送後のDLLST転送失敗 RET:0x%08X",
           static_cast<unsigned>(sent.code));
    _error.Take(sent);
    return false;
  }
  _setting.plain_list_sent = true;
  return true;
}

void CMapTransfer::PostTransferPercentage(const CRecoverFile& recover) {
  const uint64_t done = recover.GetCopiedBytes();
  const uint64_t total = _transfer_total;
  uint32_t percent = 0;
  if (total != 0) {
    // Copied bytes map onto 55..100 percent: 300 of 1200 bytes gives 300 × 45 / 1200 = 11, posted
    // as 66; a total of 0 posts 55.
    const uint64_t part = done >= total ? 45 : done * 45 / total;
    percent = static_cast<uint32_t>(part);
  }
  OV_LOG(kLogTrace, "転送データ総サイズ = %dByte", static_cast<int>(done));
  OV_LOG(kLogTrace, "進捗率 = %d%%", static_cast<int>(percent + 55));
  PostMapChargeMessage(_setting.run.window, kMsgNotifyProgress, percent + 55, CHARGE_KIND_MAP);
}
