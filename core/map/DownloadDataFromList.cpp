// The map charge's data download: the walk over the chosen records and the
// configuration steps; see DownloadDataFromList.h. The pieces are fetched in
// DownloadDataPieces.cpp.
#include "map/DownloadDataFromList.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "ChargeKind.h"
#include "CompleteNotifyFile.h"
#include "ConnectionFile.h"
#include "CoreMessages.h"
#include "Folders.h"
#include "Log.h"
#include "OstrovelleLite/UserAgent.h"
#include "OstrovelleLite/WholeFile.h"
#include "RetryPause.h"
#include "StringUtil.h"
#include "files/DownloadManageWriter.h"
#include "map/MapDataIds.h"
#include "map/MapDataPaths.h"
#include "map/MapFormClient.h"
#include "map/RNW_ParseConf.h"
#include "map/ServerPath.h"

namespace {

// Handed to WaitForExchange together with the run's abort event on every request; 100000 ms is 100
// seconds.
constexpr DWORD kStopWaitMs = 100000;

// A conf-URL reply must begin with one of these two prefixes. A reply that begins with neither
// leaves the address empty with result 0, and _GetConfUrl then turns that into a failure.
const char kConfUrlPrefix[] = "CONF-URL=";
const char kErrorCodePrefix[] = "ErrorCode=";

// compare(0, n, prefix) on a text shorter than the prefix compares the whole text and is nonzero,
// so a reply shorter than its prefix never matches.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// The text after the prefix up to the line end. A bare CR or LF ends the
// line as CR LF does, as in the download list.
std::string LineAfter(const std::string& text, size_t prefix_length) {
  // Without any CR or LF the rest of the text is taken. Example: "CONF-URL=abc\r\n" with length 9
  // gives "abc", and "ErrorCode=12" with length 10 gives "12". Only the first line after the
  // prefix is read.
  const size_t end = text.find_first_of("\r\n", prefix_length);
  return text.substr(prefix_length,
                     end == std::string::npos ? std::string::npos : end - prefix_length);
}

}  // namespace

// Log texts and result codes for one step, as _Exchange reads them; the field order follows
// StepTexts. Both conf steps report failures with the same codes, so a caller cannot tell from the
// code alone which of the two failed.
const CDownloadDataFromList::StepTexts CDownloadDataFromList::kConfUrlTexts = {
    "CDownloadDataFromList::_GetConfUrl - ConfURI取得時のエラー",
    "CDownloadDataFromList::_GetConfUrl - ConfURI取得時のエラー",
    "ConfURI取得時のWINHTTPエラー時リトライ",
    "ConfURLダウンロード取得時のエラー終了",
    "CDownloadDataFromList::_GetConfUrl - ConfURI取得時の中断",
    "CDownloadDataFromList::_GetConfUrl - ConfURI取得時のユーザキャンセル",
    "CDownloadDataFromList::_GetConfUrl - ConfURI取得時の失敗",
    "CDownloadDataFromList::_GetConfUrl - ConfURI取得接続時の失敗",
    "CDownloadDataFromList::_GetConfUrl - ConfURI取得初期化時の失敗",
    CDownloadDataFromList::kConfAborted,
    CDownloadDataFromList::kConfUnusable,
    CDownloadDataFromList::kConfTransferAborted,
    CDownloadDataFromList::kConfNotOpened,
    CDownloadDataFromList::kConfFailedBase,
};

const CDownloadDataFromList::StepTexts CDownloadDataFromList::kConfTexts = {
    "CDownloadDataFromList::_GetConf - Conf取得時のエラー",
    "CDownloadDataFromList::_GetConf - Conf取得時のエラー",
    "Conf取得時のWINHTTPエラー時リトライ",
    "Confダウンロード取得時のエラー終了",
    "CDownloadDataFromList::_GetConf - Conf取得時の中断",
    "CDownloadDataFromList::_GetConf - Conf取得時のユーザキャンセル",
    "CDownloadDataFromList::_GetConf - Conf取得時の失敗",
    "CDownloadDataFromList::_GetConf - Conf取得接続時の失敗",
    "CDownloadDataFromList::_GetConf - Conf取得初期化時の失敗",
    CDownloadDataFromList::kConfAborted,
    CDownloadDataFromList::kConfUnusable,
    CDownloadDataFromList::kConfTransferAborted,
    CDownloadDataFromList::kConfNotOpened,
    CDownloadDataFromList::kConfFailedBase,
};

// Null entries are skipped, because _Exchange tests error_first and retries_over before logging,
// so a failed piece try writes only the main error line and no give-up line.
const CDownloadDataFromList::StepTexts CDownloadDataFromList::kPieceTexts = {
    nullptr,
    "CDownloadDataFromList::_DataDownload - データダウンロード取得時のエラー",
    "CDownloadDataFromList::_DataDownload - WINHTTPエラー時リトライ",
    nullptr,
    "CDownloadDataFromList::_DataDownload - データダウンロード取得時の中断",
    "CDownloadDataFromList::_DataDownload - データダウンロード時のユーザキャンセル",
    "CDownloadDataFromList::_DataDownload - データダウンロード時の失敗",
    "CDownloadDataFromList::_DataDownload - データダウンロード接続試行時の失敗",
    "CDownloadDataFromList::_DataDownload - データダウンロード初期化時の失敗",
    CDownloadDataFromList::kPieceAborted,
    CDownloadDataFromList::kPieceWaitFailed,
    CDownloadDataFromList::kPieceTransferAborted,
    CDownloadDataFromList::kPieceNotOpened,
    CDownloadDataFromList::kPieceFailedBase,
};

// The pause is kept in milliseconds, so a wait of 5 becomes 5000. A chain exists from the start,
// and each record replaces it with a fresh one.
CDownloadDataFromList::CDownloadDataFromList(uint32_t retry_wait_s, uint32_t retry_limit)
    : _retry_wait_ms(retry_wait_s * 1000),
      _retry_limit(retry_limit),
      _chain(std::make_unique<CConfImageChain>()) {}

// Stored only; _Transfer applies them to every later request, so calling this before StartDownload
// makes the whole run use them.
void CDownloadDataFromList::SetHttpTuning(const HttpTimeouts& timeouts, DWORD empty_read_pause_ms) {
  _timeouts = timeouts;
  _empty_read_pause_ms = empty_read_pause_ms;
}

// A null event never counts as aborted. Any wait result other than a timeout counts as aborted,
// and that includes a failed wait.
bool CDownloadDataFromList::_IsAborted() const {
  return _setting.run.abort_event &&
         WaitForSingleObject(_setting.run.abort_event, 0) != WAIT_TIMEOUT;
}

// Swaps a record's size from the list for the real total of its image tree. Example: a total of
// 1000 with old 300 and new 500 gives 1200. When the total is not above the old size (200 with old
// 300), it becomes just the new size, so it never wraps below zero.
void CDownloadDataFromList::ReplaceProgressDLFileSize(uint64_t old_size, uint64_t new_size) {
  OV_LOG(kLogInfo, "CMapCharge::ReplaceProgressDLFileSize - OLD:TotalSize = %lld ",
         static_cast<long long>(_download_total));
  _download_total = _download_total > old_size ? _download_total - old_size + new_size : new_size;
  OV_LOG(kLogInfo, "CMapCharge::ReplaceProgressDLFileSize - NEW:TotalSize = %lld",
         static_cast<long long>(_download_total));
}

// Without a map update every record is taken except those of order 1. With one, map-set kinds are
// always taken and the others only when their order is nonzero. StartDownload uses this one test
// for the total and for the walk, so the two agree.
bool CDownloadDataFromList::IsTaken(const CDownloadListData& record, bool map_update) {
  if (!map_update) return record.order != 1;
  return IsMapSetKind(record.data_kind) || record.order != 0;
}

// Maps the download phase onto 10 to 55 percent. Example: 300 done of 1000 gives 0.3 × 45 = 13.5,
// cut to 13, plus 10 gives 23. A zero total gives 10, the start of the phase.
uint32_t CDownloadDataFromList::Percentage(uint64_t done, uint64_t list_total) {
  if (list_total == 0) return 10;
  // Images may give more than the list said; the phase ends at 55 all the same.
  const double share = static_cast<double>(done) / static_cast<double>(list_total);
  const uint32_t part = share >= 1.0 ? 45 : static_cast<uint32_t>(share * 45);
  return part + 10;
}

// Called with kHttpStatusFlag already cleared, so transport errors and server statuses are checked
// against one list. Any code not listed ends the step at its first failure.
bool CDownloadDataFromList::IsRetryable(DWORD code) {
  switch (code) {
    case 12001:
    case 12002:
    case 12004:
    case 12007:
    case 12009:
    case 12017:
    case 12019:
    case 12029:
    case 12030:
    case 12032:
    case 12152:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

// The list and its parameters are paired by index over the whole list, not taken records only, so
// parameters[i] belongs to all[i]. The walk stops at the first failed record. Records done before
// it stay in the three lists.
bool CDownloadDataFromList::StartDownload(const Setting& setting, CDownloadList records,
                                          std::vector<core::CChargeRequestParameters> parameters) {
  _setting = setting;
  _error = MapStepError();
  // The speed is divided by 8. A speed below 8 gives an average of 0 and seeds no speed sample.
  _average_speed = _setting.line_speed / 8;
  _speeds.clear();
  if (_setting.line_speed >= 8) _speeds.push_back(static_cast<double>(_average_speed));
  _done = 0;
  _records.Clear();
  _parameters.clear();
  _downloaded.clear();
  // Taken once per run and sent with every request of the run.
  _user_agent = ::GetUserAgent(_setting.run.drive).GetUserAgentW();
  const bool map_update = _setting.map_update;

  // Starts as the list's sizes of the taken records. As each record's image tree is read,
  // ReplaceProgressDLFileSize swaps that record's share for the real total.
  uint64_t grand_total = 0;
  for (const CDownloadListData& record : records.GetRecords()) {
    if (IsTaken(record, map_update)) grand_total += record.size;
  }
  _download_total = grand_total;
  OV_LOG(kLogInfo, "CDownloadDataFromList::StartDownload - データダウンロード開始 総サイズ:%lld",
         static_cast<long long>(grand_total));

  bool result = true;
  const CDownloadList::Records& all = records.GetRecords();
  for (size_t i = 0; i < all.size(); ++i) {
    if (!IsTaken(all[i], map_update)) continue;
    PendingDownload set;
    const bool has_parameters = i < parameters.size();
    if (!has_parameters) {
      // A record without its parameters cannot be asked for.
      OV_LOG(kLogError, "CDownloadDataFromList::_GetConfUrl - パラメータ異常");
      // The short-circuit in the next test skips both parameters[i] and the download once this
      // code is set.
      _error.code = kConfBodyFailed;
    }
    if (!has_parameters || !_DownloadRecord(all[i], parameters[i], &set)) {
      result = false;
      break;
    }
    // Only records that arrived are appended, at the same index in each of the three lists.
    _records.Append(all[i]);
    _parameters.push_back(parameters[i]);
    _downloaded.push_back(std::move(set));
  }
  if (result) {
    OV_LOG(kLogInfo,
           "CDownloadDataFromList::StartDownload - データダウンロード終了 ダウンロード数:%d "
           "総サイズ:%lld",
           static_cast<int>(_records.GetCount()), static_cast<long long>(_done));
  }
  return result;
}

// Order per record: image address, gated local paths, image tree, progress total, manage record at
// 0%, pieces, notice, percentage. The notice is written whether or not the pieces arrived, and
// _AddNotice chooses from _error.code.
bool CDownloadDataFromList::_DownloadRecord(const CDownloadListData& record,
                                            const core::CChargeRequestParameters& parameters,
                                            PendingDownload* set) {
  set->data_kind = record.data_kind;
  set->detail = record.detail;
  set->flags = record.update_mark;
  set->name = record.version;
  std::string url;
  if (!_GetConfUrl(&url, parameters)) {
    OV_LOG(kLogError, "CDownloadDataFromList::StartDownload - ConfファイルURL取得要求失敗");
    return false;
  }
  // The data set's folder and its image's file name both come from the
  // server: each passes the gate.
  std::string folder;
  std::string image;
  // Example: kind 3, detail 0x1a and version "v1" give "03\\1a\\v1\\" under the data folder.
  const std::string relative =
      FormatString("%02x\\%02x\\%s\\", record.data_kind, record.detail, record.version.c_str());
  if (!JoinServerPath(_setting.run.data_folder, relative, &folder) ||
      !JoinServerPath(folder, UrlFileName(url), &image)) {
    _error.code = kConfUnusable;
    OV_LOG(kLogError, "CDownloadDataFromList::StartDownload - Confファイル取得・解析失敗");
    return false;
  }
  set->image_path = image;
  // A fresh chain for each record, so images entered while reading an earlier record do not count
  // against this one.
  _chain = std::make_unique<CConfImageChain>();
  if (!_AnalyzeConf(set, url, nullptr)) {
    OV_LOG(kLogError, "CDownloadDataFromList::StartDownload - Confファイル取得・解析失敗");
    return false;
  }
  ReplaceProgressDLFileSize(record.size, set->total);
  // The manage record shows the set at 0% before any piece is fetched.
  _WriteManageRecord(set, 0);
  const int downloaded = _DataDownload(set);
  _AddNotice(*set);
  if (!downloaded) {
    OV_LOG(kLogError, "CDownloadDataFromList::StartDownload - データダウンロード失敗");
    return false;
  }
  _PostPercentage();
  return true;
}

void CDownloadDataFromList::_AddNotice(const PendingDownload& set) {
  // Only the low 16 bits decide. Low 0 (no error) gives code 1, low 0xFF00 gives code 2, and any
  // other value gives 0, in which case nothing is written.
  const uint32_t low = _error.code & 0xFFFF;
  const uint32_t code = low == 0 ? 1 : (low == 0xFF00 ? 2 : 0);
  // The server hears of data sets that arrived or were stopped; a failed
  // one is fetched again and noticed then.
  if (code == 0) return;
  uint32_t values[4] = {};
  values[kNoticeDataKind] = set.data_kind;
  values[kNoticeCode] = code;
  values[kNoticeDetail] = set.detail;
  values[kNoticeCcidHead] = _setting.run.ccid_head;
  // The local time is stored as the raw 16 bytes of a SYSTEMTIME, and the static_assert holds the
  // sizes equal. A failed write is only logged and does not fail the record.
  SYSTEMTIME now;
  GetLocalTime(&now);
  uint8_t block[16] = {};
  static_assert(sizeof(now) == sizeof(block), "the notice keeps a SYSTEMTIME");
  memcpy(block, &now, sizeof(block));
  CCompleteNotifyFile notices;
  if (!notices.AddDownloadNotifyData(values, block, set.name.c_str(),
                                     _setting.run.device_no.c_str())) {
    OV_LOG(kLogError,
           "CDownloadDataFromList::StartDownload - 完了通知用ダウンロードリスト書き込み失敗");
  }
}

void CDownloadDataFromList::_WriteManageRecord(PendingDownload* set, uint8_t percent) {
  core::CDownloadManageWriter manage(_setting.run.data_folder);
  manage.SetDLManage(set->data_kind, set->detail, set->name, percent, 0, set->image_path);
  // Keeps the percent last written to the manage record with the set.
  set->percent_written = percent;
}

void CDownloadDataFromList::_PostPercentage() {
  // Measured against the setting's estimate_total, not _download_total, which the progress words
  // use.
  const uint32_t percent = Percentage(_done, _setting.estimate_total);
  OV_LOG(kLogTrace, "ダウンロード総サイズ = %dByte", static_cast<int>(_done));
  OV_LOG(kLogTrace, "進捗率 = %d%%", static_cast<int>(percent));
  PostMapChargeMessage(_setting.run.window, kMsgNotifyProgress, percent, CHARGE_KIND_MAP);
}

void CDownloadDataFromList::_SendProgress(uint32_t bytes, uint32_t spare) {
  // The words carry the speed, this step's bytes, the bytes done and the running total; the fourth
  // word is then overwritten with spare.
  MapProgressWords words =
      MapProgressWords::Make(kMapProgressDownload, _average_speed, bytes, _done, _download_total);
  words.words[3] = spare;
  _block.Publish(words, _setting.run.window);
}

// A SetRequest failure is kPrepareFailed. A failure of OpenRequest or Upload is kOpenFailed.
// Otherwise WaitForExchange fills the outcome. Only a transfer to a file, not one in memory, taps
// its bytes into _written's CRC and size.
CDownloadDataFromList::Outcome CDownloadDataFromList::_Transfer(CWinHttpWrapper& http,
                                                                const std::string& url,
                                                                const std::string& body,
                                                                const std::string* file,
                                                                bool in_memory) {
  Outcome outcome;
  if (!http.SetRequest(url.c_str(), 0, file ? file->c_str() : nullptr, in_memory)) {
    outcome.stage = Outcome::kPrepareFailed;
    outcome.error = GetLastError();
    return outcome;
  }
  http.SetTimeouts(_timeouts);
  http.SetEmptyReadPause(_empty_read_pause_ms);
  if (file && !in_memory) {
    http.SetFileTap([this](const char* data, DWORD size) {
      _written.crc.Update(data, size);
      _written.size += size;
    });
  } else {
    http.SetFileTap(nullptr);
  }
  // The run's first request looked the proxy up; this one takes what it found.
  if (!http.OpenRequest(kHttpPost, _user_agent, _setting.proxy ? _setting.proxy->Get() : nullptr)) {
    outcome.stage = Outcome::kOpenFailed;
    outcome.error = GetLastError();
    return outcome;
  }
  // Called only after the open succeeded.
  if (_setting.proxy) _setting.proxy->KeepAfterOpen();
  const HANDLE thread = http.Upload(body.data(), static_cast<DWORD>(body.size()),
                                    "application/x-www-form-urlencoded", nullptr, nullptr);
  if (!thread) {
    outcome.stage = Outcome::kOpenFailed;
    outcome.error = GetLastError();
    return outcome;
  }
  WaitForExchange(http, thread, _setting.run.abort_event, kStopWaitMs, &outcome);
  return outcome;
}

bool CDownloadDataFromList::_PauseBeforeRetry() {
  // True only when the abort event is not set once the pause is over.
  PauseBeforeRetry(_setting.run.abort_event, _retry_wait_ms);
  return !_IsAborted();
}

// attempt belongs to the caller and each step starts it at 0. Failures before the exchange
// finishes, a result of ERROR_REQUEST_ABORTED, and results not in the retry list end the step at
// once. Example: with a limit of 3 a retryable error allows up to four tries. The final code is
// the result with its status flag cleared, OR'd with failed_base.
bool CDownloadDataFromList::_Exchange(CWinHttpWrapper& http, const StepTexts& texts,
                                      const std::string& url, const std::string& body,
                                      const std::string* file, bool in_memory, uint32_t* attempt) {
  const auto fail = [this](uint32_t code) {
    _error.code = code;
    return false;
  };
  for (;;) {
    // A retry starts from an empty file, never behind the bytes of the
    // failed try.
    if (file) DeleteFileA(file->c_str());
    // Reset before every try, so the CRC and size cover only the bytes of this try.
    _written = WrittenSum();
    const Outcome outcome = _Transfer(http, url, body, file, in_memory);
    switch (outcome.stage) {
      case Outcome::kPrepareFailed:
        OV_LOG(kLogError, "%s[ERR:0x%08X]", texts.prepare_failed,
               static_cast<unsigned>(outcome.error));
        return fail(texts.not_opened_code);
      case Outcome::kOpenFailed:
        OV_LOG(kLogError, "%s[ERR:0x%08X]", texts.open_failed,
               static_cast<unsigned>(outcome.error));
        return fail(texts.not_opened_code);
      case Outcome::kAborted:
        OV_LOG(kLogInfo, "%s", texts.user_cancel);
        return fail(texts.cancel_code);
      case Outcome::kWaitFailed:
        OV_LOG(kLogError, "%s[ERR:0x%08X]", texts.wait_failed,
               static_cast<unsigned>(outcome.error));
        return fail(texts.wait_code);
      case Outcome::kDone:
        break;
    }
    const DWORD result = outcome.result;
    // A result of 0 is the only success.
    if (result == 0) return true;
    if (texts.error_first) {
      OV_LOG(kLogError, "%s[RES:0x%08X]", texts.error_first, static_cast<unsigned>(result));
    }
    if (result == ERROR_REQUEST_ABORTED) {
      OV_LOG(kLogInfo, "%s URI:%s", texts.aborted, url.c_str());
      return fail(texts.aborted_code);
    }
    OV_LOG(kLogError, "%s[RES:0x%08X] URI:%s", texts.error, static_cast<unsigned>(result),
           url.c_str());
    // The status flag is cleared, so 503 from the server and a transport code are tested and
    // reported the same way.
    const DWORD code = result & ~kHttpStatusFlag;
    if (*attempt < _retry_limit && IsRetryable(code)) {
      ++*attempt;
      OV_LOG(kLogInfo, "%s%d回目", texts.retry, static_cast<int>(*attempt));
      if (!_PauseBeforeRetry()) {
        OV_LOG(kLogInfo, "%s", texts.user_cancel);
        return fail(texts.cancel_code);
      }
      continue;
    }
    if (texts.retries_over) {
      OV_LOG(kLogError, "%s[RES:0x%08X]", texts.retries_over, static_cast<unsigned>(result));
    }
    return fail(code | texts.failed_base);
  }
}

bool CDownloadDataFromList::_GetConfUrl(std::string* url,
                                        const core::CChargeRequestParameters& parameters) {
  OV_LOG(kLogTrace, "CDownloadDataFromList::_GetConfUrl - ConfURL取得開始");
  url->clear();
  CConnectionFile& connections = CConnectionFile::GetInstance();
  connections.SetParameters(parameters);
  std::string body;
  if (!connections.BuildFormData(17, &body)) {
    OV_LOG(kLogError,
           "CDownloadDataFromList::_GetConfUrl - ConfURI取得要求時のPOSTデータ生成失敗[ERR:0x%08X]",
           static_cast<unsigned>(GetLastError()));
    _error.code = kConfBodyFailed;
    return false;
  }
  CWinHttpWrapper& http = _Client();
  uint32_t attempt = 0;
  // Stays 1 when the exchange fails, whose own code _Exchange has already put in _error.code.
  uint32_t result = 1;
  if (_Exchange(http, kConfUrlTexts, connections.GetUrl(17), body, nullptr, true, &attempt)) {
    const std::vector<char>& reply = http.GetReply();
    result = _AnalyzeConfUrl(reply.size(), reply.data(), url);
    // A reply without an address names no image: that is no success.
    if (result == 0 && url->empty()) result = 1;
    if (result != 0) {
      OV_LOG(kLogError, "CDownloadDataFromList::_GetConfUrl - ConfURI取得時のデータエラー");
      // A server ErrorCode reply gives its number OR'd with kConfReplyBase. An empty reply or a
      // missing address gives kConfEmpty.
      _error.code =
          (result & kHttpStatusFlag) ? (result & ~kHttpStatusFlag) | kConfReplyBase : kConfEmpty;
    }
  }
  OV_LOG(kLogTrace, "CDownloadDataFromList::_GetConfUrl - ConfURI取得終了:%s 終了コード:%d",
         url->c_str(), static_cast<int>(result));
  // True only when the reply held an address and no step set an error code.
  return result == 0 && _error.code == 0;
}

uint32_t CDownloadDataFromList::_AnalyzeConfUrl(size_t size, const char* reply, std::string* url) {
  OV_LOG(kLogTrace, "CDownloadDataFromList::_AnalyzeConfUrl - ConfURL解析開始");
  // Returns 0 with the address filled, 0 with it empty when neither prefix starts the reply, 1 for
  // a missing or empty reply, or the server's number OR'd with kHttpStatusFlag. "ErrorCode=abc"
  // parses as 0 and still returns the flag alone, which is nonzero.
  uint32_t result = 0;
  url->clear();
  if (!reply || size == 0) {
    result = 1;
  } else {
    const std::string text(reply, size);
    if (StartsWith(text, kErrorCodePrefix)) {
      const std::string digits = LineAfter(text, strlen(kErrorCodePrefix));
      const uint32_t code = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 10));
      OV_LOG(
          kLogError,
          "CDownloadDataFromList::_AnalyzeConfUrl - ConfURI取得サーバレスポンスエラー[SVRERR:%d]",
          static_cast<int>(code));
      result = code | kHttpStatusFlag;
    } else if (StartsWith(text, kConfUrlPrefix)) {
      *url = LineAfter(text, strlen(kConfUrlPrefix));
      OV_LOG(kLogTrace, "CDownloadDataFromList::_AnalyzeConfUrl - ConfURI:%s", url->c_str());
    }
  }
  OV_LOG(kLogTrace, "CDownloadDataFromList::_AnalyzeConfUrl - ConfURL解析終了 終了コード:0x%08X",
         static_cast<unsigned>(result));
  return result;
}

bool CDownloadDataFromList::_GetConf(std::vector<char>* image, const std::string& url,
                                     const std::string& local_path) {
  OV_LOG(kLogTrace, "CDownloadDataFromList::_GetConf - Confファイル取得開始");
  // An empty address is refused before any request is made.
  if (url.empty()) {
    _error.code = kConfUnusable;
    return false;
  }
  // The reply is kept here and saved by this step: an empty image is a
  // data error of its own, not a failed save to retry.
  CWinHttpWrapper& http = _Client();
  uint32_t attempt = 0;
  bool result = false;
  // An empty body, and the reply is kept in memory, not written to a file.
  if (_Exchange(http, kConfTexts, url, std::string(), nullptr, true, &attempt)) {
    const std::vector<char>& reply = http.GetReply();
    if (reply.empty()) {
      OV_LOG(kLogError, "CDownloadDataFromList::_GetConf - Conf取得時のデータエラー");
      _error.code = kConfEmpty;
    } else {
      try {
        image->assign(reply.begin(), reply.end());
        result = true;
      } catch (const std::bad_alloc&) {
        OV_LOG(kLogError, "CDownloadDataFromList::_GetConf - Conf格納先確保失敗");
        _error.code = kConfEmpty;
      }
    }
  }
  // The image is saved only after it was received whole. A failed save counts as an unusable conf,
  // not as a transfer to retry.
  DWORD error = 0;
  if (result && !WriteFileReplacing(ToWide(local_path), std::string(image->begin(), image->end()),
                                    FILE_ATTRIBUTE_NORMAL, &error)) {
    OV_LOG(kLogError, "CDownloadDataFromList::_GetConf - Conf保存失敗[ERR:0x%08X] %s",
           static_cast<unsigned>(error), local_path.c_str());
    _error.code = kConfUnusable;
    result = false;
  }
  OV_LOG(kLogTrace, "CDownloadDataFromList::_GetConf - Conf取得終了 終了コード:%d",
         static_cast<int>(result));
  return result;
}

bool CDownloadDataFromList::_ReadImage(PendingDownload* set, const std::string& url,
                                       const std::string& local_path, RNW_ConfInfo* info) {
  std::vector<char> image;
  // The (path, address) pair is recorded only after a successful parse. _AnalyzeConf uses these
  // pairs both for spotting duplicates and for knowing whether the top image has been read.
  if (!_GetConf(&image, url, local_path)) return false;
  RNW_ParseConf parser;
  if (!parser.Parse(image.data(), image.size(), *info)) {
    OV_LOG(
        kLogError,
        "CDownloadDataFromList::_AnalyzeConf - ダウンロードConf解析失敗[ERR:0x%08X][SIZE:%dbyte]",
        static_cast<unsigned>(GetLastError()), static_cast<int>(image.size()));
    OV_LOG(kLogError, "CDownloadDataFromList::_AnalyzeConf - %s", parser.GetErrorText().c_str());
    _error.code = kConfUnusable;
    return false;
  }
  set->images.emplace_back(local_path, url);
  return true;
}

// Recursive, returning 1 or 0 with _error.code set. relative is null for the top image and for
// nested names that are full addresses. The top image keeps set->image_path, which _DownloadRecord
// has already gated, and every later one is joined beside it.
int CDownloadDataFromList::_AnalyzeConf(PendingDownload* set, const std::string& url,
                                        const std::string* relative) {
  OV_LOG(kLogTrace, "CDownloadDataFromList::_AnalyzeConf - Conf解析開始 %s", url.c_str());
  if (!set || url.empty() || set->image_path.empty()) {
    OV_LOG(kLogError, "CDownloadDataFromList::_AnalyzeConf - パラメータ異常");
    return 0;
  }
  const std::string image_url = NormalizeUrl(relative ? url + *relative : url);
  // Nested images lie beside the data set's image, as the transfer looks
  // for them.
  const std::string set_folder = FolderOfPath(set->image_path);
  std::string local_path = set->image_path;
  if (!set->images.empty() &&
      !JoinServerPath(set_folder, relative ? *relative : UrlFileName(image_url), &local_path)) {
    _error.code = kConfUnusable;
    return 0;
  }
  // An image that names itself, or one above it, is refused here as the
  // transfer refuses it, before it is taken for one read already.
  const CConfImageChainScope scope(*_chain, local_path);
  // Refused when the path is already entered higher up the chain, which stops an image that names
  // itself or an ancestor from recursing.
  if (!scope.IsEntered()) {
    _error.code = kConfUnusable;
    return 0;
  }
  for (const auto& seen : set->images) {
    // Names are compared without case, as Windows treats them. The same file with the same address
    // returns 1 without a second read.
    if (_stricmp(seen.first.c_str(), local_path.c_str()) != 0) continue;
    if (seen.second == image_url) return 1;  // read already through another image
    // Two images cannot share one file.
    OV_LOG(kLogError, "CDownloadDataFromList::_AnalyzeConf - Conf保存先重複 %s",
           local_path.c_str());
    _error.code = kConfUnusable;
    return 0;
  }
  // The data set's folder may not exist yet on a first download.
  const std::string image_folder = FolderOfPath(local_path);
  // A failure is only logged, and the save in _GetConf then fails and sets the code.
  if (!CreateDirectories(image_folder)) {
    OV_LOG(kLogError, "CDownloadDataFromList::_AnalyzeConf - フォルダ作成失敗[ERR:0x%08X] %s",
           static_cast<unsigned>(GetLastError()), image_folder.c_str());
  }
  RNW_ConfInfo info;
  if (!_ReadImage(set, image_url, local_path, &info)) return 0;

  const CxStringList& paths = info.GetPaths();
  // A path entry is relative to the image's folder: one that starts at a
  // root or names a share is refused by the gate, never made relative.
  const std::string first_path = paths.IsEmpty() ? std::string() : paths.GetAt(0)->ToString();
  // Only the first path entry is used, both for the pieces' address and for their folder. An empty
  // entry keeps the image's own folder.
  const std::string piece_base_url = NormalizeUrl(UrlFolder(image_url) + first_path);
  std::string piece_folder = FolderOfPath(local_path);
  if (!first_path.empty() && !JoinServerPath(piece_folder, first_path + "\\", &piece_folder)) {
    _error.code = kConfUnusable;
    return 0;
  }
  info.ResetStringIterator();
  // Any name containing "http" is taken as a full address, and any other is joined to the pieces'
  // base. Nested images are read before this image's files, so their pieces come first in
  // set->pieces. The first failure ends the walk.
  while (const CxString* nested = info.NextString()) {
    const std::string name = nested->c_str();
    const int done = name.find("http") == std::string::npos
                         ? _AnalyzeConf(set, piece_base_url, &name)
                         : _AnalyzeConf(set, name, nullptr);
    if (!done) return done;
  }
  const int result = _TakeFiles(set, info, piece_base_url, piece_folder);
  if (result)
    OV_LOG(kLogTrace, "CDownloadDataFromList::_AnalyzeConf - Conf解析終了 終了コード:%d", 1);
  return result;
}

int CDownloadDataFromList::_TakeFiles(PendingDownload* set, RNW_ConfInfo& info,
                                      const std::string& piece_base_url,
                                      const std::string& piece_folder) {
  // Once a file flagged kConfFileFlag400 is seen, later unflagged files are skipped. Flagged files
  // and those before the first flagged one are all taken.
  bool packed_taken = false;
  info.ResetFileIterator();
  while (RNW_ConfFileInfo* file = info.NextFile()) {
    const bool packed = (file->GetFlags() & kConfFileFlag400) != 0;
    if (packed_taken && !packed) continue;
    packed_taken = packed_taken || packed;
    // The entry's own name passes the gate: in a piece's name ("%s.%03d")
    // a last dot or blank, which Windows would drop, is no longer last.
    std::string entry_path;
    if (!JoinServerPath(piece_folder, file->GetFileName().c_str(), &entry_path)) {
      _error.code = kConfUnusable;
      return 0;
    }
    file->ResetPieceIterator();
    while (const RNW_ConfSplitFileInfo* piece = file->NextPiece()) {
      // Abort is checked before each piece, so a long list stops between pieces with kConfAborted.
      if (_IsAborted()) {
        _error.code = kConfAborted;
        return 0;
      }
      PendingPiece pending;
      pending.url = NormalizeUrl(piece_base_url + piece->GetName().c_str());
      if (!JoinServerPath(piece_folder, piece->GetName().c_str(), &pending.local_path)) {
        _error.code = kConfUnusable;
        return 0;
      }
      pending.size = piece->GetSize();
      pending.crc = piece->GetCrc();
      // Every piece counts toward the set's total. A piece already valid on disk counts as
      // present, is added to _done and is reported as progress at once. The rest are queued for
      // _DataDownload.
      set->total += pending.size;
      if (_IsValidateFile(pending.crc, pending.size, pending.local_path)) {
        set->present += pending.size;
        _done += pending.size;
        _SendProgress(pending.size, 0);
      } else {
        set->pieces.push_back(pending);
      }
    }
  }
  return 1;
}
