// Writing a file's data out to its device; see FileFlush.h.
#include "FileFlush.h"

#include <utility>

namespace {

flushtest::FlushHook& Hook() {
  static flushtest::FlushHook hook;
  return hook;
}

}  // namespace

BOOL FlushFileToDevice(HANDLE file, const std::wstring& path) {
  if (Hook()) {
    const DWORD refused = Hook()(path);
    if (refused != 0) {
      SetLastError(refused);
      return FALSE;
    }
  }
  return FlushFileBuffers(file);
}

namespace flushtest {
void SetFlushHook(FlushHook hook) { Hook() = std::move(hook); }
}  // namespace flushtest
