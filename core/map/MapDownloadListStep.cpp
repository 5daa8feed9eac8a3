// The map charge's download list; see MapDownloadListStep.h.
#include "map/MapDownloadListStep.h"

#include "ConnectionFile.h"
#include "ChargeRequestParameters.h"
#include "Folders.h"
#include "Handle.h"
#include "HttpExchange.h"
#include "Log.h"
#include "OstrovelleLite/DownloadManageFile.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "StringUtil.h"
#include "WinFileSystemLib.h"
#include "WinHttpWrapper.h"
#include "map/CardFileCopy.h"
#include "map/MapDataIds.h"
#include "map/MapFormClient.h"
#include "map/ServerPath.h"
#include "util/CoreFileUtil.h"
#include "util/GZipIF.h"

namespace {

// A unit-info status for which IsDownloaded counts a data set as not on the unit, even when the PC
// holds it whole.
constexpr int kStatusNotOnCard = 0xFFF;

}  // namespace

bool CMapDownloadListStep::BuildRequest(std::string* url, std::string* body) {
  // The unit's versions and identity come from the card's unit-info file; without that file no
  // request can be built.
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, _run.drive);
  if (!unit.IsLoaded()) {
    OV_LOG(kLogError,
           "CMapCharge::_GetDownloadList - "
           "ダウンロードリスト取得時のお出かけ管理ファイル読み込み失敗[ERR:0x%08X]",
           static_cast<unsigned>(GetLastError()));
    _error.code = 0x3FF03;
    return false;
  }
  // A unit-info file of kind 2 sends 1 as the Bluetooth firmware version instead of the version
  // recorded for it.
  const uint32_t firmware =
      unit.GetFileKind() == 2 ? 1 : unit.GetVersion(pclink::kDataIdBtFirmware);
  core::CChargeRequestParameters parameters;
  const bool set = parameters.SetDownloadListParameter(
      unit.GetVersion(pclink::kDataIdMapData), unit.GetVersionByPath(std::string()),
      unit.GetVersion(pclink::kDataIdProgram), firmware, unit.GetVersion(pclink::kDataIdZudov),
      unit.GetDeviceNo().c_str(), unit.GetCcidHead());
  // The shared connection file takes the parameters before set is checked, so it holds them even
  // when building them failed. Form 16 gives both the body and the URL.
  CConnectionFile& connections = CConnectionFile::GetInstance();
  connections.SetParameters(parameters);
  if (!set || !connections.BuildFormData(16, body)) {
    OV_LOG(
        kLogError,
        "CMapCharge::_GetDownloadList - ダウンロードリスト取得時のPOSTデータ生成失敗[ERR:0x%08X]",
        static_cast<unsigned>(GetLastError()));
    _error.code = 0x3FF05;
    return false;
  }
  *url = connections.GetUrl(16);
  return true;
}

// The plain reply as "_SRC" beside the list; the client is not asked to
// save it, since it refuses to save an empty reply and the empty list is an
// answer of its own.
bool CMapDownloadListStep::WriteReplyFile(CWinFileSystemLib& files, const std::string& path,
                                          const std::vector<char>& reply) {
  // CREATE_ALWAYS replaces a _SRC left by an earlier run; success needs every byte written.
  CFileHandle file = files.CreateFile_Recover(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!file) return false;
  DWORD written = 0;
  const auto size = static_cast<DWORD>(reply.size());
  return files.WriteFile_Recover(file.Get(), reply.data(), size, &written, nullptr) &&
         written == size;
}

uint32_t CMapDownloadListStep::Store(const CWinHttpWrapper& http, const std::string& path,
                                     CDownloadList* parsed) {
  const std::string source = path + "_SRC";
  const std::vector<char>& reply = http.GetReply();
  CWinFileSystemLib files(_run.abort_event);
  uint32_t server_code = 0;
  // The reply is parsed before anything is written, so a refused reply leaves the file at path as
  // it was. The server code is merged into the result: 0x12 gives 0x230012.
  if (!CDownloadList::SetDownloadList(reply.data(), &server_code, parsed, reply.size())) {
    OV_LOG(kLogError,
           "CMapCharge::_GetDownloadList - ダウンロードリスト取得時のデータエラー[ERR:0x%08X]",
           static_cast<unsigned>(server_code));
    return server_code | 0x230000;
  }
  // An empty reply that parsed is a success with nothing kept: code 0, and the old file at path
  // untouched.
  if (reply.empty()) {
    OV_LOG(kLogError, "CMapCharge::_GetDownloadList - ダウンロードリストに取得対象データ情報無し");
    return 0;
  }
  // Packed beside the old list and then put in its place, so that a list
  // that cannot be written leaves the previous one whole.
  const std::string packed = path + "_NEW";
  CGZipIF gzip(_run.abort_event);
  uint32_t code = 0;
  // Write, pack and move run in this order and stop at the first failure. Each failure gives the
  // same code, with the detail taken from the library that failed.
  if (!WriteReplyFile(files, source, reply)) {
    _error.detail = files.LastError();
    code = 0x430105;
  } else if (!gzip.GZipFile(source, packed)) {
    _error.detail = gzip.LastError();
    code = 0x430105;
  } else if (!files.MoveFileEx_Recover(packed.c_str(), path.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    _error.detail = files.LastError();
    code = 0x430105;
  }
  if (code) {
    OV_LOG(kLogError, "CMapCharge::_GetDownloadList - ダウンロードリスト暗号化失敗[ERR:0x%08X]",
           static_cast<unsigned>(*_error.detail));
    // A half-written _NEW is removed only on failure; after a successful move it no longer exists.
    files.DeleteFile_Recover(packed.c_str());
  }
  // The plain _SRC copy is removed in every case once Store is past the parse.
  files.DeleteFile_Recover(source.c_str());
  return code;
}

bool CMapDownloadListStep::Fetch(const std::string& path, CMapFormClient& client,
                                 CDownloadList* parsed) {
  // An empty path ends the step before any request and leaves the error code as it was.
  if (path.empty()) return false;
  OV_LOG(kLogTrace, "CMapCharge::_GetDownloadList - Start");
  std::string url;
  std::string body;
  if (!BuildRequest(&url, &body)) {
    OV_LOG(kLogTrace, "CMapCharge::_GetDownloadList - End(%d)", 0);
    return false;
  }
  const std::string& folder = _run.data_folder;
  // A folder that cannot be made is only logged, and the request still goes out.
  if (!PathCreateDirectory(folder)) {
    OV_LOG(kLogError, "CMapCharge::_GetDownloadList - フォルダ作成失敗[ERR:0x%08X] %s",
           static_cast<unsigned>(GetLastError()), folder.c_str());
  }
  HttpExchange exchange;
  CWinHttpWrapper& http = client.Post(_run.drive, _run.abort_event, url, body, &exchange);
  uint32_t code = 0;
  // Each stage maps to one code. Preparing and opening share one, an abort has its own, and a
  // failed wait has another; only kDone with result 0 reaches Store.
  switch (exchange.stage) {
    case HttpExchange::kPrepareFailed:
      OV_LOG(kLogError,
             "CMapCharge::_GetDownloadList - ダウンロードリスト初期化時の失敗[ERR:0x%08X]",
             static_cast<unsigned>(exchange.error));
      code = 0x140004;
      break;
    case HttpExchange::kOpenFailed:
      OV_LOG(kLogError, "CMapCharge::_GetDownloadList - ダウンロードリスト接続時の失敗[ERR:0x%08X]",
             static_cast<unsigned>(exchange.error));
      code = 0x140004;
      break;
    case HttpExchange::kAborted:
      OV_LOG(kLogInfo, "CMapCharge::_GetDownloadList - ダウンロードリスト取得時のユーザキャンセル");
      code = 0x3FF00;
      break;
    case HttpExchange::kWaitFailed:
      OV_LOG(kLogError, "CMapCharge::_GetDownloadList - ダウンロードリスト取得時の失敗[ERR:0x%08X]",
             static_cast<unsigned>(exchange.error));
      code = 0x3FFFF;
      break;
    case HttpExchange::kDone:
      if (exchange.result != 0) {
        OV_LOG(kLogError,
               "CMapCharge::_GetDownloadList - ダウンロードリスト取得時のエラー[RES:0x%08X]",
               static_cast<unsigned>(exchange.result));
        // The server's result loses bit 28 and takes the 0x130000 bits: 0x10000005 gives 0x130005.
        code = (exchange.result & 0xEFFFFFFF) | 0x130000;
      } else {
        code = Store(http, path, parsed);
      }
      break;
  }
  // The code is stored whatever the stage, and only 0 counts as success.
  _error.code = code;
  const bool result = code == 0;
  OV_LOG(kLogTrace, "CMapCharge::_GetDownloadList - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapDownloadListStep::Analyze(const CDownloadList& parsed) {
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeDownloadList - Start");
  CDownloadList list;
  CDownloadList::GetDownloadList(&list, parsed);
  CDownloadList& chosen = _chosen;
  // The chosen list and its size restart at each call, so a second analysis does not add to the
  // first.
  chosen.Clear();
  _chosen_size = 0;
  // An empty list sets the no-data code, but Analyze still returns true, so callers tell this case
  // by the code.
  if (list.IsEmpty()) {
    OV_LOG(kLogInfo, "CMapCharge::_AnalyzeDownloadList - データ無し");
    _error.code = 0xFF02;
  }
  for (CDownloadListData& record : list.GetRecords()) {
    // Records the server gave a nonzero result are skipped before any check against the card.
    if (record.result != 0) {
      OV_LOG(kLogTrace,
             "CMapCharge::_AnalyzeDownloadList - "
             "データダウンロード対象外[Data種別:%02X][結果Status:%d]",
             record.data_kind, record.result);
    } else if (!IsSafeServerNamePart(record.version)) {
      // The version text names the data set's folder on the PC.
      OV_LOG(kLogError,
             "CMapCharge::_AnalyzeDownloadList - 不正なデータバージョン[Data種別:%02X][DataVer:%s]",
             record.data_kind, record.version.c_str());
    } else if (CheckRecord(&chosen, &record)) {
      // Only chosen records add their size, so ChosenSize is the sum over Chosen.
      _chosen_size += record.size;
    } else {
      OV_LOG(
          kLogTrace,
          "CMapCharge::_AnalyzeDownloadList - データダウンロード対象外[Data種別:%02X][DataVer:%s]",
          record.data_kind, record.version.c_str());
    }
  }
  if (!chosen.IsEmpty()) {
    OV_LOG(kLogInfo, "CMapCharge::_AnalyzeDownloadList - ダウンロードリスト %dレコード",
           static_cast<int>(chosen.GetCount()));
  } else if (!list.IsEmpty()) {
    OV_LOG(kLogInfo, "CMapCharge::_AnalyzeDownloadList - データ無し");
    _error.code = 0xFF02;
  }
  // The list is sorted once, after all appends, so the order CheckVersion appended in is not kept.
  chosen.Sort();
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeDownloadList - End(%d)", 1);
  return true;
}

bool CMapDownloadListStep::CheckRecord(CDownloadList* chosen, CDownloadListData* record) {
  OV_LOG(kLogTrace, "CMapCharge::_CheckRecord - Start");
  // The downloaded mark is set before CheckVersion appends the record, so the chosen record
  // carries it; Agree reads it to skip the confirmation.
  if (IsDownloaded(record->data_kind, record->detail, record->version)) {
    OV_LOG(kLogTrace,
           "CMapCharge::_CheckRecord - 当該データダウンロード済み[Data種別:%02X][DataVer:%s]",
           record->data_kind, record->version.c_str());
    record->downloaded = true;
  }
  const bool result = CheckVersion(chosen, *record);
  OV_LOG(kLogTrace, "CMapCharge::_CheckRecord - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapDownloadListStep::IsDownloaded(uint8_t kind, uint8_t detail, const std::string& version) {
  OV_LOG(kLogTrace, "CMapCharge::_IsDownload - Start");
  CDownloadManageFile manage(_run.data_folder);
  // The PC's manage file must hold the kind, detail and version at 100 percent progress before the
  // card is read.
  bool result =
      manage.GetDLManage(kind, detail, version) && manage.DLManageData().Progress() == 100;
  if (result) {
    const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, _run.drive);
    // Being whole on the PC is not enough: the card's status for the kind's data id must differ
    // from kStatusNotOnCard.
    result = unit.GetStatus(static_cast<uint32_t>(DataIdOfKind(kind))) != kStatusNotOnCard;
  }
  OV_LOG(kLogTrace, "CMapCharge::_IsDownload - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapDownloadListStep::CardVersionOfKind(uint8_t kind, uint32_t* version) {
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, _run.drive);
  const int64_t data_id = DataIdOfKind(kind);
  // Kinds outside kDataIdTable have no version, and CheckVersion then sets its invalid-kind code.
  if (data_id < 0) return false;
  // The search data's version is the highest of its folders'.
  *version = data_id == pclink::kDataIdMap ? unit.GetVersionByPath(std::string())
                                           : unit.GetVersion(static_cast<uint32_t>(data_id));
  return true;
}

bool CMapDownloadListStep::CheckVersion(CDownloadList* chosen, const CDownloadListData& record) {
  OV_LOG(kLogTrace, "CMapCharge::_CheckVer - Start");
  bool result = false;
  uint32_t card = 0;
  if (!CardVersionOfKind(record.data_kind, &card)) {
    OV_LOG(kLogTrace, "CMapCharge::_CheckVer - データ種別不正[不正となったデータ種別:%02X]",
           record.data_kind);
    // An unknown kind sets the code, but the record is only skipped and Analyze goes on with the
    // rest.
    _error.code = 0x30102;
  } else {
    const uint32_t server = record.GetVersionNumber();
    // Only a strictly newer server version is chosen: card 0x0102 against server 0x0103 appends,
    // while equal versions do not.
    if (card < server) {
      chosen->Append(record);
      result = true;
    } else {
      OV_LOG(kLogTrace,
             "CMapCharge::_CheckVer - ダウンロード対象外データ[SD:0x%08X][Server:0x%08X]",
             static_cast<unsigned>(card), static_cast<unsigned>(server));
    }
  }
  OV_LOG(kLogTrace, "CMapCharge::_CheckVer - End(%d)", result ? 1 : 0);
  return result;
}

int CMapDownloadListStep::AddByDataId(uint32_t data_id, CDownloadList* list) {
  int added = 0;
  for (const DataIdRow& row : kDataIdTable) {
    // Every row with the data id adds one record, in table order. kDataIdMapData matches kinds 2
    // and 3, so the result is 2.
    if (row.data_id != data_id) continue;
    CDownloadListData record;
    record.data_kind = row.kind;
    record.detail = 0x99;
    CDownloadList::AddDownloadList(record, list);
    ++added;
  }
  return added;
}

MapStepError CMapDownloadListStep::TransmitPlain(char drive, HANDLE abort_event,
                                                 const std::string& list_path) {
  const std::string card = FormatString("%C%s%s", drive, ":\\PC\\", "DL.LST");
  CWinFileSystemLib files(abort_event);
  // The unit reads the old list until the new one lies whole beside it.
  const std::string temp = CardTempPathOf(card);
  // A temporary file left from an earlier attempt is removed before unpacking into it.
  files.DeleteFile_Recover(temp.c_str());
  CGZipIF gzip(abort_event);
  const bool unpacked = gzip.UnGZipFile_Recover(list_path, temp);
  // A failed unpack removes its partial file, so only a whole list can be put in place.
  if (!unpacked) files.DeleteFile_Recover(temp.c_str());
  MapStepError error;
  if (!unpacked || !PutCardFileInPlace(files, temp, card)) {
    error.code = 0x350260;
    // The detail comes from the step that failed: the gzip library when unpacking failed, the file
    // library when placing the file failed.
    error.detail = unpacked ? files.LastError() : gzip.LastError();
    OV_LOG(kLogError, "CMapCharge::_TransmitDLLST - ダウンロードリスト復号化失敗[ERR:0x%08X]",
           static_cast<unsigned>(*error.detail));
  }
  return error;
}
