// The stand-in main windows; see MainPlaceholderWindow.h.
#include "MainPlaceholderWindow.h"

#include <vector>

#include "CoreMessages.h"
#include "Log.h"
#include "MapDownloadRequest.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "ProgramStart.h"
#include "StringUtil.h"

namespace mainwin {

// Both message ids are registered once at construction so that WindowProc can compare incoming
// messages with them.
CMainPlaceholderWindow::CMainPlaceholderWindow(const char* title)
    : _title(title),
      _map_download(RegisterOvMessage(kMsgMapDownload)),
      _sd_change(RegisterOvMessage(kMsgSDChange)) {}

CMainPlaceholderWindow::~CMainPlaceholderWindow() {
  // The window is destroyed here only if it still exists; OnDestroy then posts the quit message.
  if (Handle()) DestroyWindow();
}

bool CMainPlaceholderWindow::IsLauncher() const { return _title == kLauncherTitle; }

bool CMainPlaceholderWindow::CreateMainWindow() {
  if (IsLauncher()) {
    std::vector<char> cards;
    // Only the first card found is taken; with no card _drive stays 0 and is painted as '-'.
    if (FindDiruSDCards(cards) > 0) _drive = cards[0];
  }
  try {
    // A failed Create surfaces as std::bad_alloc here, which is logged and turned into false.
    Create(0, kFrameworkWindowClass, _title.c_str(),
           WS_OVERLAPPEDWINDOW & ~(WS_MAXIMIZEBOX | WS_THICKFRAME), CW_USEDEFAULT, CW_USEDEFAULT,
           420, 160);
  } catch (const std::bad_alloc& e) {
    // The toolkit's failure names the call that failed and its error.
    OV_LOG(kLogError, "メインウィンドウ作成失敗 %s", e.what());
    return false;
  }
  // A Create that returns without throwing but leaves no handle also counts as failure.
  return Handle() != nullptr;
}

LRESULT CMainPlaceholderWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (IsLauncher() && message == _map_download) {
    CHandle core;
    // StartMapDownloadCharges itself refuses drive 0. The handle of the started process is not
    // kept past this message.
    StartMapDownloadCharges(Handle(), _drive, &StartCoreProcess, &core);
    return 0;
  }
  if (IsLauncher() && message == _sd_change) {
    char drive = 0;
    // A notice that does not decode is logged and consumed, and the current drive stays as it was.
    if (!DecodeSDChange(wparam, &drive)) {
      OV_LOG(kLogError, "SD変更通知不正 0x%08X", static_cast<unsigned>(wparam));
      return 0;
    }
    _drive = drive;
    ::InvalidateRect(Handle(), nullptr, TRUE);
    return 0;
  }
  return CWindow::WindowProc(message, wparam, lparam);
}

void CMainPlaceholderWindow::OnPaint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(Handle(), &paint);
  RECT client;
  GetClientRect(&client);
  FillRect(dc, &client, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  const std::string text =
      IsLauncher() ? FormatString("%s  (%c:)", _title.c_str(), _drive ? _drive : '-') : _title;
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(Handle(), &paint);
}

void CMainPlaceholderWindow::OnDestroy() {
  // The program lives as long as its one window.
  PostQuitMessage(0);
}

}  // namespace mainwin
