// The launcher's kept windows; see KeptCardWindow.h.
#include "windows/KeptCardWindow.h"

#include "Placement.h"

namespace mainwin {

using ui::FrameLook;
using ui::kReportDoubleClick;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

CKeptCardWindow::CKeptCardWindow(const FrameLook& look, int icon_id)
    : CMainFrame(look), _icon_id(icon_id) {
  SetResizingEnabled(false);
}

// The order matters: the items are made from the skin first, so GetLayoutSize can size the window
// created next; the window is then centred over its owner but left hidden until ShowInFront.
void CKeptCardWindow::CreateFromSkin(HWND owner, const char* skin_file,
                                     const SkinItemDescriptor& base, const char* title) {
  SetOwner(owner);
  SkinDefinition definition;
  LoadDefinition(definition, skin_file, base, false);
  CreateItems(definition);
  const SIZE size = GetLayoutSize();
  CWindow::Create(0, nullptr, title, mainwin::kWindowStyle, 0, 0, size.cx, size.cy, owner);
  lib::wfc::CenterWindow(Handle(), owner);
}

void CKeptCardWindow::ShowInFront() { lib::wfc::ShowCenteredInFront(Handle(), Owner()); }

void CKeptCardWindow::Hide() { ShowWindow(SW_HIDE); }

bool CKeptCardWindow::Notify(int id, int code, int value) {
  // Only a double click on this window's own icon hides it; every other report goes on to the
  // frame.
  if (id == _icon_id && code == kReportDoubleClick) {
    Hide();
    return true;
  }
  return mainwin::CMainFrame::Notify(id, code, value);
}

void CKeptCardWindow::OnClose() { Hide(); }

}  // namespace mainwin
