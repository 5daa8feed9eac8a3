// A process's program file; see ProcessProgram.h.
#include "ProcessProgram.h"

#include <vector>

namespace {

// The longest path the wide calls take.
constexpr DWORD kPathChars = 32768;

using QueryImageNameCall = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

// Vista and later; null before.
QueryImageNameCall QueryFullProcessImageNameCall() {
  static const QueryImageNameCall call =
      reinterpret_cast<QueryImageNameCall>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW")));
  return call;
}

using ProcessIdCall = DWORD(WINAPI*)(HANDLE);

ProcessIdCall GetProcessIdCall() {
  static const ProcessIdCall call = reinterpret_cast<ProcessIdCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessId")));
  return call;
}

// The path full and long; as it is where the system cannot say (the long
// form needs the file to exist).
std::wstring Resolved(const std::wstring& path) {
  std::vector<wchar_t> buffer(kPathChars);
  DWORD n = GetFullPathNameW(path.c_str(), kPathChars, buffer.data(), nullptr);
  if (n == 0 || n >= kPathChars) return path;
  const std::wstring full(buffer.data(), n);
  n = GetLongPathNameW(full.c_str(), buffer.data(), kPathChars);
  if (n == 0 || n >= kPathChars) return full;
  return std::wstring(buffer.data(), n);
}

// The system's own upper case of every character, as file names compare
// (not the C library's, which knows only the current locale's letters).
std::wstring UpperCase(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

std::wstring GetProcessProgramPath(HANDLE process, DWORD* error) {
  std::vector<wchar_t> buffer(kPathChars);
  *error = 0;
  if (const QueryImageNameCall query = QueryFullProcessImageNameCall()) {
    DWORD size = kPathChars;
    if (query(process, 0, buffer.data(), &size) && size > 0 && size < kPathChars) {
      return std::wstring(buffer.data(), size);
    }
    *error = GetLastError();
  }
  // Before Vista: the file of the process's first module.
  const DWORD n = GetModuleFileNameExW(process, nullptr, buffer.data(), kPathChars);
  if (n > 0 && n < kPathChars) {
    *error = 0;
    return std::wstring(buffer.data(), n);
  }
  if (*error == 0) *error = n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
  return std::wstring();
}

WindowProgram OpenWindowProgram(HWND window, DWORD access) {
  WindowProgram result;
  if (!window || !GetWindowThreadProcessId(window, &result.id)) result.id = 0;
  if (result.id == 0) return result;
  result.process.Reset(
      OpenProcess(access | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, result.id));
  if (!result.process) {
    result.error = GetLastError();
    return result;
  }
  result.program = GetProcessProgramPath(result.process.Get(), &result.error);
  return result;
}

DWORD GetProcessIdOf(HANDLE process) {
  const ProcessIdCall call = GetProcessIdCall();
  return call ? call(process) : 0;
}

bool IsSameProgramPath(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return false;
  return UpperCase(Resolved(a)) == UpperCase(Resolved(b));
}
