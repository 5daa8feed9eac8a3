// The application windows' shared frame; see ApplicationFrame.h.
#include "ApplicationFrame.h"

#include "CoreMessages.h"

namespace ui {

CApplicationFrame::CApplicationFrame(const FrameLook& look)
    : CApplicationFrameBase(&look.overlay),
      _look(look),
      _sd_change(RegisterOvMessage(kMsgSDChange)) {}

LRESULT CApplicationFrame::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Message 0 never counts as the card change, so a zero id from registration cannot match it.
  // Each card-change message is answered with 0 and not passed to the base. Values the shared rule
  // refuses go to OnBadCardChange instead of OnCardChange.
  if (message == _sd_change && _sd_change != 0) {
    char drive = 0;
    if (DecodeSDChange(wparam, &drive)) {
      OnCardChange(drive);
    } else {
      OnBadCardChange(wparam);
    }
    return 0;
  }
  return CApplicationFrameBase::WindowProc(message, wparam, lparam);
}

}  // namespace ui
