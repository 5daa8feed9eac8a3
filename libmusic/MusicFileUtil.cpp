// The music-file library's free functions; see MusicFileUtil.h.
#include "MusicFileUtil.h"

#include "Handle.h"
#include "Log.h"
#include "MusicFileReaderAAC.h"
#include "MusicFileReaderMP3.h"
#include "MusicFileReaderWMA.h"
#include "StringUtil.h"

#include <atomic>
#include <cwctype>

namespace libmusic {

namespace {

// The free-space test hook; null lets the platform answer. It is atomic because any thread may
// query while a test changes it.
std::atomic<freespacetest::FreeSpaceQuery> g_free_space_query{nullptr};
std::atomic<std::uint64_t> g_test_cluster_size{1};

// Compares the whole strings. The loop stops at the first end, and they are equal only if both end
// there, so ".mp3x" does not match ".mp3".
bool EqualsNoCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  return *a == *b;
}

// Gives null for kMusicTypeNone or any other type, and GetMusicFileInfo treats that as not music.
std::unique_ptr<CMusicFileReader> MakeReader(int type) {
  switch (type) {
    case kMusicTypeMP3:
      return std::make_unique<CMusicFileReaderMP3>();
    case kMusicTypeWMA:
      return std::make_unique<CMusicFileReaderWMA>();
    case kMusicTypeAAC:
      return std::make_unique<CMusicFileReaderAAC>();
    default:
      return nullptr;
  }
}

void LogInfoError(DWORD error) {
  OV_LOG(kLogError, "libmusic::GetMusicFileInfo - ERR[%08X]", static_cast<unsigned>(error));
}

}  // namespace

int GetMusicFileType(const wchar_t* path) {
  if (!path) return kMusicTypeNone;
  const wchar_t* dot = nullptr;
  // Keeps the last dot after the last separator. A dot in a folder name is dropped at the next
  // slash, so "Rock.Live\a" has no extension, and "a.b.mp3" gives ".mp3".
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'.') dot = p;
    if (*p == L'\\' || *p == L'/') dot = nullptr;
  }
  if (!dot) return kMusicTypeNone;
  if (EqualsNoCase(dot, L".mp3")) return kMusicTypeMP3;
  if (EqualsNoCase(dot, L".wma")) return kMusicTypeWMA;
  if (EqualsNoCase(dot, L".m4a")) return kMusicTypeAAC;
  return kMusicTypeNone;
}

std::unique_ptr<CMusicFileInfo> GetMusicFileInfo(const wchar_t* path) {
  if (!path) {
    LogInfoError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WIN32_FIND_DATAW found = {};
  // One lookup gives the size, name and time for the second overload, and the find handle closes
  // when `find` goes out of scope.
  CFindHandle find(FindFirstFileW(path, &found));
  if (!find) {
    LogInfoError(GetLastError());
    return nullptr;
  }
  return GetMusicFileInfo(path, found);
}

std::unique_ptr<CMusicFileInfo> GetMusicFileInfo(const std::wstring& path,
                                                 const WIN32_FIND_DATAW& found) {
  // Joins the two 32-bit halves. For example, high 1 and low 0 give 4294967296, which the next
  // line rejects.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  // Oversized files are rejected before any reader opens them.
  if (size >= kMaxMusicFileSize) return nullptr;
  const int type = GetMusicFileType(path.c_str());
  std::unique_ptr<CMusicFileReader> reader = MakeReader(type);
  if (!reader) return nullptr;
  std::unique_ptr<CMusicFileInfo> info = reader->GetInfo(path);
  if (!info) return nullptr;
  // These fields are set after the reader returns, so the directory entry's values replace
  // whatever the reader filled in. The codec check then judges the completed record.
  info->file_name = found.cFileName;
  info->last_write_time = found.ftLastWriteTime;
  info->size = size;
  info->type = type;
  info->playable = reader->CheckCodec(*info) ? 1 : 0;
  return info;
}

std::uint64_t GetDriveFreeSpace(const wchar_t* path) {
  if (!path) return 0;
  // Takes the root of a drive-letter path: "E:\AV\MUSIC" gives "E:\"; a path shorter than three
  // characters is taken whole.
  const std::wstring root = std::wstring(path).substr(0, 3);
  std::uint64_t free_bytes = 0;
  if (const freespacetest::FreeSpaceQuery query = g_free_space_query.load()) {
    // A failed hook query answers 0, the same as a failed platform call.
    return query(root.c_str(), &free_bytes) ? free_bytes : 0;
  }
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) {
    const DWORD error = GetLastError();
    OV_LOG(kLogError, "libmusic::GetDriveFreeSpace - ERR[%08X] [%s]", static_cast<unsigned>(error),
           ToMultiByte(root).c_str());
    return 0;
  }
  return available.QuadPart;
}

std::uint64_t GetDriveClusterSize(const wchar_t* path) {
  if (!path || !*path) return 1;
  // While the hook answers free space, the test's cluster size answers too, so the two stay
  // consistent.
  if (g_free_space_query.load()) return g_test_cluster_size.load();
  const std::wstring root = std::wstring(path).substr(0, 3);
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                         &clusters)) {
    const DWORD error = GetLastError();
    OV_LOG(kLogError, "libmusic::GetDriveClusterSize - ERR[%08X] [%s]",
           static_cast<unsigned>(error), ToMultiByte(root).c_str());
    return 1;
  }
  const std::uint64_t cluster = static_cast<std::uint64_t>(sectors_per_cluster) * bytes_per_sector;
  // Never answers 0, so a caller can divide by the result.
  return cluster ? cluster : 1;
}

std::uint64_t CardBytesFor(std::uint64_t size, std::uint64_t cluster) {
  if (cluster <= 1) return size;
  // Rounds up to whole clusters. Example: size 5000 with cluster 4096 gives (5000 + 4095) / 4096 =
  // 2, so 8192; size 0 gives 0.
  return (size + cluster - 1) / cluster * cluster;
}

std::string GetMusicFolderPath(char drive_letter) {
  return std::string(1, drive_letter) + ":\\AV\\MUSIC";
}

std::wstring GetMusicFolderPathW(wchar_t drive_letter) {
  return std::wstring(1, drive_letter) + L":\\AV\\MUSIC";
}

std::wstring MusicPathFileName(const std::wstring& path) {
  // Only backslashes split the path; a forward slash stays part of the name.
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring MusicPathParent(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring MakeTransferPath(const std::wstring& source, const wchar_t* target) {
  std::wstring result;
  if (target) {
    result = target;
    result += L'\\';
  }
  // Example: "Rock\Live\a.mp3" with target "E:\AV\MUSIC" gives parent "Rock\Live", its name
  // "Live", and then "E:\AV\MUSIC\Live\a.mp3". With a null target there is no prefix.
  if (source.find(L'\\') == std::wstring::npos) return result + source;
  result += MusicPathFileName(MusicPathParent(source));
  result += L'\\';
  result += MusicPathFileName(source);
  return result;
}

namespace freespacetest {
void SetFreeSpaceQuery(FreeSpaceQuery query) { g_free_space_query.store(query); }
// A size of 0 is stored as 1, so the cluster size is never 0.
void SetClusterSize(std::uint64_t bytes) { g_test_cluster_size.store(bytes ? bytes : 1); }
}  // namespace freespacetest

}  // namespace libmusic
