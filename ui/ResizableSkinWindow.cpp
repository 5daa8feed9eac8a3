/*
 * Implements the resizable skinned window. LoadBase reads the border width, the grid dividing
 * points, the minimum size and the layout size, and the grid then drives both nine-grid painting
 * and the smallest size a drag may reach. A left-button press in a resize zone captures the mouse
 * and records the starting screen point, the window rectangle and the drag limits. Each later
 * mouse move, and the final button-up, turns the offset into a new rectangle, passes it through
 * WM_SIZING and applies it. Releasing the button or losing capture ends the drag with
 * WM_EXITSIZEMOVE, which pulls the window back onto the work area.
 */
#include "ResizableSkinWindow.h"

#include <algorithm>

#include "SkinException.h"
#include "SkinKeySchema.h"
#include "SkinValues.h"
#include "Monitors.h"

namespace ui {

RECT CResizableSkinWindow::GetDefaultClientRect() const {
  // Each axis takes the larger of layout size and grid minimum: layout 300x200 with minimum
  // 320x150 gives a client of 320x200.
  return RECT{0, 0, std::max(_layout_size.cx, _grid.minimum.cx),
              std::max(_layout_size.cy, _grid.minimum.cy)};
}

void CResizableSkinWindow::SetGrid(int x1, int y1, int x2, int y2, SIZE min_override,
                                   const std::string& where) {
  ResizableGrid grid;
  if (!MakeResizableGrid(GetBaseImageRect(), x1, y1, x2, y2, min_override, &grid)) {
    // Cells of negative size would stretch the picture inside out and give
    // a negative minimum size.
    ThrowSkinException((where.empty() ? std::string() : where + ": ") + "DivPoint " +
                       std::to_string(x1) + ", " + std::to_string(y1) + ", " + std::to_string(x2) +
                       ", " + std::to_string(y2) + " does not divide the Base picture " +
                       GetBaseImageName() + ".");
  }
  // The grid is replaced only after it passes, so a refused DivPoint leaves the previous grid in
  // place.
  _grid = grid;
}

void CResizableSkinWindow::SetLayoutSize(SIZE size) {
  _layout_size = size;
  SetManagerLayoutSize(size);
}

void CResizableSkinWindow::LoadBase(const SkinSection& base) {
  CSkinWindow::LoadBase(base);
  SkinSection section = base;
  CheckSkinItemSection(section, SkinItemKind::kResizableWindow);
  _border = IntFromValues(section, "BorderWidth", 0);
  // SetGrid measures against the Base picture's rectangle, which is why it runs only after the
  // base class has read its own keys.
  SetGrid(IntFromValues(section, "DivPoint", 0), IntFromValues(section, "DivPoint", 1),
          IntFromValues(section, "DivPoint", 2), IntFromValues(section, "DivPoint", 3),
          SIZE{IntFromValues(section, "MinSize", 0), IntFromValues(section, "MinSize", 1)},
          section.Origin("DivPoint"));
  SetLayoutSize(
      SIZE{IntFromValues(section, "LayoutSize", 0), IntFromValues(section, "LayoutSize", 1)});
}

void CResizableSkinWindow::DeleteItems() {
  // Anchor entries are dropped before the items they name are deleted.
  ClearEntries();
  CSkinWindow::DeleteItems();
}

void CResizableSkinWindow::DrawBackground(int x, int y, lib::wfc::CDIB& back,
                                          const lib::wfc::CDIB* base, const RECT* clip) {
  // Without a base picture nothing is painted.
  if (!base) return;
  // Cells 0 and 8 give the two column cuts and two row cuts: cells {0,0,10,12} and {90,88,100,100}
  // give columns 0,10,90,100 and rows 0,12,88,100.
  const RECT& tl = _grid.cells[0];
  const RECT& br = _grid.cells[8];
  const NineGrid grid = {{static_cast<int>(tl.left), static_cast<int>(tl.right),
                          static_cast<int>(br.left), static_cast<int>(br.right)},
                         {static_cast<int>(tl.top), static_cast<int>(tl.bottom),
                          static_cast<int>(br.top), static_cast<int>(br.bottom)}};
  DrawNineGrid(back, *base, RECT{x, y, x + back.Width(), y + back.Height()}, clip, grid, 255,
               lib::wfc::kNoKey);
}

bool CResizableSkinWindow::ResizeBuffers(UINT type, int cx, int cy) {
  CLayoutManager::OnSize(cx, cy);
  return CSkinWindow::ResizeBuffers(type, cx, cy);
}

int CResizableSkinWindow::ZoneAt(POINT client) const {
  // A point over any item counts as inside even within the border band, so items near the edges
  // stay clickable.
  if (ItemAt(client)) return kZoneInside;
  RECT r = {0, 0, 0, 0};
  // Before the window exists the client rectangle stays empty.
  if (Handle()) GetClientRect(&r);
  return BorderZoneAt(client, r, _border, CaptionHeight());
}

bool CResizableSkinWindow::IsMaximised() const {
  return (::GetWindowLongA(Handle(), GWL_STYLE) & WS_MAXIMIZE) != 0;
}

bool CResizableSkinWindow::Dragging() const {
  return _resizing && _drag_zone != kZoneNone && ::GetCapture() == Handle();
}

LRESULT CResizableSkinWindow::OnNcHitTest(int x, int y) {
  POINT pt = {x, y};
  ScreenToClient(&pt);
  const int zone = ZoneAt(pt);
  // Resize zones are reported as client area so the press reaches this window's own mouse handlers
  // instead of the system's sizing loop.
  if (IsResizeZone(zone)) return HTCLIENT;
  if (zone == kZoneCaption) return HTCAPTION;
  return CSkinWindow::OnNcHitTest(x, y);
}

bool CResizableSkinWindow::OnSetCursor(LPARAM lparam) {
  // Fixed-size or maximised windows get no resize cursor; the base class chooses it then.
  if (!IsMaximised() && _resizing) {
    POINT pt = {0, 0};
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    const char* shape = nullptr;
    switch (ZoneAt(pt)) {
      case kZoneTopLeft:
      case kZoneBottomRight:
        shape = IDC_SIZENWSE;
        break;
      case kZoneTop:
      case kZoneBottom:
        shape = IDC_SIZENS;
        break;
      case kZoneTopRight:
      case kZoneBottomLeft:
        shape = IDC_SIZENESW;
        break;
      case kZoneLeft:
      case kZoneRight:
        shape = IDC_SIZEWE;
        break;
      default:
        break;
    }
    if (shape) {
      ::SetCursor(::LoadCursorA(nullptr, shape));
      return true;
    }
  }
  return CSkinWindow::OnSetCursor(lparam);
}

void CResizableSkinWindow::OnLButtonDown(UINT keys, int x, int y) {
  const POINT pt = {x, y};
  const int zone = ZoneAt(pt);
  // Presses outside a resize zone, on fixed-size windows or while maximised go to the base class.
  if (!_resizing || !IsResizeZone(zone) || IsMaximised()) {
    CSkinWindow::OnLButtonDown(keys, x, y);
    return;
  }
  ::SetCapture(Handle());
  _drag_zone = zone;
  _drag_start = pt;
  // The start is kept in screen coordinates, because the client origin itself moves as the window
  // is resized.
  ClientToScreen(&_drag_start);
  GetWindowRect(&_drag_rect);
  // Limits are computed once from the starting rectangle and the grid minimum, and every move of
  // this drag is held to them.
  _limits = DragLimitsFor(zone, _drag_rect, _grid.minimum);
}

void CResizableSkinWindow::DragTo(POINT client) {
  POINT screen = client;
  ClientToScreen(&screen);
  // Starting at screen (500,300) and now at (520,310), the offset (20,10) is applied to the saved
  // rectangle within the limits.
  RECT r = DraggedRect(_drag_zone, _drag_rect,
                       POINT{screen.x - _drag_start.x, screen.y - _drag_start.y}, _limits);
  ::SendMessageA(Handle(), WM_SIZING, static_cast<WPARAM>(SizingEdgeOfZone(_drag_zone)),
                 reinterpret_cast<LPARAM>(&r));
  RECT now = {0, 0, 0, 0};
  GetWindowRect(&now);
  // A move that leaves the rectangle unchanged causes no repositioning.
  if (!::EqualRect(&r, &now)) {
    ::SetWindowPos(Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_NOACTIVATE);
  }
}

void CResizableSkinWindow::OnMouseMove(UINT keys, int x, int y) {
  if (!Dragging()) {
    CSkinWindow::OnMouseMove(keys, x, y);
    return;
  }
  DragTo(POINT{x, y});
}

void CResizableSkinWindow::OnLButtonUp(UINT keys, int x, int y) {
  if (!Dragging()) {
    CSkinWindow::OnLButtonUp(keys, x, y);
    return;
  }
  DragTo(POINT{x, y});
  // The zone is cleared before ReleaseCapture, so the WM_CAPTURECHANGED that call sends does not
  // end the drag a second time.
  _drag_zone = kZoneNone;
  ::ReleaseCapture();
  ::SendMessageA(Handle(), WM_EXITSIZEMOVE, 0, 0);
}

void CResizableSkinWindow::OnCaptureChanged(HWND gaining) {
  // A drag whose capture is taken away ends where it is; otherwise the next
  // button-up anywhere would still resize the window.
  if (_drag_zone != kZoneNone && gaining != Handle()) {
    _drag_zone = kZoneNone;
    ::SendMessageA(Handle(), WM_EXITSIZEMOVE, 0, 0);
  }
  CSkinWindow::OnCaptureChanged(gaining);
}

bool CResizableSkinWindow::OnSizing(UINT edge, RECT* rect) {
  const SIZE largest = {::GetSystemMetrics(SM_CXMAXTRACK), ::GetSystemMetrics(SM_CYMAXTRACK)};
  // When LimitSizingRect returns true the handling ends here; otherwise the base class gets the
  // rectangle.
  if (LimitSizingRect(static_cast<int>(edge), rect, largest)) return true;
  return CSkinWindow::OnSizing(edge, rect);
}

void CResizableSkinWindow::OnExitSizeMove() {
  // The window is brought back onto the work area before the base class sees the end of the size
  // or move.
  lib::wfc::BringOntoWorkArea(Handle());
  CSkinWindow::OnExitSizeMove();
}

}  // namespace ui
