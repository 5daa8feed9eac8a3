// The launcher's download-page question; see DownloadUrlThread.h.
#include "server/DownloadUrlThread.h"

#include <vector>

#include "server/AnalyzeRegistData.h"
#include "ConnectionFile.h"
#include "ConnectionParameterData.h"
#include "HttpExchange.h"
#include "Log.h"
#include "OstrovelleLite/UserAgent.h"
#include "OstrovelleLite/UserListFile.h"
#include "StringUtil.h"
#include "WinHttpWrapper.h"

namespace mainwin {

namespace {

// Connection id 5 picks both the form data and the address from the connection file, so the two
// always belong to the same request.
constexpr int kLatestVersionConnection = 5;
constexpr int32_t kApplicationType = 1;
constexpr DWORD kHttpStopWaitMs = 25000;
// The transfer error loses bit 28 and is then added to kUrlTransferError; for example 0x2EE2
// becomes 0x102EE2.
constexpr uint32_t kTransferMask = 0xEFFFFFFF;
// A failure code with the top bit set keeps its low bits under kUrlServerError (0x80000003 gives
// 0x200003); any other failure code gives plain 0x200000.
constexpr uint32_t kAnalyzerMask = 0x7FFFFFFF;

// Casts for the %08X log formats.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }

}  // namespace

// One question; the worker writes `url` before it posts its result.
class CDownloadUrlThread::CJob final {
 public:
  // stop_event is the question's stop event, which Stop sets; WaitOrStop watches it during the
  // transfer.
  CJob(char drive, HANDLE stop_event) : _drive(drive), _stop_event(stop_event) {}
  CJob(const CJob&) = delete;
  CJob& operator=(const CJob&) = delete;

  std::string url;

  // The question's end, before its result is posted.
  void Finish(uint32_t result) {
    // Finish runs on the worker before the result is posted. On failure it clears url, which the
    // analyzer may already have partly written, so Url() is empty after any failed question.
    if (result == kUrlOk) {
      OV_LOG(kLogInfo, "PCアプリダウンロードURL取得終了");
    } else {
      url.clear();
      OV_LOG(kLogError, "PCアプリダウンロードURL取得失敗[RET:0x%08X]", U(result));
    }
  }

  // With a drive, the card's user agent is used. With 0, the last user from the user list is used.
  // The text stays empty when the list does not load or has no user, and Ask then returns
  // kUrlNoUserAgent.
  std::string UserAgent() const {
    std::string text;
    if (_drive != 0) {
      text = GetUserAgent(_drive).GetUserAgentA();
    } else {
      CUserListFile users;
      std::string device_no;
      uint32_t ccid = 0;
      int unit = 0;
      if (users.Load()) users.GetLastUser(&device_no, &ccid, &text, &unit);
    }
    return text;
  }

  // Each step returns its own code at the first failure, so later steps never run. No user agent
  // is read unless the form data and address are valid.
  uint32_t Ask() {
    OV_LOG(kLogInfo, "PCアプリダウンロードURL取得開始");
    CConnectionFile connections;
    ConnectionParameterData parameters;
    parameters.SetAplParameters(kApplicationType);
    connections.SetParameters(parameters);
    std::string body;
    if (!connections.BuildFormData(kLatestVersionConnection, &body) || body.empty()) {
      OV_LOG(kLogError, "PCアプリダウンロードURL取得時のPOSTデータ生成失敗[ERR:0x%08X]",
             U(GetLastError()));
      return kUrlNoRequestData;
    }
    const std::string address = connections.GetUrl(kLatestVersionConnection);
    CWinHttpWrapper http;
    if (address.empty() || !http.SetRequest(address.c_str(), 0, nullptr, true)) {
      OV_LOG(kLogError, "PCアプリダウンロードURL取得初期化時の失敗[ERR:0x%08X]", U(GetLastError()));
      return kUrlHttpFailed;
    }
    const std::string user_agent = UserAgent();
    if (user_agent.empty()) {
      OV_LOG(kLogError, "UserAgent取得失敗 SD:%C", _drive ? _drive : ' ');
      return kUrlNoUserAgent;
    }
    if (!http.OpenRequest(kHttpPost, ToWide(user_agent), nullptr)) {
      OV_LOG(kLogError, "PCアプリダウンロードURL取得接続時の失敗[ERR:0x%08X]", U(GetLastError()));
      return kUrlHttpFailed;
    }
    const HANDLE transfer = http.Upload(body.data(), static_cast<DWORD>(body.size()),
                                        "application/x-www-form-urlencoded", nullptr, nullptr);
    // No time limit of our own: the HTTP client has its own, and the window
    // stops the question when it closes.
    DWORD wait_error = 0;
    // Anything but kDone means the stop event aborted the transfer (logged as ERROR_CANCELLED) or
    // the wait itself failed.
    const TransferEnd end = WaitOrStop(http, transfer, _stop_event, kHttpStopWaitMs, &wait_error);
    if (end != TransferEnd::kDone) {
      OV_LOG(kLogError, "PCアプリダウンロードURLダウンロード時の失敗[ERR:0x%08X]",
             U(end == TransferEnd::kAborted ? ERROR_CANCELLED : wait_error));
      return kUrlWaitFailed;
    }
    const DWORD transferred = http.GetResult();
    if (transferred != 0) {
      OV_LOG(kLogError, "PCアプリダウンロードURLダウンロード時の失敗[nResponse:0x%08X]",
             U(transferred));
      return (transferred & kTransferMask) + kUrlTransferError;
    }
    const std::vector<char>& reply = http.GetReply();
    std::string version;
    // The analyzer writes straight into url. The version is read but not kept.
    const uint32_t analyzed = AnalyzeLatestVersion(reply.data(), reply.size(), &url, &version);
    if (analyzed != mainwin::reply::kOk) {
      OV_LOG(kLogError, "PCアプリダウンロードURLダウンロード時の失敗[AnalyzeERR:0x%08X]",
             U(analyzed));
      return (analyzed & 0x80000000u) ? ((analyzed & kAnalyzerMask) | kUrlServerError)
                                      : kUrlServerError;
    }
    return kUrlOk;
  }

 private:
  char _drive;
  HANDLE _stop_event;  // not owned
};

CDownloadUrlThread::CDownloadUrlThread() {
  if (!_question.IsReady()) {
    OV_LOG(kLogError, "CDownloadUrlThread - イベント作成失敗 ERR:0x%08X", U(GetLastError()));
  }
}

CDownloadUrlThread::~CDownloadUrlThread() { Stop(); }

bool CDownloadUrlThread::Start(HWND window, UINT message, char drive) {
  // Refused while a question runs, and always refused when the constructor could not prepare the
  // question's events.
  if (IsRunning() || !_question.IsReady()) return false;
  // The previous job is replaced only when no thread runs, because the lambdas below hold a raw
  // pointer to it.
  _job = std::make_unique<CJob>(drive, _question.StopEvent());
  CJob* const job = _job.get();
  WorkerJob question;
  question.body = [job] { return job->Ask(); };
  question.escaped = QuestionEscape("PCアプリダウンロードURL取得中の例外", kUrlWaitFailed);
  question.finish = [job](uint32_t result) { job->Finish(result); };
  question.window = window;
  question.message = message;
  if (!_question.Start(std::move(question))) {
    OV_LOG(kLogError, "PCアプリダウンロードURL取得スレッド開始失敗 ERR:0x%08X", U(GetLastError()));
    // No thread holds the job, so it can go at once.
    _job.reset();
    return false;
  }
  return true;
}

void CDownloadUrlThread::Join() { _question.Join(); }

void CDownloadUrlThread::Stop() {
  // An idle object returns at once, so the destructor after Join does nothing.
  if (!IsRunning()) return;
  _question.Stop();
  Join();
}

const std::string& CDownloadUrlThread::Url() const {
  // Returned before any Start. A returned reference stays valid until the next Start replaces the
  // job.
  static const std::string kNone;
  return _job ? _job->url : kNone;
}

}  // namespace mainwin
