// The folder of a loaded module, scanned lead-byte-aware. Any thread.
#pragma once

#include <string>

#include "OvWindows.h"

namespace lib::wfc {

// The module's folder with its trailing backslash.
std::string GetModuleFolder(HINSTANCE instance);

}  // namespace lib::wfc
