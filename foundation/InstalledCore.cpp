// The installed core's window; see InstalledCore.h.
#include "InstalledCore.h"

#include <string>
#include <utility>

#include "CoreMessages.h"
#include "Folders.h"
#include "Log.h"
#include "ProcessProgram.h"
#include "StringUtil.h"

namespace {

// Casts DWORD values to the type the %u and %X formats expect.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }

// Top-level windows of the core's class and title, walked one at a time starting after `after`, or
// from the first when it is null.
HWND NextCoreWindow(HWND after) {
  return FindWindowExA(nullptr, after, kCoreWindowClass, kCoreWindowTitle);
}

// The window's process when it runs the installed program, with its id;
// empty (and logged) otherwise.
CHandle OpenIfInstalled(HWND window, const std::wstring& installed, DWORD* id) {
  // An id of 0 gives an empty handle without logging; a process that could not be opened, whose
  // program could not be read, or that runs another program file is logged and refused.
  WindowProgram core = OpenWindowProgram(window, SYNCHRONIZE);
  if (core.id == 0) return CHandle();
  if (!core.process) {
    OV_LOG(kLogError, "Coreプロセス取得失敗 PID:%u ERR:0x%08X", U(core.id), U(core.error));
    return CHandle();
  }
  if (core.program.empty()) {
    OV_LOG(kLogError, "Coreプロセス照合失敗 PID:%u ERR:0x%08X", U(core.id), U(core.error));
    return CHandle();
  }
  if (!IsSameProgramPath(core.program, installed)) {
    OV_LOG(kLogError, "Coreプロセス照合失敗 PID:%u [%s] インストール先[%s]", U(core.id),
           ToMultiByte(core.program).c_str(), ToMultiByte(installed).c_str());
    return CHandle();
  }
  *id = core.id;
  // Ownership of the opened process passes to the caller.
  return std::move(core.process);
}

}  // namespace

HWND FindCoreWindowOf(DWORD process_id) {
  if (process_id == 0) return nullptr;
  for (HWND window = NextCoreWindow(nullptr); window; window = NextCoreWindow(window)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) return window;
  }
  return nullptr;
}

bool IsInstalledCoreWindow(HWND window) {
  DWORD id = 0;
  // The install path is read afresh on each call; the id is discarded and the handle is dropped on
  // return.
  return static_cast<bool>(
      OpenIfInstalled(window, ToWide(GetInstallProgramPath(kInstallCore)), &id));
}

HWND FindInstalledCoreWindow(CHandle* process, DWORD* process_id) {
  // Read once for the whole walk; `process` and `process_id` are written only for the window that
  // passes.
  const std::wstring installed = ToWide(GetInstallProgramPath(kInstallCore));
  for (HWND window = NextCoreWindow(nullptr); window; window = NextCoreWindow(window)) {
    DWORD id = 0;
    CHandle core = OpenIfInstalled(window, installed, &id);
    if (!core) continue;
    if (process) *process = std::move(core);
    if (process_id) *process_id = id;
    return window;
  }
  return nullptr;
}
