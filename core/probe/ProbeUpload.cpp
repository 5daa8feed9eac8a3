// The probe upload charge's run: settings, the card's trip folders, send
// units and their fate. See ProbeUpload.h.
#include "ProbeUpload.h"

#include <algorithm>
#include <atomic>

#include "ChargeKind.h"
#include "Folders.h"
#include "Log.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/UserListFile.h"
#include "ProbeBase.h"
#include "ProbePath.h"
#include "StringUtil.h"
#include "WinFileSystemLib.h"
#include "util/CoreFileUtil.h"

namespace {

// The send switch: bit 0 of this byte of the unit information file's data
// header.
constexpr size_t kSendSettingOffset = 34;
// The probe file expected inside each folder under the card's PROBE folder.
const char kProbeDataName[] = "ProbeData.dat";

unsigned Hex(DWORD value) { return static_cast<unsigned>(value); }

// The unit information file with the one byte the charge reads.
class CUnitSendSetting final : public CPcLinkFile {
 public:
  explicit CUnitSendSetting(char drive) : CPcLinkFile(kUnitInfoFile, drive) {}
  // An unloaded unit information file reads as sending off.
  bool IsSendOn() const { return IsLoaded() && (_data_header[kSendSettingOffset] & 1) != 0; }
};

// Set only through probeuploadtest::SetUnitSourceLimit. Zero means the built-in kUnitSourceLimit
// applies.
std::atomic<uint64_t> g_unit_source_limit{0};

// An abort, the card gone, and the temporary files failing end the charge;
// anything else leaves the unit's folders for the next run and goes on.
bool EndsTheCharge(uint32_t result) {
  // The unit loop in _ProbeUploadProc breaks on these results. Every other error only marks that
  // unit's result and moves on to the next unit.
  switch (result) {
    case CHARGE_RESULT_ABORT:
    case CHARGE_RESULT_NOSD:
    case kProbeTempOpen:
    case kProbeTempWrite:
    case kProbeCombineSize:
    case kProbeTempFolder:
    case kProbeTempPath:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace probeuploadtest {
void SetUnitSourceLimit(uint64_t limit) { g_unit_source_limit = limit; }
}  // namespace probeuploadtest

uint64_t CProbeUpload::UnitSourceLimit() {
  const uint64_t limit = g_unit_source_limit;
  return limit != 0 ? limit : kUnitSourceLimit;
}

struct CProbeUpload::SendUnit {
  bool HasBlocks() const { return !block_files.empty(); }

  ProbeSendIdentity identity;
  std::vector<std::string> block_files;  // SMALLPROBE files, in unit order
  std::vector<std::string> sources;
  uint64_t source_sum = 0;
  uint64_t block_sum = 0;
  // Set when the next block would reach the source-size limit. Such a unit is uploaded without a
  // completion notice.
  bool closed_by_size = false;
};

CProbeUpload::CProbeUpload(char drive, HWND notify) : CCharge(CHARGE_KIND_PROBE) {
  SetDriveLetter(drive);
  SetTargetWindow(notify);
}

CProbeUpload::~CProbeUpload() {
  // The worker uses the members below: it must end before they go.
  ReapThread();
}

// Maps the run's result to a history stage: 0 is sent, 0x201 or 0x202 is done, an abort is
// aborted, and other codes are failed. No-data and sending-off results write no history.
// Sending-off is reported to the window as a skip, with _detail as the extra value.
uint32_t CProbeUpload::_Proc() {
  const uint32_t result = _ProbeUploadProc();
  bool record = true;
  HistoryStage stage = kHistoryFailed;
  if (result == 0) {
    stage = kHistorySent;
  } else if (result == 0x201 || result == 0x202) {
    stage = kHistoryDone;
  } else if (result == CHARGE_RESULT_ABORT) {
    stage = kHistoryAborted;
  } else if (result == CHARGE_RESULT_NODATA || result == kProbeSendOff) {
    record = false;
  }
  if (record) _SaveHistory(stage, result, 0, 0, 0);
  const uint32_t reported = result == kProbeSendOff ? CHARGE_RESULT_SKIP : result;
  _NotifyError(reported, static_cast<LPARAM>(_detail));
  return reported;
}

void CProbeUpload::PostProgress() const {
  // Progress starts at 10, and the steps add up to 90 when every source yields a block. Collecting
  // adds 20 spread over all sources; consent, combining, upload and completion add 10, 20, 20 and
  // 20 times each unit's share. The cap keeps rounding from passing 100.
  const double value = 10.0 + _progress;
  _NotifyProgress(static_cast<uint32_t>(value > 100.0 ? 100.0 : value));
}

uint32_t CProbeUpload::_ProbeUploadProc() {
  OV_LOG(kLogInfo, "CProbeUpload::_ProbeUploadProc() - Start");
  _NotifyProgress(0);
  _detail = 0;
  // All per-run state is reset because the same object may run the charge again.
  _pending_deletion.clear();
  _progress = 0;
  _units_sent = 0;
  _nickname_skipped = false;

  uint32_t result = _CheckSetting();
  if (result != 0) return result;
  if (_IsAbort()) {
    OV_LOG(kLogInfo, "送信設定確認後の中断");
    return CHARGE_RESULT_ABORT;
  }
  if (!_IsExistSD()) {
    OV_LOG(kLogInfo, "送信対象検索時のSD無し");
    return CHARGE_RESULT_NOSD;
  }
  // This count stays the progress denominator even as sources are dropped. Skipped folders
  // therefore leave progress short until the final 100.
  _source_count = static_cast<size_t>(_AnalyzeProbeData());
  if (_source_count == 0) {
    OV_LOG(kLogInfo, "送信対象ファイル無し");
    return CHARGE_RESULT_NODATA;
  }
  _NotifyProgress(10);

  uint32_t last = 0;
  while (!_sources.empty()) {
    if (_IsAbort()) {
      OV_LOG(kLogInfo, "送信単位先頭の中断");
      result = CHARGE_RESULT_ABORT;
      break;
    }
    SendUnit unit;
    result = CollectUnit(&unit);
    if (result == 0 && unit.HasBlocks()) result = SendCollectedUnit(&unit);
    // The unit's block files are deleted whatever the outcome, including when collection stopped
    // partway.
    _DeleteTemporaryFiles(unit.block_files);
    if (EndsTheCharge(result)) break;
    // A successful unit with blocks clears an earlier error. A unit that took no blocks and
    // returned 0 leaves last unchanged.
    if (result != 0 || unit.HasBlocks()) last = result;
    result = 0;
  }
  // Nothing pending outlives the run: the folders stay for the next one.
  _pending_deletion.clear();
  // When no ending code broke the loop, the result is the last recorded one, or no-data when
  // nothing was sent. Any unit sent replaces that with 0, or with kProbeNicknameSkipped when a
  // folder lacked a nickname. For example, one unit failing at the server and a later unit sent
  // gives 0.
  if (result == 0) {
    result = last;
    if (result == 0 && _units_sent == 0) result = CHARGE_RESULT_NODATA;
    if (_units_sent > 0) {
      _NotifyProgress(100);
      result = _nickname_skipped ? static_cast<uint32_t>(kProbeNicknameSkipped) : 0u;
    }
  }
  OV_LOG(kLogInfo, "CProbeUpload::_ProbeUploadProc() - End Ret:0x%08X", Hex(result));
  return result;
}

// Takes sources from the front until the identity changes, the size limit is reached, or none
// remain. The source that caused the break stays at the front and starts the next unit.
uint32_t CProbeUpload::CollectUnit(SendUnit* unit) {
  uint32_t last = 0;
  while (!_sources.empty()) {
    if (_IsAbort()) {
      OV_LOG(kLogInfo, "送信単位先頭の中断");
      return CHARGE_RESULT_ABORT;
    }
    if (!_IsExistSD()) {
      OV_LOG(kLogInfo, "送信ファイル作成時のSD無し");
      return CHARGE_RESULT_NOSD;
    }
    const std::string source = _sources.front();
    // A source that cannot be opened is dropped from this run without an error.
    if (!CanOpenFile(source.c_str())) {
      _sources.pop_front();
      continue;
    }
    ProbeSendBlock block;
    BYTE skip = 0;
    const DWORD made = _MakeProbeData(source, &block, &skip);
    if (made != 0 || skip) {
      // The folder stays on the card for the next run (or was emptied of
      // nothing the server could take).
      _sources.pop_front();
      if (made == kProbeNoNickname) _nickname_skipped = true;
      if (made != 0) last = made;
      continue;
    }
    if (unit->HasBlocks()) {
      if (const char* change = IdentityChange(unit->identity, block.identity)) {
        OV_LOG(kLogInfo, "%s", change);
        break;
      }
      // Only checked once the unit has a block, so a first block larger than the limit is still
      // taken. Example: with a limit of 1000, a sum of 700 and a block of 300, 1000 >= 1000 closes
      // the unit.
      if (unit->source_sum + block.source_size >= UnitSourceLimit()) {
        OV_LOG(kLogInfo,
               "CProbeUpload::_ProbeUploadProc() - 送信元データサイズ超過(SUM:%lld + THIS:%d) "
               "次ファイルへ",
               static_cast<long long>(unit->source_sum), static_cast<int>(block.source_size));
        unit->closed_by_size = true;
        break;
      }
    } else {
      unit->identity = block.identity;
    }
    // The counter is not reset per run, so block file names stay distinct across units and runs of
    // this object.
    ++_block_counter;
    const std::string path =
        GetTemporaryFolder() + FormatString("SMALLPROBE%08X.DAT", _block_counter);
    const DWORD saved = _SaveSmallUploadData(path, block.data);
    // On a save failure, the source stays at the front. The blocks already saved are deleted by
    // the caller.
    if (saved != 0) return saved;
    unit->block_files.push_back(path);
    _progress += 20.0 / static_cast<double>(_source_count);
    PostProgress();
    _sources.pop_front();
    // The folder is only deleted after a completion notice is accepted, in SendCollectedUnit.
    _pending_deletion.push_back(source);
    unit->sources.push_back(source);
    unit->source_sum += block.source_size;
    unit->block_sum += block.data.size();
  }
  // A unit that takes no block leaves the last block error as its result.
  return unit->HasBlocks() ? 0 : last;
}

// Only ccid, data year, application version and map version split units; uid, model, maker and
// nickname do not. Returns the log line for the first difference, or null when none.
const char* CProbeUpload::IdentityChange(const ProbeSendIdentity& unit,
                                         const ProbeSendIdentity& block) {
  if (unit.record.ccid != block.record.ccid) {
    return "CProbeUpload::_ProbeUploadProc() - データユーザー変化 次ファイルへ";
  }
  if (unit.record.data_year != block.record.data_year) {
    return "CProbeUpload::_ProbeUploadProc() - データ年度変化 次ファイルへ";
  }
  if (unit.record.application_version != block.record.application_version) {
    return "CProbeUpload::_ProbeUploadProc() - アプリバージョン変化 次ファイルへ";
  }
  if (unit.record.map_version != block.record.map_version) {
    return "CProbeUpload::_ProbeUploadProc() - 地図バージョン変化 次ファイルへ";
  }
  return nullptr;
}

// Runs consent, combining, upload and completion in that order. Any failure removes this unit's
// sources from the pending deletions and returns the code.
uint32_t CProbeUpload::SendCollectedUnit(SendUnit* unit) {
  // Example: a unit of 2 blocks out of 8 sources has a share of 0.25, so consent adds 2.5 to
  // progress.
  const double share =
      static_cast<double>(unit->block_files.size()) / static_cast<double>(_source_count);
  DWORD result = CheckConsent(unit->identity);
  if (result != 0) {
    DropUnitSources(*unit);
    return result;
  }
  _progress += 10 * share;
  PostProgress();
  std::vector<uint8_t> data;
  result = _CreateCombineUploadData(unit->block_files, &data);
  if (result != 0) {
    DropUnitSources(*unit);
    return result;
  }
  _progress += 20 * share;
  PostProgress();
  // The block files are deleted as soon as their combined bytes are in memory.
  _DeleteTemporaryFiles(unit->block_files);
  result = ProbeUpload(unit->identity, data);
  // Swapping with an empty vector releases the upload buffer's memory before the completion call.
  std::vector<uint8_t>().swap(data);
  if (result != 0) {
    DropUnitSources(*unit);
    return result;
  }
  _progress += 20 * share;
  PostProgress();
  if (unit->closed_by_size) {
    // Its folders go with those of the next unit whose completion notice
    // the server takes.
    ++_units_sent;
    _progress += 20 * share;
    // No progress is posted on this path; the next posted value includes this step.
    return 0;
  }
  result = ProbeUploadComp(unit->identity);
  if (result != 0) {
    DropUnitSources(*unit);
    return result;
  }
  // If the card is gone after the server accepted completion, the function returns before any
  // folder is deleted.
  if (!_IsExistSD()) {
    OV_LOG(kLogInfo, "送信後のファイル削除時のSD無し");
    return CHARGE_RESULT_NOSD;
  }
  // Deletes the folders of every pending source, including those of earlier units closed by size.
  // A failed deletion is only logged.
  for (const std::string& source : _pending_deletion) {
    if (_DeleteProbeFolder(source) != 0) {
      OV_LOG(kLogError, "プローブファイル削除失敗 ERR:0x%08X PATH:%s", Hex(_detail),
             source.c_str());
    }
  }
  _pending_deletion.clear();
  ++_units_sent;
  _progress += 20 * share;
  PostProgress();
  return 0;
}

// Only this unit's sources leave the list. Those of earlier size-closed units stay pending for the
// next completed unit.
void CProbeUpload::DropUnitSources(const SendUnit& unit) {
  // The server has not taken this unit: its folders must not go with a
  // later unit's.
  for (const std::string& source : unit.sources) {
    _pending_deletion.erase(std::remove(_pending_deletion.begin(), _pending_deletion.end(), source),
                            _pending_deletion.end());
  }
}

DWORD CProbeUpload::_CheckSetting() {
  const CUnitSendSetting setting(GetDriveLetter());
  const bool send = setting.IsSendOn();
  // The unit type is kept even when sending is off.
  _unit_type = static_cast<DWORD>(setting.GetFileKind());
  OV_LOG(kLogInfo, "CProbeUpload::_CheckSetting() RET:%s", send ? "送信設定" : "非送信設定");
  return send ? 0u : static_cast<DWORD>(kProbeSendOff);
}

int CProbeUpload::_AnalyzeProbeData() {
  OV_LOG(kLogInfo, "CProbeUpload::_AnalyzeProbeData( ) - Start");
  _sources.clear();
  const std::string root = FormatString("%c:\\PROBE", GetDriveLetter());
  std::vector<WIN32_FIND_DATAA> entries;
  FindFiles((root + "\\*").c_str(), entries);
  std::vector<std::string> found;
  for (const WIN32_FIND_DATAA& entry : entries) {
    std::string folder;
    std::string source;
    // Names listed on the card are input like any other.
    if (!SafePathJoin(root, entry.cFileName, &folder) ||
        !SafePathJoin(folder, kProbeDataName, &source)) {
      continue;
    }
    if (GetFileAttributesA(source.c_str()) != INVALID_FILE_ATTRIBUTES) found.push_back(source);
  }
  // Paths are sorted as strings, so folder-name order decides the send order and how units are
  // grouped.
  std::sort(found.begin(), found.end());
  _sources.assign(found.begin(), found.end());
  OV_LOG(kLogInfo, "CProbeUpload::_AnalyzeProbeData( ) - End FileCnt:%d",
         static_cast<int>(_sources.size()));
  return static_cast<int>(_sources.size());
}

// The reader writes PROBE.DAT in the temporary folder, which is read back whole into the block and
// then deleted. The fixed name means only one source can be processed at a time.
DWORD CProbeUpload::_MakeProbeData(const std::string& source, ProbeSendBlock* block, BYTE* skip) {
  OV_LOG(kLogInfo, "CProbeUpload::_MakeProbeData - Start");
  *skip = 0;
  if (!block) {
    OV_LOG(kLogError, "CProbeUpload::_MakeProbeData - パラメータ不正");
    return kProbeBadPath;
  }
  const std::string send_path = GetTemporaryFolder() + "PROBE.DAT";
  // A fresh reader is made for each source, so no reader state carries over between folders.
  CProbeBase reader(GetDriveLetter(), _unit_type, _GetAbortEvent());
  const DWORD made = reader.MakeSendFile(skip, send_path.c_str(), source.c_str());
  if (made != 0) {
    _detail = reader.GetLastError();
    OV_LOG(kLogError, "プローブ送信ファイル作成失敗 ERR:0x%08X Ret:0x%08X", Hex(_detail),
           Hex(made));
    // On failure, the reader's own temporary files are removed and its platform error is kept in
    // _detail.
    reader.ClearTemporaryFile();
    return made;
  }
  // On a skip, the reader has already removed an empty folder, and the block stays empty.
  if (*skip) return 0;
  CWinFileSystemLib fs(_GetAbortEvent());
  block->identity.record = reader.GetProbeDiscrimination();
  // Type 2 units need a nickname looked up by device number. Without one, the send file is deleted
  // and kProbeNoNickname is returned, and the caller records that a nickname was skipped.
  if (_unit_type == 2) {
    block->identity.nickname = _GetNickName(block->identity.record.device_number.c_str());
    if (block->identity.nickname.empty()) {
      OV_LOG(kLogError, "CProbeUpload::_MakeProbeData - ニックネームが存在しないデータ Dev=%s",
             block->identity.record.device_number.c_str());
      fs.DeleteFile_Recover(send_path.c_str());
      return kProbeNoNickname;
    }
  }
  block->source_size = reader.GetSrcFileSize();
  CFileHandle file = OpenProbeFile(fs, send_path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!file) {
    _detail = fs.LastError();
    fs.DeleteFile_Recover(send_path.c_str());
    OV_LOG(kLogError, "プローブファイルオープン失敗 ERR:0x%08X", Hex(_detail));
    return kProbeOpenFailed;
  }
  const ProbeFileResult read = ReadOpenFile(fs, file.Get(), &block->data);
  file.Reset();
  // PROBE.DAT is deleted whether the read succeeded or not.
  fs.DeleteFile_Recover(send_path.c_str());
  if (read == kProbeFileNoMemory) {
    _detail = ERROR_NOT_ENOUGH_MEMORY;
    OV_LOG(kLogError, "送信用プローブファイル作成時のメモリ確保失敗 ERR:0x%08X", Hex(_detail));
    return kProbeNoMemory;
  }
  if (read != kProbeFileOk) {
    // A file that ended early is recorded as ERROR_HANDLE_EOF instead of the holder's last error.
    _detail = read == kProbeFileShort ? static_cast<DWORD>(ERROR_HANDLE_EOF) : fs.LastError();
    OV_LOG(kLogError, "ファイル読込失敗 ERR:0x%08X", Hex(_detail));
    return kProbeReadFailed;
  }
  OV_LOG(kLogInfo, "CProbeUpload::_MakeProbeData - End");
  return 0;
}

// Returns an empty string on a null device number, a failed user lookup, or an empty nickname. The
// caller treats all three the same.
std::string CProbeUpload::_GetNickName(const char* device_no) {
  if (!device_no) {
    OV_LOG(kLogError, "CProbeUpload::_GetNickName - ニックネーム取得不可 DevNo = NULL");
    return std::string();
  }
  CUserListFile users;
  std::string nickname;
  std::string data_folder;
  std::string text;
  if (!users.GetUser(device_no, &nickname, &data_folder, &text) || nickname.empty()) {
    OV_LOG(kLogError, "CProbeUpload::_GetNickName - ニックネーム取得不可 DevNo = %s", device_no);
    return std::string();
  }
  return nickname;
}
