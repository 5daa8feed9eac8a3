/*
 * Runs the drawer's animation. Open may restore and move the owner, puts the window at the owner's
 * top edge as a strip of height 0, and starts the slide timer. Each slide tick grows the window
 * with SlideStep; at full height that timer is killed and the fade timer starts, whose ticks lower
 * the overlay's alpha with FadeStep down to 0. Open calls Stop first, so opening again starts the
 * animation over.
 */
#include "Drawer.h"

#include "Placement.h"
#include "SkinWindowItemOverlay.h"

namespace mainwin {

namespace {

// Takes the work area of the monitor nearest the window. If that fails it asks for the system work
// area, and keeps the primary screen's full size if that call also fails.
RECT WorkAreaOf(HWND window) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (monitor && GetMonitorInfoA(monitor, &info)) return info.rcWork;
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

}  // namespace

int OwnerTopForDrawer(int owner_top, int height, int work_top) {
  // Example: height 200 gives needed 196. With owner_top 100 and work_top 0, 100 - 196 is below 0,
  // so the owner goes to 196; the drawer's bottom is then 200 and its top 0.
  const int needed = height - kDrawerOverlap;
  return owner_top - needed < work_top ? work_top + needed : owner_top;
}

RECT DrawerStartRect(const RECT& owner) {
  const int bottom = owner.top + kDrawerOverlap;
  return RECT{owner.left, bottom, owner.right, bottom};
}

bool SlideStep(RECT* rect, int height) {
  rect->top -= kSlideStep;
  // Example: height 50 grows 20, then 40, then 60; on the third tick the top is clamped to bottom
  // - 50 and the step answers true.
  if (rect->bottom - rect->top < height) return false;
  rect->top = rect->bottom - height;
  return true;
}

bool FadeStep(int* alpha) {
  *alpha -= kFadeStep;
  // Example: from 255 the ticks give 245 down to 5, then -5; that tick clamps to 0 and answers
  // true.
  if (*alpha > 0) return false;
  *alpha = 0;
  return true;
}

void CDrawer::Open(HWND window, HWND owner, int height, ui::CSkinWindowItemOverlay* overlay) {
  Stop();
  _window = window;
  _overlay = overlay;
  _height = height;
  _opened = true;
  // The opaque overlay hides the window's content until the fade.
  if (_overlay) _overlay->SetAlpha(255);
  // A minimised owner has no place on the screen to slide out of: it is
  // restored before its place is taken.
  SendMessageA(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
  RECT owner_rect = {0, 0, 0, 0};
  GetWindowRect(owner, &owner_rect);
  const int top = OwnerTopForDrawer(owner_rect.top, height, WorkAreaOf(owner).top);
  if (top != owner_rect.top) {
    SetWindowPos(owner, nullptr, owner_rect.left, top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Shifts the owner's rectangle by the same amount, so the start rectangle follows the moved
    // owner.
    OffsetRect(&owner_rect, 0, top - owner_rect.top);
  }
  _rect = DrawerStartRect(owner_rect);
  // Inserting after the owner puts the drawer behind it, so its overlapping bottom edge stays
  // hidden.
  SetWindowPos(window, owner, _rect.left, _rect.top, _rect.right - _rect.left, 0, SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetActiveWindow(window);
  lib::wfc::ForceForegroundWindow(window);
  _sliding = SetTimer(window, kSlideTimer, kSlideMs, nullptr) != 0;
}

bool CDrawer::OnTimer(UINT_PTR id) {
  if (id == kSlideTimer) {
    // A tick that arrives after Stop is taken as handled and changes nothing.
    if (!_sliding) return true;
    const bool done = SlideStep(&_rect, _height);
    SetWindowPos(_window, nullptr, _rect.left, _rect.top, _rect.right - _rect.left,
                 _rect.bottom - _rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (done) {
      KillTimer(_window, kSlideTimer);
      _sliding = false;
      _fading = SetTimer(_window, kFadeTimer, kFadeMs, nullptr) != 0;
    }
    return true;
  }
  if (id == kFadeTimer) {
    if (!_fading) return true;
    // Without an overlay the alpha starts at 0, so the first tick ends the fade.
    int alpha = _overlay ? _overlay->Alpha() : 0;
    const bool done = FadeStep(&alpha);
    if (_overlay) _overlay->SetAlpha(alpha);
    if (done) {
      KillTimer(_window, kFadeTimer);
      _fading = false;
    }
    return true;
  }
  return false;
}

void CDrawer::Stop() {
  if (_window) {
    KillTimer(_window, kSlideTimer);
    KillTimer(_window, kFadeTimer);
  }
  _sliding = false;
  _fading = false;
}

}  // namespace mainwin
