// The retrying file operations; see WinFileSystemLib.h. The narrow forms
// convert their paths with the ANSI code page, as the platform's narrow
// calls do, and go through the wide ones.
#include "WinFileSystemLib.h"

#include "ChunkedCopy.h"
#include "FileFlush.h"
#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "RetryPause.h"
#include "StringUtil.h"

#include <string>

namespace {

// A pause of 0 gives up at once: trying again cannot help.
constexpr DWORD kGiveUp = 0;

DWORD UsualPause(DWORD /*error*/) { return kRetryPauseMs; }

// A copy the user stopped is not tried again, nor one that found the
// device full: a retry cannot make room.
DWORD CopyPause(DWORD error) {
  const bool hopeless = error == ERROR_REQUEST_ABORTED || IsDeviceFullError(error);
  return hopeless ? kGiveUp : kRetryPauseMs;
}

// Up to kRetryTries tries of attempt (true on success), with a pause of
// pause_for(error) after each failed one, the last included. On failure
// *error is the platform error of the last try.
template <typename Attempt, typename PauseFor>
bool Retry(HANDLE abort_event, Attempt attempt, PauseFor pause_for, DWORD* error) {
  // Each attempt is a lambda that repeats the whole platform call. *error is written only when a
  // try fails, so after a success it keeps the caller's value, which is 0 in every caller here.
  for (int i = 0; i < kRetryTries; ++i) {
    if (attempt()) return true;
    *error = GetLastError();
    const DWORD pause = pause_for(*error);
    // Breaking here also skips the pause, so a hopeless copy returns straight after its first
    // failed try without waiting.
    if (pause == kGiveUp) break;
    // The abort event is passed along so that another thread can cut the pause short. Because a
    // pause also follows the last failed try, a call that always fails waits out kRetryTries
    // pauses before it reports.
    PauseBeforeRetry(abort_event, pause);
  }
  return false;
}

// Any attributes at all, whether of a file or a folder, count as existing. Any failure of the
// query reads as missing.
bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// A null wide path becomes an empty string, so that the log lines can still format it.
std::string Narrow(const wchar_t* path) { return path ? ToMultiByte(path) : std::string(); }

// A null narrow path becomes an empty wide string, so the wide overloads receive a pointer to an
// empty path rather than null.
std::wstring Wide(const char* path) { return path ? ToWide(path) : std::wstring(); }

bool IsDotEntry(const wchar_t* name) {
  // True only for exactly "." and "..". A name such as "..x" or ".git" is walked like any other
  // entry.
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

}  // namespace

bool IsDeviceFullError(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

CWinFileSystemLib::CWinFileSystemLib(HANDLE abort_event) : _abort_event(abort_event) {}

// Setting the thread's error as well lets a caller that only checks GetLastError after a FALSE
// result see the same error the holder keeps.
void CWinFileSystemLib::KeepError(DWORD error) {
  _last_error = error;
  SetLastError(error);
}

BOOL CWinFileSystemLib::FailOnTwoPaths(const char* call, DWORD error, const wchar_t* source,
                                       const wchar_t* target) {
  OV_LOG(kLogError, "%s( ) - Error ERR:0x%08X SRC:%s DST:%s", call, static_cast<unsigned>(error),
         Narrow(source).c_str(), Narrow(target).c_str());
  KeepError(error);
  return FALSE;
}

BOOL CWinFileSystemLib::ReadFile_Recover(HANDLE file, void* buffer, DWORD size, DWORD* read,
                                         OVERLAPPED* overlapped) {
  DWORD error = 0;
  // The lambda captures by reference, so each try writes through the same count pointer and
  // OVERLAPPED structure that the caller gave.
  const auto attempt = [&] { return ReadFile(file, buffer, size, read, overlapped) != FALSE; };
  if (Retry(_abort_event, attempt, UsualPause, &error)) return TRUE;
  OV_LOG(kLogError, "ReadFile_Recover( ) - Error ERR:0x%08X SIZE:%d", static_cast<unsigned>(error),
         static_cast<int>(size));
  KeepError(error);
  return FALSE;
}

BOOL CWinFileSystemLib::WriteFile_Recover(HANDLE file, const void* buffer, DWORD size,
                                          DWORD* written, OVERLAPPED* overlapped) {
  DWORD error = 0;
  const auto attempt = [&] { return WriteFile(file, buffer, size, written, overlapped) != FALSE; };
  if (Retry(_abort_event, attempt, UsualPause, &error)) return TRUE;
  OV_LOG(kLogError, "WriteFile_Recover( ) - Error ERR:0x%08X SIZE:%d", static_cast<unsigned>(error),
         static_cast<int>(size));
  KeepError(error);
  return FALSE;
}

HANDLE CreateFileNewFirst(const wchar_t* path, DWORD access, DWORD share,
                          SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                          HANDLE template_file) {
  // Trace for CREATE_ALWAYS: when the name is free, the CREATE_NEW call returns the new file and
  // no second call is made. When the name is taken, CREATE_NEW fails with ERROR_FILE_EXISTS and
  // the second call replaces the file. Any other error from the first call is returned as it is.
  // Every other disposition goes straight to the single call below.
  if (disposition == CREATE_ALWAYS) {
    const HANDLE made =
        CreateFileW(path, access, share, security, CREATE_NEW, flags, template_file);
    if ((made != INVALID_HANDLE_VALUE && made != nullptr) || GetLastError() != ERROR_FILE_EXISTS) {
      return made;
    }
  }
  return CreateFileW(path, access, share, security, disposition, flags, template_file);
}

CFileHandle CWinFileSystemLib::CreateFile_Recover(const char* path, DWORD access, DWORD share,
                                                  SECURITY_ATTRIBUTES* security, DWORD disposition,
                                                  DWORD flags, HANDLE template_file) {
  // A null narrow path fails without a try and without a log line; the error is only kept.
  if (!path) {
    KeepError(ERROR_INVALID_PARAMETER);
    return CFileHandle();
  }
  // The temporary wide string lives until the end of the full expression, so its pointer stays
  // valid through every retry of the wide call.
  return CreateFile_Recover(Wide(path).c_str(), access, share, security, disposition, flags,
                            template_file);
}

CFileHandle CWinFileSystemLib::CreateFile_Recover(const wchar_t* path, DWORD access, DWORD share,
                                                  SECURITY_ATTRIBUTES* security, DWORD disposition,
                                                  DWORD flags, HANDLE template_file) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  // handle is overwritten on each try, and a failed try yields no usable handle, so only the
  // handle from the successful try is wrapped in the owner.
  const auto attempt = [&] {
    handle = CreateFileNewFirst(path, access, share, security, disposition, flags, template_file);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr;
  };
  // Opening with OPEN_EXISTING a file that is not found gets its own pause,
  // kRetryPauseMissingFileMs. Every other failure waits kRetryPauseMs.
  const auto pause_for = [disposition](DWORD e) {
    return disposition == OPEN_EXISTING && e == ERROR_FILE_NOT_FOUND ? kRetryPauseMissingFileMs
                                                                     : kRetryPauseMs;
  };
  if (Retry(_abort_event, attempt, pause_for, &error)) return CFileHandle(handle);
  OV_LOG(kLogError, "CreateFile_Recover( ) - Error ERR:0x%08X PATH:%s ACCESS:%X SHARE:%X",
         static_cast<unsigned>(error), Narrow(path).c_str(), static_cast<unsigned>(access),
         static_cast<unsigned>(share));
  KeepError(error);
  return CFileHandle();
}

BOOL CWinFileSystemLib::FlushFile_Recover(const char* path) {
  if (!path) {
    KeepError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return FlushFile_Recover(Wide(path).c_str());
}

BOOL CWinFileSystemLib::FlushFile_Recover(const wchar_t* path) {
  DWORD error = 0;
  const auto attempt = [&] {
    // Each try opens the file anew, and the owner closes it when the lambda ends, so no handle
    // outlives a try.
    CFileHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const bool flushed = FlushFileToDevice(file.Get(), path) != FALSE;
    // The close must not take the flush's error with it.
    const DWORD flush_error = GetLastError();
    file.Reset();
    SetLastError(flush_error);
    return flushed;
  };
  if (Retry(_abort_event, attempt, UsualPause, &error)) return TRUE;
  OV_LOG(kLogError, "FlushFile_Recover( ) - Error ERR:0x%08X PATH:%s", static_cast<unsigned>(error),
         Narrow(path).c_str());
  KeepError(error);
  return FALSE;
}

BOOL CWinFileSystemLib::CopyFile_Recover(const char* source, const char* target,
                                         BOOL fail_if_exists) {
  return CopyFile_Recover(Wide(source).c_str(), Wide(target).c_str(), fail_if_exists);
}

BOOL CWinFileSystemLib::CopyFile_Recover(const wchar_t* source, const wchar_t* target,
                                         BOOL fail_if_exists) {
  DWORD error = 0;
  // A copy that may replace its target makes it new, and replaces only when
  // the name is taken (as CreateFileNewFirst, for the same reason).
  const auto attempt = [&] {
    if (CopyFileW(source, target, TRUE)) return true;
    // With fail_if_exists TRUE, an existing target ends every try here. The call then fails once
    // all tries have run, with ERROR_FILE_EXISTS kept.
    if (fail_if_exists || GetLastError() != ERROR_FILE_EXISTS) return false;
    return CopyFileW(source, target, FALSE) != FALSE;
  };
  if (Retry(_abort_event, attempt, UsualPause, &error)) return TRUE;
  return FailOnTwoPaths("CopyFile_Recover", error, source, target);
}

BOOL CWinFileSystemLib::CopyFileEx_Recover(const char* source, const char* target,
                                           LPPROGRESS_ROUTINE progress, void* data, BOOL* cancel,
                                           DWORD flags) {
  return CopyFileEx_Recover(Wide(source).c_str(), Wide(target).c_str(), progress, data, cancel,
                            flags);
}

BOOL CWinFileSystemLib::CopyFileEx_Recover(const wchar_t* source, const wchar_t* target,
                                           LPPROGRESS_ROUTINE progress, void* data, BOOL* cancel,
                                           DWORD flags) {
  DWORD error = 0;
  const auto attempt = [&] {
    return CopyFileChunked(source, target, progress, data, cancel, flags) != FALSE;
  };
  // CopyPause gives up at the first try that fails with an abort or a full device. Any other
  // failure is tried again until the tries run out.
  if (Retry(_abort_event, attempt, CopyPause, &error)) return TRUE;
  return FailOnTwoPaths("CopyFileEx_Recover", error, source, target);
}

BOOL CWinFileSystemLib::CopyFileExAndRename_Recover(const wchar_t* source, const wchar_t* target,
                                                    const wchar_t* final_name,
                                                    LPPROGRESS_ROUTINE progress, void* data,
                                                    BOOL* cancel, BOOL* renamed) {
  DWORD error = 0;
  const auto attempt = [&] {
    return CopyFileChunkedAndRename(source, target, final_name, progress, data, cancel, renamed) !=
           FALSE;
  };
  // The same pausing applies as for CopyFileEx_Recover. A failure is logged with the source and
  // the target, not with final_name.
  if (Retry(_abort_event, attempt, CopyPause, &error)) return TRUE;
  return FailOnTwoPaths("CopyFileEx_Recover", error, source, target);
}

BOOL CWinFileSystemLib::MoveFileEx_Recover(const char* source, const char* target, DWORD flags) {
  // A null target (delete at reboot) must stay null.
  const std::wstring wide_target = Wide(target);
  // wide_target is declared before the call so that it outlives it. For a null target it holds an
  // empty string, and that string is not passed.
  return MoveFileEx_Recover(Wide(source).c_str(), target ? wide_target.c_str() : nullptr, flags);
}

BOOL CWinFileSystemLib::MoveFileEx_Recover(const wchar_t* source, const wchar_t* target,
                                           DWORD flags) {
  DWORD error = 0;
  const auto attempt = [&] { return MoveFileExW(source, target, flags) != FALSE; };
  if (Retry(_abort_event, attempt, UsualPause, &error)) return TRUE;
  return FailOnTwoPaths("MoveFileEx_Recover", error, source, target);
}

BOOL CWinFileSystemLib::DeleteFile_Recover(const char* path) {
  return DeleteFile_Recover(Wide(path).c_str());
}

BOOL CWinFileSystemLib::DeleteFile_Recover(const wchar_t* path) {
  // Existence is checked once, before the first try. The retries that follow run DeleteFileW
  // whatever the later state of the path.
  if (!Exists(path)) return TRUE;
  DWORD error = 0;
  const auto attempt = [&] { return DeleteFileW(path) != FALSE; };
  if (Retry(_abort_event, attempt, UsualPause, &error)) return TRUE;
  OV_LOG(kLogError, "DeleteFile_Recover( ) - Error ERR:0x%08X File:%s",
         static_cast<unsigned>(error), Narrow(path).c_str());
  KeepError(error);
  return FALSE;
}

BOOL CWinFileSystemLib::RemoveDirectory_Recover(const char* path) {
  return RemoveDirectory_Recover(Wide(path).c_str());
}

BOOL CWinFileSystemLib::RemoveDirectory_Recover(const wchar_t* path) {
  // As with files, a missing folder gives TRUE without a try. RemoveTree, by contrast, fails on a
  // folder it cannot list.
  if (!Exists(path)) return TRUE;
  DWORD error = 0;
  const auto attempt = [&] { return RemoveDirectoryW(path) != FALSE; };
  if (Retry(_abort_event, attempt, UsualPause, &error)) return TRUE;
  OV_LOG(kLogError, "RemoveDirectory_Recover( ) - Error ERR:0x%08X PATH:%s",
         static_cast<unsigned>(error), Narrow(path).c_str());
  KeepError(error);
  return FALSE;
}

BOOL CWinFileSystemLib::RemoveDirectoryAll_RecoverA(const char* folder, BOOL remove_self) {
  return RemoveTree(Wide(folder).c_str(), remove_self, "RemoveDirectoryAll_RecoverA");
}

BOOL CWinFileSystemLib::RemoveDirectoryAll_RecoverW(const wchar_t* folder, BOOL remove_self) {
  // A null folder becomes an empty string, so that the std::wstring in RemoveTree is never built
  // from null.
  return RemoveTree(folder ? folder : L"", remove_self, "RemoveDirectoryAll_RecoverW");
}

BOOL CWinFileSystemLib::RemoveTree(const wchar_t* folder, BOOL remove_self, const char* operation) {
  std::wstring base(folder);
  AppendBackslashW(base);
  WIN32_FIND_DATAW found;
  CFindHandle find(FindFirstFileW((base + L"*").c_str(), &found));
  // A folder that cannot be listed fails at once. Nothing below it is touched, and it is not
  // removed even with remove_self.
  if (!find) {
    const DWORD error = GetLastError();
    OV_LOG(kLogError, "%s( ) - Error ERR:0x%08X PATH:%s", operation, static_cast<unsigned>(error),
           Narrow(base.c_str()).c_str());
    KeepError(error);
    return FALSE;
  }
  bool ok = true;
  do {
    // Skipping "." and ".." keeps the walk from recursing into the folder itself or into its
    // parent.
    if (IsDotEntry(found.cFileName)) continue;
    const std::wstring entry = base + found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The call comes before "&& ok", so it always runs. Written as "ok && RemoveTree(...)", the
      // first failure would skip every later entry. Subfolders always pass TRUE, so each one is
      // removed as well as emptied.
      ok = RemoveTree(entry.c_str(), TRUE, operation) && ok;
    } else {
      // The same ordering applies to files: a failed delete is recorded, and the walk goes on to
      // the next entry.
      ok = DeleteFile_Recover(entry.c_str()) && ok;
    }
  } while (FindNextFileW(find.Get(), &found));
  // The listing handle is closed here, before the folder is removed below, rather than at the end
  // of the scope.
  find.Reset();
  if (remove_self) {
    // The current folder cannot be removed; the program's own folder is
    // never one we remove.
    SetCurrentDirectoryA(GetModuleFolder().c_str());
    ok = RemoveDirectory_Recover(folder) && ok;
  }
  // ok is turned into the platform's BOOL: TRUE only when no listing, delete or removal step
  // failed.
  return ok ? TRUE : FALSE;
}
