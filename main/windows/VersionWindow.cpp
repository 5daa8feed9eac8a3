/*
 * Builds a skinned, fixed-size window that shows the program's version text and can run it modally
 * over an owner. Create loads the skin definition, makes each item, sizes the window to the
 * resulting layout and shows it centred in front of the owner. DoModal adds a modal loop that
 * spins until `_done` is set. The close button, a left-button release and accept or cancel all
 * call End, and OnDestroy also sets `_done`, so the loop stops however the window goes away.
 */
#include "windows/VersionWindow.h"

#include "Placement.h"
#include "SkinWindowItemStatic.h"
#include "Version.h"

namespace mainwin {

using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

const FrameLook CVersionWindow::kLook = {
    {"Base", 5500}, {"CloseButton", 5502}, {}, {}, {"FrameOverlay", 5507}};
const SkinItemDescriptor CVersionWindow::kTitleStatic = {"TitleStatic", 5501};
const SkinItemDescriptor CVersionWindow::kBaseFrame = {"BaseFrame", 5503};
const SkinItemDescriptor CVersionWindow::kVersionImage = {"VersionImage", 5504};
const SkinItemDescriptor CVersionWindow::kVersionText = {"VersionText", 5505};
const SkinItemDescriptor CVersionWindow::kCorporateImage = {"CorporateImage", 5506};

CVersionWindow::CVersionWindow() : CMainFrame(kLook) { SetResizingEnabled(false); }

CVersionWindow::~CVersionWindow() {
  if (Handle()) DestroyWindow();
}

void CVersionWindow::Create(HWND owner) {
  SetOwner(owner);
  // Reset so that a second Create or DoModal on the same object runs its loop again.
  _done = false;
  SkinDefinition definition;
  LoadDefinition(definition, "VersionWindow.txt", kLook.base, false);
  auto* title =
      static_cast<CSkinWindowItemStatic*>(CreateStaticItem(definition, kTitleStatic, this));
  title->SetText("バージョン情報");
  CreateButtonItem(definition, kLook.close, this);
  CreateResizableStaticImageItem(definition, kBaseFrame, this);
  CreateStaticImageItem(definition, kVersionImage, this);
  auto* text =
      static_cast<CSkinWindowItemStatic*>(CreateStaticItem(definition, kVersionText, this));
  text->SetText(GetProductVersionText());
  CreateStaticImageItem(definition, kCorporateImage, this);
  CreateFrameOverlay(definition);
  // The window takes its size from the layout, so this must come after every item has been
  // created.
  const SIZE size = GetLayoutSize();
  CWindow::Create(0, nullptr, "Ostrovelle Version", mainwin::kWindowStyle, 0, 0, size.cx, size.cy,
                  owner);
  lib::wfc::ShowCenteredInFront(Handle(), owner);
}

void CVersionWindow::DoModal(HWND owner) {
  Create(owner);
  lib::wfc::RunModalLoop(Handle(), owner, &_done);
  // End only posts WM_CLOSE, so the window may still exist when the loop returns; it is destroyed
  // here in that case.
  if (Handle()) DestroyWindow();
}

std::string CVersionWindow::VersionText() {
  const auto* text = static_cast<const CSkinWindowItemStatic*>(FindItem(kVersionText.id));
  // Before Create, or if the item is missing, this returns an empty string.
  return text ? text->Text() : std::string();
}

void CVersionWindow::End() {
  _done = true;
  PostMessageA(WM_CLOSE);
}

void CVersionWindow::OnCommand(UINT id, UINT code, HWND control) {
  if (id == kLook.close.id) {
    End();
    return;
  }
  mainwin::CMainFrame::OnCommand(id, code, control);
}

void CVersionWindow::OnLButtonUp(UINT keys, int x, int y) {
  // The base class sees the release first; any release inside the window then ends it.
  mainwin::CMainFrame::OnLButtonUp(keys, x, y);
  End();
}

void CVersionWindow::OnAcceptOrCancel(int, bool) { End(); }

void CVersionWindow::OnDestroy() {
  // A window destroyed by any other path still stops the modal loop.
  _done = true;
  mainwin::CMainFrame::OnDestroy();
}

}  // namespace mainwin
