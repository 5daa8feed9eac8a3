/*
 * Builds the first-registration completion dialog from InitCompleteWindow.txt, runs it modally
 * over its owner, and on OK stores the music check box as the music charge type. Create resets
 * both flags and builds every item before the native window exists. DoModal then loops until End
 * or OnDestroy sets _done, and reports only the close button as a cancel. OK and Enter go through
 * Confirm, which saves the choice and then ends the window. Session-end messages close the window
 * and are relayed to the owner.
 */
#include "registration/InitCompleteWindow.h"

#include "Log.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "Placement.h"
#include "SkinWindowItemStatic.h"

namespace mainwin {

using ui::CSkinWindowItem;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kItemGetSelected;
using ui::kItemSetSelected;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

namespace {

// ChargeType values written by Confirm: a checked box gives 2, an unchecked one 1.
constexpr int kChargeTypeOn = 2;
constexpr int kChargeTypeOff = 1;
const char kCompleteText[] = "お客様登録を確認しました。\r\nOstrovelleを起動します。";
const char kMusicChargeText[] =
    "起動時にPCの「マイミュージック」フォルダの音楽ファイルをSDカードに自動転送する。\r\n"
    "※Ostrovelle起動後にも設定を変更することができます。";

}  // namespace

const FrameLook CInitCompleteWindow::kLook = {
    {"Base", 2000}, {"CloseButton", 2002}, {"OKButton", 2003}, {}, {"FrameOverlay", 2007}};
const SkinItemDescriptor CInitCompleteWindow::kTitleStatic = {"TitleStatic", 2001};
const SkinItemDescriptor CInitCompleteWindow::kCompleteTextStatic = {"CompleteTextStatic", 2004};
const SkinItemDescriptor CInitCompleteWindow::kMusicChargeTextStatic = {"MusicChargeTextStatic",
                                                                        2005};
const SkinItemDescriptor CInitCompleteWindow::kMusicChargeCheckBox = {"MusicChargeCheckBox", 2006};

CInitCompleteWindow::CInitCompleteWindow() : CMainFrame(kLook) { SetResizingEnabled(false); }

CInitCompleteWindow::~CInitCompleteWindow() {
  if (Handle()) DestroyWindow();
}

void CInitCompleteWindow::Create(HWND owner) {
  SetOwner(owner);
  _done = false;
  _cancelled = false;
  SkinDefinition definition;
  LoadDefinition(definition, "InitCompleteWindow.txt", kLook.base, false);
  static_cast<CSkinWindowItemStatic*>(CreateStaticItem(definition, kTitleStatic, this))
      ->SetText("初期設定");
  CreateButtonItem(definition, kLook.close, this);
  CreateButtonItem(definition, kLook.ok, this);
  ui::CreateTextItem(definition, kCompleteTextStatic, this, ui::kBlockFormat)
      ->SetText(kCompleteText);
  ui::CreateTextItem(definition, kMusicChargeTextStatic, this, ui::kBlockFormat)
      ->SetText(kMusicChargeText);
  // The check box starts selected, so pressing OK without touching it writes 2.
  CreateToggleButton(kMusicChargeCheckBox.id, definition.GetSection(kMusicChargeCheckBox))
      ->OnNotify(kItemSetSelected, 1, 0);
  CreateFrameOverlay(definition);
  const SIZE size = GetLayoutSize();
  // Sized from the loaded layout and placed at 0,0; the next call moves it over the owner.
  CWindow::Create(0, nullptr, "Ostrovelle InitComplete", mainwin::kWindowStyle, 0, 0, size.cx,
                  size.cy, owner);
  lib::wfc::ShowCenteredInFront(Handle(), owner);
}

bool CInitCompleteWindow::DoModal(HWND owner) {
  Create(owner);
  // Returns once _done is set by End or OnDestroy; by then the window may already be gone, hence
  // the handle test.
  lib::wfc::RunModalLoop(Handle(), owner, &_done);
  if (Handle()) DestroyWindow();
  return _cancelled;
}

bool CInitCompleteWindow::MusicChargeChecked() {
  CSkinWindowItem* check_box = FindItem(kMusicChargeCheckBox.id);
  // A check box that cannot be found reads as unchecked.
  return check_box && check_box->OnNotify(kItemGetSelected, 0, 0) != 0;
}

void CInitCompleteWindow::Confirm() {
  const bool checked = MusicChargeChecked();
  COstrovelleConfig config;
  // Loaded first, so the save starts from the stored music settings.
  config.LoadMusic();
  config.SetChargeType(checked ? kChargeTypeOn : kChargeTypeOff);
  // A failed save is only logged; the window still ends.
  if (!config.SaveMusic()) OV_LOG(kLogError, "ランチャー設定ファイル更新失敗");
  End();
}

void CInitCompleteWindow::End() {
  _done = true;
  // Posted rather than sent, so the close runs after the current message has been handled.
  PostMessageA(WM_CLOSE);
}

void CInitCompleteWindow::OnCommand(UINT id, UINT code, HWND control) {
  if (id == kLook.ok.id) {
    Confirm();
    return;
  }
  if (id == kLook.close.id) {
    _cancelled = true;
    End();
    return;
  }
  mainwin::CMainFrame::OnCommand(id, code, control);
}

void CInitCompleteWindow::OnAcceptOrCancel(int, bool accept) {
  // Cancel (Escape) does nothing here; only the close button cancels.
  if (accept) Confirm();
}

bool CInitCompleteWindow::OnQueryEndSession(LPARAM lparam) {
  OV_LOG(kLogInfo, "WM_QUERYENDSESSION 受信 Option:0x%08X", static_cast<unsigned>(lparam));
  PostMessageA(WM_CLOSE);
  // The owner gets the same query, with lparam in both parameters.
  if (Owner()) ::PostMessageA(Owner(), WM_QUERYENDSESSION, lparam, lparam);
  return mainwin::CMainFrame::OnQueryEndSession(lparam);
}

void CInitCompleteWindow::OnEndSession(bool ending, LPARAM lparam) {
  if (Owner()) ::PostMessageA(Owner(), WM_ENDSESSION, ending ? TRUE : FALSE, lparam);
  if (ending) PostMessageA(WM_CLOSE);
  mainwin::CMainFrame::OnEndSession(ending, lparam);
}

void CInitCompleteWindow::OnDestroy() {
  // Ends the modal loop even when the window goes by some path other than End.
  _done = true;
  mainwin::CMainFrame::OnDestroy();
}

}  // namespace mainwin
