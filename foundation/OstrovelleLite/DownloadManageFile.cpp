// The download-management file; see DownloadManageFile.h.
#include "OstrovelleLite/DownloadManageFile.h"

#include "Folders.h"
#include "Log.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "OstrovelleLite/RecordFields.h"
#include "OstrovelleLite/WholeFile.h"
#include "OvWindows.h"
#include "StringUtil.h"

#include <cstring>

namespace {

// Size cap handed to ReadWholeFile for DL.DAT; DelDLManage reports a kWholeFileTooLarge result as
// its own error.
constexpr size_t kMaxFileSize = 64 * 1024 * 1024;

// The invariant locale keeps the result the same under any user locale. Lengths of -1 make the
// comparison stop at the first NUL. Only DelDLManage uses this; Search and GetDLManage compare
// names exactly, so a name differing only in case is deleted but not found.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_EQUAL;
}

// Path parts split at backslashes that are not the second byte of a
// character.
std::vector<std::string> SplitParts(const std::string& path) {
  // Starts with one empty part, so a leading backslash yields an empty first part: "\\srv\sh\a"
  // splits into "", "", "srv", "sh", "a". Doubled backslashes and a trailing backslash also yield
  // empty parts, which CanonicalizeLocalPath relies on.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // A lead byte and its second byte are copied as a pair, so a second byte of 0x5C is never
    // taken for a separator.
    if (IsCp932LeadByte(static_cast<unsigned char>(c)) && i + 1 < path.size()) {
      parts.back() += c;
      parts.back() += path[++i];
    } else if (c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Used when a record's local path names a .CNF file rather than a folder; the path itself is
// returned when it has no parent.
std::string FolderOf(std::string path) {
  RemoveTrailingBackslash(path);
  const std::string parent = GetParentFolder(path);
  return parent.empty() ? path : parent;
}

// The trailing backslash is stripped before the path reaches DeleteFolderTree.
bool DeleteTree(const std::string& folder) {
  std::string path = folder;
  RemoveTrailingBackslash(path);
  return DeleteFolderTree(path, true);
}

}  // namespace

std::string DLManageRecord::Name() const { return LoadFixedText(bytes + kNameOffset, kNameSize); }

std::string DLManageRecord::LocalPath() const {
  return LoadFixedText(bytes + kLocalPathOffset, kLocalPathSize);
}

void DLManageRecord::SetName(const std::string& name) {
  StoreFixedText(bytes + kNameOffset, kNameSize, name);
}

void DLManageRecord::SetLocalPath(const std::string& path) {
  StoreFixedText(bytes + kLocalPathOffset, kLocalPathSize, path);
}

std::string GetDLManageFilePath(const std::string& download_folder) {
  std::string path = download_folder;
  AppendBackslash(path);
  return path + "DL.DAT";
}

// The config is given GetDownloadFolder() before LoadDownloadFolderPath runs.
std::string GetDLManageFilePath() {
  COstrovelleConfig config;
  config.SetDownloadFolderPath(GetDownloadFolder());
  config.LoadDownloadFolderPath();
  return GetDLManageFilePath(config.GetDownloadFolderPath());
}

std::string CanonicalizeLocalPath(const std::string& path) {
  if (path.empty()) return path;
  std::string slashed = path;
  for (char& c : slashed) {
    if (c == '/') c = '\\';  // never a second byte in code page 932
  }
  const std::vector<std::string> parts = SplitParts(slashed);
  // Kept as the base: a drive ("C:"), a root, or a share's "\\server\share".
  size_t fixed = 0;
  // Worked: "\\srv\sh\a\..\b" splits into "", "", "srv", "sh", "a", "..", "b". fixed is 4, so
  // "\\srv\sh" is kept, ".." removes "a", and the result is "\\srv\sh\b". For "C:\x\..\..\y",
  // fixed is 1; the second ".." finds nothing above the drive, giving "C:\y". A relative "C:foo"
  // has a first part longer than 2, so nothing is fixed.
  if (parts.size() > 2 && parts[0].empty() && parts[1].empty()) {
    fixed = parts.size() < 4 ? parts.size() : 4;
  } else if (!parts.empty() && parts[0].size() == 2 && parts[0][1] == ':') {
    fixed = 1;
  } else if (!parts.empty() && parts[0].empty()) {
    fixed = 1;
  }
  std::vector<std::string> kept(parts.begin(), parts.begin() + fixed);
  for (size_t i = fixed; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (kept.size() > fixed) kept.pop_back();
      continue;
    }
    // Empty parts from doubled backslashes are dropped. The last empty part is kept, so a trailing
    // backslash survives: "C:\a\\b\" becomes "C:\a\b\".
    if (part.empty() && !last) continue;
    kept.push_back(part);
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '\\';
    out += kept[i];
  }
  // Example: "C:\a\.." leaves only "C:", which becomes "C:\"; a lone root part "" becomes "\".
  if (fixed == 1 && kept.size() == 1) out += '\\';  // "C:\" or "\"
  return out;
}

bool IsPathInsideFolder(const std::string& path, const std::string& folder) {
  std::string base = folder;
  // The backslash added here keeps "C:\dl2\x" from counting as inside "C:\dl".
  AppendBackslash(base);
  std::string inner = path;
  RemoveTrailingBackslash(inner);
  // With its trailing backslash removed, the folder itself is never longer than base, so it is
  // reported as outside.
  if (inner.size() <= base.size()) return false;
  // The compared prefix must end on a character boundary; otherwise base.size() bytes would split
  // a double-byte character.
  if (Cp932SafeLength(inner.data(), base.size()) != base.size()) return false;
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, inner.c_str(),
                        static_cast<int>(base.size()), base.c_str(),
                        static_cast<int>(base.size())) == CSTR_EQUAL;
}

CDownloadManageFile::CDownloadManageFile() : _path(GetDLManageFilePath()) {}

CDownloadManageFile::CDownloadManageFile(const std::string& download_folder)
    : _path(GetDLManageFilePath(download_folder)) {}

int CDownloadManageFile::ReadRaw(std::string* bytes, unsigned long* error) const {
  DWORD e = 0;
  const int result = ReadWholeFile(_path, kMaxFileSize, bytes, &e);
  *error = e;
  return result;
}

std::vector<DLManageRecord> CDownloadManageFile::SplitRecords(const std::string& bytes) {
  std::vector<DLManageRecord> records;
  AppendRecords(bytes, &records);
  return records;
}

long CDownloadManageFile::Search(uint8_t major, uint8_t minor, const std::string& name) const {
  std::string bytes;
  return SearchIn(major, minor, name, &bytes);
}

long CDownloadManageFile::SearchIn(uint8_t major, uint8_t minor, const std::string& name,
                                   std::string* bytes) const {
  // The bracket lines of the record file's reads and writes are trace
  // lines: a map charge passes here once per percent of its download.
  OV_LOG(kLogTrace, "CDownloadManageFile::Search - Start");
  long found = kNotFound;
  unsigned long error = 0;
  const int read = ReadRaw(bytes, &error);
  // Callers never see a partial buffer. kNoFile is returned only when the open itself failed for a
  // missing file or path; every other failure gives kReadFailed.
  if (read != kWholeFileRead) {
    bytes->clear();
    found = (read == kWholeFileNotOpened &&
             (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
                ? kNoFile
                : kReadFailed;
  } else {
    const std::vector<DLManageRecord> records = SplitRecords(*bytes);
    for (size_t i = 0; i < records.size(); ++i) {
      const DLManageRecord& r = records[i];
      if (r.Major() == major && r.Minor() == minor && r.Name() == name) {
        // Offsets count whole records: the third record (i = 2) gives 608.
        found = static_cast<long>(i * DLManageRecord::kSize);
        break;
      }
    }
    // A cut record at the end is a read that failed, unless a match came first.
    if (found == kNotFound && bytes->size() % DLManageRecord::kSize != 0) found = kReadFailed;
  }
  OV_LOG(kLogTrace, "CDownloadManageFile::Search - End");
  return found;
}

bool CDownloadManageFile::GetDLManage(uint8_t major, uint8_t minor, const std::string& name) {
  OV_LOG(kLogTrace, "CDownloadManageFile::GetDLManage - Start");
  // The record comes from the bytes the search read.
  std::string bytes;
  const long offset = SearchIn(major, minor, name, &bytes);
  bool ok = false;
  // Every SearchResult is negative, so any failure skips the copy. The size check keeps memcpy
  // inside bytes. When nothing is copied, _record keeps whatever it held before.
  if (offset >= 0 && bytes.size() >= static_cast<size_t>(offset) + DLManageRecord::kSize) {
    memcpy(_record.bytes, bytes.data() + offset, DLManageRecord::kSize);
    ok = true;
  }
  OV_LOG(kLogTrace, "CDownloadManageFile::GetDLManage - End");
  return ok;
}

bool CDownloadManageFile::DelDLManage(uint8_t major, uint8_t minor, const std::string& name) {
  OV_LOG(kLogInfo, "CDownloadManageFile::DelDLManage - Start");
  std::string bytes;
  unsigned long error = 0;
  const int read = ReadRaw(&bytes, &error);
  // A missing DL.DAT also lands here and makes the delete fail.
  if (read == kWholeFileNotOpened) {
    OV_LOG(kLogError,
           "CDownloadManageFile::DelDLManage - ダウンロード管理ファイルオープン失敗 ERR:0x%08X",
           static_cast<unsigned>(error));
    return false;
  }
  if (read == kWholeFileTooLarge) {
    OV_LOG(kLogError, "CDownloadManageFile::DelDLManage - メモリ確保失敗 ERR:0x%08X",
           static_cast<unsigned>(error));
    return false;
  }
  if (read != kWholeFileRead) {
    OV_LOG(kLogError, "CDownloadManageFile::DelDLManage - ファイル読み込み失敗 ERR:0x%08X",
           static_cast<unsigned>(error));
    return false;
  }
  // A damaged file stays as it is: its records are not ours to drop.
  if (bytes.size() % DLManageRecord::kSize != 0) {
    OV_LOG(kLogError,
           "CDownloadManageFile::DelDLManage - ダウンロード管理ファイルサイズ不正 SIZE:%d",
           static_cast<int>(bytes.size()));
    return false;
  }
  std::string kept;
  for (const DLManageRecord& r : SplitRecords(bytes)) {
    // Each record of the key is dropped, so duplicates in any case go together.
    if (r.Major() == major && r.Minor() == minor && SameTextIgnoringCase(r.Name(), name)) continue;
    kept.append(reinterpret_cast<const char*>(r.bytes), DLManageRecord::kSize);
  }
  bool ok = true;
  // When nothing was dropped, the file is not rewritten and the call succeeds, so deleting an
  // absent key returns true.
  if (kept.size() != bytes.size()) {
    DWORD write_error = 0;
    ok = WriteFileReplacing(ToWide(_path), kept, FILE_ATTRIBUTE_NORMAL, &write_error);
    if (!ok) {
      OV_LOG(kLogError,
             "CDownloadManageFile::DelDLManage - ダウンロード管理ファイル書込み失敗 ERR:0x%08X",
             static_cast<unsigned>(write_error));
    }
  }
  OV_LOG(kLogInfo, "CDownloadManageFile::DelDLManage - End");
  return ok;
}

bool CDownloadManageFile::DeleteLocalData(uint8_t major, uint8_t minor, const std::string& name,
                                          const std::string& download_folder) {
  OV_LOG(kLogInfo, "CDownloadManageFile::_DeleteLocalData - Start[%02X][%02X][%s]", major, minor,
         name.c_str());
  if (download_folder.empty()) {
    OV_LOG(kLogError, "CDownloadManageFile::_DeleteLocalData - パラメータ異常");
    return false;
  }
  std::string base = CanonicalizeLocalPath(download_folder);
  AppendBackslash(base);
  const std::string category = base + FormatString("%02X\\%02X\\", major, minor);
  bool ok = false;
  if (GetDLManage(major, minor, name)) {
    // The local path is relative to base. Canonicalizing first resolves "..", so "..\..\x" cannot
    // pass the inside check below.
    std::string folder = CanonicalizeLocalPath(base + _record.LocalPath());
    // The find is case-sensitive and matches ".CNF" anywhere in the path, including a folder name.
    if (folder.find(".CNF") != std::string::npos) folder = FolderOf(folder);
    // An empty local path would make folder equal to base, which lies outside category anyway. The
    // record is dropped, but the method returns false.
    if (_record.LocalPath().empty() || !IsPathInsideFolder(folder, category)) {
      // Never delete outside the data set's category: the record is dropped
      // and nothing else is touched.
      OV_LOG(kLogError, "CDownloadManageFile::_DeleteLocalData - 不正なローカルパス:%s",
             _record.LocalPath().c_str());
      DelDLManage(major, minor, name);
      ok = false;
    } else if (PathIsDirectory(folder)) {
      // The && keeps the record when the tree could not be deleted, so a later call can retry.
      // When the folder is already gone, only the record is dropped.
      ok = DeleteTree(folder) && DelDLManage(major, minor, name);
    } else {
      ok = DelDLManage(major, minor, name);
    }
    // The minor, then the major category's folder, once nothing is left in it.
    for (const std::string& enclosing : {category, base + FormatString("%02X\\", major)}) {
      if (!PathIsDirectory(enclosing) || GetFolderTreeSize(enclosing) != 0) continue;
      OV_LOG(kLogInfo, "CDownloadManageFile::_DeleteLocalData - ディレクトリ削除：%s",
             enclosing.c_str());
      ok = DeleteTree(enclosing) && ok;
    }
  } else {
    // Without a record, a folder named after the data set under its category is removed. A name
    // containing ".." is resolved and then rejected by the inside check. The method reports false
    // even when the folder was deleted.
    const std::string folder = CanonicalizeLocalPath(category + name + "\\");
    if (!name.empty() && IsPathInsideFolder(folder, category) && PathIsDirectory(folder)) {
      DeleteTree(folder);
      OV_LOG(kLogInfo, "管理ファイルに非存のため、ディレクトリ削除 PATH:%s.", folder.c_str());
    }
    ok = false;
  }
  OV_LOG(ok ? kLogInfo : kLogError, "CDownloadManageFile::_DeleteLocalData - End %s",
         ok ? "成功" : "失敗");
  return ok;
}

bool CDownloadManageFile::DeleteAllLocalData(const std::string& download_folder) {
  OV_LOG(kLogInfo, "CDownloadManageFile::_DeleteAllLocalData - Start");
  std::string base = download_folder;
  AppendBackslash(base);
  std::string bytes;
  unsigned long error = 0;
  bool ok = true;
  // Any read result other than a whole read, not only a missing file, leads to the folder sweep
  // below.
  if (!download_folder.empty() && ReadRaw(&bytes, &error) == kWholeFileRead) {
    for (const DLManageRecord& r : SplitRecords(bytes)) {
      // Gone already with a record of the same key in another case.
      if (Search(r.Major(), r.Minor(), r.Name()) == kNotFound) continue;
      ok = DeleteLocalData(r.Major(), r.Minor(), r.Name(), download_folder) && ok;
    }
    // Records of data that could not be deleted stay in the file.
    if (ok) {
      // DL.DAT and DL.LST are removed only when the data of every record was deleted.
      DeleteFileA(_path.c_str());
      DeleteFileA((base + "DL.LST").c_str());
    }
  } else if (!download_folder.empty()) {
    OV_LOG(kLogInfo, "ダウンロード管理ファイルが存在しないため、大項目フォルダごと削除");
    // "%02X" names all 256 major folders, from "00" to "FF".
    for (int major = 0; major <= 0xFF; ++major) {
      const std::string folder = base + FormatString("%02X", major);
      if (PathIsDirectory(folder)) ok = DeleteFolderTree(folder, true) && ok;
    }
  } else {
    ok = false;
  }
  OV_LOG(ok ? kLogInfo : kLogError, "CDownloadManageFile::_DeleteAllLocalData - End(%s)",
         ok ? "成功" : "失敗");
  return ok;
}
