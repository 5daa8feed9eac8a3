// The music-file library's working class; see MusicFileLib.h.
#include "MusicFileLib.h"

#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "MusicFileUtil.h"
#include "StringUtil.h"
#include "WinFileSystemLib.h"

#include <cwctype>
#include <new>

namespace libmusic {

namespace {

// One mebibyte in bytes; TransferOne rounds each copied size up to whole units of it when it
// lowers the kept estimate of the card's free room.
constexpr std::uint64_t kMebibyte = 1024 * 1024;

// True only for "." and ".." exactly; a name such as ".mp3" or "..a" is a real entry. name[2] is
// read only after name[1] was a dot, so a one-character name is never read past its terminator.
bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool IsFolder(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Any attribute answer counts, so both a file and a folder exist; a query that fails for any
// reason reads as missing.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A failed query reads as not a directory, so CreateFolders treats such a path as missing and
// tries to create it.
bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The drive root ("E:\") of a path: where a missing card shows first.
bool DriveRootExists(const std::wstring& path) { return Exists(path.substr(0, 3)); }

// An empty relative path marks the root itself, so an entry there is named bare: "" with "a.mp3"
// gives "a.mp3", while "Pop" with "a.mp3" gives "Pop\a.mp3".
std::wstring JoinRelative(const std::wstring& relative, const wchar_t* name) {
  return relative.empty() ? std::wstring(name) : relative + L'\\' + name;
}

// The same rule for whole folders: the root with "" is the root itself, and with "Pop" it is root
// + "\Pop".
std::wstring FolderPath(const std::wstring& root, const std::wstring& relative) {
  return relative.empty() ? root : root + L'\\' + relative;
}

std::string ForLog(const std::wstring& path) { return ToMultiByte(path); }

// Compares character by character through towlower, so strings of different lengths are never
// equal; it is used on paths, whose case the platform ignores.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// A path of a list must stay below its root: no drive, no leading
// backslash, no empty or ".." component.
bool IsSafeRelative(const std::wstring& relative) {
  // A colon anywhere is refused, which rules out a drive letter. The loop then splits at both
  // kinds of slash: "Pop\a.mp3" gives "Pop" and "a.mp3" and passes, while "\a", "a\\b" and "a\"
  // each yield an empty part and "a\..\b" yields "..", and all of these are refused.
  if (relative.empty() || relative.find(L':') != std::wstring::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = relative.find_first_of(L"\\/", start);
    // On the last part end is npos; substr clamps the length to what is left, so the whole
    // remainder is taken.
    const std::wstring part = relative.substr(start, end - start);
    if (part.empty() || part == L"..") return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

// The entries of one folder, "." and ".." included, as the platform lists
// them.
class CFolderEntries final {
 public:
  // _entry is declared before _find, so it is zeroed before FindFirstFileW writes the first entry
  // into it; _error follows _find, so GetLastError is read right after a failed call. Reordering
  // these fields would break either step. The first entry is therefore already loaded before Next
  // is ever called.
  explicit CFolderEntries(const std::wstring& folder)
      : _find(FindFirstFileW((folder + L"\\*").c_str(), &_entry)),
        _error(_find ? 0 : GetLastError()) {}

  bool Started() const { return _find.IsValid(); }
  DWORD StartError() const { return _error; }
  const WIN32_FIND_DATAW& Entry() const { return _entry; }
  // False at the end of the listing as well as on an error; the walks treat both alike.
  bool Next() { return FindNextFileW(_find.Get(), &_entry) != FALSE; }

 private:
  WIN32_FIND_DATAW _entry = {};
  CFindHandle _find;
  DWORD _error;
};

// Walks the entries of a listing that started, "." and ".." left out:
// folders go to on_folder (false ends the walk), files to on_file. False
// when abort answered true or a folder failed.
template <typename Abort, typename OnFolder, typename OnFile>
bool VisitEntries(CFolderEntries& entries, const std::wstring& relative, Abort abort,
                  OnFolder on_folder, OnFile on_file) {
  // A do-while because the constructor already holds the first entry. The continue for a dot entry
  // still passes through the while condition, so Next is called for it too. Abort is asked before
  // each entry, so a long folder can stop between entries.
  do {
    if (abort()) return false;
    const WIN32_FIND_DATAW& entry = entries.Entry();
    if (IsDotEntry(entry.cFileName)) continue;
    const std::wstring path = JoinRelative(relative, entry.cFileName);
    if (IsFolder(entry)) {
      if (!on_folder(path)) return false;
    } else {
      on_file(path, entry);
    }
  } while (entries.Next());
  return true;
}

// A folder that cannot be listed counts as not empty, so DeleteOne leaves it in place.
bool IsFolderEmpty(const std::wstring& folder) {
  CFolderEntries entries(folder);
  if (!entries.Started()) return false;
  do {
    if (!IsDotEntry(entries.Entry().cFileName)) return false;
  } while (entries.Next());
  return true;
}

// Creates the folder and its missing parents; answers how many of the
// created ones lie below root (root itself not counted).
int CreateFolders(const std::wstring& folder, const std::wstring& root) {
  // Walks upward from the folder until it reaches an existing directory or an empty path,
  // collecting the missing ones innermost first; they are then created outermost first, since each
  // needs its parent. Example: root "E:\M" exists, while "E:\M\A\B" and "E:\M\A" are missing; both
  // are created, both start with "E:\M\" and are longer than it, so the answer is 2.
  std::vector<std::wstring> missing;
  for (std::wstring path = folder; !path.empty() && !IsDirectory(path);
       path = MusicPathParent(path)) {
    missing.push_back(path);
  }
  int below_root = 0;
  const std::wstring prefix = root + L'\\';
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // The first failed create ends the loop, because every later path lies inside it; the count
    // covers only what was made.
    if (!CreateDirectoryW(it->c_str(), nullptr)) break;
    if (it->size() > prefix.size() && EqualsNoCase(it->substr(0, prefix.size()), prefix)) {
      ++below_root;
    }
  }
  return below_root;
}

}  // namespace

CMusicFileLib::CMusicFileLib(const std::wstring& pc_folder, const std::wstring& sd_folder)
    : _pc_folder(pc_folder), _sd_folder(sd_folder) {}

// CopyFileW's last argument makes the copy fail when the destination exists, rather than overwrite
// it. Each successful copy is flushed to the card at once.
bool CMusicFileLib::TransferFile(const std::wstring& source, const std::wstring& destination) {
  if (CopyFileW(source.c_str(), destination.c_str(), TRUE)) {
    FlushCard();
    return true;
  }
  // The platform's error is kept so that TransferOne can log it and tell a full card from other
  // failures.
  SetSystemError(GetLastError());
  return false;
}

void CMusicFileLib::OnTransferProgress(int /*done*/, int /*total*/) {}

void CMusicFileLib::OnDeleteProgress(int /*done*/, int /*total*/) {}

// Setting the aborted code lets a caller that only sees false tell a stop by request from a
// failure; TransferOne checks for this code after a failed copy.
bool CMusicFileLib::CheckAbort() {
  if (!IsAbort()) return false;
  SetErrorCode(kMusicErrorAborted);
  return true;
}

// Returns true when either pointer is null, after recording a bad-argument error and logging the
// function's name. The counting entry points pass root twice because they have no list.
bool CMusicFileLib::RefuseNull(const void* root, const void* list, const char* function) {
  if (root && list) return false;
  SetErrorCode(kMusicErrorBadArgument);
  OV_LOG(kLogError, "CMusicFileLib::%s - ERR[%08X]", function,
         static_cast<unsigned>(kMusicErrorBadArgument));
  return true;
}

std::unique_ptr<CMusicFileInfo> CMusicFileLib::ReadListed(const std::wstring& root,
                                                          const std::wstring& path,
                                                          const WIN32_FIND_DATAW& entry) {
  // The type is judged from the name first, so files that cannot be music are never opened. A file
  // whose info could not be read is dropped, and so is one that was read but is not playable.
  if (GetMusicFileType(entry.cFileName) == kMusicTypeNone) return nullptr;
  std::unique_ptr<CMusicFileInfo> info = GetMusicFileInfo(root + L'\\' + path, entry);
  if (!info || !info->playable) return nullptr;
  // The info keeps the path relative to the root, not the full path used to read it.
  info->file_name = path;
  return info;
}

bool CMusicFileLib::FindMusicFiles(CMusicFileInfoList* list, const wchar_t* root,
                                   const wchar_t* relative, bool recurse) {
  if (RefuseNull(root, list, "FindMusicFiles")) return false;
  // A null relative path means the root itself.
  return FindFilesIn(list, root, relative ? relative : L"", recurse);
}

bool CMusicFileLib::FindFilesIn(CMusicFileInfoList* list, const std::wstring& root,
                                const std::wstring& relative, bool recurse) {
  if (CheckAbort()) return false;
  const std::wstring folder = FolderPath(root, relative);
  // Checks the drive, not the folder: a missing card stops the whole search with false. A folder
  // that merely cannot be listed is logged and answers true, so a parent's walk goes on to its
  // next entry.
  if (!DriveRootExists(folder)) {
    OV_LOG(kLogInfo, "ファイル検索時のSD無し");
    SetErrorCode(ERROR_PATH_NOT_FOUND);
    return false;
  }
  CFolderEntries entries(folder);
  if (!entries.Started()) {
    SetErrorCode(entries.StartError());
    OV_LOG(kLogError, "CMusicFileLib::FindMusicFiles - ERR[%08X]",
           static_cast<unsigned>(entries.StartError()));
    return true;
  }
  // Without recurse, a subfolder is passed over by answering true. With recurse, a false from the
  // nested search (an abort or a missing card) ends this walk too.
  return VisitEntries(
      entries, relative, [this] { return CheckAbort(); },
      [&](const std::wstring& path) { return !recurse || FindFilesIn(list, root, path, recurse); },
      [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
        list->Add(ReadListed(root, path, entry));
      });
}

bool CMusicFileLib::FindMusicFileFolder(CMusicFolderInfoList* list, const wchar_t* root,
                                        const wchar_t* relative) {
  if (RefuseNull(root, list, "FindMusicFileFolder")) return false;
  return FindFoldersIn(list, root, relative ? relative : L"");
}

bool CMusicFileLib::FindFoldersIn(CMusicFolderInfoList* list, const std::wstring& root,
                                  const std::wstring& relative) {
  if (CheckAbort()) return false;
  const std::wstring folder_path = FolderPath(root, relative);
  if (!DriveRootExists(folder_path)) {
    OV_LOG(kLogInfo, "ファイル検索時のSD無し");
    SetErrorCode(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Built before the walk so that each file read can add its size and write time as it is found.
  std::unique_ptr<CMusicFolderInfo> folder(new (std::nothrow) CMusicFolderInfo());
  if (!folder) {
    SetErrorCode(kMusicErrorOutOfMemory);
    OV_LOG(kLogError, "CMusicFileLib::FindMusicFileFolder - ERR[%08X]",
           static_cast<unsigned>(kMusicErrorOutOfMemory));
    return false;
  }
  folder->path = relative;
  CFolderEntries entries(folder_path);
  if (!entries.Started()) {
    SetErrorCode(entries.StartError());
    OV_LOG(kLogError, "CMusicFileLib::FindMusicFileFolder - ERR[%08X] path[%s]",
           static_cast<unsigned>(entries.StartError()), ForLog(folder_path).c_str());
    return true;
  }
  const bool walked = VisitEntries(
      entries, relative, [this] { return CheckAbort(); },
      [&](const std::wstring& path) { return FindFoldersIn(list, root, path); },
      [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
        std::unique_ptr<CMusicFileInfo> info = ReadListed(root, path, entry);
        if (!info) return;
        folder->total_size += info->size;
        // The FILETIME's two halves are joined into one 64-bit count, so a plain comparison keeps
        // the newest write time.
        const std::uint64_t time =
            (static_cast<std::uint64_t>(info->last_write_time.dwHighDateTime) << 32) |
            info->last_write_time.dwLowDateTime;
        if (time > folder->newest_time) folder->newest_time = time;
        folder->files.Add(std::move(info));
      });
  // An abort, or a missing card found further down, ends the search without adding this folder.
  if (!walked) return false;
  // Only folders holding at least one playable file are listed. Subfolders are searched during the
  // walk, so they are added before the folder that holds them.
  if (!folder->files.Empty()) list->Add(std::move(folder));
  return true;
}

int CMusicFileLib::FindMusicFilesEx(const wchar_t* root, const wchar_t* relative) {
  // Root is passed for both pointers, because only its null check matters here.
  if (RefuseNull(root, root, "FindMusicFilesEx")) return 0;
  return CountIn(root, relative ? relative : L"", false);
}

int CMusicFileLib::FindMusicFileFolderEx(const wchar_t* root, const wchar_t* relative) {
  if (RefuseNull(root, root, "FindMusicFileFolderEx")) return 0;
  return CountIn(root, relative ? relative : L"", true);
}

// Counts below the given folder, leaving the folder itself out, and always recurses. In file mode
// only names of a music type count and nothing is opened, so a file that FindMusicFiles would drop
// as unplayable still counts here. Example in folder mode: the root holds A, which holds B; A adds
// 1 plus its own count, which is 1 for B plus 0, so the answer is 2.
int CMusicFileLib::CountIn(const std::wstring& root, const std::wstring& relative, bool folders) {
  if (CheckAbort()) return 0;
  const std::wstring folder = FolderPath(root, relative);
  CFolderEntries entries(folder);
  if (!entries.Started()) {
    // Nothing could be seen, so nothing is counted: a missing folder holds
    // nothing.
    SetErrorCode(entries.StartError());
    if (folders) {
      OV_LOG(kLogError, "CMusicFileLib::FindMusicFileFolderEx - ERR[%08X]",
             static_cast<unsigned>(entries.StartError()));
    } else {
      OV_LOG(kLogError, "CMusicFileLib::FindMusicFilesEx - ERR[%08X] PATH:%s",
             static_cast<unsigned>(entries.StartError()), ForLog(folder).c_str());
    }
    return 0;
  }
  int count = 0;
  const bool walked = VisitEntries(
      entries, relative, [this] { return CheckAbort(); },
      [&](const std::wstring& path) {
        // A nested count that hit an abort answers 0; this walk then stops at its next entry, when
        // abort is asked again.
        count += (folders ? 1 : 0) + CountIn(root, path, folders);
        return true;
      },
      [&](const std::wstring&, const WIN32_FIND_DATAW& entry) {
        if (!folders && GetMusicFileType(entry.cFileName) != kMusicTypeNone) ++count;
      });
  // An aborted walk counts nothing rather than giving a partial number.
  return walked ? count : 0;
}

bool CMusicFileLib::CheckFolderCount(const wchar_t* music_root) {
  // The count must stay strictly below the limit, so a count at the limit refuses; a null relative
  // path means the whole music root.
  if (FindMusicFileFolderEx(music_root, nullptr) < kMaxCardMusicFolders) return true;
  SetErrorCode(kMusicErrorTooManyFolders);
  return false;
}

bool CMusicFileLib::CheckFileCount(const wchar_t* music_root) {
  if (FindMusicFilesEx(music_root, nullptr) < kMaxCardMusicFiles) return true;
  SetErrorCode(kMusicErrorTooManyFiles);
  return false;
}

bool CMusicFileLib::FinishList(bool any_failed) {
  if (!any_failed) return true;
  SetErrorCode(kMusicErrorFilesFailed);
  return false;
}

// Does nothing when there is no card folder. The volume of the card's drive letter is opened on
// first need and kept in _card_volume, so a whole list flushes over one handle. A failed open is
// tried again at the next call.
void CMusicFileLib::FlushCard() {
  if (_sd_folder.empty()) return;
  if (!_card_volume) {
    const wchar_t name[] = {L'\\', L'\\', L'.', L'\\', _sd_folder[0], L':', 0};
    _card_volume.Reset(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    if (!_card_volume) return;
  }
  // Locking the volume makes the system write out what it holds for it.
  DWORD bytes = 0;
  const HANDLE volume = _card_volume.Get();
  // Any lock still held on the handle is dropped first, so that the lock below can be taken; the
  // result is not needed.
  DeviceIoControl(volume, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &bytes, nullptr);
  if (DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &bytes, nullptr)) {
    DeviceIoControl(volume, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &bytes, nullptr);
  }
}

namespace {

// Closes the card's volume when a list ends, however it ends.
class CCardVolumeRelease final {
 public:
  // Holds a reference, so the object must not outlive the CMusicFileLib whose handle it resets.
  explicit CCardVolumeRelease(CFileHandle& volume) : _volume(volume) {}
  ~CCardVolumeRelease() { _volume.Reset(); }
  CCardVolumeRelease(const CCardVolumeRelease&) = delete;
  CCardVolumeRelease& operator=(const CCardVolumeRelease&) = delete;

 private:
  CFileHandle& _volume;
};

}  // namespace

bool CMusicFileLib::TransferFile(const std::vector<std::wstring>& list) {
  // Progress counts every entry of the list, skipped or not; _transferred counts only the files
  // actually copied.
  const int total = static_cast<int>(list.size());
  int done = 0;
  bool any_failed = false;
  _transferred = 0;
  CardCounts counts;
  // Declared before the loop so that every early return still closes the volume opened by
  // FlushCard.
  const CCardVolumeRelease release(_card_volume);
  for (const std::wstring& relative : list) {
    if (CheckAbort()) return false;
    // Checked before every file, so that a card pulled out mid-list stops the list instead of
    // failing file by file.
    if (!DriveRootExists(_sd_folder)) {
      OV_LOG(kLogInfo, "ファイル転送中のSD無し");
      SetErrorCode(ERROR_PATH_NOT_FOUND);
      return false;
    }
    const Step step = TransferOne(relative, &counts);
    // A stop (an abort, a full card, or too many folders or files) ends the list at once, without
    // the final flush and without reporting progress for this file.
    if (step == Step::kStop) return false;
    if (step == Step::kSkipped) any_failed = true;
    if (step == Step::kDone) ++_transferred;
    OnTransferProgress(++done, total);
  }
  // The last file's final name, before the list counts as done.
  FlushCard();
  return FinishList(any_failed);
}

// Gets the source's size, checks and prepares room on the card, and copies; it then lowers the
// kept counts so that the next file can often be checked without asking the card.
CMusicFileLib::Step CMusicFileLib::TransferOne(const std::wstring& relative, CardCounts* counts) {
  const std::wstring source = _pc_folder + L'\\' + relative;
  // The name is checked before any file is touched, so an entry with a drive, an empty part or
  // ".." is skipped. The source path is built first only so that it can be logged.
  if (!IsSafeRelative(relative)) {
    SetSystemError(ERROR_INVALID_NAME);
    OV_LOG(kLogError, "CreateFile() - ERR[%08X] [%s]", static_cast<unsigned>(ERROR_INVALID_NAME),
           ForLog(source).c_str());
    return Step::kSkipped;
  }
  const std::wstring destination = MakeTransferPath(relative, _sd_folder.c_str());
  LARGE_INTEGER size = {};
  // The size from the file's attributes; opening it costs as much as
  // copying a small file. One that cannot be asked is opened, with the
  // retries and the log lines that an open gives.
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &attributes)) {
    size.LowPart = attributes.nFileSizeLow;
    size.HighPart = static_cast<LONG>(attributes.nFileSizeHigh);
  } else {
    // The open goes through the recovering helper, which is given the abort event.
    CWinFileSystemLib file_system(GetAbortEvent());
    const CFileHandle file = file_system.CreateFile_Recover(
        source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!file) {
      SetSystemError(file_system.LastError());
      OV_LOG(kLogError, "CreateFile() - ERR[%08X] [%s]", static_cast<unsigned>(_system_error),
             ForLog(source).c_str());
      return Step::kSkipped;
    }
    if (!GetFileSizeEx(file.Get(), &size)) {
      SetSystemError(GetLastError());
      OV_LOG(kLogError, "GetFileSizeEx() - ERR[%08X] [%s]", static_cast<unsigned>(_system_error),
             ForLog(source).c_str());
      return Step::kSkipped;
    }
  }
  // A full card or a count at its limit answers kStop, which passes straight up to the list.
  const Step room = CheckCardRoom(destination, static_cast<std::uint64_t>(size.QuadPart), counts);
  if (room != Step::kDone) return room;
  if (!TransferFile(source, destination)) {
    // CheckAbort set this code during the copy, so the failure is a stop by request, not a bad
    // file.
    if (_error_code == kMusicErrorAborted) return Step::kStop;
    OV_LOG(kLogError, "TransferFile error [%08X] [%s]", static_cast<unsigned>(_system_error),
           ForLog(destination).c_str());
    // A copy that failed for want of room: no later file finds any, so the
    // list ends as when the room check finds the card full.
    if (IsDeviceFullError(_system_error)) {
      SetErrorCode(kMusicErrorCardFull);
      return Step::kStop;
    }
    return Step::kSkipped;
  }
  // Counted whether or not it replaced a file of the same name: asking the
  // card first costs a failed lookup per file, and the count is made exact
  // again where it decides anything (CheckCardRoom).
  if (GetMusicFileType(destination) != kMusicTypeNone) {
    ++counts->files;
    counts->files_at_most = true;
  }
  // More than the copy can have taken: its clusters, a new folder's and a
  // longer directory, on any card's cluster size.
  const std::uint64_t taken =
      (static_cast<std::uint64_t>(size.QuadPart) + 2 * kMebibyte - 1) / kMebibyte * kMebibyte;
  // Example: a 1-byte file takes 2 MiB off the estimate, a 3 MiB file takes 4 MiB, and a file of 3
  // MiB plus one byte takes 5 MiB. The estimate stops at 0 rather than wrapping below it.
  counts->free_at_least = counts->free_at_least > taken ? counts->free_at_least - taken : 0;
  return Step::kDone;
}

CMusicFileLib::Step CMusicFileLib::CheckCardRoom(const std::wstring& destination,
                                                 std::uint64_t size, CardCounts* counts) {
  // The card is asked only when no figure is held or the held estimate is too small, so a refusal
  // at the check below always follows a fresh figure from the drive.
  if (!counts->free_known || !FitsCardRoom(counts->free_at_least, size)) {
    counts->free_at_least = GetDriveFreeSpace(_sd_folder.c_str());
    counts->free_known = true;
  }
  if (!FitsCardRoom(counts->free_at_least, size)) {
    SetErrorCode(kMusicErrorCardFull);
    return Step::kStop;
  }
  const std::wstring music_root = GetMusicFolderPathW(_sd_folder[0]);
  if (!counts->known) {
    // Counted once per list and then kept up to date: counting the whole
    // card before every file would cost a full walk of it per file.
    counts->folders = FindMusicFileFolderEx(music_root.c_str(), nullptr);
    counts->files = FindMusicFilesEx(music_root.c_str(), nullptr);
    // A count cut short by an abort answers 0, which would look like an empty card, so the abort
    // is checked before the counts are trusted.
    if (CheckAbort()) return Step::kStop;
    counts->known = true;
  }
  const std::wstring folder = MusicPathParent(destination);
  const bool folder_exists = IsDirectory(folder);
  // The folder limit matters only when this file needs a new folder; a file going into an existing
  // folder passes whatever the count.
  if (!folder_exists) {
    if (counts->folders >= kMaxCardMusicFolders) {
      SetErrorCode(kMusicErrorTooManyFolders);
      return Step::kStop;
    }
  }
  // Only a count that may be too high is redone; a count just made exact stands, and the limit
  // below then refuses on it.
  if (counts->files >= kMaxCardMusicFiles && counts->files_at_most) {
    // The kept count may include files that a copy replaced: count again.
    counts->files = FindMusicFilesEx(music_root.c_str(), nullptr);
    counts->files_at_most = false;
    if (CheckAbort()) return Step::kStop;
  }
  if (counts->files >= kMaxCardMusicFiles) {
    SetErrorCode(kMusicErrorTooManyFiles);
    return Step::kStop;
  }
  // Folders are created only after every check passes. The count grows by those made below the
  // music root, the same set that CountIn counts there.
  if (!folder_exists) counts->folders += CreateFolders(folder, music_root);
  return Step::kDone;
}

bool CMusicFileLib::DeleteMusicFile(const std::vector<std::wstring>& list,
                                    bool remove_empty_folders) {
  // Same shape as the transfer list: every entry reports progress, a failed entry marks the list
  // and the loop goes on, and an abort or a missing card ends the list.
  const int total = static_cast<int>(list.size());
  int done = 0;
  bool any_failed = false;
  const CCardVolumeRelease release(_card_volume);
  for (const std::wstring& relative : list) {
    if (CheckAbort()) return false;
    if (!DriveRootExists(_sd_folder)) {
      OV_LOG(kLogInfo, "フォルダ移動時のSD無し");
      SetErrorCode(ERROR_PATH_NOT_FOUND);
      return false;
    }
    // DeleteOne answers only kDone or kSkipped, so no single file stops the list.
    if (DeleteOne(relative, remove_empty_folders) == Step::kSkipped) any_failed = true;
    OnDeleteProgress(++done, total);
  }
  FlushCard();
  return FinishList(any_failed);
}

CMusicFileLib::Step CMusicFileLib::DeleteOne(const std::wstring& relative,
                                             bool remove_empty_folders) {
  const std::wstring path = _sd_folder + L'\\' + relative;
  // A bad name and a failed delete share one error path: both are recorded, logged with the full
  // path and skipped.
  DWORD error = 0;
  if (!IsSafeRelative(relative)) {
    error = ERROR_INVALID_NAME;
  } else {
    // Copies keep their source's attributes: a read-only file is ours too.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    CWinFileSystemLib file_system(GetAbortEvent());
    // The recovering helper is given the abort event, as in the transfer's open.
    if (!file_system.DeleteFile_Recover(path.c_str())) error = file_system.LastError();
  }
  if (error) {
    SetSystemError(error);
    OV_LOG(kLogError, "DeleteMusicFile error [%08X] [%s]", static_cast<unsigned>(error),
           ForLog(path).c_str());
    return Step::kSkipped;
  }
  if (remove_empty_folders) {
    // The music folder itself stays, empty or not.
    const std::wstring folder = MusicPathParent(path);
    // Only the file's own folder is tried, so a parent left empty by its removal stays. A folder
    // that cannot be listed, or that still holds anything, is kept.
    if (!EqualsNoCase(folder, _sd_folder) && IsFolderEmpty(folder)) {
      RemoveDirectoryW(folder.c_str());
    }
  }
  return Step::kDone;
}

}  // namespace libmusic
