// The launcher's kept windows; see KeptCardWindow.h.
#include "KeptCardWindow.h"

#include "CoreMessages.h"
#include "MainWindowKeys.h"
#include "Placement.h"

namespace ui {

// The icon id is kept so that Notify can tell a double-click on this window's own icon item from
// other items' reports; resizing is turned off because the window always takes the fixed size of
// its skin layout.
CKeptCardWindow::CKeptCardWindow(const SkinItemDescriptor* frame_overlay, int icon_id)
    : CFrameOverlayWindowBase(frame_overlay), _icon_id(icon_id) {
  SetResizingEnabled(false);
}

void CKeptCardWindow::CreateFromSkin(HWND owner, const char* skin_file,
                                     const SkinItemDescriptor& base, const char* title) {
  _owner = owner;
  // A zero id here turns off the card-change branch in WindowProc, so that message 0 is never
  // taken for a card change.
  _sd_change = RegisterOvMessage(kMsgSDChange);
  SkinDefinition definition;
  LoadDefinition(definition, skin_file, base, false);
  CreateItems(definition);
  const SIZE size = GetLayoutSize();
  // The window is made at the layout's size at the origin and only then moved to the centre of its
  // owner.
  CWindow::Create(0, nullptr, title, mainwin::kWindowStyle, 0, 0, size.cx, size.cy, owner);
  lib::wfc::CenterWindow(Handle(), owner);
}

void CKeptCardWindow::ShowInFront() { lib::wfc::ShowCenteredInFront(Handle(), _owner); }

void CKeptCardWindow::Hide() { ShowWindow(SW_HIDE); }

LRESULT CKeptCardWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (_sd_change != 0 && message == _sd_change) {
    char drive = 0;
    // The message is consumed even when decoding fails; OnCardChange runs only for a decoded drive
    // letter.
    if (DecodeSDChange(wparam, &drive)) OnCardChange(drive);
    return 0;
  }
  return mainwin::CMainFrame::WindowProc(message, wparam, lparam);
}

bool CKeptCardWindow::Notify(int id, int code, int value) {
  if (id == _icon_id && code == kReportDoubleClick) {
    // A double-click on the window's own icon hides it instead of passing the report to the frame.
    Hide();
    return true;
  }
  return mainwin::CMainFrame::Notify(id, code, value);
}

bool CKeptCardWindow::IsForwardedKey(UINT key, UINT) {
  return mainwin::IsForwardedKeyCombination(mainwin::CurrentModifiers(), key);
}

void CKeptCardWindow::OnKeyDown(UINT key, UINT flags) {
  // The window's own key handling runs only when PassKeyToOwner returns true.
  if (mainwin::PassKeyToOwner(_owner, key, flags)) mainwin::CMainFrame::OnKeyDown(key, flags);
}

// Closing only hides the window, so the object and its window stay alive for the next ShowInFront.
void CKeptCardWindow::OnClose() { Hide(); }

}  // namespace ui
