// The main program's application frame; see MainFrame.h.
#include "MainFrame.h"

#include "CoreMessages.h"
#include "MainWindowKeys.h"

namespace mainwin {

CMainFrame::CMainFrame(const ui::FrameLook& look)
    : CFrameBase(&look.overlay), _look(look), _sd_change(RegisterOvMessage(kMsgSDChange)) {}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == _sd_change && _sd_change != 0) {
    char drive = 0;
    if (DecodeSDChange(wparam, &drive)) {
      OnCardChange(drive);
    } else {
      OnBadCardChange(wparam);
    }
    return 0;
  }
  if (message == kWorkerDone) {
    OnWorkerDone(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
    return 0;
  }
  if (message == kUploadDone) {
    OnUploadDone(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
    return 0;
  }
  return CFrameBase::WindowProc(message, wparam, lparam);
}

bool CMainFrame::IsForwardedKey(UINT key, UINT) {
  return IsForwardedKeyCombination(CurrentModifiers(), key);
}

void CMainFrame::OnKeyDown(UINT key, UINT flags) {
  if (PassKeyToOwner(_owner, key, flags)) CFrameBase::OnKeyDown(key, flags);
}

}  // namespace mainwin
