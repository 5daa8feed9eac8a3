/*
 * Lists the monitors and moves a window that lies on no work area back onto one. CMonitorList
 * holds the monitor records with the primary first; WorkAreaFor picks a target area from them,
 * PositionInArea clamps the window's corner into it, and BringOntoWorkArea moves the window only
 * when that corner changed.
 */
#include "Monitors.h"

#include <algorithm>
#include <cmath>

namespace lib::wfc {

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  // A monitor whose information cannot be read is skipped; TRUE keeps the enumeration going.
  if (GetMonitorInfoA(monitor, &info))
    reinterpret_cast<std::vector<MONITORINFO>*>(data)->push_back(info);
  return TRUE;
}

bool Overlaps(const RECT& a, const RECT& b) {
  RECT out;
  return IntersectRect(&out, &a, &b) != FALSE;
}

}  // namespace

void CMonitorList::Fill() {
  _monitors.clear();
  EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&_monitors));
  // With no monitor listed, one record is built from the primary work area, used as both
  // rectangles and marked primary.
  if (_monitors.empty()) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &info.rcWork, 0);
    info.rcMonitor = info.rcWork;
    info.dwFlags = MONITORINFOF_PRIMARY;
    _monitors.push_back(info);
  }
  for (size_t i = 0; i < _monitors.size(); ++i) {
    if (_monitors[i].dwFlags & MONITORINFOF_PRIMARY) {
      const MONITORINFO primary = _monitors[i];
      _monitors.erase(_monitors.begin() + static_cast<std::ptrdiff_t>(i));
      _monitors.insert(_monitors.begin(), primary);
      break;
    }
  }
}

const MONITORINFO* CMonitorList::Nearest(const RECT& rect) {
  if (_monitors.empty()) Fill();
  const long cx = (rect.left + rect.right) / 2;
  const long cy = (rect.top + rect.bottom) / 2;
  const MONITORINFO* best = nullptr;
  long best_distance = 0;
  for (const MONITORINFO& m : _monitors) {
    const double dx = (m.rcMonitor.left + m.rcMonitor.right) / 2 - cx;
    const double dy = (m.rcMonitor.top + m.rcMonitor.bottom) / 2 - cy;
    const long distance = static_cast<long>(std::sqrt(dx * dx + dy * dy));
    // A tie keeps the earlier monitor, so after Fill the primary wins: for a window centred at
    // 1920, monitors centred at 960 and 2880 are both 960 away.
    if (!best || distance < best_distance) {
      best = &m;
      best_distance = distance;
    }
  }
  return best;
}

bool WorkAreaFor(CMonitorList& monitors, const RECT& window, RECT* area) {
  if (monitors.Monitors().empty()) monitors.Fill();
  // A window touching any work area needs no move; otherwise the first monitor whose full
  // rectangle it overlaps gives the area, and failing that the nearest one.
  for (const MONITORINFO& m : monitors.Monitors())
    if (Overlaps(window, m.rcWork)) return false;
  for (const MONITORINFO& m : monitors.Monitors()) {
    if (Overlaps(window, m.rcMonitor)) {
      *area = m.rcWork;
      return true;
    }
  }
  const MONITORINFO* nearest = monitors.Nearest(window);
  if (!nearest) return false;
  *area = nearest->rcWork;
  return true;
}

POINT PositionInArea(const RECT& window, const RECT& area) {
  const long width = window.right - window.left;
  const long height = window.bottom - window.top;
  // Right edge first, then left: a window 100 wide at left 1900 in area 0..1920 goes to 1820, and
  // one wider than the area keeps its left edge at area.left.
  const long x = std::max(area.left, std::min(window.left, area.right - width));
  const long y = std::max(area.top, std::min(window.top, area.bottom - height));
  return POINT{x, y};
}

bool BringOntoWorkArea(HWND window, CMonitorList& monitors) {
  RECT r, area;
  if (!GetWindowRect(window, &r) || !WorkAreaFor(monitors, r, &area)) return false;
  const POINT at = PositionInArea(r, area);
  if (at.x == r.left && at.y == r.top) return false;
  MoveWindow(window, at.x, at.y, r.right - r.left, r.bottom - r.top, TRUE);
  return true;
}

bool BringOntoWorkArea(HWND window) {
  CMonitorList monitors;
  monitors.Fill();
  return BringOntoWorkArea(window, monitors);
}

}  // namespace lib::wfc
