// The map charge's upkeep of the card; see MapCardUpkeep.h.
#include "map/MapCardUpkeep.h"

#include <vector>

#include "CardClear.h"
#include "Charge.h"
#include "ChargeKind.h"
#include "CoreMessages.h"
#include "Folders.h"
#include "Log.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "StringUtil.h"
#include "WinFileSystemLib.h"
#include "files/CardFileText.h"
#include "files/DownloadManageWriter.h"
#include "files/LinkFileRecords.h"
#include "map/MapDataIds.h"
#include "map/MapDownloadListStep.h"
#include "map/RecoverFile.h"
#include "map/ServerPath.h"
#include "util/CoreFileUtil.h"

namespace {

// In the order the upkeep walks them.
constexpr uint32_t kReflectedDataIds[] = {pclink::kDataIdProgram, pclink::kDataIdBtFirmware,
                                          pclink::kDataIdMapSet, pclink::kDataIdMap,
                                          pclink::kDataIdMapData};
// The status a unit record must carry before DeleteTakenOverFolder removes its folder; a record
// with any other status is passed over and leaves the link file untouched.
constexpr int kStatusTakenOver = 1;
// Map data needs a card of at least 7,200,000,000 bytes.
constexpr uint64_t kSmallestMapCard = 7200000000ull;

// Set into _volume.code when no card is present, both at the start of CheckRoom and again in
// MakeRoomForTransfer.
constexpr uint32_t kCodeNoCard = 0x35FF06;
// Set when the disk_space call from the settings cannot read the card's sizes.
constexpr uint32_t kCodeNoSpace = 0x35FFFF;
// Set when a map-set kind meets a card whose total is below kSmallestMapCard, and when even a
// cleared card could not hold the one data set.
constexpr uint32_t kCodeCardTooSmall = 0x35EEEE;
// Set by RecordSizeOrFail when the data set on the PC cannot be measured.
constexpr uint32_t kCodeNoSize = 0x35010A;
// Set when a single-record transfer does not fit the free space; a single record is never given
// room by clearing.
constexpr uint32_t kCodeNoRoom = 0x350109;
// Set when the user agreed to a clear but ClearSDCard returned a nonzero result, which goes into
// _volume.detail.
constexpr uint32_t kCodeClearFailed = 0x350103;
// The code of a link file that cannot take a copied data set's record.
constexpr uint32_t kCodeLinkFileUnusable = 0x30FF03;

// The first record of the id (and, for search records, whose SRCPATH is
// the folder's name, whole); null when there is none.
const CPcLinkRecord* FindRecordOf(const ::CPcLinkFile& file, uint32_t data_id,
                                  const std::string& prefix) {
  // Records are walked in file order, so with several records of the same id and path the first
  // one wins.
  for (const CPcLinkRecord& record : file.GetRecords()) {
    if (record.DataId() != data_id) continue;
    // An empty prefix takes the first record of the id whatever its SRCPATH; only the map's search
    // records are looked up by path.
    if (prefix.empty() || IsSamePathName(record.SrcPath(), prefix)) return &record;
  }
  return nullptr;
}

// The unit's record as the link file's new record; the link file's own
// unit values pass through.
LinkRecordValues FromUnitRecord(const CPcLinkRecord& unit, uint32_t version,
                                const core::CLinkFileRecords& link, const std::string& match) {
  // The version comes from the caller, not from the unit record: the deletion steps pass the
  // unit's own version, UpdateLinkFile the downloaded record's.
  LinkRecordValues values;
  values.data_id = unit.DataId();
  values.version = version;
  values.year = BcdToInt16(unit.Year());
  values.status = unit.Status();
  values.src_path = unit.SrcPath();
  values.dst_path = unit.DstPath();
  values.match_path = match;
  // Only a link-file record with the same id and match path hands on its unit word and byte;
  // without one they keep LinkRecordValues' defaults.
  if (const CPcLinkRecord* old = FindRecordOf(link, unit.DataId(), match)) {
    values.unit_word = old->UnitWord();
    values.unit_value = old->UnitByte();
  }
  return values;
}

// A file kind of 2 gives "SEARCH<n>", any other kind "SD\PC\SEARCH<n>"; with kind 1 and number 3
// that is "SD\PC\SEARCH3". It is matched whole against SRCPATH by FindRecordOf.
std::string SearchPath(const ::CPcLinkFile& unit, int number) {
  return FormatString("%s%d", unit.GetFileKind() == 2 ? "SEARCH" : "SD\\PC\\SEARCH", number);
}

// The folder a taken-over data set's SRCPATH names, strictly below `base`
// and holding nothing the card must keep; false when the path is unfit.
bool TakenOverFolder(char drive, const std::string& base, const std::string& path,
                     std::string* folder) {
  if (!JoinServerPath(base, path, folder)) return false;
  // The trailing backslash is added before the protected-path check, so the check and the later
  // removal see the same folder text.
  AppendBackslash(*folder);
  return !IsProtectedCardPath(drive, *folder);
}

// The bytes a clear of the card leaves on it: the entries it keeps and the
// link file it makes anew.
uint64_t KeptBytesOnCard(char drive) {
  // The link file is counted as kept, as the clear makes it anew; each keep-list row is joined
  // right after the drive letter.
  std::vector<std::string> paths = {::CPcLinkFile::LinkPath(drive)};
  for (const std::string& row : GetCardKeepList()) {
    paths.push_back(FormatString("%c%s", drive, row.c_str()));
  }
  uint64_t kept = 0;
  for (const std::string& path : paths) {
    // A path ending in a backslash is a folder and counts its whole tree; any other path counts
    // one file.
    if (path.back() == '\\') {
      kept += GetFolderTreeSize(path);
      continue;
    }
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // A file that is missing or whose attributes cannot be read adds nothing to the sum.
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
      // The size is built from its two 32-bit halves, so files above 4 GiB are counted in full.
      kept += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  }
  return kept;
}

bool RemoveCardFolder(CWinFileSystemLib& files, const std::string& folder) {
  // A folder that is not there counts as removed, so a second pass over the same folders succeeds.
  if (!PathIsDirectory(folder)) return true;
  return files.RemoveDirectoryAll_RecoverA(folder.c_str(), TRUE) != FALSE;
}

bool WriteLinkRecord(core::CLinkFileRecords& link, const LinkRecordValues& values) {
  if (link.SetDataRecord(values)) return true;
  // The log names the deletion step because its callers are DeleteSearchFolders and
  // DeleteTakenOverFolder; the error is logged, and the caller decides whether to go on.
  OV_LOG(kLogError, "CMapCharge::_DeleteReflectedData - PCLINK.DAT更新失敗 DATAID:%X ERR:0x%08X",
         static_cast<unsigned>(values.data_id), static_cast<unsigned>(GetLastError()));
  return false;
}

}  // namespace

bool CMapCardUpkeep::ScanCard() {
  OV_LOG(kLogInfo, "SDカードスキャン開始");
  // The checker repairs with a forced dismount: only ever of the unit's card.
  if (!IsDiruSDCard(_setting.run.drive)) {
    OV_LOG(kLogError, "CHKDSK対象外(ナビSDではない) DRIVE:0x%02X",
           static_cast<unsigned>(static_cast<unsigned char>(_setting.run.drive)));
    OV_LOG(kLogInfo, "SDカードスキャン終了 0x%08X", 0u);
    return false;
  }
  char windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryA(windows, MAX_PATH);
  // CreateProcessA takes a writable command-line buffer, so the line is kept in a std::string and
  // passed as &line[0]; /F repairs and /X forces the dismount.
  std::string line =
      FormatString("%s\\system32\\chkdsk.exe %c: /F /X", windows, _setting.run.drive);
  // The checker starts in system32 of the Windows folder, with its window hidden.
  const std::string folder = FormatString("%s\\system32", windows);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  bool result = false;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      folder.c_str(), &startup, &process)) {
    OV_LOG(kLogError, "CHKDSK起動失敗 ERR:0x%08X", static_cast<unsigned>(GetLastError()));
  } else {
    // The thread and process handles are held in CHandle objects scoped to this block while the
    // wait runs.
    const CHandle thread(process.hThread);
    const CHandle checker(process.hProcess);
    result = WaitForChecker(checker.Get());
  }
  OV_LOG(kLogInfo, "SDカードスキャン終了 0x%08X", result ? 1u : 0u);
  return result;
}

bool CMapCardUpkeep::WaitForChecker(HANDLE checker) {
  // The abort event is the second handle; without one only the checker is waited on, with a count
  // of 1.
  const HANDLE handles[2] = {checker, _setting.run.abort_event};
  const DWORD count = handles[1] ? 2 : 1;
  // A checker that overruns both waits is left to finish on its own.
  for (int round = 1;; ++round) {
    // With a count of 2 and FALSE, either the checker's exit or the abort event ends the wait;
    // each round waits up to checker_timeout_ms.
    const DWORD waited = WaitForMultipleObjects(count, handles, FALSE, _setting.checker_timeout_ms);
    if (waited == WAIT_OBJECT_0) {
      DWORD exit_code = 0;
      // chkdsk's exit code 0 means no errors and 1 means errors were found and repaired; both
      // count as a good scan, any other code as a failure.
      GetExitCodeProcess(checker, &exit_code);
      if (exit_code == 0) {
        OV_LOG(kLogInfo, "CHKDSK エラーなし");
        return true;
      }
      if (exit_code == 1) {
        OV_LOG(kLogInfo, "CHKDSK エラーがあった為、修復");
        return true;
      }
      OV_LOG(kLogError, "CHKDSKエラー EXTCODE:0x%08X ERR:0x%08X", static_cast<unsigned>(exit_code),
             static_cast<unsigned>(GetLastError()));
      return false;
    }
    // The abort event counts only when it was part of the wait.
    if (count == 2 && waited == WAIT_OBJECT_0 + 1) {
      OV_LOG(kLogError, "CHKDSK ユーザーキャンセル");
      return false;
    }
    // Any other result, such as WAIT_FAILED, ends the wait at once.
    if (waited != WAIT_TIMEOUT) {
      OV_LOG(kLogError, "CHKDSK待機失敗 ERR:0x%08X", static_cast<unsigned>(GetLastError()));
      return false;
    }
    // With a timeout of T the scan gives up after about 2T: the first timeout is logged and the
    // loop waits again, the second ends it.
    if (round == 2) {
      OV_LOG(kLogError, "CHKDSKタイムアウト2回目");
      return false;
    }
    OV_LOG(kLogError, "CHKDSKタイムアウト1回目");
  }
}

MapStepError CMapCardUpkeep::CheckLinkFile() {
  MapStepError error;
  const core::CLinkFileRecords link(CPcLinkFile::kLinkFile, _setting.run.drive);
  // A loaded link file returns the MapStepError as default-built, with no code set.
  if (link.IsLoaded()) return error;
  OV_LOG(kLogError, "CMapCharge::_Proc - PCLINK.DAT読み込み失敗のためダウンロード前に中断 %s",
         ::CPcLinkFile::LinkPath(_setting.run.drive).c_str());
  error.code = kCodeLinkFileUnusable;
  return error;
}

bool CMapCardUpkeep::DeleteReflectedData(int auto_delete) {
  const char drive = _setting.run.drive;
  const core::CLinkFileRecords unit(CPcLinkFile::kUnitInfoFile, drive);
  core::CLinkFileRecords link(CPcLinkFile::kLinkFile, drive);
  // Without both files nothing tells what the unit has taken over.
  if (!unit.IsLoaded() || !link.IsLoaded()) {
    OV_LOG(kLogError,
           "CMapCharge::_DeleteReflectedData - 管理ファイル読み込み失敗 NAVI:%d PCLINK:%d",
           unit.IsLoaded() ? 1 : 0, link.IsLoaded() ? 1 : 0);
    // Missing files are logged but still return true, as every path here does: the caller is never
    // stopped by this upkeep.
    return true;
  }
  CWinFileSystemLib files(_setting.run.abort_event);
  for (const uint32_t data_id : kReflectedDataIds) {
    // The map id always goes on to the local-data step; other ids reach it only when
    // DeleteTakenOverFolder handled a taken-over record.
    if (data_id == pclink::kDataIdMap) {
      DeleteSearchFolders(files, unit, link);
    } else if (!DeleteTakenOverFolder(files, unit, link, data_id)) {
      continue;
    }
    // A nonzero auto_delete removes the PC's data of the id below the version the unit now holds.
    if (auto_delete != 0) DeleteOldLocalData(data_id, unit.GetVersion(data_id));
  }
  return true;
}

void CMapCardUpkeep::DeleteSearchFolders(CWinFileSystemLib& files,
                                         const core::CLinkFileRecords& unit,
                                         core::CLinkFileRecords& link) {
  // A file kind of 2 walks twelve search folders, any other kind five.
  const int folders = unit.GetFileKind() == 2 ? 12 : 5;
  for (int n = 1; n <= folders; ++n) {
    const std::string folder =
        FormatString("%C%s", _setting.run.drive, FormatString(":\\PC\\SEARCH%d\\", n).c_str());
    // Each search folder is removed whether or not the unit has a record for it.
    RemoveCardFolder(files, folder);
    const std::string path = SearchPath(unit, n);
    const CPcLinkRecord* record = FindRecordOf(unit, pclink::kDataIdMap, path);
    // Only search numbers with a unit record get a link-file record, written with the unit's own
    // version.
    if (record) WriteLinkRecord(link, FromUnitRecord(*record, record->Version(), link, path));
  }
}

bool CMapCardUpkeep::DeleteTakenOverFolder(CWinFileSystemLib& files,
                                           const core::CLinkFileRecords& unit,
                                           core::CLinkFileRecords& link, uint32_t data_id) {
  // A data set counts as taken over only when the unit holds a record whose version is not below
  // the link file's and whose status is kStatusTakenOver.
  const CPcLinkRecord* record = FindRecordOf(unit, data_id, std::string());
  if (!record || record->Version() < link.GetVersion(data_id) ||
      record->Status() != kStatusTakenOver) {
    return false;
  }
  const char drive = _setting.run.drive;
  std::string path = record->SrcPath();
  std::string base = FormatString("%c:\\", drive);
  // For file kind 2 the map-set id also removes the KOLTRA58 folder at the root and keeps the card
  // root as base, while every other id resolves under "\PC\"; for other kinds a leading "SD"
  // segment is dropped instead.
  if (unit.GetFileKind() == 2) {
    if (data_id == pclink::kDataIdMapSet) {
      const std::string model = FormatString("%C:\\%s\\", drive, "KOLTRA58");
      OV_LOG(kLogInfo, "AllDataKOLFolder delete.: %s", model.c_str());
      RemoveCardFolder(files, model);
    } else {
      base += "PC\\";
    }
  } else if (path.compare(0, 2, "SD") == 0 &&
             (path.size() == 2 || path[2] == '\\' || path[2] == '/')) {
    // "SD\PC\PROGRAM" names "\PC\PROGRAM" of the card.
    path.erase(0, path.size() == 2 ? 2 : 3);
  }
  std::string folder;
  // The unit's path decides what goes: never the card's root, its "\PC\"
  // or anything holding the files a card keeps.
  if (!TakenOverFolder(drive, base, path, &folder)) {
    OV_LOG(kLogError, "CMapCharge::_DeleteReflectedData - 削除対象外のパス DATAID:%X PATH:%s",
           static_cast<unsigned>(data_id), path.c_str());
  } else {
    OV_LOG(kLogInfo, "SDフォルダ削除:%s", folder.c_str());
    RemoveCardFolder(files, folder);
  }
  // The link record is written even when the path was refused, and true is returned, so the caller
  // still deletes old local data for the id.
  WriteLinkRecord(link, FromUnitRecord(*record, record->Version(), link, std::string()));
  return true;
}

// The records of the id come with the detail 0x99, which names no data set
// of the server's; every detail kept on the PC for the kind is meant.
void CMapCardUpkeep::DeleteOldLocalData(uint32_t data_id, uint32_t version) {
  CDownloadList kinds;
  // AddByDataId fills the list with the records of the id; only each record's data kind is used
  // here.
  CMapDownloadListStep::AddByDataId(data_id, &kinds);
  const std::string& folder = _setting.run.data_folder;
  for (const CDownloadListData& record : kinds.GetRecords()) {
    // A manage writer is made for each kind, and every detail it keeps for that kind is cleared
    // below the version.
    core::CDownloadManageWriter manage(folder);
    for (const uint8_t detail : manage.MinorsOf(record.data_kind)) {
      manage.DeleteLocalDataUnderVersion(record.data_kind, detail, version, folder);
    }
  }
}

MapStepError CMapCardUpkeep::CheckVolume(bool whole, const CDownloadListData& record,
                                         const TransferSizes& sizes) {
  // _volume is reset before each check; CheckRoom's bool is dropped and the outcome is read from
  // the code and detail it leaves.
  _volume = MapStepError();
  CheckRoom(whole, record, sizes);
  return _volume;
}

bool CMapCardUpkeep::CheckRoom(bool whole, const CDownloadListData& record,
                               const TransferSizes& sizes) {
  OV_LOG(kLogTrace, "CMapCharge::_ChkSDVolume - Start");
  if (!IsCardPresent(_setting.run.drive)) {
    _volume.code = kCodeNoCard;
    OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカード未接続");
    return false;
  }
  const std::string root = FormatString("%c:\\", _setting.run.drive);
  ULARGE_INTEGER free_bytes = {};
  ULARGE_INTEGER total_bytes = {};
  ULARGE_INTEGER total_free = {};
  // free_bytes decides whether the data fits; total_bytes is the card's capacity, used for the
  // map-set minimum and the after-clear estimate.
  if (!_setting.disk_space(root.c_str(), &free_bytes, &total_bytes, &total_free)) {
    _volume.code = kCodeNoSpace;
    OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカード容量取得失敗");
    return false;
  }
  // A map-set kind needs a large enough card whatever its free space.
  if (IsMapSetKind(record.data_kind) && total_bytes.QuadPart < kSmallestMapCard) {
    _volume.code = kCodeCardTooSmall;
    OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカードサイズ過小 %dKB",
           static_cast<int>(total_bytes.QuadPart / 1024));
    return false;
  }
  // A whole transfer is measured by sizes.total, a single one by its record's size.
  uint64_t needed = sizes.total;
  if (!whole && !RecordSizeOrFail(record, sizes.record, &needed)) return false;
  const uint64_t free_now = free_bytes.QuadPart;
  // The fit is strict: 100 bytes needed against 100 free does not fit and goes on to the room
  // steps.
  if (needed < free_now) {
    OV_LOG(kLogInfo, "CMapCharge::_ChkSDVolume - End(%d)", 1);
    return true;
  }
  OV_LOG(kLogInfo, "CMapCharge::_ChkSDVolume - サイズオーバー CHARGE:%lld(%s) SD:%lld",
         static_cast<long long>(needed), whole ? "全" : "単", static_cast<long long>(free_now));
  if (!whole) {
    OV_LOG(kLogInfo, "CMapCharge::_ChkSDVolume - 容量が不足しています。転送を中断します。[ID:%02x]",
           record.data_kind);
    _volume.code = kCodeNoRoom;
    return false;
  }
  // Only a whole transfer may make room by deleting charged data or clearing the card.
  return MakeRoomForTransfer(record, sizes.record, needed, free_now, total_bytes.QuadPart);
}

bool CMapCardUpkeep::RecordSizeOrFail(const CDownloadListData& record,
                                      const std::optional<uint64_t>& known, uint64_t* size) {
  // A size already known from sizes.record is used without touching the PC's files.
  if (known) {
    *size = *known;
    return true;
  }
  CRecoverFile recover(_setting.run.abort_event);
  recover.SetDataFolder(_setting.run.data_folder);
  *size = 0;
  // CheckFile returning 0 means the size was measured into *size.
  if (recover.CheckFile(size, record.version, _setting.run.data_folder, _setting.run.drive,
                        record.data_kind, record.detail, CRecoverFile::kCheckSize, 1) == 0) {
    return true;
  }
  // The system error of the failed measurement goes into _volume.detail beside kCodeNoSize.
  _volume.detail = recover.GetLastSystemError();
  // The data set cannot be measured: the next run fetches it again.
  core::CDownloadManageWriter manage(_setting.run.data_folder);
  // The manage record is rewritten, keeping its local path, only when one exists for this kind,
  // detail and version.
  if (manage.GetDLManage(record.data_kind, record.detail, record.version)) {
    manage.SetDLManage(record.data_kind, record.detail, record.version, 0, 0,
                       manage.DLManageData().LocalPath());
  }
  OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカード容量確認時のエラー");
  _volume.code = kCodeNoSize;
  return false;
}

bool CMapCardUpkeep::MakeRoomForTransfer(const CDownloadListData& first,
                                         const std::optional<uint64_t>& known, uint64_t needed,
                                         uint64_t free_bytes, uint64_t capacity) {
  // The card is checked again before the room steps read and delete from it.
  if (!IsCardPresent(_setting.run.drive)) {
    _volume.code = kCodeNoCard;
    OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカード未接続");
    return false;
  }
  uint64_t charged = 0;
  GetMapChargeFolderSize(_setting.run.drive, charged);
  // The steps go from least to most loss. With 2 GB free, 3 GB charged, 6 GB needed and one set of
  // 4 GB, the first step fails (6 is not below 5), the second fails (4 is not below 2) and the
  // third clears the charged data (4 is below 5).
  if (needed < free_bytes + charged) {
    OV_LOG(kLogTrace,
           "CMapCharge::_ChkSDVolume - SD転送済みマップチャージサイズ比較で転送可能 - "
           "転送済みデータ削除");
    ClearMapChargedData();
    return true;
  }
  uint64_t one = 0;
  // From here only the first data set is measured, not the whole transfer.
  if (!RecordSizeOrFail(first, known, &one)) return false;
  if (one < free_bytes) {
    OV_LOG(kLogInfo, "CMapCharge::_ChkSDVolume - マップチャージサイズ単品比較で転送可能");
    return true;
  }
  if (one < free_bytes + charged) {
    OV_LOG(kLogInfo,
           "CMapCharge::_ChkSDVolume - SD転送済みマップチャージサイズ単品比較で転送可能 - "
           "転送済みデータ削除");
    ClearMapChargedData();
    return true;
  }
  // A clear that could not make room would take the user's files for
  // nothing: the card itself is too small then, and nobody is asked.
  const uint64_t kept = KeptBytesOnCard(_setting.run.drive);
  // The space a clear would leave is floored at 0. A card of 8,000,000,000 bytes keeping
  // 1,000,000,000 leaves 7,000,000,000; a set of exactly that size is refused, as the comparison
  // is not strict.
  const uint64_t emptied = capacity > kept ? capacity - kept : 0;
  if (one >= emptied) {
    _volume.code = kCodeCardTooSmall;
    OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカードサイズ過小 %dKB",
           static_cast<int>(capacity / 1024));
    OV_LOG(kLogInfo, "CMapCharge::_ChkSDVolume - クリア後も容量不足 CHARGE:%lld SD:%lld",
           static_cast<long long>(one), static_cast<long long>(emptied));
    return false;
  }
  return AskCardClear();
}

bool CMapCardUpkeep::AskCardClear() {
  DWORD error = 0;
  // Only a yes answer goes on; no, abort, a failed wait, and any other answer all end with
  // CHARGE_RESULT_ABORT.
  switch (_questions.Ask(_setting.run, CMapQuestions::kQuestionCardClear, kMsgMapLicense, 239, 0,
                         &error)) {
    case CMapQuestions::kAnswerYes: {
      // ClearSDCard returning 0 means the card was cleared, and the transfer may go on.
      const DWORD cleared = ClearSDCard(_setting.run.drive, true, false);
      if (cleared == 0) {
        OV_LOG(kLogTrace, "CMapCharge::_ChkSDVolume - SDカード内データクリア");
        return true;
      }
      _volume.detail = cleared;
      _volume.code = kCodeClearFailed;
      OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカード内データクリア失敗");
      return false;
    }
    case CMapQuestions::kAnswerNo:
      OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - ユーザSDクリアキャンセル");
      break;
    case CMapQuestions::kAnswerAbort:
      OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - ユーザキャンセル");
      break;
    case CMapQuestions::kAnswerWaitFailed:
      OV_LOG(kLogError, "CMapCharge::_ChkSDVolume - SDカードクリア確認時の異常[ERR:0x%08X]",
             static_cast<unsigned>(error));
      break;
  }
  _volume.code = CHARGE_RESULT_ABORT;
  return false;
}

bool CMapCardUpkeep::ClearMapChargedData() {
  // DeleteMapChargeFolder's nonzero result goes into _volume.detail. The function still returns
  // true: failures of either step are only logged, and the transfer goes on.
  const DWORD folders = DeleteMapChargeFolder(_setting.run.drive);
  const bool link = CopyOutingFile(_setting.run.drive, true);
  if (folders != 0 || !link) {
    _volume.detail = folders;
    OV_LOG(kLogError, "CMapCharge::_ClearMapChargedData - ClearData:%08X PCLINK:%s",
           static_cast<unsigned>(folders), link ? "成功" : "失敗");
  }
  OV_LOG(kLogInfo, "CMapCharge::_ClearMapChargedData - End(%d)", 1);
  return true;
}

bool CMapCardUpkeep::UpdateLinkFile(const CDownloadListData& record, int topic_no) {
  OV_LOG(kLogTrace, "CMapCharge::_UpDatePCLinkFile - Start");
  const char drive = _setting.run.drive;
  const core::CLinkFileRecords unit(CPcLinkFile::kUnitInfoFile, drive);
  core::CLinkFileRecords link(CPcLinkFile::kLinkFile, drive);
  // A negative result from DataIdOfKind means the kind has no id; the unit record is then not
  // looked up and the update fails.
  const int64_t data_id = DataIdOfKind(record.data_kind);
  // The link file gets the version of the downloaded record, read from its version text.
  const uint32_t version = record.GetVersionNumber();
  bool result = false;
  const CPcLinkRecord* unit_record =
      data_id < 0 ? nullptr : FindRecordOf(unit, static_cast<uint32_t>(data_id), std::string());
  if (!unit_record) {
    OV_LOG(kLogError, "CMapCharge::_UpDatePCLinkFile - お出かけ管理ファイル 更新データ取得失敗");
  } else if (data_id != pclink::kDataIdMap) {
    result = link.SetDataRecord(FromUnitRecord(*unit_record, version, link, std::string()));
  } else if (topic_no == 0) {
    OV_LOG(kLogError, "CMapCharge::_UpDatePCLinkFile - パラメータ不正");
  } else {
    const std::string path = SearchPath(unit, topic_no);
    const CPcLinkRecord* search = FindRecordOf(unit, pclink::kDataIdMap, path);
    if (!search) {
      OV_LOG(kLogError, "CMapCharge::_UpDatePCLinkFile - お出かけ管理ファイル 更新データ取得失敗");
    } else {
      result = link.SetDataRecord(FromUnitRecord(*search, version, link, path));
    }
  }
  OV_LOG(kLogInfo, "CMapCharge::_UpDatePCLinkFile - End(%d)", result ? 1 : 0);
  return result;
}
