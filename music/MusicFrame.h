// CMusicFrame: what both windows of the music manager (the manual transfer
// window and the music-charge settings window) share: the frame overlay's
// own message, its common items (its look), the window's owner with the keys passed on to it, and
// the card change (OVEVSDChange) decoded once with the shared rule into OnCardChange. Main thread
// only.
#pragma once

#include "EndSessionWaitingWindow.h"
#include "FrameOverlayWindow.h"
#include "OvWindows.h"
#include "ResizableSkinWindow.h"

namespace ovmusic {

// The program's windows are made of the toolkit's items and windows; its
// names read unqualified here as they did when both shared one namespace.
using namespace ::ui;

// The toolkit's application window under the frame.
using CMusicFrameBase = CFrameOverlayWindowBase<CEndSessionWaitingWindow<CResizableSkinWindow>>;

// The frame overlay's own message of the music manager's windows.
constexpr UINT kMusicFrameMessage = WM_APP + 1;

class CMusicFrame : public CMusicFrameBase {
 public:
  UINT GetWindowMessage() const override { return kMusicFrameMessage; }
  // The window the keys go on to; the start-up makes both windows without
  // one.
  HWND Owner() const { return _owner; }
  // The window's common items.
  const FrameLook& Look() const { return _look; }

 protected:
  // The look outlives the window (each window keeps its own in a static
  // table).
  explicit CMusicFrame(const FrameLook& look);

  void SetOwner(HWND owner) { _owner = owner; }

  // The card changed to `drive` (0: none, else a letter the shared rule
  // takes).
  virtual void OnCardChange(char drive) { (void)drive; }
  // A card change whose value the shared rule refuses (any process may
  // post the message); it is otherwise ignored.
  virtual void OnBadCardChange(WPARAM value) { (void)value; }

  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  // Every key also goes to the window's owner window, when it has one.
  void OnKeyDown(UINT key, UINT flags) override;

 private:
  const FrameLook& _look;
  const UINT _sd_change;
  HWND _owner = nullptr;  // not owned
};

}  // namespace ovmusic
