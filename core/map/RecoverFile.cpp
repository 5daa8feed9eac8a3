// The transfer of a downloaded data set: the walk over its images and their
// entries, the rebuild by the entry's flags, the copy to the card and the
// transfer's progress. See RecoverFile.h; the rebuild's file work is in
// RecoverFileBuild.cpp, the size and verify checks in RecoverFileCheck.cpp.
#include "map/RecoverFile.h"

#include <cstring>
#include <new>
#include <numeric>

#include "CardClear.h"
#include "CoreMessages.h"
#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "OstrovelleLite/DownloadManageFile.h"
#include "StringUtil.h"
#include "WinFileSystemLib.h"
#include "files/DownloadManageWriter.h"
#include "map/MapDataPaths.h"
#include "map/RNW_PackedFile.h"
#include "map/RNW_ParseConf.h"
#include "map/ServerPath.h"

namespace {

// Folder below an image's folder where rebuilt files wait before their copy; _SendFile clears it
// after each nested image and JointFile clears the data set's own one at the end.
const char kRecoverTemp[] = "RecoverTemp\\";

// The entry removes a whole folder: its name says ".\" (or "./").
bool NamesWholeFolder(const std::string& name) {
  return name.find(".\\") != std::string::npos || name.find("./") != std::string::npos;
}

}  // namespace

CRecoverFile::CRecoverFile(HANDLE abort_event)
    : _abort_event(abort_event), _chain(std::make_unique<CConfImageChain>()) {
  // Until the charge chooses another number, search data goes to folder number 1, so
  // GetSearchCardPath() reads "SD\PC\SEARCH1".
  SetSearchFolderNo(1);
}

void CRecoverFile::SetDataFolder(const std::string& folder) {
  _data_folder = folder;
  // Keeps the folder in one form whether or not the caller gave the trailing backslash.
  AppendBackslash(_data_folder);
}

void CRecoverFile::SetSearchFolderNo(uint32_t number) {
  _search_no = number;
  // The same number names the card folder of kind-4 entries in _PathsOf; number 2 gives
  // "SD\PC\SEARCH2" here and "PC\SEARCH2\" there.
  _search_card_path = FormatString("%s%d", "SD\\PC\\SEARCH", static_cast<int>(number));
}

uint32_t CRecoverFile::GetAverageSpeed() const {
  if (_speeds.empty()) return 0;
  // The mean of the kept samples (at most kMaxSpeedSamples); samples of 200000 and 400000 give
  // 300000.
  const double mean = std::accumulate(_speeds.begin(), _speeds.end(), 0.0) / _speeds.size();
  // Means at or above the uint32 range are clamped to 0xFFFFFFFF instead of being cast.
  return mean >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(mean);
}

bool CRecoverFile::_IsStopped() const {
  // A null event never stops the transfer; any wait result other than a timeout, a failed wait
  // included, counts as stopped.
  return _abort_event && WaitForSingleObject(_abort_event, 0) != WAIT_TIMEOUT;
}

bool CRecoverFile::_ImagePathOf(uint8_t kind, uint8_t detail, const std::string& name,
                                std::string* path, DLManageRecord* record) {
  CDownloadManageFile manage(_data_folder);
  // When the record is missing, *record stays default; when it names no ".CNF" path, *record is
  // already filled, so JointFile can log the refused local path.
  if (!manage.GetDLManage(kind, detail, name)) return false;
  *record = manage.DLManageData();
  const std::string local = record->LocalPath();
  if (local.find(".CNF") == std::string::npos) return false;
  // The record is a file of the PC that anyone can change: its path passes
  // the gate like a server's name.
  const std::string relative = local.compare(0, 2, ".\\") == 0 ? local.substr(2) : local;
  return JoinServerPath(_data_folder, relative, path);
}

CRecoverFile::ImageRead CRecoverFile::_ReadImage(const std::string& path,
                                                 std::vector<char>* bytes) {
  CWinFileSystemLib files(_abort_event);
  CFileHandle file = files.CreateFile_Recover(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!file) {
    _last_error = files.LastError();
    return kImageOpenFailed;
  }
  LARGE_INTEGER size = {};
  // Images above 0x7FFFFFFF bytes are refused, so the length fits a DWORD and the extra byte below
  // cannot overflow it.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7FFFFFFF) {
    // A size over the limit leaves no system error, so ERROR_FILE_TOO_LARGE stands in for it.
    _last_error = GetLastError() ? GetLastError() : ERROR_FILE_TOO_LARGE;
    return kImageReadFailed;
  }
  const DWORD length = static_cast<DWORD>(size.QuadPart);
  try {
    // One byte more than the file is allocated, so even an empty image has a buffer; resize later
    // trims it back and the parser sees exactly the file's bytes.
    bytes->assign(length + 1, '\0');
  } catch (const std::bad_alloc&) {
    _last_error = ERROR_NOT_ENOUGH_MEMORY;
    return kImageNoMemory;
  }
  DWORD read = 0;
  // An empty image skips the read; a short read fails like a failed one, with ERROR_HANDLE_EOF
  // when the library kept no error.
  if (length > 0 && (!files.ReadFile_Recover(file.Get(), bytes->data(), length, &read, nullptr) ||
                     read != length)) {
    _last_error = files.LastError() ? files.LastError() : ERROR_HANDLE_EOF;
    return kImageReadFailed;
  }
  bytes->resize(length);
  return kImageRead;
}

uint32_t CRecoverFile::_LoadImage(const std::string& path, RNW_ConfInfo* info, const char* who) {
  std::vector<char> bytes;
  switch (_ReadImage(path, &bytes)) {
    case kImageOpenFailed:
      OV_LOG(kLogError, "%s - Confオープン失敗 ERR:0x%08X PATH:%s", who,
             static_cast<unsigned>(_last_error), path.c_str());
      return kUnusable;
    case kImageNoMemory:
      OV_LOG(kLogError, "%s - Conf読み込み用メモリ確保失敗 ERR:0x%08X", who,
             static_cast<unsigned>(_last_error));
      return kNoMemory;
    case kImageReadFailed:
      OV_LOG(kLogError, "%s - Conf読み込み失敗 ERR:0x%08X PATH:%s", who,
             static_cast<unsigned>(_last_error), path.c_str());
      return kUnusable;
    case kImageRead:
      break;
  }
  RNW_ParseConf parser;
  if (!parser.Parse(bytes.data(), bytes.size(), *info)) {
    // An image that cannot be read says nothing about what to transfer:
    // the data set is not transferred.
    OV_LOG(kLogError, "%s - ConfParse失敗 0x%08X %s [%s]", who, static_cast<unsigned>(kUnusable),
           path.c_str(), parser.GetErrorText().c_str());
    return kUnusable;
  }
  // 0 is success, so callers can test the code directly in an if.
  return 0;
}

bool CRecoverFile::_NestedImagePath(const std::string& name, std::string* path) const {
  // The download put every image of the data set beside the first one,
  // under its relative name or under the file name of its URL.
  const std::string relative = name.find("http") == std::string::npos ? name : UrlFileName(name);
  // Joined under the data set's first image folder, not the current image's, so images named by
  // nested images resolve in the same folder.
  return JoinServerPath(_set_folder, relative, path);
}

bool CRecoverFile::_PathsOf(uint8_t kind, const RNW_ConfFileInfo& file, char drive,
                            EntryPaths* paths) const {
  paths->name = file.GetFileName().ToString();
  std::string local;
  // Kind 4 reads from the fixed local folder "PC\SEARCH\" but writes to the numbered card folder;
  // with _search_no 3 the card folder is "PC\SEARCH3\".
  if (kind == 4) {
    // Search data goes to the search folder the charge chose.
    local = "PC\\SEARCH\\";
    paths->card = FormatString("PC\\SEARCH%d\\", static_cast<int>(_search_no));
  } else {
    // Kept as the server wrote it: the gate refuses a path from a root or
    // on a share.
    local = file.GetPath().ToString();
    paths->card = local;
  }
  const std::string root = FormatString("%c:\\", drive);
  // Remove entries get only name and card; _RemoveEntry builds its own card path from them.
  if (file.GetFlags() & kEntryRemove) return true;  // paths of its own
  // Source lies under the image's folder with the server's path, temp is flat in RecoverTemp,
  // target lies under the drive root: drive 'E', card "MAP\", name "A.DAT" give "E:\MAP\A.DAT".
  // Any refused join makes the entry kUnusable.
  return JoinServerPath(_image_folder, local + paths->name, &paths->source) &&
         JoinServerPath(_image_folder + kRecoverTemp, paths->name, &paths->temp) &&
         JoinServerPath(root, paths->card + paths->name, &paths->target);
}

uint32_t CRecoverFile::JointFile(char drive, const std::string& name, uint8_t kind,
                                 uint8_t detail) {
  OV_LOG(kLogTrace, "CRecoverFile::_JointFile - Start");
  _drive = drive;
  std::string image_path;
  DLManageRecord record;
  if (!_ImagePathOf(kind, detail, name, &image_path, &record)) {
    OV_LOG(kLogError, "CRecoverFile::_JointFile - ファイル結合時のファイル名不正 %s",
           record.LocalPath().c_str());
    OV_LOG(kLogInfo, "CRecoverFile::_JointFile - End(%08X)", static_cast<unsigned>(kUnusable));
    return kUnusable;
  }
  // Set before _SendFile so nested images resolve beside this one.
  _set_folder = FolderOfPath(image_path);
  // A fresh chain per data set, so images entered by an earlier data set do not count against this
  // one.
  _chain = std::make_unique<CConfImageChain>();
  const uint32_t code = _SendFile(kind, image_path, drive);

  uint8_t percent = record.Progress();
  // A failed data set is fetched again by the next download, unless the
  // user stopped the run.
  if (code != 0 && code != kAborted && !_IsStopped()) percent = 0;
  core::CDownloadManageWriter manage(_data_folder);
  manage.SetDLManage(kind, detail, name, percent, code == 0 ? 1 : 0, image_path);
  _RemoveDirectoryAll(_set_folder + kRecoverTemp);
  OV_LOG(kLogInfo, "CRecoverFile::_JointFile - End(%08X)", static_cast<unsigned>(code));
  return code;
}

uint32_t CRecoverFile::_SendFile(uint8_t kind, const std::string& image_path, char drive) {
  OV_LOG(kLogTrace, "CRecoverFile::_SendFile - Start");
  // When reached without JointFile having set it, the first image's folder becomes the data set's
  // folder.
  if (_set_folder.empty()) _set_folder = FolderOfPath(image_path);
  const std::string outer_folder = _image_folder;
  // Saved and restored around the image, so after a nested image returns, the outer image's
  // entries resolve under the outer folder again.
  _image_folder = FolderOfPath(image_path);
  uint32_t code = kUnusable;
  {
    const CConfImageChainScope scope(*_chain, image_path);
    // An image the chain does not enter is never read and the result stays kUnusable.
    if (scope.IsEntered()) code = _SendImage(kind, image_path, drive);
  }
  // Each image's rebuilt files live only while it is transferred.
  if (_image_folder != _set_folder) _RemoveDirectoryAll(_image_folder + kRecoverTemp);
  _image_folder = outer_folder;
  OV_LOG(kLogInfo, "CRecoverFile::_SendFile - End(%08X)", static_cast<unsigned>(code));
  return code;
}

uint32_t CRecoverFile::_SendImage(uint8_t kind, const std::string& image_path, char drive) {
  RNW_ConfInfo info;
  // Nested images go before the image's own entries; the first nested failure ends this image with
  // its code.
  if (const uint32_t code = _LoadImage(image_path, &info, "CRecoverFile::_SendFile")) return code;
  info.ResetStringIterator();
  while (const CxString* nested = info.NextString()) {
    // A stop is checked before each nested image and each entry, so a stop mid-list returns
    // kAborted without touching the rest.
    if (_IsStopped()) {
      OV_LOG(kLogError, "CRecoverFile::_SendFile - 転送中断");
      return kAborted;
    }
    std::string path;
    if (!_NestedImagePath(nested->ToString(), &path)) return kUnusable;
    const uint32_t code = _SendFile(kind, path, drive);
    if (code) return code;
  }
  info.ResetFileIterator();
  while (const RNW_ConfFileInfo* file = info.NextFile()) {
    if (_IsStopped()) {
      OV_LOG(kLogError, "CRecoverFile::_SendFile - 転送中断");
      return kAborted;
    }
    if (const uint32_t code = _SendEntry(kind, *file, drive)) return code;
  }
  return 0;
}

uint32_t CRecoverFile::_SendEntry(uint8_t kind, const RNW_ConfFileInfo& file, char drive) {
  EntryPaths paths;
  if (!_PathsOf(kind, file, drive, &paths)) return kUnusable;
  if (file.GetFlags() & kEntryRemove) return _RemoveEntry(file, paths, drive);
  // Both mode bits together (flags & 0x6000 == 0x6000) name no rebuild and are refused.
  if ((file.GetFlags() & kEntryModeMask) == kEntryModeMask) {
    OV_LOG(kLogError, "CRecoverFile::_SendFile - ファイルフラグ不正");
    return kUnusable;
  }
  // Taken before the rebuild, so the sampled speed covers rebuild and copy together.
  const DWORD started = _Now();
  const bool packed = (file.GetFlags() & kEntryPacked) != 0;
  std::string rebuilt = paths.temp;
  // A packed entry with no pieces (flags 0x400, count 0) is expanded straight from its source
  // without a rebuild.
  if (packed && file.GetPieceCount() == 0) {
    rebuilt = paths.source;  // taken as it lies
  } else if (const uint32_t code = _Rebuild(file, paths)) {
    return code;
  }
  // Unpacked entries are checked and copied; packed ones are expanded on the PC and not copied
  // here.
  if (!packed) return _CopyRebuilt(file, paths, started);

  const std::string folder = FolderOfPath(paths.source);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  const bool found = GetFileAttributesExA(rebuilt.c_str(), GetFileExInfoStandard, &data) != FALSE;
  RNW_PackedFile packed_file(_abort_event);
  // A packed file of 4 GiB or more (nFileSizeHigh nonzero) is refused before expansion.
  if (!found || data.nFileSizeHigh != 0 ||
      !packed_file.ExtractPackedFiles(folder, rebuilt, data.nFileSizeLow)) {
    _last_error = found ? packed_file.GetLastFileError() : GetLastError();
    OV_LOG(kLogError, "CRecoverFile::_SendFile - アーカイブファイル展開失敗[ERR:0x%08X]",
           static_cast<unsigned>(_last_error));
    return kUnusable;
  }
  _archive = true;
  // Only a rebuilt temp file is deleted; a source taken as it lies stays.
  if (rebuilt == paths.temp) {
    CWinFileSystemLib files(_abort_event);
    files.DeleteFile_Recover(rebuilt.c_str());
  }
  return 0;
}

uint32_t CRecoverFile::_RemoveEntry(const RNW_ConfFileInfo& file, const EntryPaths& paths,
                                    char drive) {
  const std::string root = FormatString("%c:\\", drive);
  CWinFileSystemLib files(_abort_event);
  std::string path;
  if (NamesWholeFolder(paths.name)) {
    // The gate never yields the root itself: an empty path is refused.
    if (!JoinServerPath(root, paths.card, &path)) return kUnusable;
    AppendBackslash(path);
  } else {
    if (!JoinServerPath(root, paths.card + paths.name, &path)) return kUnusable;
  }
  // The unit's own files and the folders that hold them are never the
  // image's to remove: the entry is passed over, the image goes on.
  if (IsProtectedCardPath(drive, path)) {
    OV_LOG(kLogError, "CRecoverFile::_SendFile - 削除対象外のパス %s [FLAG:%04X]", path.c_str(),
           static_cast<unsigned>(file.GetFlags()));
    // Passed over with 0, so the image's later entries still run.
    return 0;
  }
  if (NamesWholeFolder(paths.name)) {
    // Removal results are not checked: a missing folder or file does not fail the entry.
    if (PathIsDirectory(path)) files.RemoveDirectoryAll_RecoverA(path.c_str(), TRUE);
  } else {
    files.DeleteFile_Recover(path.c_str());
  }
  OV_LOG(kLogInfo, "CRecoverFile::_SendFile - 削除 %s [FLAG:%04X]", path.c_str(),
         static_cast<unsigned>(file.GetFlags()));
  return 0;
}

uint32_t CRecoverFile::_Rebuild(const RNW_ConfFileInfo& file, const EntryPaths& paths) {
  const std::string temp_folder = FolderOfPath(paths.temp);
  // The temp folder is made before any rebuild writes into it; failing that, the entry fails with
  // kWriteFailed.
  if (!CreateDirectories(temp_folder)) {
    _last_error = GetLastError();
    OV_LOG(kLogError, "CRecoverFile::_SendFile - フォルダ作成失敗[ERR:0x%08X] %s",
           static_cast<unsigned>(_last_error), temp_folder.c_str());
    return kWriteFailed;
  }
  const uint32_t count = file.GetPieceCount();
  uint32_t code = 0;
  // Neither mode bit set means the pieces are joined as they are, without unpacking.
  switch (file.GetFlags() & kEntryModeMask) {
    case kEntryJoinThenUnpack:
      code = _MakeUnZipFile(paths.source, paths.temp, count);
      if (code) {
        OV_LOG(kLogError, "CRecoverFile::_SendFile - ファイル結合_解凍NG[ERR:0x%08X][%s]",
               static_cast<unsigned>(_last_error), paths.source.c_str());
      }
      break;
    case kEntryUnpackThenJoin:
      code = _UnZipMakeFile(paths.source, paths.temp, count);
      if (code) {
        OV_LOG(kLogError, "CRecoverFile::_SendFile - ファイル解凍_結合NG[ERR:0x%08X][%s]",
               static_cast<unsigned>(_last_error), paths.source.c_str());
      }
      break;
    default:
      code = _MakeFile(paths.source, paths.temp, count, false);
      if (code) {
        OV_LOG(kLogError, "CRecoverFile::_SendFile - ファイル結合NG[ERR:0x%08X][%s]",
               static_cast<unsigned>(_last_error), paths.source.c_str());
      }
      break;
  }
  // A failed rebuild keeps its code as the error word and deletes the local source so it is
  // downloaded again.
  if (code) {
    _error_word = code;
    CWinFileSystemLib files(_abort_event);
    files.DeleteFile_Recover(paths.source.c_str());
  }
  return code;
}

uint32_t CRecoverFile::_CopyRebuilt(const RNW_ConfFileInfo& file, const EntryPaths& paths,
                                    DWORD started) {
  CWinFileSystemLib files(_abort_event);
  // The CRC-16 is checked before anything reaches the card; a mismatch deletes source and temp,
  // sets error word 0x107 and returns kJoinFailed.
  if (!_RebuiltCrcCheck(paths.temp, file.GetValue16())) {
    OV_LOG(kLogError, "CRecoverFile::_SendFile - ファイル結合時 妥当性NG[ERR:0x%08X]",
           static_cast<unsigned>(_last_error));
    _error_word = kVerifyFailed;
    files.DeleteFile_Recover(paths.source.c_str());
    files.DeleteFile_Recover(paths.temp.c_str());
    return kJoinFailed;
  }
  const std::string folder = FolderOfPath(paths.target);
  // A failed folder creation is only logged; the copy is still attempted.
  if (!CreateDirectories(folder)) {
    OV_LOG(kLogError, "CRecoverFile::_SendFile - フォルダ作成失敗[ERR:0x%08X] %s",
           static_cast<unsigned>(GetLastError()), folder.c_str());
  }
  // The old version stays until the new one lies whole beside it.
  const uint64_t before = _copied;
  const bool copied = _CopyFileLite(paths.temp, paths.target);
  // The temp file goes whether or not the copy worked.
  files.DeleteFile_Recover(paths.temp.c_str());
  if (!copied) return kWriteFailed;

  // The file's size is the growth of _copied during this copy.
  const uint64_t size = _copied - before;
  DWORD elapsed = _Now() - started;
  // Elapsed time is held at 1 ms at least so the division holds; 50000 bytes in 250 ms give 200000
  // bytes per second, which is sampled since both limits are exceeded.
  if (elapsed <= 1) elapsed = 1;
  const double speed = 1000.0 / elapsed * static_cast<double>(size);
  if (size > kMinSampledFile && speed > kMinSampledSpeed) {
    // Only the latest kMaxSpeedSamples are kept, oldest dropped first.
    if (_speeds.size() >= kMaxSpeedSamples) _speeds.erase(_speeds.begin());
    _speeds.push_back(speed);
    OV_LOG(kLogInfo, "＠＠ TR速度単体 %20.2f SIZE:%d", speed, static_cast<int>(size));
  }
  if (!_speeds.empty()) {
    OV_LOG(kLogInfo, "＠＠ TR速度平均 %20.2f", static_cast<double>(GetAverageSpeed()));
  }
  // Every copied file counts, also those before the first speed sample.
  _SendProgress(GetAverageSpeed(), static_cast<uint32_t>(size));
  return 0;
}

void CRecoverFile::_SendProgress(uint32_t speed, uint32_t bytes) {
  // The total runs over every copy this object made, across images and nested images.
  _transferred += bytes;
  const MapProgressWords words =
      MapProgressWords::Make(kMapProgressTransfer, speed, bytes, _transferred, 0);
  // A publish failure is only logged; the transfer goes on.
  if (_block.Publish(words, _window) != 0) {
    OV_LOG(kLogError, "CRecoverFile::_SendProgress - 進捗更新用共有メモリオープン未設定");
  }
}
