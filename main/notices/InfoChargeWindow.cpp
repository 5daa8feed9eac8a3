// The information-charge question; see InfoChargeWindow.h.
#include "notices/InfoChargeWindow.h"

#include "CoreMessages.h"
#include "Log.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "Placement.h"
#include "SkinException.h"
#include "SkinWindowItemButton.h"
#include "SkinWindowItemOverlay.h"
#include "SkinWindowItemStatic.h"

namespace mainwin {

using ui::CSkinWindowException;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

// OnCommand tells the answers apart by the close, OK and cancel ids listed here. The two notice
// items and the three text and check-box descriptors below are looked up by id in CreateItems.
const FrameLook CInfoChargeWindow::kLook = {{"Base", 2300},
                                            {"CloseButton", 2303},
                                            {"OKButton", 2304},
                                            {"CancelButton", 2305},
                                            {"FrameOverlay", 2310}};
const NoticeItems CInfoChargeWindow::kNotice = {
    {"ApplicationIcon", 2301}, {"TitleStatic", 2302}, {"ScreenOverlay", 2309}};
const SkinItemDescriptor CInfoChargeWindow::kDispMsgCheckBox = {"DispMsgCheckBox", 2306};
const SkinItemDescriptor CInfoChargeWindow::kDispMsgTextStatic = {"DispMsgTextStatic", 2307};
const SkinItemDescriptor CInfoChargeWindow::kUpdateConfirmTextStatic = {"UpdateConfirmTextStatic",
                                                                        2308};

namespace {

constexpr char kTitle[] = "Ostrovelle";
constexpr char kQuestion[] =
    "終了前にインフォチャージしますか？\r\n"
    "(「いいえ」を選ぶと取得せずに終了します)";
// The question has no check box row.
constexpr int kHeight = 150;

}  // namespace

CInfoChargeWindow::CInfoChargeWindow() : CNoticeFrame(kLook, kNotice) {}

// RunModal normally destroys the window already; this covers a window left alive when Ask's halves
// were not run to the end, for example when Create returns early.
CInfoChargeWindow::~CInfoChargeWindow() {
  if (Handle()) DestroyWindow();
}

// The window lives on Ask's stack, so its destructor clears up whatever a throwing Create left
// behind. When Create closes the window at once (settings off or no handle), RunModal skips the
// loop and the answer stays the initial false.
bool CInfoChargeWindow::Ask(HWND owner) {
  CInfoChargeWindow window;
  try {
    window.Create(owner);
  } catch (const CSkinWindowException& e) {
    OV_LOG(kLogError, "インフォチャージ確認画面失敗 %s", e.what());
    ui::ShowSkinLoadBox(e);
    return false;
  }
  window.RunModal();
  return window.AnswerYes();
}

bool CInfoChargeWindow::CheckIniFile() {
  OV_LOG(kLogInfo, "ランチャー設定ファイルチェック処理開始");
  COstrovelleConfig config;
  // Only a setting that loads and reads LauncherAutoUpdate 0 returns false. A setting that fails
  // to load is logged and counts as switched on, so the question still shows.
  if (!config.LoadSetting()) {
    OV_LOG(kLogError, "設定ファイル読み込み失敗(自動更新実行) ERR:0x%08X",
           static_cast<unsigned>(GetLastError()));
  } else if (config.GetLauncherAutoUpdate() == 0) {
    OV_LOG(kLogInfo, "ランチャー設定ファイルチェック処理終了");
    return false;
  }
  OV_LOG(kLogInfo, "ランチャー設定ファイルチェック処理終了");
  return true;
}

// The title and question text are set only after CreateQuestionItems has built the items. The hide
// calls below use FindItem's result without a check, so they assume that call created both rows.
void CInfoChargeWindow::CreateItems(const SkinDefinition& definition) {
  CreateQuestionItems(definition, {kDispMsgCheckBox, kDispMsgTextStatic, kUpdateConfirmTextStatic});
  if (auto* title = static_cast<CSkinWindowItemStatic*>(FindItem(kNotice.title.id))) {
    title->SetText(kTitle);
  }
  if (auto* text = static_cast<CSkinWindowItemStatic*>(FindItem(kUpdateConfirmTextStatic.id))) {
    text->SetText(kQuestion);
  }
  // The check box changes nothing: a row that promises to silence the
  // question would mislead, so it stays hidden.
  FindItem(kDispMsgCheckBox.id)->SetVisible(false);
  FindItem(kDispMsgTextStatic.id)->SetVisible(false);
}

// The items are built from the skin before the window exists, and the window takes the base
// image's size. The settings are read only after the handle exists, so End's posted WM_CLOSE
// reaches a real window. A missing handle marks the window done, so RunModal returns at once.
void CInfoChargeWindow::Create(HWND owner) {
  SetOwner(owner);
  SkinDefinition definition;
  LoadDefinition(definition, "InfoChargeWindow.txt", kLook.base, false);
  CreateItems(definition);
  const SIZE size = GetBaseImageSize();
  CWindow::Create(0, nullptr, kInfoNoticeTitle, mainwin::kWindowStyle, 0, 0, size.cx, size.cy,
                  owner);
  if (!Handle()) {
    _done = true;
    return;
  }
  if (!CheckIniFile()) {
    End(false);
    return;
  }
  OpenDrawer(owner, kHeight);
}

// The loop runs until _done turns true, which End, OnClose and OnDestroy all set. The window is
// destroyed afterwards either way, so Ask reads the answer from the members alone.
void CInfoChargeWindow::RunModal() {
  if (Handle() && !_done) lib::wfc::RunModalLoop(Handle(), Owner(), &_done);
  if (Handle()) DestroyWindow();
}

std::string CInfoChargeWindow::QuestionText() {
  const auto* text =
      static_cast<const CSkinWindowItemStatic*>(FindItem(kUpdateConfirmTextStatic.id));
  return text ? text->Text() : std::string();
}

// Only the first answer counts: once _done is set, later clicks, keys or closes change nothing.
// The close is posted, so OnClose runs after the current handler returns, and OnClose never
// touches _yes.
void CInfoChargeWindow::End(bool yes) {
  if (_done) return;
  _yes = yes;
  _done = true;
  PostMessageA(WM_CLOSE);
}

void CInfoChargeWindow::OnCommand(UINT id, UINT code, HWND control) {
  if (id == kLook.ok.id) {
    End(true);
  } else if (id == kLook.cancel.id || id == kLook.close.id) {
    End(false);
  } else if (id == kDispMsgCheckBox.id) {
    _check_box = !_check_box;
  } else {
    CNoticeFrame::OnCommand(id, code, control);
  }
}

void CInfoChargeWindow::OnIconDoubleClick() { End(false); }

void CInfoChargeWindow::OnAcceptOrCancel(int, bool accept) { End(accept); }

void CInfoChargeWindow::OnKeyDown(UINT key, UINT flags) {
  // Enter and Escape answer this question; they do not reach the launcher.
  if (key == VK_RETURN || key == VK_ESCAPE) {
    mainwin::CFrameBase::OnKeyDown(key, flags);
    return;
  }
  CNoticeFrame::OnKeyDown(key, flags);
}

void CInfoChargeWindow::OnClose() {
  // Closed from outside (the owner going), the answer stays no.
  _done = true;
  StopDrawer();
  ShowWindow(SW_HIDE);
}

// The drawer is stopped before the base tears the window down. Setting _done ends a modal loop
// that is still waiting when the window is destroyed from outside.
void CInfoChargeWindow::OnDestroy() {
  StopDrawer();
  _done = true;
  CNoticeFrame::OnDestroy();
}

}  // namespace mainwin
