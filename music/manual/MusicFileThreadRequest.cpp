// The workers' requests; see MusicFileThreadRequest.h.
#include "manual/MusicFileThreadRequest.h"

#include <map>
#include <new>
#include <set>

#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "manual/MusicFileLibManual.h"
#include "manual/MusicFileThread.h"
#include "MusicFileUtil.h"
#include "StringUtil.h"
#include "Lock.h"
#include "WideUtil.h"

namespace ovmusic {

namespace {

// How long a running listing gets to end when a new listing replaces it, before the waiting
// requests are dropped and a fresh thread is started.
constexpr DWORD kListAbortMs = 1000;

// Every live request, and whether a worker has posted it.
struct Registry {
  lib::wfc::CCriticalSection lock;
  std::map<const CMusicFileThreadRequest*, bool> posted;  // guarded by lock
};

// Built on the first call, and C++11 makes that first construction thread-safe, so requests made
// on the window's thread and on workers share one map.
Registry& Requests() {
  static Registry registry;
  return registry;
}

std::string Narrow(const std::wstring& text) { return ToMultiByte(text); }

// Strips trailing backslashes but never shortens the path below three characters, so a drive root
// keeps its own: "E:\Rock\\" becomes "E:\Rock", while "E:\" stays "E:\".
std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (path.size() > 3 && path[path.size() - 1] == L'\\') path.erase(path.size() - 1);
  return path;
}

// Only the first two characters count, so the path must begin with a drive letter and colon:
// "E:\AV\MUSIC\Rock" tests "E:\". A card taken out makes every job below fail here before it
// touches anything.
bool DriveRootExists(const std::wstring& path) {
  if (path.size() < 2) return false;
  const DWORD attributes = GetFileAttributesW(path.substr(0, 2).append(L"\\").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The card is gone: the window still gets its answer, so it leaves its busy
// state.
void SetCardMissing(CMusicFileThreadRequest* request) {
  OV_LOG(kLogInfo, "フォルダ移動時のSD無し");
  // error_code stays 0, so ERROR_NOT_READY alone tells the window why nothing was done.
  request->result = false;
  request->error_code = 0;
  request->system_error = ERROR_NOT_READY;
}

// The words the library itself reports: 0 for none, 4 for a listing cut at its limit, and its
// named kMusicError values. Any other word is treated as a platform error.
bool IsLibraryWord(DWORD word) {
  switch (word) {
    case 0:
    case 4:
    case libmusic::kMusicErrorTooManyFiles:
    case libmusic::kMusicErrorTooManyFolders:
    case libmusic::kMusicErrorFilesFailed:
    case libmusic::kMusicErrorOutOfMemory:
    case libmusic::kMusicErrorCardFull:
    case libmusic::kMusicErrorBadArgument:
    case libmusic::kMusicErrorAborted:
      return true;
    default:
      return false;
  }
}

// The library's words stay in the error word; a platform error it left
// there (a missing drive, a failed search) moves to the system error.
void TakeLibraryResult(const libmusic::CMusicFileLib& lib, CMusicFileThreadRequest* request) {
  // A word outside IsLibraryWord's list ends up with error_code 0 and the word itself in
  // system_error, and GetSystemError is not used then. A library word keeps both values as the
  // library gave them.
  const DWORD word = lib.GetErrorCode();
  request->error_code = IsLibraryWord(word) ? word : 0;
  request->system_error = IsLibraryWord(word) ? lib.GetSystemError() : word;
}

// *exists is false for a missing path and for a folder, and the size is 0 then.
uint64_t FileSize(const std::wstring& path, bool* exists) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  *exists = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!*exists) return 0;
  // The two 32-bit halves are joined: high 1 and low 0 give 4294967296, so files over 4 GB add
  // their full size to the copy's total.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// After a whole folder copy: what the card folder holds besides the copied
// files is the old copy's and goes.
bool RemoveOthers(const std::wstring& folder, const std::vector<std::wstring>& names) {
  // Names are lowered on both sides, so "Song.MP3" on the card matches "song.mp3" in the list and
  // is kept.
  std::set<std::wstring> kept;
  for (const std::wstring& name : names) kept.insert(ToLowerW(name));
  const std::wstring base = folder + L"\\";
  std::vector<std::pair<std::wstring, DWORD>> others;
  {
    WIN32_FIND_DATAW found;
    CFindHandle find(FindFirstFileW((base + L"*").c_str(), &found));
    // A folder that cannot be listed fails the whole clean-up, and nothing is deleted.
    if (!find) return false;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L".." || kept.count(ToLowerW(name))) continue;
      others.emplace_back(base + name, found.dwFileAttributes);
    } while (FindNextFileW(find.Get(), &found));
  }
  // The search handle was closed at the end of the block above, so deleting runs only over the
  // collected list and never inside an open search.
  bool ok = true;
  for (const auto& other : others) {
    const DWORD attributes = other.second;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A link is left alone, as the tree deletion leaves it.
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ok = DeleteFolderTreeW(other.first.c_str(), true) && ok;
      }
      continue;
    }
    // DeleteFileW fails on a read-only file, so the flag is cleared first.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesW(other.first.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    // The call comes before "&& ok", so one failure does not skip the remaining deletions; ok only
    // records that some deletion failed.
    ok = DeleteFileW(other.first.c_str()) && ok;
  }
  return ok;
}

// How many folders below a copied folder are looked through for songs it
// leaves out, at most: a folder of a whole disk's tree would otherwise hold
// the copy's answer back.
constexpr size_t kLeftOutSearchFolders = 1000;

// Whether a music file lies somewhere in the folder's subfolders (links
// are not entered); the walk stops at the first one, at an abort or after
// kLeftOutSearchFolders folders.
bool HasSongsInSubfolders(const std::wstring& folder, CMusicFileThread* worker) {
  // A stack of folders still to search, walked depth first.
  std::vector<std::wstring> pending{folder};
  // visited counts folders taken off the stack, including ones that cannot be opened, so at most
  // 1000 searches run whatever the tree's shape.
  for (size_t visited = 0; !pending.empty() && visited < kLeftOutSearchFolders; ++visited) {
    // Tested before each folder, so an abort ends the walk within one folder's listing. It returns
    // false then, and an aborted walk reports no left-out songs.
    if (worker && worker->IsAborting()) return false;
    const std::wstring base = pending.back() + L"\\";
    // The starting folder's own files are the ones the copy takes, so only music files in folders
    // below it count.
    const bool top = pending.back() == folder;
    pending.pop_back();
    WIN32_FIND_DATAW found;
    CFindHandle find(FindFirstFileW((base + L"*").c_str(), &found));
    // A subfolder that cannot be opened is skipped, not treated as a failure.
    if (!find) continue;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
          pending.push_back(base + name);
        }
      } else if (!top && libmusic::GetMusicFileType(name) != libmusic::kMusicTypeNone) {
        return true;
      }
    } while (FindNextFileW(find.Get(), &found));
  }
  return false;
}

template <typename Request, typename... Args>
bool Queue(CMusicFileThread* worker, Args&&... args) {
  // The worker is started before the request is made, so a worker that cannot start leaves nothing
  // allocated. Start also answers true when the thread already runs.
  if (!worker || !worker->Start()) return false;
  std::unique_ptr<Request> request(new (std::nothrow) Request(std::forward<Args>(args)...));
  // An allocation failure is logged and reported as false instead of throwing to the caller.
  if (!request) {
    OV_LOG(kLogError, "リクエスト生成失敗。[0x%08X]", static_cast<unsigned>(GetLastError()));
    return false;
  }
  // From here the worker owns the request.
  worker->Enqueue(std::move(request));
  return true;
}

}  // namespace

// With the music folder "E:\AV\MUSIC", root is "E:\AV\MUSIC\". "e:\av\music\Rock" is longer and
// matches case-insensitively, so it passes. "E:\AV\MUSIC" is shorter than root, and "E:\AV\MUSICX"
// fails the prefix at the backslash, so both fail. A path not of the "X:" form fails.
bool IsBelowMusicFolder(const std::wstring& folder) {
  const std::wstring path = WithoutTrailingBackslash(CanonicalizePathW(folder));
  if (path.size() < 3 || path[1] != L':') return false;
  const std::wstring root = libmusic::GetMusicFolderPathW(path[0]) + L"\\";
  return path.size() > root.size() && ToLowerW(path.substr(0, root.size())) == ToLowerW(root);
}

// Each request enters the registry as not posted, so Adopt refuses it until SetPosted(true) marks
// it.
CMusicFileThreadRequest::CMusicFileThreadRequest(DWORD result_kind) : kind(result_kind) {
  Registry& registry = Requests();
  lib::wfc::CLock lock(&registry.lock);
  registry.posted[this] = false;
}

// Erased on deletion, so the lParam of a deleted request is not found by Adopt.
CMusicFileThreadRequest::~CMusicFileThreadRequest() {
  Registry& registry = Requests();
  lib::wfc::CLock lock(&registry.lock);
  registry.posted.erase(this);
}

void CMusicFileThreadRequest::SetPosted(bool posted) {
  Registry& registry = Requests();
  lib::wfc::CLock lock(&registry.lock);
  // Locked like every registry access, because workers mark requests while the window adopts
  // others.
  registry.posted[this] = posted;
}

std::unique_ptr<CMusicFileThreadRequest> CMusicFileThreadRequest::Adopt(WPARAM wparam,
                                                                        LPARAM lparam) {
  auto* request = reinterpret_cast<CMusicFileThreadRequest*>(lparam);
  Registry& registry = Requests();
  lib::wfc::CLock lock(&registry.lock);
  const auto it = registry.posted.find(request);
  // Only the address is compared until the request is known to be live.
  if (it == registry.posted.end() || !it->second || request->kind != wparam) return nullptr;
  // Clearing the flag makes a second Adopt of the same lParam return null, so a duplicated message
  // cannot give one request two owners.
  it->second = false;
  return std::unique_ptr<CMusicFileThreadRequest>(request);
}

CMusicFileThreadRequestGetFileList::CMusicFileThreadRequestGetFileList(DWORD list_target,
                                                                       const std::wstring& path,
                                                                       DWORD limit)
    : CMusicFileThreadRequest(kMusicResultFileList),
      target(list_target),
      folder(path),
      maximum(limit) {}

bool CMusicFileThreadRequestGetFileList::Execute(CMusicFileThread* worker) {
  libmusic::CMusicFileInfoList none;
  // An empty batch marked first goes out before the search starts, so the window hears that a
  // listing began even when the search then fails or finds nothing.
  PostFileListBatch(worker, target, folder, true, &none);
  CMusicFileLibManual lib(L"", L"", worker);
  // files receives the listing, capped at maximum.
  const bool listed = lib.GetFileList(folder.c_str(), &files, target, maximum);
  if (!listed) OV_LOG(kLogError, "ファイル一覧取得失敗[%s]", Narrow(folder).c_str());
  result = listed;
  // This request is itself posted as the closing batch: never first, always last, carrying what
  // files holds.
  first_batch = false;
  last_batch = true;
  // The raw words are kept here, unlike the other jobs, which sort them with TakeLibraryResult.
  error_code = lib.GetErrorCode();
  system_error = lib.GetSystemError();
  // An aborted listing returns false, so the worker deletes it unposted and ends; no last batch
  // goes out for it.
  if (error_code == libmusic::kMusicErrorAborted) return false;
  OV_LOG(kLogInfo, "GetFileList応答送信[%d]", static_cast<int>(target));
  return true;
}

CMusicFileThreadRequestCopyFolder::CMusicFileThreadRequestCopyFolder(const std::wstring& from,
                                                                     const std::wstring& to)
    : CMusicFileThreadRequest(kMusicResultCopyFolder),
      source(WithoutTrailingBackslash(from)),
      destination(WithoutTrailingBackslash(to)) {}

bool CMusicFileThreadRequestCopyFolder::Execute(CMusicFileThread* worker) {
  // Progress 0 goes out first, even for a request refused below.
  worker->PostProgress(0);
  const std::string failed = FormatString("フォルダコピー失敗。[%s]->[%s]", Narrow(source).c_str(),
                                          Narrow(destination).c_str());
  // A drive root has no name to give its copy, and only a folder below the
  // music folder may be replaced.
  if (PathFindFileNameW(source.c_str()) == source.c_str() || source.size() <= 3 ||
      !IsBelowMusicFolder(destination)) {
    OV_LOG(kLogError, "%s", failed.c_str());
    result = false;
    error_code = libmusic::kMusicErrorBadArgument;
    // Every outcome returns true, so the worker posts the request back with its result and error
    // words set.
    return true;
  }
  if (!DriveRootExists(destination)) {
    SetCardMissing(this);
    return true;
  }
  RemoveCopyLeftOvers(destination);
  // The old copy stays until the new one is complete: a full card, an abort
  // or an unreadable source must not lose it.
  CMusicFileLibManual search(source, destination, worker);
  libmusic::CMusicFileInfoList found;
  const bool searched =
      search.FindMusicFiles(&found, source.c_str(), nullptr, false) && search.GetErrorCode() == 0;
  std::vector<std::wstring> names;
  uint64_t total = 0;
  // total sums the sizes of the found songs and is handed to the object that transfers them.
  for (const auto& info : found.Items()) {
    names.push_back(info->file_name);
    total += info->size;
  }
  OV_LOG(kLogInfo, "フォルダコピーを開始します。ファイル数[%d]", static_cast<int>(names.size()));
  // Only the folder's own songs are copied: the user hears of the ones its
  // subfolders hold.
  subfolder_songs_left = searched && HasSongsInSubfolders(source, worker);
  if (subfolder_songs_left) {
    OV_LOG(kLogInfo, "サブフォルダの音楽ファイルはコピーしません。[%s]", Narrow(source).c_str());
  }
  if (!searched) {
    OV_LOG(kLogError, "%s", failed.c_str());
    result = false;
    TakeLibraryResult(search, this);
    // When neither the library nor the platform gave a reason, ERROR_PATH_NOT_FOUND is reported,
    // so a failed search always carries a nonzero word.
    if (error_code == 0 && system_error == 0) system_error = ERROR_PATH_NOT_FOUND;
  } else if (names.empty()) {
    // A copy of no song is no copy: the card (an older copy of the folder
    // included) stays as it was.
    OV_LOG(kLogError, "%s", failed.c_str());
    result = false;
    system_error = ERROR_FILE_NOT_FOUND;
  } else if (!PathCreateDirectory(destination)) {
    OV_LOG(kLogError, "%s", failed.c_str());
    result = false;
    system_error = GetLastError();
  } else {
    CMusicFileLibManual lib(source, destination, worker, total);
    result = lib.TransferFile(names);
    TakeLibraryResult(lib, this);
    // The old copy's leftovers go only after every song has transferred. A failed clean-up turns
    // the copy into a failure with kMusicErrorFilesFailed, though the new songs stay.
    if (result && !RemoveOthers(destination, names)) {
      result = false;
      error_code = libmusic::kMusicErrorFilesFailed;
      system_error = GetLastError();
    }
    if (!result) OV_LOG(kLogError, "%s", failed.c_str());
  }
  OV_LOG(kLogInfo, "フォルダコピーを終了します。");
  return true;
}

CMusicFileThreadRequestCopyFiles::CMusicFileThreadRequestCopyFiles(
    const std::wstring& from, const std::wstring& to, const std::vector<std::wstring>& list)
    : CMusicFileThreadRequest(kMusicResultCopyFiles),
      source(WithoutTrailingBackslash(from)),
      destination(WithoutTrailingBackslash(to)),
      names(list) {}

bool CMusicFileThreadRequestCopyFiles::Execute(CMusicFileThread* worker) {
  worker->PostProgress(0);
  if (!DriveRootExists(destination)) {
    SetCardMissing(this);
    return true;
  }
  RemoveCopyLeftOvers(destination);
  std::vector<std::wstring> present;
  uint64_t total = 0;
  // Names whose file is gone, or is a folder, are logged and dropped. After the swap, names holds
  // only the files that were tried, so the posted request shows what was sent.
  for (const std::wstring& name : names) {
    const std::wstring path = source + L"\\" + name;
    bool exists = false;
    const uint64_t size = FileSize(path, &exists);
    if (!exists) {
      OV_LOG(kLogError, "ファイルが存在しません。[%s]", Narrow(path).c_str());
      continue;
    }
    present.push_back(name);
    // The sizes of the present files make the total handed to the transfer.
    total += size;
  }
  names.swap(present);
  OV_LOG(kLogInfo, "ファイル転送を開始します。ファイル数[%d]", static_cast<int>(names.size()));
  CMusicFileLibManual lib(source, destination, worker, total);
  result = lib.TransferFile(names);
  if (!result) {
    OV_LOG(kLogError, "ファイル転送失敗。[%s]->[%s]", Narrow(source).c_str(),
           Narrow(destination).c_str());
  }
  TakeLibraryResult(lib, this);
  OV_LOG(kLogInfo, "ファイル転送を終了します。");
  return true;
}

CMusicFileThreadRequestDeleteFolder::CMusicFileThreadRequestDeleteFolder(const std::wstring& path)
    : CMusicFileThreadRequest(kMusicResultDeleteFolder), folder(WithoutTrailingBackslash(path)) {}

bool CMusicFileThreadRequestDeleteFolder::Execute(CMusicFileThread* worker) {
  worker->PostProgress(0);
  OV_LOG(kLogInfo, "フォルダ削除を開始します。[%s]", Narrow(folder).c_str());
  // The card is tested before the folder rules, so a missing card reports ERROR_NOT_READY rather
  // than a bad argument.
  if (!DriveRootExists(folder)) {
    SetCardMissing(this);
    return true;
  }
  if (!IsBelowMusicFolder(folder) ||
      !IsLinkFreeFolderBelowW(folder, libmusic::GetMusicFolderPathW(folder[0]))) {
    // The music folder itself, anything above it, and a folder that leads
    // elsewhere through a link are never removed.
    OV_LOG(kLogError, "フォルダ削除失敗。[%s]", Narrow(folder).c_str());
    result = false;
    error_code = libmusic::kMusicErrorBadArgument;
    return true;
  }
  if (DeleteFolderTreeW(folder.c_str(), true)) {
    result = true;
    error_code = 0;
  } else {
    // Read right after the failed deletion, before logging can change it.
    const DWORD error = GetLastError();
    OV_LOG(kLogError, "フォルダ削除失敗。[%s]", Narrow(folder).c_str());
    result = false;
    error_code = libmusic::kMusicErrorFilesFailed;
    // A zero is replaced with ERROR_GEN_FAILURE, so a failed deletion always carries a nonzero
    // system error.
    system_error = error ? error : static_cast<DWORD>(ERROR_GEN_FAILURE);
  }
  OV_LOG(kLogInfo, "フォルダ移動を終了します。");
  return true;
}

CMusicFileThreadRequestDeleteFiles::CMusicFileThreadRequestDeleteFiles(
    const std::wstring& path, const std::vector<std::wstring>& list)
    : CMusicFileThreadRequest(kMusicResultDeleteFiles),
      folder(WithoutTrailingBackslash(path)),
      names(list) {}

bool CMusicFileThreadRequestDeleteFiles::Execute(CMusicFileThread* worker) {
  worker->PostProgress(0);
  OV_LOG(kLogInfo, "ファイル削除を開始します。ファイル数[%d]", static_cast<int>(names.size()));
  if (!DriveRootExists(folder)) {
    SetCardMissing(this);
    return true;
  }
  // No source is needed: only the card folder is given to the library.
  CMusicFileLibManual lib(L"", folder, worker);
  result = lib.DeleteMusicFile(names, false);
  if (!result) OV_LOG(kLogError, "ファイル削除失敗。[%s]", Narrow(folder).c_str());
  TakeLibraryResult(lib, this);
  OV_LOG(kLogInfo, "ファイル削除を終了します。");
  return true;
}

bool CreateGetFileListRequest(const std::wstring& folder, CMusicFileThread* worker, DWORD target) {
  if (!worker) return false;
  // A new listing replaces the one under way and whatever waits behind it.
  worker->Abort(kListAbortMs);
  // A listing made here is capped at kMusicListLimit files.
  if (!Queue<CMusicFileThreadRequestGetFileList>(worker, target, folder, kMusicListLimit)) {
    return false;
  }
  OV_LOG(kLogInfo, "ファイル一覧取得要求[%s]", Narrow(folder).c_str());
  return true;
}

bool CreateCopyFolderRequest(const std::wstring& source, const std::wstring& destination,
                             CMusicFileThread* worker) {
  // Copies and deletions join behind whatever is queued; nothing is aborted for them.
  if (!Queue<CMusicFileThreadRequestCopyFolder>(worker, source, destination)) return false;
  OV_LOG(kLogInfo, "フォルダコピー要求[%s -> %s]", Narrow(source).c_str(),
         Narrow(destination).c_str());
  return true;
}

bool CreateCopyFilesRequest(const std::wstring& source, const std::wstring& destination,
                            const std::vector<std::wstring>& names, CMusicFileThread* worker) {
  if (!Queue<CMusicFileThreadRequestCopyFiles>(worker, source, destination, names)) return false;
  OV_LOG(kLogInfo, "ファイルコピー要求[%s -> %s]", Narrow(source).c_str(),
         Narrow(destination).c_str());
  return true;
}

bool CreateDeleteFolderRequest(const std::wstring& folder, CMusicFileThread* worker) {
  if (!Queue<CMusicFileThreadRequestDeleteFolder>(worker, folder)) return false;
  OV_LOG(kLogInfo, "フォルダ削除要求[%s]", Narrow(folder).c_str());
  return true;
}

bool CreateDeleteFilesRequest(const std::wstring& folder, const std::vector<std::wstring>& names,
                              CMusicFileThread* worker) {
  if (!Queue<CMusicFileThreadRequestDeleteFiles>(worker, folder, names)) return false;
  OV_LOG(kLogInfo, "ファイル削除要求[%s]", Narrow(folder).c_str());
  return true;
}

void PostFileListBatch(CMusicFileThread* worker, DWORD target, const std::wstring& folder,
                       bool first_batch, libmusic::CMusicFileInfoList* files) {
  std::unique_ptr<CMusicFileThreadRequestGetFileList> batch(
      new (std::nothrow) CMusicFileThreadRequestGetFileList(target, folder, 0));
  if (!batch) {
    OV_LOG(kLogError, "リクエスト生成失敗。[0x%08X]", static_cast<unsigned>(GetLastError()));
    return;
  }
  if (files) {
    // Items are moved out and the list is cleared, so the caller can keep filling the same list
    // for the next batch. With null files an empty batch goes out.
    for (auto& info : files->Items()) batch->files.Add(std::move(info));
    files->Clear();
  }
  batch->first_batch = first_batch;
  // With no worker the batch is simply deleted here. Otherwise PostResult takes it, and it deletes
  // the batch itself when the post fails.
  if (worker) worker->PostResult(std::move(batch));
}

}  // namespace ovmusic
