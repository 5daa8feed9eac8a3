// Writing a file's data out to its device. A plain copy, a write and a move
// written through wait for the name, not for the data: on a card with
// write-behind caching a card pulled out after a rename could hold a cut
// file under the real name. So every file that is about to take a name its
// reader trusts goes through here first.
//
// Stateless; any thread. The test hook is set while no flush runs.
#pragma once

#include "OvWindows.h"

#include <functional>
#include <string>

// FlushFileBuffers on `file`, whose name is `path` (it names the file to
// the test hook only). FALSE with the platform error in the thread's last
// error.
BOOL FlushFileToDevice(HANDLE file, const std::wstring& path);

namespace flushtest {
// Called on the flushing thread right before each flush is asked of the
// system, with the path of the file; 0 lets the flush go on, a platform
// error fails it with that error as the device would.
using FlushHook = std::function<DWORD(const std::wstring& path)>;
// An empty hook stops the calls.
void SetFlushHook(FlushHook hook);
}  // namespace flushtest
