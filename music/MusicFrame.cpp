// The music manager's application frame; see MusicFrame.h.
#include "MusicFrame.h"

namespace ovmusic {

void CMusicFrame::OnKeyDown(UINT key, UINT flags) {
  if (const HWND owner = ::GetParent(Handle())) ::PostMessageA(owner, WM_KEYDOWN, key, flags);
  ui::CApplicationFrame::OnKeyDown(key, flags);
}

}  // namespace ovmusic
