// The main program's application frame; see MainFrame.h.
#include "MainFrame.h"

#include "MainWindowKeys.h"

namespace mainwin {

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Both worker messages are consumed here and never reach the base frame; each parameter is cut
  // to 32 bits before the handler sees it.
  if (message == kWorkerDone) {
    OnWorkerDone(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
    return 0;
  }
  if (message == kUploadDone) {
    OnUploadDone(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
    return 0;
  }
  return CApplicationFrame::WindowProc(message, wparam, lparam);
}

bool CMainFrame::IsForwardedKey(UINT key, UINT) {
  return IsForwardedKeyCombination(CurrentModifiers(), key);
}

void CMainFrame::OnKeyDown(UINT key, UINT flags) {
  // The frame's own key handling runs only when PassKeyToOwner returns true for the owner, which
  // may be null.
  if (PassKeyToOwner(Owner(), key, flags)) CApplicationFrame::OnKeyDown(key, flags);
}

}  // namespace mainwin
