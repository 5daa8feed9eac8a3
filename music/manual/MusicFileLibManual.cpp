// The manual window's music library; see MusicFileLibManual.h.
#include "manual/MusicFileLibManual.h"

#include <vector>

#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "manual/MusicFileThread.h"
#include "manual/MusicFileThreadRequest.h"
#include "MusicFileUtil.h"
#include "StringUtil.h"
#include "Lock.h"
#include "WinFileSystemLib.h"

namespace ovmusic {

namespace {

// True only for "." and ".."; name[2] is read only after name[1] matched, so it never reads past a
// one-character name's terminator.
bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

}  // namespace

// The matches are gathered first and deleted only after the search handle's block has closed it. A
// name counts only if stripping ".TMP" leaves a music file name, so "song.mp3.TMP" qualifies but a
// bare ".TMP" does not. An empty folder argument or a failed search returns 0.
int RemoveCopyLeftOvers(const std::wstring& folder) {
  if (folder.empty()) return 0;
  std::wstring base = folder;
  AppendBackslashW(base);
  std::vector<std::wstring> left_overs;
  {
    WIN32_FIND_DATAW found;
    CFindHandle find(FindFirstFileW((base + L"*.TMP").c_str(), &found));
    if (!find) return 0;
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        continue;
      }
      const std::wstring name = found.cFileName;
      // Only a copy's own name: a music file's name with ".TMP" after it.
      if (name.size() <= 4 || _wcsicmp(name.c_str() + name.size() - 4, L".TMP") != 0) continue;
      // For example, "track.wav.TMP" leaves the stem "track.wav", which is then tested as a music
      // file name.
      const std::wstring stem = name.substr(0, name.size() - 4);
      if (libmusic::GetMusicFileType(stem) == libmusic::kMusicTypeNone) continue;
      left_overs.push_back(base + name);
    } while (FindNextFileW(find.Get(), &found));
  }
  int removed = 0;
  for (const std::wstring& path : left_overs) {
    if (DeleteFileW(path.c_str())) {
      ++removed;
      OV_LOG(kLogInfo, "コピー途中のファイルを削除しました。[%s]", ToMultiByte(path).c_str());
    }
  }
  return removed;
}

lib::wfc::CCriticalSection& MusicFileInfoLock() {
  static lib::wfc::CCriticalSection lock;
  return lock;
}

// With more than 100 parts, it divides first so that done*100 cannot overflow. For example, done
// 250 of 1000 gives 250/(1000/100) = 25, while done 10 of 50 gives 10*100/50 = 20.
int ProgressPercent(std::uint64_t done, std::uint64_t whole) {
  if (whole == 0) return 0;
  if (whole > 100) return static_cast<int>(done / (whole / 100));
  return static_cast<int>(done * 100 / whole);
}

// Negative values are turned away here, because casting them to unsigned would wrap to huge
// counts.
int ProgressPercent(int done, int whole) {
  if (whole <= 0 || done < 0) return 0;
  return ProgressPercent(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(whole));
}

CMusicFileLibManual::CMusicFileLibManual(const std::wstring& pc_folder,
                                         const std::wstring& sd_folder, CMusicFileThread* worker,
                                         std::uint64_t total_bytes)
    : CMusicFileLib(pc_folder, sd_folder), _worker(worker), _total_bytes(total_bytes) {}

// Each call that sees the abort also records the aborted error code, so callers can report it just
// by returning false.
bool CMusicFileLibManual::IsAbort() {
  if (!_worker || !_worker->IsAborting()) return false;
  SetErrorCode(libmusic::kMusicErrorAborted);
  return true;
}

bool CMusicFileLibManual::TransferFile(const std::wstring& source,
                                       const std::wstring& destination) {
  WIN32_FIND_DATAW found;
  {
    // The search only proves that the source exists and fills `found` with its size. The handle
    // closes at the end of this block.
    CFindHandle find(FindFirstFileW(source.c_str(), &found));
    if (!find) {
      SetSystemError(GetLastError());
      OV_LOG(kLogError, "ファイルが存在しません。[%s]", ToMultiByte(source).c_str());
      return false;
    }
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  const std::wstring temporary = destination + L".TMP";
  // The worker's abort event cuts the retry pauses short.
  CWinFileSystemLib file_system(_worker ? _worker->AbortEvent() : nullptr);
  // The copy goes to "<destination>.TMP" first and is renamed only when complete. A copy that is
  // cut off leaves just a ".TMP" name, which RemoveCopyLeftOvers recognises.
  if (file_system.CopyFileEx_Recover(source.c_str(), temporary.c_str(), &CopyProgress, this,
                                     nullptr, 0)) {
    // The data on the card before the name is.
    FlushCard();
    const bool moved =
        file_system.MoveFileEx_Recover(temporary.c_str(), destination.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!moved) {
      SetSystemError(file_system.LastError());
      DeleteFileW(temporary.c_str());
    }
    // The base of the next file's progress moves past this file even when the rename failed.
    _done_bytes += size;
    return moved;
  }
  SetSystemError(file_system.LastError());
  // The temporary is deleted only if the failed copy left a file, not a directory, under that
  // name.
  const DWORD attributes = GetFileAttributesW(temporary.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(temporary.c_str());
  }
  // The other files' share of the job stays right.
  _total_bytes = _total_bytes > size ? _total_bytes - size : 0;
  // Called for its side effect: if the failure was an abort, the recorded error becomes the
  // aborted code.
  IsAbort();
  return false;
}

DWORD CALLBACK CMusicFileLibManual::CopyProgress(LARGE_INTEGER, LARGE_INTEGER transferred,
                                                 LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE,
                                                 HANDLE, void* context) {
  auto* self = static_cast<CMusicFileLibManual*>(context);
  if (!self) return PROGRESS_CONTINUE;
  if (self->IsAbort()) return PROGRESS_CANCEL;
  // `transferred` counts only the current file, so it is added to the bytes of earlier files. For
  // example, 3,000,000 done plus 500,000 out of a 10,000,000 total gives 3,500,000/100,000 = 35
  // percent.
  self->OnCopyProgress(self->_done_bytes + static_cast<std::uint64_t>(transferred.QuadPart));
  return PROGRESS_CONTINUE;
}

void CMusicFileLibManual::OnCopyProgress(std::uint64_t bytes) {
  PostPercent(ProgressPercent(bytes, _total_bytes));
}

void CMusicFileLibManual::OnDeleteProgress(int done, int total) {
  PostPercent(ProgressPercent(done, total));
}

void CMusicFileLibManual::PostPercent(int percent) {
  // Only rises are posted. Because _last_percent is never lowered, a repeated or smaller value,
  // such as deletion progress after a copy, goes unposted.
  if (percent <= _last_percent) return;
  _last_percent = percent;
  if (_worker) _worker->PostProgress(percent);
}

bool CMusicFileLibManual::GetFileList(const wchar_t* folder, libmusic::CMusicFileInfoList* list,
                                      DWORD target, DWORD maximum) {
  if (!folder || !list) {
    SetErrorCode(libmusic::kMusicErrorBadArgument);
    OV_LOG(kLogError, "引数が不正です。[%08X]", static_cast<unsigned>(GetErrorCode()));
    return false;
  }
  if (IsAbort()) return false;
  std::wstring base = folder;
  AppendBackslashW(base);
  WIN32_FIND_DATAW found;
  CFindHandle find(FindFirstFileW((base + L"*").c_str(), &found));
  if (!find) {
    // A platform error: the error word would read it as one of ours.
    SetSystemError(GetLastError());
    OV_LOG(kLogError, "ファイル検索失敗。[%08X]", static_cast<unsigned>(GetSystemError()));
    // A folder that cannot be searched still returns true, with its error held as the system
    // error.
    return true;
  }
  DWORD count = 0;
  do {
    if (IsAbort()) return false;
    if (IsDotEntry(found.cFileName) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    if (libmusic::GetMusicFileType(found.cFileName) == libmusic::kMusicTypeNone) continue;
    // Files of 4 GiB or more are dropped by their high size word; smaller ones are checked against
    // the limit.
    if (found.nFileSizeHigh != 0 || found.nFileSizeLow > kMaxListedFileSize) continue;
    std::unique_ptr<libmusic::CMusicFileInfo> info;
    {
      // The process-wide lock covers only the reading of the info, not the search or the posting.
      lib::wfc::CLock lock(&MusicFileInfoLock());
      info = libmusic::GetMusicFileInfo(base + found.cFileName, found);
    }
    if (!info) continue;
    // Only accepted files are counted. The one after `maximum` is not added and ends the listing
    // with error 4; with a maximum of 0, the first accepted file does this.
    if (++count > maximum) {
      SetErrorCode(4);
      return true;
    }
    info->file_name = found.cFileName;
    list->Add(std::move(info));
    if (IsAbort()) return false;
    // A batch is posted only when a worker exists, once per kMusicListBatch accepted files.
    if (count % kMusicListBatch == 0 && _worker) {
      OV_LOG(kLogInfo, "GetFileList途中経過[Target:%d][Count:%d][%s]", static_cast<int>(target),
             static_cast<int>(count), ToMultiByte(folder).c_str());
      PostFileListBatch(_worker, target, folder, false, list);
    }
  } while (FindNextFileW(find.Get(), &found));
  return true;
}

}  // namespace ovmusic
