// The first registration's user check; see RegistrationCheck.h.
#include "registration/RegistrationCheck.h"

#include <utility>
#include <vector>

#include "server/AnalyzeRegistData.h"
#include "ConnectionFile.h"
#include "ConnectionParameterData.h"
#include "HttpExchange.h"
#include "Log.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/UserAgent.h"
#include "OstrovelleLite/UserListFile.h"
#include "StringUtil.h"
#include "WinHttpWrapper.h"

namespace mainwin::regist {

namespace {

// The time limit, in milliseconds, handed to WaitOrStop together with the cancel and stop events.
constexpr DWORD kHttpStopWaitMs = 25000;
// Clears bit 0x10000000 of an HTTP client result before it is or-ed into kTransferError, so
// 0x10000005 ends as 0x100005.
constexpr uint32_t kTransferMask = 0xEFFFFFFF;
// Clears the analyzer's reply::kServerError bit so only the server's RET is kept: "RET=3" reaches
// here as 0x80000003 and ends as 0x200003 once kServerError is or-ed in.
constexpr uint32_t kAnalyzerMask = 0x7FFFFFFF;

// Gives the %08X fields of the log lines an unsigned argument.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }

// Overwrites a secret before its memory goes back.
void Wipe(std::string& text) {
  // SecureZeroMemory is used because a plain memset on memory about to be released may be dropped
  // by the compiler; an empty string has no bytes to overwrite and is only cleared.
  if (!text.empty()) SecureZeroMemory(&text[0], text.size());
  text.clear();
}

}  // namespace

// The card is reset first, so a false return leaves it empty. Only the first drive found is used.
// A drive whose information file does not load still gives true, with an empty device number and a
// zero CCID; Check relies on IsUsable, not on this result.
bool FindUnitCard(UnitCard* card) {
  *card = UnitCard();
  std::vector<char> drives;
  if (FindDiruSDCards(drives) == 0) {
    OV_LOG(kLogInfo, "SDカード無し");
    return false;
  }
  card->drive = drives[0];
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, card->drive);
  if (unit.IsLoaded()) {
    card->device_no = unit.GetDeviceNo();
    card->ccid = unit.GetCcidHead();
    card->unit_value = unit.GetModel();
  }
  return true;
}

CUserCheck::CUserCheck(HWND window, std::string nickname, std::string password,
                       mainwin::QuestionEvents events)
    : _window(window),
      _nickname(std::move(nickname)),
      _password(std::move(password)),
      _events(events) {}

// Only the password is wiped; the nickname stays as it was.
CUserCheck::~CUserCheck() { Wipe(_password); }

// The lambdas capture this, which is why the object must outlive the running question. Without a
// window, neither window nor message is set and the job only returns kNoWindow. With one, an
// exception escaping Check ends the job as kWaitFailed, and the result is logged before it is
// posted.
WorkerJob CUserCheck::Question() {
  WorkerJob question;
  if (_window == nullptr) {
    question.body = [] {
      OV_LOG(kLogError, "初期設定スレッド引数無効");
      return kNoWindow;
    };
    return question;
  }
  question.body = [this] { return Check(); };
  question.escaped = mainwin::QuestionEscape("お客様登録確認中の例外", kWaitFailed);
  question.finish = [](uint32_t result) {
    OV_LOG(kLogInfo, "お客様登録確認完了[RET:0x%08X]", U(result));
  };
  question.window = _window;
  question.message = kCheckDone;
  return question;
}

uint32_t CUserCheck::Check() {
  // The events are looked at directly only here, before the card is read; after that only the HTTP
  // wait notices them.
  if (_events.Cancelled()) return kCancelled;
  UnitCard card;
  FindUnitCard(&card);
  // Both ways FindUnitCard can fail end here: no card at all, or an information file without a
  // device number or a CCID.
  if (!card.IsUsable()) {
    OV_LOG(kLogError, "SDカード読み込み失敗");
    return kCardUnreadable;
  }
  const std::string user_agent = GetUserAgent(card.drive).GetUserAgentA();
  // The user is added to the list only after the service has confirmed the nickname and password.
  const uint32_t asked = Ask(card, user_agent);
  if (asked != kOk) return asked;
  return AddUser(card, user_agent);
}

uint32_t CUserCheck::Ask(const UnitCard& card, const std::string& user_agent) {
  OV_LOG(kLogInfo, "ユーザー認証開始");
  // The form data carries the password, so it is wiped on every return once it has been built.
  std::string body;
  {
    ConnectionParameterData parameters;
    CConnectionFile connections;
    const bool made = parameters.SetUserParameters(_nickname.c_str(), _password.c_str(),
                                                   card.device_no.c_str(), card.ccid);
    connections.SetParameters(parameters);
    if (!made || !connections.BuildFormData(kAuthenticationConnection, &body) || body.empty()) {
      OV_LOG(kLogError, "ユーザー認証初期化時のPOSTデータ生成失敗[ERR:0x%08X]", U(GetLastError()));
      Wipe(body);
      return kFormFailed;
    }
  }
  CConnectionFile connections;
  const std::string address = connections.GetUrl(kAuthenticationConnection);
  CWinHttpWrapper http;
  // A setup failure keeps the client's error in the low bits, so error 0x5 gives 0x100005.
  if (address.empty() || !http.SetRequest(address.c_str(), 0, nullptr, true)) {
    const DWORD error = GetLastError();
    OV_LOG(kLogError, "ユーザー認証初期化時の失敗[ERR:0x%08X]", U(error));
    Wipe(body);
    return kTransferError | error;
  }
  if (!http.OpenRequest(kHttpPost, ToWide(user_agent), nullptr)) {
    const DWORD error = GetLastError();
    OV_LOG(kLogError, "ユーザー認証接続時の失敗[ERR:0x%08X]", U(error));
    Wipe(body);
    return kTransferError | error;
  }
  OV_LOG(kLogTrace, "INITNO 接続完了");
  const HANDLE transfer = http.Upload(body.data(), static_cast<DWORD>(body.size()),
                                      "application/x-www-form-urlencoded", nullptr, nullptr);
  DWORD wait_error = 0;
  const TransferEnd end =
      WaitOrStop(http, transfer, {_events.cancel, _events.stop}, kHttpStopWaitMs, &wait_error);
  // Wiped once the wait has ended, whatever its outcome, and before the reply is looked at.
  Wipe(body);
  OV_LOG(kLogInfo, "ユーザー認証通信完了");
  if (end == TransferEnd::kAborted) {
    OV_LOG(kLogInfo, "ユーザー認証ダウンロード時のユーザキャンセル");
    return kCancelled;
  }
  if (end == TransferEnd::kFailed) {
    OV_LOG(kLogError, "ユーザー認証ダウンロード時の失敗[ERR:0x%08X]", U(wait_error));
    return kWaitFailed;
  }
  const DWORD transferred = http.GetResult();
  if (transferred != 0) {
    OV_LOG(kLogError, "ユーザー認証ダウンロード時の失敗[nResponse:0x%08X]", U(transferred));
    return kTransferError | (transferred & kTransferMask);
  }
  const std::vector<char>& reply = http.GetReply();
  // Only a RET of 0 gives kOk. A reply without a numeric RET gives kBadReply (0xFFF), which comes
  // back as 0x200FFF.
  const uint32_t analyzed = AnalyzeUserAuthentication(reply.data(), reply.size());
  if (analyzed != mainwin::reply::kOk) {
    OV_LOG(kLogError, "ユーザー認証ダウンロード時の失敗[AnalyzeERR:0x%08X]", U(analyzed));
    return kServerError | (analyzed & kAnalyzerMask);
  }
  OV_LOG(kLogInfo, "ユーザー認証完了");
  return kOk;
}

uint32_t CUserCheck::AddUser(const UnitCard& card, const std::string& user_agent) {
  CUserListFile users;
  // The list must load before the user is added. A failed load and a failed write both give
  // kUserListFailed, and the platform error appears only in the log.
  if (!users.Load()) {
    OV_LOG(kLogError, "ユーザ情報ファイル読み込み失敗[ERR:0x%08X]", U(GetLastError()));
    return kUserListFailed;
  }
  if (!users.AddUser(card.device_no, _nickname, card.ccid, user_agent, card.unit_value)) {
    OV_LOG(kLogError, "ユーザ情報ファイル書き込み失敗[ERR:0x%08X]", U(GetLastError()));
    return kUserListFailed;
  }
  OV_LOG(kLogTrace, "UserList終了");
  return kOk;
}

}  // namespace mainwin::regist
