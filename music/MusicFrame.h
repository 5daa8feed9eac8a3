// CMusicFrame: what both windows of the music manager (the manual transfer
// window and the music-charge settings window) share: over the toolkit's
// application frame (its look, owner and the card change,
// ApplicationFrame.h), the frame overlay's own message and the keys passed
// on to the owner. Main thread only.
#pragma once

#include "ApplicationFrame.h"
#include "OvWindows.h"

namespace ovmusic {

// The frame overlay's own message of the music manager's windows.
constexpr UINT kMusicFrameMessage = WM_APP + 1;
// How long either window waits for the core's answer about reserved
// charges.
constexpr UINT kCoreAnswerTimeoutMs = 5000;

// The start-up makes both windows without an owner.
class CMusicFrame : public ui::CApplicationFrame {
 public:
  UINT GetWindowMessage() const override { return kMusicFrameMessage; }

 protected:
  // The look outlives the window (each window keeps its own in a static
  // table).
  explicit CMusicFrame(const ui::FrameLook& look) : ui::CApplicationFrame(look) {}

  // Every key also goes to the window's owner window, when it has one.
  void OnKeyDown(UINT key, UINT flags) override;
};

}  // namespace ovmusic
