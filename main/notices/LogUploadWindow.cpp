/*
 * Asks the user's consent to send error information, runs the upload on a worker, and reports the
 * outcome to the owner window. Create loads the skin and starts a permission job through the
 * CAplLogUpload object. Only when that job reports kDone through OnWorkerDone does the drawer open
 * with the question. Yes starts the upload job, whose end arrives as kUploadDone and is shown in a
 * message box. Each path ends in WM_CLOSE, where OnClose posts kLogUploadClosed with the outcome
 * and detail to the owner. SetLogUploadInfo needs to succeed before Create, or the start ends with
 * kBadArgument.
 */
#include "notices/LogUploadWindow.h"

#include "ErrorMessage.h"
#include "Log.h"
#include "MessageBox.h"
#include "Placement.h"
#include "SkinWindowItemOverlay.h"
#include "SkinWindowItemStatic.h"

namespace mainwin {

using ui::CSkinWindowItem;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kAnchorFar;
using ui::kAnchorNear;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

namespace {

// The outcome of a job that could not start for want of the unit's values.
constexpr uint32_t kBadArgument = mainwin::logupload::kBadArgument;

}  // namespace

// The frame has no OK button, so that slot is left empty; the yes button is a separate item.
const FrameLook CLogUploadWindow::kLook = {
    {"Base", 4000}, {"CloseButton", 4003}, {}, {"CancelButton", 4005}, {"FrameOverlay", 4008}};
const NoticeItems CLogUploadWindow::kNotice = {
    {"ApplicationIcon", 4001}, {"TitleStatic", 4002}, {"ScreenOverlay", 4007}};
const SkinItemDescriptor CLogUploadWindow::kYesButton = {"YesButton", 4004};
const SkinItemDescriptor CLogUploadWindow::kUpdateConfirmTextStatic = {"UpdateConfirmTextStatic",
                                                                       4006};

const char CLogUploadWindow::kConsentText[] =
    "Ostrovelleのエラー情報、およびお客様のパソコン環境をBrennik株式会社へ送信します。\r\n\r\n"
    "エラー情報  ：Ostrovelleが作成したエラー情報\r\n"
    "パソコン環境：OSの種類、バージョン/CPU/メモリ容量\r\n\r\n"
    "情報をアップロードして宜しいでしょうか。";

CLogUploadWindow::CLogUploadWindow(const char* cancel_event_name)
    : CNoticeFrame(kLook, kNotice), _cancel_event_name(cancel_event_name) {}

CLogUploadWindow::~CLogUploadWindow() {
  if (Handle()) DestroyWindow();
}

// The checks run in order: device number, then agent, then ccid, and the first bad value is
// logged. Nothing is stored unless all three pass, so values from an earlier successful call stay
// in place.
bool CLogUploadWindow::SetLogUploadInfo(uint32_t ccid, const char* user_agent,
                                        const char* device_no) {
  if (!device_no || !device_no[0]) {
    OV_LOG(kLogError, "CLogUploadWindow::SetLogUploadInfo - DwvicwNo指定不正");
    return false;
  }
  if (!user_agent || !user_agent[0]) {
    OV_LOG(kLogError, "CLogUploadWindow::SetLogUploadInfo - UserAgent指定不正");
    return false;
  }
  if (ccid == 0) {
    OV_LOG(kLogError, "CLogUploadWindow::SetLogUploadInfo - CCID指定不正");
    return false;
  }
  _ccid = ccid;
  _user_agent = user_agent;
  _device_no = device_no;
  return true;
}

// In the layout, the close button is anchored to the far side, while yes, cancel and the text keep
// the near anchors.
void CLogUploadWindow::CreateItems(const SkinDefinition& definition) {
  CreateButtonItem(definition, kNotice.application_icon, this);
  auto* title =
      static_cast<CSkinWindowItemStatic*>(CreateStaticItem(definition, kNotice.title, this));
  title->SetText("Ostrovelle");
  CreateButtonItem(definition, kLook.close, this);
  CreateButtonItem(definition, kYesButton, this);
  CreateButtonItem(definition, kLook.cancel, this);
  ui::CreateTextItem(definition, kUpdateConfirmTextStatic, this, ui::kBlockFormat)
      ->SetText(kConsentText);
  CreateScreenOverlay(definition);
  CreateFrameOverlay(definition);

  CLayoutManager::AddItem(kLook.close.id, kAnchorFar, kAnchorNear, kAnchorFar, kAnchorNear);
  for (const SkinItemDescriptor* item : {&kYesButton, &kLook.cancel, &kUpdateConfirmTextStatic}) {
    CLayoutManager::AddItem(item->id, kAnchorNear, kAnchorNear, kAnchorNear, kAnchorNear);
  }
}

// Failing to prepare or to start the permission job posts WM_CLOSE, so OnClose still reports the
// stored outcome to the owner.
void CLogUploadWindow::Create(HWND parent) {
  SetOwner(parent);
  SkinDefinition definition;
  LoadDefinition(definition, "LogUploadWindow.txt", kLook.base, false);
  CreateItems(definition);
  const SIZE size = GetBaseImageSize();
  CWindow::Create(0, nullptr, "Ostrovelle LogUpload", mainwin::kWindowStyle, 0, 0, size.cx, size.cy,
                  parent);
  if (!PrepareUpload()) {
    PostMessageA(WM_CLOSE);
    return;
  }
  if (!_upload->Start(Handle(), mainwin::kWorkerDone, mainwin::logupload::kJobPermission)) {
    EndWith(_upload->GetResult(), _upload->GetDetail());
    PostMessageA(WM_CLOSE);
  }
}

// The upload object is made once and reused by both jobs. Empty members, as left when
// SetLogUploadInfo was never called or failed, are passed as null.
bool CLogUploadWindow::PrepareUpload() {
  if (!_upload) _upload = std::make_unique<CAplLogUpload>(_cancel_event_name.c_str());
  // Without the unit a job would ask for nobody's logs: the window ends as
  // a refused start would.
  if (_upload->SetDiruInfo(_device_no.empty() ? nullptr : _device_no.c_str(), _ccid,
                           _user_agent.empty() ? nullptr : _user_agent.c_str())) {
    return true;
  }
  EndWith(kBadArgument, 0);
  return false;
}

// The stored outcome is the result ORed with kOutcomeCategory. That value is what OnClose posts
// and what OnUploadDone looks up as a message.
void CLogUploadWindow::EndWith(uint32_t result, uint32_t detail) {
  _outcome = result | kOutcomeCategory;
  _detail = detail;
}

// Only a permission job that ends in kDone shows the question. Any other result closes the window
// at once with that outcome, so the owner learns it without the user seeing anything.
void CLogUploadWindow::OnWorkerDone(uint32_t result, uint32_t detail) {
  EndWith(result, detail);
  if (result != mainwin::logupload::kDone) {
    PostMessageA(WM_CLOSE);
    return;
  }
  OpenDrawer(Owner(), GetLayoutSize().cy);
}

// Yes and cancel are disabled first, so a second press cannot start a second job. OnAcceptOrCancel
// checks the same state.
void CLogUploadWindow::Upload() {
  for (const SkinItemDescriptor* item : {&kLook.cancel, &kYesButton}) {
    if (CSkinWindowItem* button = FindItem(item->id)) button->SetEnabled(false);
  }
  // A refused start reports like a finished job, so the user learns of it
  // and the window does not wait for an end that never comes.
  if (!PrepareUpload()) {
    PostMessageA(mainwin::kUploadDone, kBadArgument, 0);
  } else if (!_upload->Start(Handle(), mainwin::kUploadDone, mainwin::logupload::kJobUpload)) {
    PostMessageA(mainwin::kUploadDone, _upload->GetResult(), _upload->GetDetail());
  }
}

// The detail goes into the message only when the result is nonzero. The box is modal on this
// window, and the window closes after it.
void CLogUploadWindow::OnUploadDone(uint32_t result, uint32_t detail) {
  EndWith(result, detail);
  uint32_t style = msgstyle::kWarning;
  const std::string text = GetErrorMessage(_outcome, &style, result != 0 ? detail : 0);
  lib::wfc::MessageBox(Handle(), text.c_str(), style);
  PostMessageA(WM_CLOSE);
}

// Close and cancel have no handler and simply close the window; yes starts the upload. Any other
// id goes to the base frame.
void CLogUploadWindow::OnCommand(UINT id, UINT code, HWND control) {
  struct Command {
    const SkinItemDescriptor* item;
    void (CLogUploadWindow::*handler)();
  };
  static const Command kCommands[] = {
      {&kLook.close, nullptr},
      {&kYesButton, &CLogUploadWindow::Upload},
      {&kLook.cancel, nullptr},
  };
  for (const Command& command : kCommands) {
    if (command.item->id != id) continue;
    if (command.handler) {
      (this->*command.handler)();
    } else {
      PostMessageA(WM_CLOSE);
    }
    return;
  }
  CNoticeFrame::OnCommand(id, code, control);
}

// Enter uploads only while yes is enabled and the window is visible, that is, once the drawer is
// out and before an upload starts. A cancel key does nothing here.
void CLogUploadWindow::OnAcceptOrCancel(int, bool accept) {
  CSkinWindowItem* yes = FindItem(kYesButton.id);
  if (accept && yes && yes->IsEnabled() && IsWindowVisible(Handle())) Upload();
}

void CLogUploadWindow::OnClose() {
  // Each close posts to the owner whatever outcome and detail EndWith last stored.
  if (Owner()) ::PostMessageA(Owner(), mainwin::kLogUploadClosed, _outcome, _detail);
  // The object stops a running job and waits for it: the job must not
  // outlive the window it reports to.
  _upload.reset();
  CNoticeFrame::OnClose();
}

// Focus returns to the owner only while the owner still exists.
void CLogUploadWindow::OnDestroy() {
  StopDrawer();
  _upload.reset();
  if (Owner() && IsWindow(Owner())) {
    SetForegroundWindow(Owner());
    SetActiveWindow(Owner());
  }
  CNoticeFrame::OnDestroy();
}

}  // namespace mainwin
