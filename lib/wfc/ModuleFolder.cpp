#include "ModuleFolder.h"

namespace lib::wfc {

std::string GetModuleFolder(HINSTANCE instance) {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(instance, path, MAX_PATH);
  std::string folder(path, n);
  // The last separator, scanned lead-byte-aware: 0x5C may be a trail byte.
  size_t cut = 0;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (IsDBCSLeadByteEx(932, static_cast<BYTE>(folder[i])) && i + 1 < folder.size()) {
      ++i;
      continue;
    }
    if (folder[i] == '\\' || folder[i] == '/') cut = i + 1;
  }
  folder.resize(cut);
  return folder;
}

}  // namespace lib::wfc
