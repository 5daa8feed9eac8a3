// The tests' result window; see MusicTestWindow.h.
#include "MusicTestWindow.h"

#include <algorithm>
#include <set>
#include <string>

#include "Folders.h"
#include "Handle.h"
#include "MessagePump.h"
#include "ScreenLock.h"
#include "manual/MusicFileThread.h"
#include "TestSupport.h"
#include "XvfbScreenshot.h"

namespace musicmanualtest {

namespace {

constexpr char kClass[] = "OvMusicTestResultWindow";

}  // namespace

CResultWindow::CResultWindow() : _message(RegisterWindowMessageA(ovmusic::kMsgMusicManual)) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassExA(&wc);
  _hwnd = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CResultWindow::~CResultWindow() {
  if (!_hwnd) return;
  SetWindowLongPtrA(_hwnd, GWLP_USERDATA, 0);
  DestroyWindow(_hwnd);
  // Requests still posted to the window are freed here, as the window's
  // close would.
  MSG msg;
  while (PeekMessageA(&msg, _hwnd, _message, _message, PM_REMOVE)) {
    ovmusic::CMusicFileThreadRequest::Adopt(msg.wParam, msg.lParam);
  }
}

LRESULT CALLBACK CResultWindow::Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<CResultWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self || message != self->_message) return DefWindowProcA(hwnd, message, wp, lp);
  Posted posted;
  posted.code = wp;
  posted.value = lp;
  if (wp != ovmusic::kMusicManualProgress) {
    posted.request = ovmusic::CMusicFileThreadRequest::Adopt(wp, lp);
    if (!posted.request) {
      ++self->_refused;
      return 0;
    }
  }
  self->_posted.push_back(std::move(posted));
  return 0;
}

bool CResultWindow::PumpUntil(const std::function<bool()>& done, DWORD limit_ms) {
  return ovtest::PumpUntil(done, limit_ms, ovtest::kPumpPointer);
}

bool CResultWindow::WaitResult(WPARAM kind, DWORD limit_ms) {
  return PumpUntil([&] { return !Results(kind).empty(); }, limit_ms);
}

void CResultWindow::Drain() { ovtest::Pump(ovtest::kPumpPointer); }

std::vector<Posted> CResultWindow::Results(WPARAM kind) const {
  std::vector<Posted> out;
  for (const Posted& p : _posted) {
    if (p.code == kind) out.push_back(p);
  }
  return out;
}

std::vector<int> CResultWindow::Percentages() const {
  std::vector<int> out;
  for (const Posted& p : _posted) {
    if (p.code == ovmusic::kMusicManualProgress) out.push_back(static_cast<int>(p.value));
  }
  return out;
}

bool LooksPainted(const lib::wfc::CDIB& picture, const RECT& rect) {
  // A skinned window shows its art, frames and texts in many colours; a
  // blank one shows one or two.
  constexpr size_t kPaintedColours = 8;
  std::set<COLORREF> seen;
  const int right = std::min<int>(rect.right, picture.Width());
  const int bottom = std::min<int>(rect.bottom, picture.Height());
  for (int y = std::max<int>(rect.top, 0); y < bottom; ++y) {
    for (int x = std::max<int>(rect.left, 0); x < right; ++x) {
      seen.insert(picture.GetPixel(x, y));
      if (seen.size() >= kPaintedColours) return true;
    }
  }
  return false;
}

namespace {

// The screen's pixels in the rectangle, as they are now; the picture's
// origin is the rectangle's.
lib::wfc::CDIB ScreenNow(const RECT& rect) {
  lib::wfc::CDIB picture;
  picture.Create(rect.right - rect.left, rect.bottom - rect.top);
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HGDIOBJ old = SelectObject(memory, picture.Get());
  BitBlt(memory, 0, 0, picture.Width(), picture.Height(), screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

}  // namespace

bool SaveScreenshot(HWND window, const char* name, std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  // No other window case puts its windows over this one meanwhile.
  ovtest::CScreenLock screen_lock;
  RECT rect;
  if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) {
    *why = "no window to show";
    return false;
  }
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The paint is sent to the window's thread and done when this returns;
  // its picture reaches the X screen once that thread is idle again.
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const RECT whole = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
  const bool shown = ovtest::PumpUntil([&] { return LooksPainted(ScreenNow(rect), whole); }, 20000,
                                       ovtest::kPumpPointer);
  const bool saved = ovtest::SaveXvfbScreenshot(name, why);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!saved) return false;
  // What was kept is looked at, not only what the screen showed before.
  std::string file = "Z:" + ovtest::ScreenshotFolder() + "/" + name + ".png";
  for (char& c : file) {
    if (c == '/') c = '\\';
  }
  lib::wfc::CDIB picture;
  if (!picture.DecodeFile(file.c_str())) {
    *why = "the picture cannot be read: " + file;
    return false;
  }
  if (!LooksPainted(picture, rect)) {
    *why = shown ? "the window is blank in the picture" : "the window stayed blank on the screen";
    return false;
  }
  return true;
}

}  // namespace musicmanualtest
