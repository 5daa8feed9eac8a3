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

unsigned U(DWORD value) { return static_cast<unsigned>(value); }

HWND NextCoreWindow(HWND after) {
  return FindWindowExA(nullptr, after, kCoreWindowClass, kCoreWindowTitle);
}

// The window's process when it runs the installed program, with its id;
// empty (and logged) otherwise.
CHandle OpenIfInstalled(HWND window, const std::wstring& installed, DWORD* id) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == 0) return CHandle();
  CHandle core(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
  if (!core) {
    OV_LOG(kLogError, "Coreプロセス取得失敗 PID:%u ERR:0x%08X", U(process_id), U(GetLastError()));
    return CHandle();
  }
  DWORD error = 0;
  const std::wstring program = GetProcessProgramPath(core.Get(), &error);
  if (program.empty()) {
    OV_LOG(kLogError, "Coreプロセス照合失敗 PID:%u ERR:0x%08X", U(process_id), U(error));
    return CHandle();
  }
  if (!IsSameProgramPath(program, installed)) {
    OV_LOG(kLogError, "Coreプロセス照合失敗 PID:%u [%s] インストール先[%s]", U(process_id),
           ToMultiByte(program).c_str(), ToMultiByte(installed).c_str());
    return CHandle();
  }
  *id = process_id;
  return core;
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
  return static_cast<bool>(
      OpenIfInstalled(window, ToWide(GetInstallProgramPath(kInstallCore)), &id));
}

HWND FindInstalledCoreWindow(CHandle* process, DWORD* process_id) {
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
