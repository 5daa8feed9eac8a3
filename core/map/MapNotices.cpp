// The map charge's completion notices; see MapNotices.h.
#include <algorithm>
#include <cstdlib>

#include "ConnectionFile.h"
#include "ChargeRequestParameters.h"
#include "HttpExchange.h"
#include "Log.h"
#include "WinHttpWrapper.h"
#include "map/DownloadNotice.h"
#include "map/MapFormClient.h"
#include "map/MapNotices.h"

namespace {

// Connection number handed to CConnectionFile for both the form body and the URL of a notice
// request; the two lookups must use the same number.
constexpr int kNoticeConnection = 18;
constexpr int32_t kNoticeFunction = 4;
// The request numbers its entries with two digits.
constexpr size_t kNoticesPerRequest = core::CChargeRequestParameters::kMaxIndex + 1;

constexpr uint32_t kCodeNoDevice = 0x6FFFF;
constexpr uint32_t kCodeNoBody = 0x6FF05;
constexpr uint32_t kCodeNotSent = 0x16FF04;

// "RET=0" and nothing else but a line end or further fields.
bool IsAccepted(const std::vector<char>& reply, uint32_t* code) {
  // Copied into a std::string so strtoul reads from a NUL-terminated buffer; the raw reply carries
  // no terminator.
  const std::string text(reply.begin(), reply.end());
  *code = 0xFFFFFFFF;
  // The prefix, length and first-digit tests keep strtoul from reading past the prefix or turning
  // a non-number into 0; "OK" fails here with code left at 0xFFFFFFFF.
  if (text.compare(0, 4, "RET=") != 0 || text.size() < 5 || text[4] < '0' || text[4] > '9') {
    return false;
  }
  *code = static_cast<uint32_t>(strtoul(text.c_str() + 4, nullptr, 10));
  // Digits are read up to the first non-digit, so "RET=0&X=1" is taken (code 0) while "RET=12&X"
  // is refused with code 12.
  return *code == 0;
}

}  // namespace

bool CMapNotices::IsAborted() const {
  // A null event never aborts; the zero-timeout wait only polls, and any result other than
  // WAIT_TIMEOUT (a signalled event or a failed wait) counts as an abort.
  return _run.abort_event && WaitForSingleObject(_run.abort_event, 0) != WAIT_TIMEOUT;
}

bool CMapNotices::SendStored() {
  OV_LOG(kLogTrace, "CMapCharge::_EndNotify - Start");
  bool result = true;
  CCompleteNotifyFile file;
  CompleteNotifyMap stored;
  // The notices come back grouped by device number (the map key, passed on as device_no), each
  // group holding that unit's records in file order.
  if (!file.GetDownloadNotifyData(&stored)) {
    OV_LOG(kLogError,
           "CMapCharge::_EndNotify - "
           "ダウンロード完了通知リスト取得失敗[ERR:0x%08X]",
           static_cast<unsigned>(GetLastError()));
    result = false;
  } else {
    int count = 0;
    for (const auto& unit : stored) count += static_cast<int>(unit.second.size());
    // What the server does not take stays in the file, with the records
    // of other kinds; the file loses a notice only once it was taken.
    std::vector<CompleteNotifyRecord> left = file.Records();
    // The file is rewritten only when it held something, so a run with nothing stored leaves it
    // untouched.
    const bool read_any = count > 0 || !left.empty();
    OV_LOG(kLogTrace, "CMapCharge::_EndNotify - 完了通知未送信データ取得(ダウンロード) %d件",
           count);
    for (const auto& unit : stored) {
      // One request names one CCID: the unit's notices go per CCID, in order.
      std::vector<uint32_t> ccids;
      // Distinct CCIDs in first-seen order: records with CCIDs A, B, A give [A, B], and A's
      // request then carries the first and third records.
      for (const CompleteNotifyRecord& record : unit.second) {
        if (std::find(ccids.begin(), ccids.end(), DownloadNotice::FromRecord(record).ccid_head) ==
            ccids.end()) {
          ccids.push_back(DownloadNotice::FromRecord(record).ccid_head);
        }
      }
      for (const uint32_t ccid : ccids) {
        std::vector<CompleteNotifyRecord> notices;
        for (const CompleteNotifyRecord& record : unit.second) {
          if (DownloadNotice::FromRecord(record).ccid_head == ccid) notices.push_back(record);
        }
        // Send is evaluated before result, so every CCID still gets its requests after an earlier
        // one failed; reversing the operands would skip the rest.
        result = Send(ccid, unit.first, notices, &left) && result;
      }
    }
    // What was not taken is in left by now; a failed rewrite fails the step even when every
    // request succeeded.
    if (read_any && !file.KeepOnly(left)) {
      OV_LOG(kLogError, "CMapCharge::_EndNotify - 完了通知未送信データ保存失敗 %dデータ分",
             static_cast<int>(left.size()));
      result = false;
    }
  }
  OV_LOG(kLogTrace, "CMapCharge::_EndNotify - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapNotices::Send(uint32_t ccid, const std::string& device_no,
                       const std::vector<CompleteNotifyRecord>& notices,
                       std::vector<CompleteNotifyRecord>* unsent) {
  if (device_no.empty()) {
    // No request can ever carry them; kept, they would fail every later run.
    OV_LOG(kLogError, "CMapCharge::_EndNotify - DeviceNo未指定");
    OV_LOG(kLogError, "CMapCharge::_EndNotify - 送信できない完了通知を破棄 %dデータ分",
           static_cast<int>(notices.size()));
    // Returning true adds nothing to unsent, so these notices drop out of the file when KeepOnly
    // rewrites it.
    return true;
  }
  if (notices.empty()) return true;
  OV_LOG(kLogTrace, "CMapCharge::_EndNotify - 完了通知 CCID:%08X, %dデータ分",
         static_cast<unsigned>(ccid), static_cast<int>(notices.size()));
  bool result = true;
  // Parts keep their order: with kNoticesPerRequest at 100, 250 notices go as [0,100), [100,200)
  // and [200,250).
  for (size_t start = 0; start < notices.size(); start += kNoticesPerRequest) {
    const size_t end = std::min(notices.size(), start + kNoticesPerRequest);
    const std::vector<CompleteNotifyRecord> part(notices.begin() + start, notices.begin() + end);
    // After an abort nothing more goes out; what is left waits for the next
    // run.
    if (!IsAborted() && SendRequest(ccid, device_no, part)) continue;
    // Once the abort event is set, every remaining part takes this path without a request, so each
    // is still appended to unsent instead of being lost.
    result = false;
    OV_LOG(kLogTrace, "CMapCharge::_EndNotify - 完了通知未送信データ送信失敗 %dデータ分",
           static_cast<int>(part.size()));
    unsent->insert(unsent->end(), part.begin(), part.end());
  }
  return result;
}

bool CMapNotices::SendRequest(uint32_t ccid, const std::string& device_no,
                              const std::vector<CompleteNotifyRecord>& notices) {
  std::vector<core::ReceiverItem> items;
  for (const CompleteNotifyRecord& record : notices) {
    items.push_back(DownloadNotice::FromRecord(record).ToReceiverItem());
  }
  core::CChargeRequestParameters parameters;
  CConnectionFile& connections = CConnectionFile::GetInstance();
  std::string body;
  // Parameters reach the shared CConnectionFile only when set, and the body is built from that
  // instance, so SetParameters must come before BuildFormData.
  const bool set = parameters.SetReceiverParameter(ccid, device_no.c_str(), items, kNoticeFunction);
  if (set) connections.SetParameters(parameters);
  if (!set || !connections.BuildFormData(kNoticeConnection, &body)) {
    OV_LOG(kLogError, "CMapCharge::_EndNotify - 完了通知時のPOSTデータ生成失敗[ERR:0x%08X]",
           static_cast<unsigned>(GetLastError()));
    _error.code = kCodeNoBody;
    return false;
  }
  HttpExchange exchange;
  // The returned wrapper holds the reply read below; exchange.stage tells how far the post got.
  CWinHttpWrapper& http = _client.Post(_run.drive, _run.abort_event,
                                       connections.GetUrl(kNoticeConnection), body, &exchange);
  uint32_t server_code = 0;
  // Only a failed prepare or open sets a code here; an abort or a failed wait returns false and
  // leaves _error as it was. A success never clears _error, so Error() shows the code of the last
  // request that set one.
  switch (exchange.stage) {
    case HttpExchange::kPrepareFailed:
      OV_LOG(kLogError, "CMapCharge::_EndNotify - 完了通知初期化時の失敗[ERR:0x%08X]",
             static_cast<unsigned>(exchange.error));
      _error.code = kCodeNotSent;
      return false;
    case HttpExchange::kOpenFailed:
      OV_LOG(kLogError, "CMapCharge::_EndNotify - 完了通知接続時の失敗[ERR:0x%08X]",
             static_cast<unsigned>(exchange.error));
      _error.code = kCodeNotSent;
      return false;
    case HttpExchange::kAborted:
      OV_LOG(kLogInfo, "CMapCharge::_EndNotify - 完了通知時のユーザキャンセル");
      return false;
    case HttpExchange::kWaitFailed:
      OV_LOG(kLogError, "CMapCharge::_EndNotify - 完了通知時の失敗[ERR:0x%08X]",
             static_cast<unsigned>(exchange.error));
      return false;
    case HttpExchange::kDone:
      break;
  }
  // A non-zero transport result fails the request without setting _error.code.
  if (exchange.result != 0) {
    OV_LOG(kLogError, "CMapCharge::_EndNotify - 完了通知時のエラー[RES:0x%08X]",
           static_cast<unsigned>(exchange.result));
    return false;
  }
  // server_code is 0xFFFFFFFF when the reply did not start with "RET=" and a digit, otherwise the
  // number the server sent.
  if (!IsAccepted(http.GetReply(), &server_code)) {
    OV_LOG(kLogError, "CMapCharge::_EndNotify - 完了通知時のレスポンスエラー[RES:0x%08X]",
           static_cast<unsigned>(server_code));
    return false;
  }
  return true;
}
