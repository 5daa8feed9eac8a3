// CApplicationFrame: what the application windows of both windowed programs
// share over the toolkit's resizable, overlaid window: the window's common
// items (its look), its owner, and the card change (OVEVSDChange) decoded
// once with the shared rule into OnCardChange. Each program's own frame
// adds its keys and messages. Belongs to the thread that creates the window.
#pragma once

#include "EndSessionWaitingWindow.h"
#include "FrameOverlayWindow.h"
#include "OvWindows.h"
#include "ResizableSkinWindow.h"

namespace ui {

// The toolkit's application window under the frame.
using CApplicationFrameBase =
    CFrameOverlayWindowBase<CEndSessionWaitingWindow<CResizableSkinWindow>>;

class CApplicationFrame : public CApplicationFrameBase {
 public:
  // The window the keys go on to and the window's notices go to; null for a
  // window that has none.
  HWND Owner() const { return _owner; }
  // The window's common items.
  const FrameLook& Look() const { return _look; }

 protected:
  // The look outlives the window (each window keeps its own in a static
  // table).
  explicit CApplicationFrame(const FrameLook& look);

  void SetOwner(HWND owner) { _owner = owner; }

  // The card changed to `drive` (0: none, else a letter the shared rule
  // takes).
  virtual void OnCardChange(char drive) { (void)drive; }
  // A card change whose value the shared rule refuses (any process may
  // post the message); it is otherwise ignored.
  virtual void OnBadCardChange(WPARAM value) { (void)value; }

  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  const FrameLook& _look;
  const UINT _sd_change;
  HWND _owner = nullptr;  // not owned
};

}  // namespace ui
