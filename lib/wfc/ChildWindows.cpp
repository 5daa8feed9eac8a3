/*
 * Gathers the handles of every descendant window of a window, through a callback that appends each
 * one enumerated to a vector.
 */
#include "ChildWindows.h"

namespace lib::wfc {

namespace {
BOOL CALLBACK AddChild(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
  return TRUE;
}
}  // namespace

std::vector<HWND> CollectChildWindows(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, &AddChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

}  // namespace lib::wfc
