// The music manager's application frame; see MusicFrame.h.
#include "MusicFrame.h"

#include "CoreMessages.h"

namespace ovmusic {

CMusicFrame::CMusicFrame(const FrameLook& look)
    : CMusicFrameBase(&look.overlay), _look(look), _sd_change(RegisterOvMessage(kMsgSDChange)) {}

LRESULT CMusicFrame::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == _sd_change && _sd_change != 0) {
    char drive = 0;
    if (DecodeSDChange(wparam, &drive)) {
      OnCardChange(drive);
    } else {
      OnBadCardChange(wparam);
    }
    return 0;
  }
  return CMusicFrameBase::WindowProc(message, wparam, lparam);
}

void CMusicFrame::OnKeyDown(UINT key, UINT flags) {
  if (const HWND owner = ::GetParent(Handle())) ::PostMessageA(owner, WM_KEYDOWN, key, flags);
  CMusicFrameBase::OnKeyDown(key, flags);
}

}  // namespace ovmusic
