// The music manager's wide path helpers; see WideUtil.h.
#include "WideUtil.h"

#include <cwctype>
#include <vector>

#include "Folders.h"
#include "Handle.h"
#include "StringUtil.h"

namespace ovmusic {

namespace {

std::vector<wchar_t> EditBuffer(const std::wstring& text) {
  std::vector<wchar_t> buffer(text.begin(), text.end());
  buffer.resize(text.size() + MAX_PATH + 2, L'\0');
  return buffer;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Whether a "." or ".." part is left in the path.
bool HasDotPart(const std::wstring& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    if (part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

// Long paths reach the platform only with the long-path prefix.
std::wstring ForPlatform(const std::wstring& path) {
  if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.size() >= 2 && path[1] == L':') return L"\\\\?\\" + path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC" + path.substr(1);
  return path;
}

bool IsLinkAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The path the system resolves the folder to, links followed; empty where
// the system cannot say (before Vista, or a folder that cannot be opened).
std::wstring FinalPathOf(const std::wstring& folder) {
  using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const FinalPathFn final_path = reinterpret_cast<FinalPathFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (!final_path) return std::wstring();
  CFileHandle handle(CreateFileW(ForPlatform(folder).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::wstring();
  std::vector<wchar_t> out(MAX_PATH + 1, L'\0');
  DWORD written = final_path(handle.Get(), out.data(), static_cast<DWORD>(out.size()), 0);
  if (written >= out.size()) {
    out.assign(written + 1, L'\0');
    written = final_path(handle.Get(), out.data(), static_cast<DWORD>(out.size()), 0);
  }
  if (written == 0 || written >= out.size()) return std::wstring();
  std::wstring path(out.data(), written);
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// The prefixes that hand the rest of a path to the file system unparsed
// (or name a device); what follows them is an ordinary path.
std::wstring WithoutDevicePrefix(const std::wstring& path) {
  for (const wchar_t* prefix : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"}) {
    const size_t length = wcslen(prefix);
    if (path.compare(0, length, prefix) != 0) continue;
    const std::wstring rest = path.substr(length);
    if (rest.size() >= 4 && _wcsnicmp(rest.c_str(), L"UNC\\", 4) == 0) {
      return L"\\\\" + rest.substr(4);
    }
    return rest;
  }
  return path;
}

// Whether the path starts as a file-system path does once its prefix is
// gone: a drive letter and colon, or a server.
bool NamesDriveOrServer(const std::wstring& path) {
  return (path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':') ||
         path.compare(0, 2, L"\\\\") == 0;
}

// A prefixed path that names its volume ("\\?\Volume{...}\",
// "\\?\GLOBALROOT\Device\...") rather than a drive or a server, as the
// drive or server path the system opens it as: the longest leading part
// that opens, by its final path, with the parts below it (folders still to
// be made) added. Empty when no part opens to a drive or server path, and
// for "." or ".." parts, which such a spelling hands to the file system as
// names.
std::wstring ThroughFinalPath(const std::wstring& prefix, const std::wstring& rest) {
  std::vector<std::wstring> parts;
  for (size_t start = 0; start < rest.size();) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (const std::wstring& part : parts) {
    if (part == L"." || part == L"..") return std::wstring();
  }
  for (size_t count = parts.size(); count > 0; --count) {
    std::wstring leading = prefix;
    for (size_t i = 0; i < count; ++i) leading += parts[i] + L"\\";
    // A volume's root opens as the volume itself without its backslash.
    std::wstring final_path = FinalPathOf(leading);
    if (final_path.empty()) final_path = FinalPathOf(leading.substr(0, leading.size() - 1));
    final_path = WithoutDevicePrefix(final_path);
    if (final_path.empty() || !NamesDriveOrServer(final_path)) continue;
    for (size_t i = count; i < parts.size(); ++i) final_path += L"\\" + parts[i];
    if (final_path.size() == 2) final_path += L"\\";
    return final_path;
  }
  return std::wstring();
}

// Where the walk up a resolved path ends: the drive root ("C:\") or the
// share ("\\server\share").
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':') return 3;
  if (path.compare(0, 2, L"\\\\") != 0) return 0;
  const size_t server = path.find(L'\\', 2);
  if (server == std::wstring::npos) return path.size();
  const size_t share = path.find(L'\\', server + 1);
  return share == std::wstring::npos ? path.size() : share;
}

struct FolderIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FolderIdentity& o) const {
    return volume == o.volume && index_high == o.index_high && index_low == o.index_low;
  }
};

// The folder's identity as the file system keeps it; false when it cannot
// be opened or says nothing.
bool IdentityOf(const std::wstring& folder, FolderIdentity* identity) {
  CFileHandle handle(CreateFileW(ForPlatform(folder).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.Get(), &info)) return false;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index_high = info.nFileIndexHigh;
  identity->index_low = info.nFileIndexLow;
  return true;
}

bool BeginsWithFolder(const std::wstring& path, const std::wstring& folder) {
  return path.size() > folder.size() && path[folder.size()] == L'\\' &&
         IsInsideFolder(path, folder);
}

std::wstring WithoutTrailingBackslashW(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

std::wstring CanonicalizePathW(const std::wstring& path) {
  if (path.empty()) return path;
  if (path.size() < MAX_PATH) {
    std::vector<wchar_t> out(path.size() + MAX_PATH, L'\0');
    if (!PathCanonicalizeW(out.data(), path.c_str())) return std::wstring();
    return std::wstring(out.data());
  }
  // The shell's canonicaliser stops at MAX_PATH characters; the wide full
  // path call resolves the same parts at any length. A long path left as it
  // was would walk past every "is it inside" test with its "..".
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::vector<wchar_t> out(needed + 1, L'\0');
  const DWORD written =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
  if (written == 0 || written >= out.size()) return std::wstring();
  const std::wstring full(out.data(), written);
  if (HasDotPart(full)) return std::wstring();
  return full;
}

std::wstring ResolvedPathW(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring plain = path;
  for (wchar_t& c : plain) {
    if (c == L'/') c = L'\\';
  }
  const std::wstring rest = WithoutDevicePrefix(plain);
  if (rest.size() != plain.size() && !NamesDriveOrServer(rest)) {
    // Read by the system, not by its spelling: on Windows a volume's name
    // reaches the system folder as surely as its drive letter does.
    plain = ThroughFinalPath(plain.substr(0, plain.size() - rest.size()), rest);
  } else {
    plain = rest;
  }
  if (plain.empty()) return plain;
  const DWORD needed = GetFullPathNameW(plain.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::vector<wchar_t> out(needed + 1, L'\0');
  const DWORD written =
      GetFullPathNameW(plain.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
  if (written == 0 || written >= out.size()) return std::wstring();
  std::wstring full(out.data(), written);
  // The full path call leaves no run of separators behind; a system that
  // did would still name the same folder.
  for (size_t run = full.find(L"\\\\", 1); run != std::wstring::npos;
       run = full.find(L"\\\\", run)) {
    full.erase(run, 1);
  }
  if (HasDotPart(full)) return std::wstring();
  return WithoutTrailingBackslashW(full);
}

bool LiesInFolderW(const std::wstring& path, const std::wstring& folder) {
  FolderIdentity wanted;
  if (!IdentityOf(ResolvedPathW(folder), &wanted)) return false;
  std::wstring part = ResolvedPathW(path);
  const size_t root = RootLength(part);
  if (part.empty() || root == 0) return false;
  for (;;) {
    FolderIdentity identity;
    if (IdentityOf(part, &identity) && identity == wanted) return true;
    if (part.size() <= root) return false;
    const size_t cut = part.rfind(L'\\');
    if (cut == std::wstring::npos) return false;
    // A drive's root keeps its backslash.
    part.erase(cut < root ? root : cut);
  }
}

std::wstring GetCommandLineFolderW(const std::wstring& command_line) {
  std::vector<wchar_t> buffer = EditBuffer(command_line);
  PathRemoveArgsW(buffer.data());
  PathUnquoteSpacesW(buffer.data());
  PathRemoveFileSpecW(buffer.data());
  return std::wstring(buffer.data());
}

bool StartProcessW(const std::wstring& program, const std::wstring& arguments, int show,
                   HANDLE* process) {
  if (program.empty()) return false;
  std::wstring line = L"\"" + program + L"\"" + arguments;
  const std::wstring folder = GetCommandLineFolderW(line);
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE,
                      NORMAL_PRIORITY_CLASS, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &startup, &info)) {
    return false;
  }
  const CHandle thread(info.hThread);
  CHandle started(info.hProcess);
  if (process) *process = started.Detach();
  return true;
}

bool ShellExecuteProgramW(const std::wstring& file, int show, HANDLE* process) {
  if (file.empty()) return false;
  std::vector<wchar_t> buffer = EditBuffer(file);
  PathRemoveFileSpecW(buffer.data());
  const std::wstring folder(buffer.data());
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = GetDesktopWindow();
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = show;
  if (!ShellExecuteExW(&info)) return false;
  CHandle started(info.hProcess);
  if (process) *process = started.Detach();
  return true;
}

bool StartProgramW(const std::wstring& file, int show, HANDLE* process) {
  return ShellExecuteProgramW(file, show, process);
}

bool DeleteFolderTreeW(const wchar_t* folder, bool remove_folders) {
  if (!folder || !folder[0]) return false;
  std::wstring base = folder;
  // The folder itself may be a link too: what it leads to is not ours.
  if (IsLinkAttributes(GetFileAttributesW(ForPlatform(WithoutTrailingBackslashW(base)).c_str()))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  AppendBackslashW(base);
  bool ok = true;
  {
    WIN32_FIND_DATAW found;
    CFindHandle find(FindFirstFileW(ForPlatform(base + L"*").c_str(), &found));
    if (!find) return false;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      // Built whole: a path cut at some length could name another file.
      const std::wstring path = base + found.cFileName;
      const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (is_folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A link may lead anywhere: it is neither entered nor removed.
        continue;
      }
      if (is_folder) {
        ok = DeleteFolderTreeW(path.c_str(), true) && ok;
      } else {
        // A read-only file stays, and so does the folder around it.
        ok = DeleteFileW(ForPlatform(path).c_str()) != FALSE && ok;
      }
    } while (FindNextFileW(find.Get(), &found));
  }
  if (remove_folders) {
    // The folder being removed must not be the current one.
    SetCurrentDirectoryW(ToWide(GetModuleFolder()).c_str());
    ok = RemoveDirectoryW(ForPlatform(base).c_str()) != FALSE && ok;
  }
  return ok;
}

bool IsFullPath(const std::wstring& path) {
  if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
      (path[2] == L'\\' || path[2] == L'/')) {
    return true;
  }
  // A UNC path names its server and share.
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  // "System32x" shares the start of "System32" and is another folder.
  const bool bounded = path.size() == folder.size() || IsSeparator(folder.back()) ||
                       IsSeparator(path[folder.size()]);
  return bounded && CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(),
                                   static_cast<int>(folder.size()), folder.c_str(),
                                   static_cast<int>(folder.size())) == CSTR_EQUAL;
}

bool IsLinkFreeFolderBelowW(const std::wstring& folder, const std::wstring& root) {
  const std::wstring path = WithoutTrailingBackslashW(CanonicalizePathW(folder));
  const std::wstring top = WithoutTrailingBackslashW(CanonicalizePathW(root));
  if (!BeginsWithFolder(path, top)) return false;
  // Every part from the root down, the folder included, is a plain folder.
  for (size_t end = path.find(L'\\', top.size() + 1);; end = path.find(L'\\', end + 1)) {
    const std::wstring part = path.substr(0, end);
    const DWORD attributes = GetFileAttributesW(ForPlatform(part).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        IsLinkAttributes(attributes)) {
      return false;
    }
    if (end == std::wstring::npos) break;
  }
  // Where the system can resolve both, the folder's final path must still
  // lie below the root's.
  const std::wstring final_top = FinalPathOf(top);
  const std::wstring final_path = FinalPathOf(path);
  if (final_top.empty() || final_path.empty()) return true;
  return BeginsWithFolder(final_path, final_top);
}

}  // namespace ovmusic
