/*
 * Asks the update service whether a newer release of the program exists and, if so, slides out a
 * notice that sends the user to the download page. Create builds the window and checks the
 * settings, then starts a CInquiry on a worker through _question. The worker posts kWorkerDone,
 * and OnWorkerDone joins it before copying the reply's version, address and user agent. It then
 * tells the owner kVersionChecked and either opens the drawer (newer) or closes. The OK button
 * saves the setting and opens the browser, and closing reports _result to the owner. Destroying
 * the window cancels and joins a running inquiry first, because the job holds a pointer into
 * _inquiry.
 */
#include "notices/UpdateNotifyWindow.h"

#include "server/AnalyzeRegistData.h"
#include "ConnectionFile.h"
#include "ConnectionParameterData.h"
#include "HttpExchange.h"
#include "Log.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "OstrovelleLite/UserAgent.h"
#include "OstrovelleLite/UserListFile.h"
#include "SkinWindowItemButton.h"
#include "SkinWindowItemOverlay.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"
#include "Version.h"
#include "WinHttpWrapper.h"

namespace mainwin {

using ui::CSkinWindowItem;
using ui::CSkinWindowItemButton;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

namespace {

constexpr int kLatestVersionConnection = 5;
constexpr int kTopPageConnection = 0;
constexpr int kTopPageFunctionCode = 400;
constexpr int32_t kApplicationType = 1;
constexpr DWORD kHttpStopWaitMs = 25000;
constexpr uint32_t kTransferMask = 0xEFFFFFFF;
constexpr uint32_t kAnalyzerMask = 0x7FFFFFFF;
// 259200 seconds is three days of 86400 seconds, and each second is 10,000,000 FILETIME units of
// 100 ns.
constexpr ULONGLONG kThreeDays = 259200ull * 10000000ull;  // in FILETIME units

const char kTitle[] = "Ostrovelleアップデート";
const char kUpdateText[] =
    "Ostrovelleの最新版がリリースされました。\r\n\r\n"
    "webページから最新版をダウンロードし、\r\n"
    "アップデートを行ってください。";
const char kDoNotShowText[] = "今後このメッセージを表示しない。";

// Casts Win32 values to unsigned so they match the %08X in the log formats.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }

// Joins the two halves into one 64-bit count of 100-ns units, so two times compare and add as
// plain integers.
bool ToFileTime(const SYSTEMTIME& time, ULONGLONG* out) {
  FILETIME file_time;
  if (!SystemTimeToFileTime(&time, &file_time)) return false;
  *out = (static_cast<ULONGLONG>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
  return true;
}

// The last user of the user list: its user agent and nickname.
void LastUser(std::string* user_agent, std::string* nickname) {
  CUserListFile users;
  if (!users.Load()) return;
  std::string device_no;
  uint32_t ccid = 0;
  int unit = 0;
  if (user_agent) users.GetLastUser(&device_no, &ccid, user_agent, &unit);
  if (nickname) users.GetLastUser(&device_no, nickname);
}

}  // namespace

namespace update {

// A zero year means no confirmation was saved, and a failed conversion counts as outside. The test
// is strict: at exactly three days after confirmation the result is false.
bool IsWithinThreeDays(const SYSTEMTIME& confirmed, const SYSTEMTIME& now) {
  OV_LOG(kLogInfo, "最終確認日付チェック処理開始");
  ULONGLONG confirmed_time = 0;
  ULONGLONG now_time = 0;
  const bool within = confirmed.wYear != 0 && ToFileTime(confirmed, &confirmed_time) &&
                      ToFileTime(now, &now_time) && now_time < confirmed_time + kThreeDays;
  OV_LOG(kLogInfo, "最終確認日付チェック処理終了");
  return within;
}

// A settings file that will not load lets the inquiry run. Auto update set to 0 stops it, and so
// does a "notify later" choice younger than three days.
bool IsInquiryDue(const SYSTEMTIME& now) {
  OV_LOG(kLogInfo, "ランチャー設定ファイルチェック処理開始");
  COstrovelleConfig config;
  if (!config.LoadSetting()) {
    OV_LOG(kLogError, "設定ファイル読み込み失敗(自動更新実行) ERR:0x%08X", U(GetLastError()));
    return true;
  }
  if (config.GetLauncherAutoUpdate() == 0) return false;
  if (config.GetNotifiesLater() != 0 && IsWithinThreeDays(config.GetFinalConfirmationDate(), now)) {
    OV_LOG(kLogTrace, "ランチャー設定ファイル：3日経過していない");
    return false;
  }
  OV_LOG(kLogInfo, "ランチャー設定ファイルチェック処理終了");
  return true;
}

}  // namespace update

// One inquiry: asks the service on the window's question and posts the
// result to the window. The window reads the reply's values after the
// question ended.
class CUpdateNotifyWindow::CInquiry final {
 public:
  CInquiry(char drive, QuestionEvents events) : _drive(drive), _events(events) {}
  CInquiry(const CInquiry&) = delete;
  CInquiry& operator=(const CInquiry&) = delete;

  // The body captures this, so the CInquiry must outlive the job; the window keeps it in _inquiry
  // and joins the worker before reading or dropping it.
  WorkerJob Question(HWND window) {
    WorkerJob question;
    question.body = [this] { return Ask(); };
    question.escaped = QuestionEscape("サーバー問い合わせ処理中の例外", update::kWaitFailed);
    question.finish = [](uint32_t result) {
      OV_LOG(kLogInfo, "サーバー問い合わせ完了[RET:0x%08X]", U(result));
    };
    question.window = window;
    question.message = mainwin::kWorkerDone;
    return question;
  }

  std::string version;
  std::string url;
  std::string user_agent;

 private:
  // A nonzero drive takes that drive's user agent; otherwise the last user's is used, which is
  // empty when the user list does not load.
  std::string UserAgent() const {
    std::string text;
    if (_drive != 0) {
      text = GetUserAgent(_drive).GetUserAgentA();
    } else {
      LastUser(&text, nullptr);
    }
    return text;
  }

  // Each failure returns its own code before any network traffic where possible, and cancellation
  // is checked first. The public fields are written here on the worker and read by the window only
  // after the join.
  uint32_t Ask() {
    OV_LOG(kLogInfo, "サーバー問い合わせ処理開始");
    if (_events.Cancelled()) return update::kCancelled;
    CConnectionFile connections;
    ConnectionParameterData parameters;
    std::string body;
    parameters.SetAplParameters(kApplicationType);
    connections.SetParameters(parameters);
    if (!connections.BuildFormData(kLatestVersionConnection, &body) || body.empty()) {
      OV_LOG(kLogError, "サーバー問い合わせ初期化時のPOSTデータ生成失敗[ERR:0x%08X]",
             U(GetLastError()));
      return update::kParameterFailed;
    }
    const std::string address = connections.GetUrl(kLatestVersionConnection);
    CWinHttpWrapper http;
    if (address.empty() || !http.SetRequest(address.c_str(), 0, nullptr, true)) {
      OV_LOG(kLogError, "サーバー問い合わせ初期化時の失敗[ERR:0x%08X]", U(GetLastError()));
      return update::kHttpSetupFailed;
    }
    // Stored before the request is opened, so the window gets the user agent even when a later
    // step fails.
    user_agent = UserAgent();
    if (user_agent.empty()) {
      OV_LOG(kLogError, "UserAgent取得失敗 SD:%C", _drive ? _drive : ' ');
      return update::kNoUserAgent;
    }
    if (!http.OpenRequest(kHttpPost, ToWide(user_agent), nullptr)) {
      OV_LOG(kLogError, "サーバー問い合わせ接続時の失敗[ERR:0x%08X]", U(GetLastError()));
      return update::kHttpSetupFailed;
    }
    OV_LOG(kLogTrace, "サーバー問い合わせ 接続完了");
    const HANDLE transfer = http.Upload(body.data(), static_cast<DWORD>(body.size()),
                                        "application/x-www-form-urlencoded", nullptr, nullptr);
    DWORD wait_error = 0;
    // Waits for the transfer while also watching the cancel and stop events; a stop is given
    // kHttpStopWaitMs to end the transfer.
    const TransferEnd end =
        WaitOrStop(http, transfer, {_events.cancel, _events.stop}, kHttpStopWaitMs, &wait_error);
    OV_LOG(kLogInfo, "サーバー問い合わせ通信完了");
    if (end == TransferEnd::kAborted) {
      OV_LOG(kLogInfo, "サーバー問い合わせダウンロード時のユーザキャンセル");
      return update::kCancelled;
    }
    if (end == TransferEnd::kFailed) {
      OV_LOG(kLogError, "サーバー問い合わせダウンロード時の失敗[ERR:0x%08X]", U(wait_error));
      return update::kWaitFailed;
    }
    const DWORD transferred = http.GetResult();
    if (transferred != 0) {
      OV_LOG(kLogError, "サーバー問い合わせダウンロード時の失敗[nResponse:0x%08X]", U(transferred));
      // A nonzero transfer result is masked and added to kTransferError, so the owner can tell
      // transfer errors from the other codes.
      return update::kTransferError + (transferred & kTransferMask);
    }
    const std::vector<char>& reply = http.GetReply();
    const uint32_t analyzed = AnalyzeLatestVersion(reply.data(), reply.size(), &url, &version);
    if (analyzed != mainwin::reply::kOk) {
      OV_LOG(kLogError, "サーバー問い合わせダウンロード時の失敗[AnalyzeERR:0x%08X]", U(analyzed));
      // Analyzer codes with the top bit set keep their low 31 bits ORed into kServerError; any
      // other failing code collapses to kServerError alone.
      return (analyzed & 0x80000000u) ? update::kServerError | (analyzed & kAnalyzerMask)
                                      : update::kServerError;
    }
    OV_LOG(kLogInfo, "サーバー問い合わせ処理終了");
    const VersionRecord own = ParseVersion(ConnectionParameterData::GetAplVersion(nullptr));
    // The server's version is compared with this program's own version, and only a true comparison
    // reports kNewer.
    if (CompareVersion(ParseVersion(version), own)) return update::kNewer;
    OV_LOG(kLogInfo, "PC上のアプリは最新");
    return update::kUpToDate;
  }

  char _drive;
  QuestionEvents _events;
};

const FrameLook CUpdateNotifyWindow::kLook = {{"Base", 2000},
                                              {"CloseButton", 2003},
                                              {"OKButton", 2004},
                                              {"CancelButton", 2005},
                                              {"FrameOverlay", 2010}};
const NoticeItems CUpdateNotifyWindow::kNotice = {
    {"ApplicationIcon", 2001}, {"TitleStatic", 2002}, {"ScreenOverlay", 2009}};
const SkinItemDescriptor CUpdateNotifyWindow::kDispMsgCheckBox = {"DispMsgCheckBox", 2006};
const SkinItemDescriptor CUpdateNotifyWindow::kDispMsgTextStatic = {"DispMsgTextStatic", 2007};
const SkinItemDescriptor CUpdateNotifyWindow::kUpdateConfirmTextStatic = {"UpdateConfirmTextStatic",
                                                                          2008};

// A failure to make the cancel event is only logged; the window is still built.
CUpdateNotifyWindow::CUpdateNotifyWindow(HWND owner, char drive, const char* cancel_event_name)
    : CNoticeFrame(kLook, kNotice), _drive(drive), _question(cancel_event_name) {
  SetOwner(owner);
  OV_LOG(kLogInfo, "バージョン比較処理開始");
  if (!_question.IsReady()) {
    OV_LOG(kLogError, "CUpdateNotifyWindow - イベント作成失敗 ERR:0x%08X", U(GetLastError()));
  }
}

// Destroying the window runs OnDestroy, which cancels and joins a running inquiry; the join here
// also covers an object whose window was never created.
CUpdateNotifyWindow::~CUpdateNotifyWindow() {
  if (Handle()) DestroyWindow();
  JoinInquiry();
}

void CUpdateNotifyWindow::CreateItems(const SkinDefinition& definition) {
  CreateQuestionItems(definition, {kDispMsgCheckBox, kDispMsgTextStatic, kUpdateConfirmTextStatic});
  SetTexts();

  // Neither the pointer's hand nor a click on them leads anywhere else.
  for (const SkinItemDescriptor* item : {&kLook.cancel, &kDispMsgCheckBox}) {
    static_cast<CSkinWindowItemButton*>(FindItem(item->id))->SetHandCursor(false);
  }
}

// Labels missing from the skin are skipped. Also called when a newer version arrives, so the texts
// and formats are set again before the drawer opens.
void CUpdateNotifyWindow::SetTexts() {
  const std::pair<const SkinItemDescriptor*, const char*> texts[] = {
      {&kNotice.title, kTitle},
      {&kUpdateConfirmTextStatic, kUpdateText},
      {&kDispMsgTextStatic, kDoNotShowText},
  };
  for (const auto& [item, text] : texts) {
    auto* label = static_cast<CSkinWindowItemStatic*>(FindItem(item->id));
    if (!label) continue;
    if (item == &kUpdateConfirmTextStatic) label->SetFormat(ui::kBlockFormat);
    if (item == &kDispMsgTextStatic) label->SetFormat(ui::kLabelFormat);
    label->SetText(text);
  }
}

// The owner given here replaces the constructor's. Handle() must exist before StartInquiry, since
// the job posts to it.
void CUpdateNotifyWindow::Create(HWND owner) {
  SetOwner(owner);
  SkinDefinition definition;
  LoadDefinition(definition, "UpdateNotifyWindow.txt", kLook.base, false);
  CreateItems(definition);
  const SIZE size = GetBaseImageSize();
  CWindow::Create(0, nullptr, "Ostrovelle Update Notify", mainwin::kWindowStyle, 0, 0, size.cx,
                  size.cy, owner);
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (!update::IsInquiryDue(now)) {
    // The launcher's chain reads "no inquiry due" as up to date.
    _result = update::kUpToDate;
    PostMessageA(WM_CLOSE);
    return;
  }
  // A worker that fails to start is reported through the same message a finished worker posts,
  // with kWaitFailed, so OnWorkerDone handles both alike.
  if (!StartInquiry()) PostMessageA(mainwin::kWorkerDone, 0, update::kWaitFailed);
  OV_LOG(kLogInfo, "バージョン比較処理終了");
}

bool CUpdateNotifyWindow::StartInquiry() {
  _inquiry = std::make_unique<CInquiry>(_drive, _question.Events());
  if (!_question.Start(_inquiry->Question(Handle()))) {
    OV_LOG(kLogError, "サーバー問い合わせスレッド開始失敗 ERR:0x%08X", U(GetLastError()));
    return false;
  }
  return true;
}

void CUpdateNotifyWindow::JoinInquiry() { _question.Join(); }

// The join comes first so the worker has finished writing the fields copied below. The drawer's
// height depends on whether the skin left the check box visible.
void CUpdateNotifyWindow::OnWorkerDone(uint32_t, uint32_t result) {
  JoinInquiry();
  _result = result;
  if (_inquiry) {
    _version = _inquiry->version;
    _url = _inquiry->url;
    _user_agent = _inquiry->user_agent;
  }
  if (Owner()) ::PostMessageA(Owner(), mainwin::kVersionChecked, result, 0);
  switch (result) {
    case update::kNewer: {
      SetTexts();
      const CSkinWindowItem* check_box = FindItem(kDispMsgCheckBox.id);
      const int height = check_box && check_box->IsVisible() ? update::kHeightWithCheckBox
                                                             : update::kHeightWithoutCheckBox;
      OpenDrawer(Owner(), height);
      return;
    }
    case update::kUpToDate:
      OV_LOG(kLogInfo, "アプリ更新なし");
      break;
    case update::kCancelled:
      OV_LOG(kLogInfo, "ユーザーによる処理中断");
      break;
    default:
      break;
  }
  PostMessageA(WM_CLOSE);
}

// If the setting cannot be saved, nothing opens and the notice stays. On success the owner is
// closed along with the notice.
void CUpdateNotifyWindow::Update() {
  COstrovelleConfig config;
  if (!config.SaveNotifiesLater(0)) {
    OV_LOG(kLogError, "ランチャー設定ファイル更新失敗");
    return;
  }
  // The address comes from the server: the browser function opens only web
  // pages, and anything else sends the user to the product's own page.
  if (!OpenDefaultBrowser(_url.c_str())) OpenFallbackPage();
  if (Owner()) ::PostMessageA(Owner(), WM_CLOSE, 0, 0);
  PostMessageA(WM_CLOSE);
}

// Builds the top page address from the reply's user agent, the last user's nickname and function
// code 400; a failure is only logged.
void CUpdateNotifyWindow::OpenFallbackPage() const {
  std::string nickname;
  LastUser(nullptr, &nickname);
  ConnectionParameterData parameters;
  parameters.SetUserAgentParameters(_user_agent.c_str(), nickname.c_str(), kTopPageFunctionCode);
  CConnectionFile connections;
  const std::string page = connections.BuildRequestUrl(kTopPageConnection, &parameters);
  if (page.empty() || !OpenDefaultBrowser(page.c_str())) {
    OV_LOG(kLogError, "ダウンロードページ表示失敗 URL:%s", _url.c_str());
  }
}

// The flag flips even when saving fails. A ticked box saves auto update as 0, which makes
// IsInquiryDue skip later inquiries.
void CUpdateNotifyWindow::ToggleDoNotShow() {
  // Ticked, the notice stays away; cleared again, it comes back.
  _do_not_show = !_do_not_show;
  COstrovelleConfig config;
  if (!config.SaveLauncherAutoUpdate(_do_not_show ? 0 : 1)) {
    OV_LOG(kLogError, "ランチャー設定ファイル更新失敗");
  }
}

void CUpdateNotifyWindow::Close() { PostMessageA(WM_CLOSE); }

// Each button maps to one handler; close and cancel both close, and ids not in the table go to the
// base frame.
void CUpdateNotifyWindow::OnCommand(UINT id, UINT code, HWND control) {
  struct Command {
    const SkinItemDescriptor* item;
    void (CUpdateNotifyWindow::*handler)();
  };
  static const Command kCommands[] = {
      {&kLook.close, &CUpdateNotifyWindow::Close},
      {&kLook.ok, &CUpdateNotifyWindow::Update},
      {&kDispMsgCheckBox, &CUpdateNotifyWindow::ToggleDoNotShow},
      // A cancel button that did nothing would leave the user stuck.
      {&kLook.cancel, &CUpdateNotifyWindow::Close},
  };
  for (const Command& command : kCommands) {
    if (command.item->id == id) {
      (this->*command.handler)();
      return;
    }
  }
  CNoticeFrame::OnCommand(id, code, control);
}

// Only acceptance acts, and only while a newer version is shown in a visible window; cancel does
// nothing here.
void CUpdateNotifyWindow::OnAcceptOrCancel(int, bool accept) {
  if (accept && _result == update::kNewer && IsWindowVisible(Handle())) Update();
}

// The owner learns _result before the base closes the window, whether the notice was shown or
// closed straight away.
void CUpdateNotifyWindow::OnClose() {
  if (Owner()) ::PostMessageA(Owner(), mainwin::kUpdateNoticeClosed, _result, 0);
  CNoticeFrame::OnClose();
}

void CUpdateNotifyWindow::OnDestroy() {
  StopDrawer();
  // The inquiry must not outlive the window it reports to: it is told to
  // stop (the transfer ends within the client's stop limit) and awaited.
  if (_question.IsRunning()) {
    _question.Cancel();
    JoinInquiry();
  }
  CNoticeFrame::OnDestroy();
}

}  // namespace mainwin
