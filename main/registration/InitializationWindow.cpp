/*
 * Drives first-time registration: a skinned window takes a nickname and password, checks them
 * against the server on a worker thread, and on success shows the completion dialog before
 * closing. PressOk builds a CUserCheck bound to this window's handle and the question's events,
 * and StartCheck runs it through _question. The worker's result comes back as the kCheckDone
 * message and reaches OnCheckDone. A 100 ms timer keeps OK enabled only while both fields hold
 * text and no check runs. Closing, destruction and session end go through StopCheck, which cancels
 * a running check and, if it does not stop at once, hands it to a detached thread to await.
 */
#include "registration/InitializationWindow.h"

#include <exception>
#include <memory>
#include <utility>

#include "CoreMessages.h"
#include "ConnectionFile.h"
#include "ConnectionParameterData.h"
#include "ErrorMessage.h"
#include "registration/InitCompleteWindow.h"
#include "Log.h"
#include "MessageBox.h"
#include "OstrovelleLite/UserAgent.h"
#include "Placement.h"
#include "SkinException.h"
#include "SkinWindowItemEditBox.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"

namespace mainwin {

using ui::CSkinWindowException;
using ui::CSkinWindowItem;
using ui::CSkinWindowItemEditBox;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kReportDoubleClick;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

namespace {

// Period of the timer that re-evaluates the OK button.
constexpr UINT_PTR kOkTimer = 0x5A01;
constexpr UINT kOkTimerMs = 100;
const char kTitle[] = "初期設定";
const char kRegistUserCaption[] = "＜初めて登録される方はこちらから＞";
const char kRegistUserText[] =
    "Tidewheelへの参加、マップチャージ(地図更新)を行うためにお客様登録を行う必要があります。\r\n"
    "右の「お客様登録/確認」ボタンからお客様登録を行ってください。\r\n"
    "（webブラウザが起動します）";
const char kConfirmCaption[] = "＜お客様登録を終了された方はこちらから＞";
const char kConfirmText[] =
    "お客様の登録確認を行います。\r\n"
    "ニックネームとパスワードを入力して「OK」を押してください。";

// Shortens the casts for the %08X log and format arguments.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }

// The text of a check's result. A failure the message table has no words for
// (a reply the analyzer refused with its own code) reads as the general one,
// under its own code, rather than passing in silence.
std::string ResultText(uint32_t code, uint32_t* style) {
  std::string text = GetErrorMessage(code, style, 0);
  if (!text.empty()) return text;
  // Fallback: the general failure text, with the general code's eight-digit hex form, as
  // FormatString writes it, replaced by the real code's.
  const uint32_t general = mainwin::regist::kCategory | mainwin::regist::kWaitFailed;
  text = GetErrorMessage(general, style, 0);
  ReplaceAll(text, FormatString("%08X", U(general)), FormatString("%08X", U(code)));
  return text;
}

// A check still under way when its window goes: told to stop, it may yet
// take the HTTP client's stop limit (25 s against a server that never
// answers). It is awaited here, on a thread of its own, so that the window
// closes at once; the check and the events it waits on live until its
// thread has ended. The program may end first, which ends the check too.
struct CheckLeftover {
  // The question (with its events: the named, shared cancel event is reset
  // once the check is over) goes before the check it runs.
  std::unique_ptr<mainwin::regist::CUserCheck> check;
  CServerQuestion question;
};

// Runs on the detached thread and blocks until the check's thread ends; the lambda's shared
// pointer keeps the leftover alive while this runs.
uint32_t AwaitLeftover(CheckLeftover* leftover) {
  leftover->question.Join();
  // Reset only after the join, so the shared event is clear for the next check.
  ResetEvent(leftover->question.CancelEvent());
  OV_LOG(kLogInfo, "初期設定スレッド終了待ち完了");
  return 0;
}

}  // namespace

const FrameLook CInitializationWindow::kLook = {{"Base", 2000},
                                                {"CloseButton", 2003},
                                                {"OKButton", 2005},
                                                {"CancelButton", 2006},
                                                {"FrameOverlay", 2016}};
const SkinItemDescriptor CInitializationWindow::kApplicationIcon = {"ApplicationIcon", 2001};
const SkinItemDescriptor CInitializationWindow::kTitleStatic = {"TitleStatic", 2002};
const SkinItemDescriptor CInitializationWindow::kRightTriangleImage = {"RightTriangleImage", 2004};
const SkinItemDescriptor CInitializationWindow::kRegistConfirmButton = {"RegistConfirmButton",
                                                                        2007};
const SkinItemDescriptor CInitializationWindow::kRegistUserCaptionTextStatic = {
    "RegistUserCaptionTextStatic", 2008};
const SkinItemDescriptor CInitializationWindow::kRegistUserTextStatic = {"RegistUserTextStatic",
                                                                         2009};
const SkinItemDescriptor CInitializationWindow::kConfirmCaptionTextStatic = {
    "ConfirmCaptionTextStatic", 2010};
const SkinItemDescriptor CInitializationWindow::kConfirmTextStatic = {"ConfirmTextStatic", 2011};
const SkinItemDescriptor CInitializationWindow::kNickNameTextStatic = {"NickNameTextStatic", 2012};
const SkinItemDescriptor CInitializationWindow::kPasswordTextStatic = {"PasswordTextStatic", 2013};
const SkinItemDescriptor CInitializationWindow::kNickNameEdit = {"NickNameEdit", 2014};
const SkinItemDescriptor CInitializationWindow::kPasswordEdit = {"PasswordEdit", 2015};

// A question that could not create its events is only logged; the window is still built.
CInitializationWindow::CInitializationWindow(const char* cancel_event_name)
    : CMainFrame(kLook), _question(cancel_event_name) {
  SetResizingEnabled(false);
  if (!_question.IsReady()) {
    OV_LOG(kLogError, "CInitializationWindow - イベント作成失敗 ERR:0x%08X", U(GetLastError()));
  }
}

CInitializationWindow::~CInitializationWindow() {
  if (Handle()) DestroyWindow();
  // Covers an object whose window is already gone; OnDestroy makes the same call when the window
  // is destroyed on the line above.
  StopCheck();
}

void CInitializationWindow::CreateItems(const SkinDefinition& definition) {
  CreateButtonItem(definition, kApplicationIcon, this);
  CreateStaticItem(definition, kTitleStatic, this);
  CreateButtonItem(definition, kLook.close, this);
  CreateStaticImageItem(definition, kRightTriangleImage, this);
  CreateButtonItem(definition, kLook.ok, this);
  CreateButtonItem(definition, kLook.cancel, this);
  CreateButtonItem(definition, kRegistConfirmButton, this);
  const std::pair<const SkinItemDescriptor*, const char*> texts[] = {
      {&kRegistUserCaptionTextStatic, kRegistUserCaption},
      {&kRegistUserTextStatic, kRegistUserText},
      {&kConfirmCaptionTextStatic, kConfirmCaption},
      {&kConfirmTextStatic, kConfirmText},
      {&kNickNameTextStatic, "ニックネーム"},
      {&kPasswordTextStatic, "パスワード"},
  };
  for (const auto& [item, text] : texts) {
    // Only the two explanatory paragraphs are laid out as blocks; the captions and field labels
    // use the label format.
    const bool block = item == &kRegistUserTextStatic || item == &kConfirmTextStatic;
    ui::CreateTextItem(definition, *item, this, block ? ui::kBlockFormat : ui::kLabelFormat)
        ->SetText(text);
  }
  // The title is a plain static item, not one of the text items above, so its text is set here.
  static_cast<CSkinWindowItemStatic*>(FindItem(kTitleStatic.id))->SetText(kTitle);
  _nickname_edit = static_cast<CSkinWindowItemEditBox*>(
      CreateEditBox(kNickNameEdit.id, definition.GetSection(kNickNameEdit)));
  // The nickname field filters pasted text; the password field below is masked.
  _nickname_edit->SetPasteFilter();
  _password_edit = static_cast<CSkinWindowItemEditBox*>(
      CreateEditBox(kPasswordEdit.id, definition.GetSection(kPasswordEdit)));
  _password_edit->SetPassword();
  CreateFrameOverlay(definition);
  // OK starts disabled; the timer enables it once both fields have text.
  FindItem(kLook.ok.id)->SetEnabled(false);
}

void CInitializationWindow::Create(HWND owner) {
  SetOwner(owner);
  SkinDefinition definition;
  LoadDefinition(definition, "InitializationWindow.txt", kLook.base, false);
  CreateItems(definition);
  const SIZE size = GetLayoutSize();
  CWindow::Create(0, nullptr, kRegistrationTitle, mainwin::kWindowStyle, 0, 0, size.cx, size.cy,
                  owner);
  lib::wfc::CenterWindow(Handle(), owner);
  // The timer runs until OnDestroy kills it.
  SetTimer(kOkTimer, kOkTimerMs);
  ::SetFocus(_nickname_edit->Handle());
  // The card is looked up once here; OpenRegistrationPage looks again when none was found.
  mainwin::regist::FindUnitCard(&_card);
}

bool CInitializationWindow::CreateMainWindow() {
  try {
    // No owner: this window is top level, and its destruction ends the thread's message loop.
    Create(nullptr);
  } catch (const CSkinWindowException& e) {
    ui::ShowSkinLoadBox(e);
    return false;
  } catch (const std::bad_alloc& e) {
    // The toolkit's failure names the call that failed and its error.
    OV_LOG(kLogError, "メインウィンドウ作成失敗 %s", e.what());
    return false;
  }
  // Only a window created through here posts the quit message when destroyed.
  _ends_loop = true;
  return Handle() != nullptr;
}

bool CInitializationWindow::OkEnabled() {
  const CSkinWindowItem* ok = FindItem(kLook.ok.id);
  return ok && ok->Enabled();
}

void CInitializationWindow::UpdateOkButton() {
  // Also false while a check runs, so the timer cannot re-enable OK during a check.
  const bool ready = !_nickname_edit->GetText().empty() && !_password_edit->GetText().empty() &&
                     !_question.IsRunning();
  CSkinWindowItem* ok = FindItem(kLook.ok.id);
  // Touched only when the state changes, so most ticks do nothing.
  if (ok->Enabled() != ready) ok->SetEnabled(ready);
}

void CInitializationWindow::ShowCodeBox(uint32_t code) {
  uint32_t style = MB_ICONWARNING;
  const std::string text = GetErrorMessage(code, &style, 0);
  // A code without message text shows no box and is only logged.
  if (text.empty()) {
    OV_LOG(kLogError, "メッセージ未定義!! ERR:0x%08X", U(code));
    return;
  }
  lib::wfc::MessageBox(Handle(), text.c_str(), style);
}

void CInitializationWindow::PressOk() {
  // Ignored while a check runs, whichever path called it.
  if (_question.IsRunning()) return;
  // The nickname is kept for the registration page URL; the password is moved into the check and
  // not stored on the window.
  _nickname = _nickname_edit->GetText();
  std::string password = _password_edit->GetText();
  if (_nickname.empty()) {
    ShowCodeBox(mainwin::regist::kNoNickname);
    ::SetFocus(_nickname_edit->Handle());
    return;
  }
  if (password.empty()) {
    ShowCodeBox(mainwin::regist::kNoPassword);
    ::SetFocus(_password_edit->Handle());
    return;
  }
  // Disabled before the check starts; OnCheckDone or a failed start enables it again.
  FindItem(kLook.ok.id)->SetEnabled(false);
  _check = std::make_unique<mainwin::regist::CUserCheck>(Handle(), _nickname, std::move(password),
                                                         _question.Events());
  StartCheck();
}

void CInitializationWindow::StartCheck() {
  // On failure the check is dropped and OK restored, so the user can try again.
  if (!_question.Start(_check->Question())) {
    OV_LOG(kLogError, "初期設定スレッド開始失敗 ERR:0x%08X", U(GetLastError()));
    _check.reset();
    FindItem(kLook.ok.id)->SetEnabled(true);
    ShowCodeBox(mainwin::regist::kCategory | mainwin::regist::kWaitFailed);
  }
}

void CInitializationWindow::StopCheck() {
  if (!_question.IsRunning()) return;
  // Only this window's check is told to stop: the named event is shared
  // with any party that cancels the registration.
  _question.Cancel();
  // A zero timeout only polls; a check that has already ended is finished here on this thread.
  if (_question.Join(0) != WAIT_OBJECT_0) {
    // The window goes now; the check's end is awaited off its thread.
    auto leftover = std::make_shared<CheckLeftover>();
    leftover->check = std::move(_check);
    leftover->question = std::move(_question);
    WorkerJob awaiter;
    awaiter.body = [leftover] { return AwaitLeftover(leftover.get()); };
    if (CWorker::StartDetached(std::move(awaiter))) {
      OV_LOG(kLogInfo, "初期設定スレッド終了待ちを別スレッドへ");
      return;
    }
    // If no thread can be started, the check is moved back and awaited here, blocking this thread.
    OV_LOG(kLogError, "初期設定スレッド終了待ち開始失敗 ERR:0x%08X", U(GetLastError()));
    _check = std::move(leftover->check);
    _question = std::move(leftover->question);
    _question.Join();
  }
  // Reached when the check ended at once or was awaited here; the cancel event is cleared for the
  // next check.
  _check.reset();
  ResetEvent(_question.CancelEvent());
}

void CInitializationWindow::OnCheckDone(uint32_t result) {
  // A report that arrives when the question does not count as running, as after StopCheck, is
  // dropped.
  if (!_question.IsRunning()) return;
  FindItem(kLook.ok.id)->SetEnabled(true);
  uint32_t style = MB_ICONWARNING;
  std::string text;
  // A cancelled check is the user's own doing: nothing to tell.
  if (result != mainwin::regist::kOk && result != mainwin::regist::kCancelled) {
    // Result codes come without the category; or-ing kCategory gives the message table's code.
    text = ResultText(result | mainwin::regist::kCategory, &style);
  }
  // The box is shown only after the check is joined and released, so its message loop runs with no
  // check in flight.
  _question.Join();
  _check.reset();
  _last_result = result;
  if (!text.empty()) lib::wfc::MessageBox(Handle(), text.c_str(), style);
  if (result != mainwin::regist::kOk) return;

  // After success no quit question is asked, and later close buttons do not set _pending.
  _pending = false;
  _registered = true;
  ShowWindow(SW_HIDE);
  try {
    CInitCompleteWindow complete;
    // Modal over this hidden window; whether it was cancelled is not used, and this window closes
    // either way.
    complete.DoModal(Handle());
  } catch (const std::exception& e) {
    // The user is registered either way: the program goes on to the launcher.
    OV_LOG(kLogError, "初期設定完了画面表示失敗 %s", e.what());
    ui::ShowSkinLoadBox(e);
  }
  // Closes this window, which also ends the message loop when it was made by CreateMainWindow.
  PostMessageA(WM_CLOSE);
}

void CInitializationWindow::OpenRegistrationPage() {
  // Repeats the card lookup on each press until a card is found.
  if (_card.drive == 0) mainwin::regist::FindUnitCard(&_card);
  if (_card.drive == 0) {
    ShowCodeBox(mainwin::regist::kCategory | mainwin::regist::kCardUnreadable);
    return;
  }
  const std::string user_agent = GetUserAgent(_card.drive).GetUserAgentA();
  if (user_agent.empty()) {
    OV_LOG(kLogError, "UserAgent取得失敗 SD:%C", _card.drive);
    // No box here, only a log line.
    return;
  }
  ConnectionParameterData parameters;
  // _nickname holds the field text from the last OK press, and is empty before any.
  parameters.SetUserAgentParameters(user_agent.c_str(), _nickname.c_str(),
                                    mainwin::regist::kRegistrationPageFunction);
  CConnectionFile connections;
  const std::string page =
      connections.BuildRequestUrl(mainwin::regist::kRegistrationPageConnection, &parameters);
  // An empty URL and a browser that fails to open are both only logged.
  if (page.empty() || !OpenDefaultBrowser(page.c_str())) {
    OV_LOG(kLogError, "お客様登録ページ表示失敗");
  }
}

void CInitializationWindow::CloseByButton() {
  // Before registration, the close asks whether to quit; after it, the window closes at once.
  if (!_registered) _pending = true;
  PostMessageA(WM_CLOSE);
}

LRESULT CInitializationWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The check's result arrives in lparam.
  if (message == mainwin::regist::kCheckDone) {
    OnCheckDone(static_cast<uint32_t>(lparam));
    return 0;
  }
  const LRESULT result = mainwin::CMainFrame::WindowProc(message, wparam, lparam);
  // A hidden window cannot take the focus: the nickname gets it when the
  // window first shows.
  if (message == WM_SHOWWINDOW && wparam && !_shown) {
    _shown = true;
    if (_nickname_edit && _nickname_edit->Handle()) ::SetFocus(_nickname_edit->Handle());
  }
  return result;
}

void CInitializationWindow::OnCommand(UINT id, UINT code, HWND control) {
  struct Command {
    const SkinItemDescriptor* item;
    void (CInitializationWindow::*handler)();
  };
  // The four buttons this window handles; any other id goes to the frame.
  static const Command kCommands[] = {
      {&kLook.ok, &CInitializationWindow::PressOk},
      {&kLook.cancel, &CInitializationWindow::CloseByButton},
      {&kLook.close, &CInitializationWindow::CloseByButton},
      {&kRegistConfirmButton, &CInitializationWindow::OpenRegistrationPage},
  };
  for (const Command& command : kCommands) {
    if (command.item->id == id) {
      (this->*command.handler)();
      return;
    }
  }
  mainwin::CMainFrame::OnCommand(id, code, control);
}

bool CInitializationWindow::Notify(int id, int code, int value) {
  // Double-clicking the application icon closes the window without setting _pending itself.
  if (id == kApplicationIcon.id && code == kReportDoubleClick) {
    PostMessageA(WM_CLOSE);
    return true;
  }
  return mainwin::CMainFrame::Notify(id, code, value);
}

void CInitializationWindow::OnAcceptOrCancel(int, bool accept) {
  // Enter starts a check only when none runs; Escape is ignored.
  if (accept && !_question.IsRunning()) PressOk();
}

void CInitializationWindow::OnTimer(UINT_PTR id) {
  if (id == kOkTimer) {
    UpdateOkButton();
    return;
  }
  mainwin::CMainFrame::OnTimer(id);
}

void CInitializationWindow::OnClose() {
  // The session's end asks nothing: a box then would hold the log-off.
  if (_pending && !_ending) {
    uint32_t style = MB_YESNO | MB_ICONQUESTION;
    const std::string text = GetErrorMessage(mainwin::regist::kQuitQuestion, &style, 0);
    if (text.empty()) {
      OV_LOG(kLogError, "メッセージ未定義!! ERR:0x%08X", U(mainwin::regist::kQuitQuestion));
    } else if (lib::wfc::MessageBox(Handle(), text.c_str(), style) != IDYES) {
      return;
    }
  }
  mainwin::CMainFrame::OnClose();
}

bool CInitializationWindow::OnQueryEndSession(LPARAM lparam) {
  OV_LOG(kLogInfo, "WM_QUERYENDSESSION 受信 Option:0x%08X", static_cast<unsigned>(lparam));
  // Marks the session end before posting the close, so OnClose asks nothing.
  _ending = true;
  PostMessageA(WM_CLOSE);
  return mainwin::CMainFrame::OnQueryEndSession(lparam);
}

void CInitializationWindow::OnEndSession(bool ending, LPARAM lparam) {
  if (ending) {
    _ending = true;
    PostMessageA(WM_CLOSE);
  }
  mainwin::CMainFrame::OnEndSession(ending, lparam);
}

void CInitializationWindow::OnDestroy() {
  KillTimer(kOkTimer);
  // The check must not outlive the window it reports to.
  StopCheck();
  // Only the window made by CreateMainWindow ends the message loop.
  if (_ends_loop) PostQuitMessage(0);
  mainwin::CMainFrame::OnDestroy();
}

// Uses the default cancel event name.
MainWindowPtr MakeRegistrationWindow() { return std::make_unique<CInitializationWindow>(); }

}  // namespace mainwin
