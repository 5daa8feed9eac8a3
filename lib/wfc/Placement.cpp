/*
 * Computes where dialogs and windows go and runs a nested modal loop. DialogPlacement and
 * CenteredPosition are pure geometry; PlaceDialogOverParent, CenterWindow and ShowCenteredInFront
 * read window rectangles, call them and move the window.
 */
#include "Placement.h"

#include "shell/MessageLoop.h"
#include "shell/StartupWindow.h"

#include "_WindowPolicy.h"

namespace lib::wfc {

namespace {
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
}  // namespace

std::optional<POINT> DialogPlacement(const RECT& p, SIZE d, const RECT& desk) {
  const int w = d.cx;
  const int h = d.cy;
  int x;
  // Centred on a parent at least 40 wider than the dialog; otherwise beside it, on its left when
  // the parent's centre lies in the desktop's right half.
  if (Width(p) >= w + 40)
    x = p.left + Width(p) / 2 - w / 2;
  else if (p.left + Width(p) / 2 >= Width(desk) / 2)
    x = p.left - w;
  else
    x = p.right;
  int y;
  // A parent less than 20 taller than the dialog gets matching bottom edges in the desktop's lower
  // half and matching top edges otherwise.
  if (Height(p) < h + 20)
    y = (p.top + Height(p) / 2 >= Height(desk) / 2) ? p.bottom - h : p.top;
  else
    y = p.top + Height(p) / 2 - h / 2;
  // Kept only when strictly inside the desktop: parent 100..900 by 100..700, dialog 300 by 200 and
  // desktop 1920 by 1080 give 350, 300.
  if (x > 0 && x + w < desk.right && y > 0 && y + h < desk.bottom) return POINT{x, y};
  return std::nullopt;
}

POINT CenteredPosition(const RECT& other, SIZE s, const RECT* work) {
  int x = other.left + (Width(other) - s.cx) / 2;
  int y = other.top + (Height(other) - s.cy) / 2;
  if (work) {
    // Right and bottom are clamped before left and top, so a window larger than the work area
    // keeps its top-left corner inside.
    if (x + s.cx > work->right) x = work->right - s.cx;
    if (y + s.cy > work->bottom) y = work->bottom - s.cy;
    if (x < work->left) x = work->left;
    if (y < work->top) y = work->top;
  }
  return POINT{x, y};
}

void PlaceDialogOverParent(HWND dialog) {
  const HWND parent = dialog ? ::GetParent(dialog) : nullptr;
  const HWND desktop = GetDesktopWindow();
  if (!dialog || !parent || !desktop) return;
  RECT p, d, desk;
  if (!GetWindowRect(parent, &p) || !GetWindowRect(dialog, &d) || !GetWindowRect(desktop, &desk))
    return;
  const auto place = DialogPlacement(p, SIZE{Width(d), Height(d)}, desk);
  if (place)
    SetWindowPos(dialog, nullptr, place->x, place->y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterWindow(HWND window, HWND other) {
  if (!other) other = GetDesktopWindow();
  RECT o, r, work;
  if (!GetWindowRect(window, &r) || !GetWindowRect(other, &o)) return;
  // The primary monitor's work area; when it cannot be read, the window is centred without
  // clamping.
  const bool have_work = SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) != FALSE;
  const POINT at = CenteredPosition(o, SIZE{Width(r), Height(r)}, have_work ? &work : nullptr);
  ::MoveWindow(window, at.x, at.y, Width(r), Height(r), TRUE);
}

HWND GetTopLevelWindow(HWND window) {
  HWND top = window;
  for (HWND p = window ? ::GetParent(window) : nullptr; p; p = ::GetParent(p)) top = p;
  return top;
}

// The program shell's: the start-up needs it below the framework.
bool ForceForegroundWindow(HWND window) { return shell::ForceForegroundWindow(window); }

void ShowCenteredInFront(HWND window, HWND owner) {
  // Centred before being shown, so it first appears at its centred place.
  CenterWindow(window, owner);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetActiveWindow(window);
  ForceForegroundWindow(window);
}

int RunModalLoop(HWND window, HWND owner, const volatile bool* done) {
  // Read before the loop, so only an owner that was visible at the start can end it by hiding.
  const bool owner_visible = IsWindowVisible(owner) != FALSE;
  if (owner && GetActiveWindow() == owner) SetActiveWindow(window);
  bool disabled_owner = false;
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled_owner = true;
  }
  shell::RunNestedLoop(
      [&] { return *done || !IsWindow(window) || (owner_visible && !IsWindowVisible(owner)); });
  // With the owner gone nothing is re-enabled or activated; the owner is re-enabled only if this
  // call disabled it.
  if (!IsWindow(owner)) return 0;
  if (disabled_owner) EnableWindow(owner, TRUE);
  if (IsWindow(window) && GetActiveWindow() == window) SetActiveWindow(owner);
  return 1;
}

HCURSOR LoadStandardCursor(const char* id) {
  const HCURSOR cursor = LoadCursorA(nullptr, id);
  if (!cursor) ThrowCallFailed("LoadCursorA");
  return cursor;
}

}  // namespace lib::wfc
