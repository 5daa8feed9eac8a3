// The monitors and their work areas, and bringing a window that lies on none
// back onto one. The window's thread.
#pragma once

#include <vector>

#include "OvWindows.h"

namespace lib::wfc {

// Monitors, primary first.
class CMonitorList final {
 public:
  CMonitorList() = default;
  // A given list, for tests.
  explicit CMonitorList(std::vector<MONITORINFO> monitors) : _monitors(std::move(monitors)) {}

  void Fill();
  // The monitor whose centre is closest to the rectangle's; null when empty.
  const MONITORINFO* Nearest(const RECT& rect);
  const std::vector<MONITORINFO>& Monitors() const { return _monitors; }

 private:
  std::vector<MONITORINFO> _monitors;
};

// The work area a window that lies on none should be moved onto; false when
// it overlaps one already.
bool WorkAreaFor(CMonitorList& monitors, const RECT& window, RECT* area);
// The window's top-left corner moved into the area.
POINT PositionInArea(const RECT& window, const RECT& area);
// Whether the window was moved.
bool BringOntoWorkArea(HWND window);
bool BringOntoWorkArea(HWND window, CMonitorList& monitors);

}  // namespace lib::wfc
