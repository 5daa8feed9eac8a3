// CMainFrame: what every application window of the main program shares, and
// the private messages between the notice windows, their workers and the
// launcher. Over the toolkit's application frame (its look, owner and the
// card change, ApplicationFrame.h) it passes the keys the launcher answers
// on to the owner (MainWindowKeys) and decodes the workers' ends into
// OnWorkerDone and OnUploadDone. Belongs to the thread that creates the
// window.
#pragma once

#include <cstdint>

#include "ApplicationFrame.h"
#include "OvWindows.h"

namespace mainwin {

// The toolkit's application window under the frame.
using CFrameBase = ui::CApplicationFrameBase;

// The frame overlay's own message of the main program's windows.
constexpr UINT kFrameMessage = WM_APP + 1;
// Hidden until the window shows itself.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;

// A worker's end, posted to its own window as (result, detail).
constexpr UINT kWorkerDone = 0x8002;  // the permission check, the inquiry
constexpr UINT kUploadDone = 0x8003;  // the log upload
// To the launcher: the log-upload window closed (outcome, detail).
constexpr UINT kLogUploadClosed = 0xB98;
// To the launcher: the version inquiry ended (result, 0), and the update
// notice closed (result, 0).
constexpr UINT kVersionChecked = 0xB78;
constexpr UINT kUpdateNoticeClosed = 0xB77;

// The owner the keys go on to and the window's notices go to is null for
// the launcher, which owns the others.
class CMainFrame : public ui::CApplicationFrame {
 public:
  UINT GetWindowMessage() const override { return kFrameMessage; }

 protected:
  // The look outlives the window (each window keeps its own in a static
  // table).
  explicit CMainFrame(const ui::FrameLook& look) : ui::CApplicationFrame(look) {}
  // The window's worker ended (kWorkerDone), the log upload ended
  // (kUploadDone): the message's two words as its sender posts them (the log
  // upload's (result, detail), a worker owner's job (0, result)).
  virtual void OnWorkerDone(uint32_t result, uint32_t detail) { (void)result, (void)detail; }
  virtual void OnUploadDone(uint32_t result, uint32_t detail) { (void)result, (void)detail; }

  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  // Ctrl+Tab and Ctrl+Shift+Tab stay with the window; every other key also
  // goes to the owner.
  bool IsForwardedKey(UINT key, UINT flags) override;
  void OnKeyDown(UINT key, UINT flags) override;
};

}  // namespace mainwin
