// The child windows of a window, in the system's order. Any thread.
#pragma once

#include <vector>

#include "OvWindows.h"

namespace lib::wfc {

std::vector<HWND> CollectChildWindows(HWND window);

}  // namespace lib::wfc
