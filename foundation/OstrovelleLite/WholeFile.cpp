// Whole-file reads and replacing writes; see WholeFile.h.
#include "OstrovelleLite/WholeFile.h"

#include "FileFlush.h"
#include "StringUtil.h"

namespace {

// Commit tries the rename once and then up to this many more times, pausing between tries: eleven
// tries in all and at most 10 × 50 = 500 ms asleep before it gives up.
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplacePauseMs = 50;

// The attributes are cleared first because a read-only file refuses DeleteFileW. Both calls'
// results are ignored, so removing a file that does not exist does nothing.
void RemoveFile(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

}  // namespace

CReplaceFileWriter::CReplaceFileWriter(const std::wstring& path, DWORD attributes)
    : _path(path), _temp(path + L".new"), _attributes(attributes) {}

CReplaceFileWriter::CReplaceFileWriter(const std::string& path, DWORD attributes)
    : CReplaceFileWriter(ToWide(path), attributes) {}

// The handle is closed before the delete, because a file still open here without delete sharing
// cannot be removed. A writer that never committed leaves the old file as it was and no ".new"
// file behind.
CReplaceFileWriter::~CReplaceFileWriter() {
  _file.Reset();
  if (!_committed) RemoveFile(_temp);
}

// Only the first failure is kept, and a zero code becomes ERROR_GEN_FAILURE, so Error() is never 0
// after a failure. It is also set as the thread's last error, so callers that read GetLastError
// see the same code.
bool CReplaceFileWriter::Fail(DWORD error) {
  if (_error == 0) _error = error ? error : ERROR_GEN_FAILURE;
  SetLastError(_error);
  return false;
}

// The new content goes to "<path>.new" (for example "C:\d\x.dat.new"), and the real file is left
// alone until Commit.
bool CReplaceFileWriter::Open() {
  if (_path.empty()) return Fail(ERROR_INVALID_PARAMETER);
  // A leftover of an interrupted write may carry attributes that refuse
  // CREATE_ALWAYS.
  RemoveFile(_temp);
  _file.Reset(CreateFileW(_temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          _attributes, nullptr));
  if (!_file) return Fail(GetLastError());
  return true;
}

bool CReplaceFileWriter::Write(const void* data, size_t size) {
  if (!_file) return Fail(ERROR_INVALID_HANDLE);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Sizes above DWORD's range are written in 1 MiB pieces, for example 2.5 MiB as 1 + 1 + 0.5
    // MiB. A call that writes nothing is taken as a full disk, so the loop cannot spin forever.
    const DWORD chunk = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(_file.Get(), p, chunk, &written, nullptr)) return Fail(GetLastError());
    if (written == 0) return Fail(ERROR_DISK_FULL);
    p += written;
    size -= written;
  }
  return true;
}

bool CReplaceFileWriter::Commit() {
  if (!_file) return Fail(ERROR_INVALID_HANDLE);
  // The data must reach the device before the rename makes the name point at it, or a crash could
  // leave the path naming an incomplete file.
  if (!FlushFileToDevice(_file.Get(), _temp)) return Fail(GetLastError());
  _file.Reset();
  // An open file cannot be replaced; our readers hold these files only for
  // the moment of a read, so try again a few times before giving up.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(_temp.c_str(), _path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      _committed = true;
      return true;
    }
    const DWORD error = GetLastError();
    // Only sharing and access errors are retried, since they come from a reader holding the file.
    // Any other error, or the last try, ends the loop, and the ".new" file is removed by the
    // destructor.
    if (attempt >= kReplaceAttempts ||
        (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) {
      return Fail(error);
    }
    Sleep(kReplacePauseMs);
  }
}

bool WriteFileReplacing(const std::wstring& path, const std::string& bytes, DWORD attributes,
                        DWORD* error) {
  CReplaceFileWriter writer(path, attributes);
  // The && chain stops at the first step that fails, and Error() reports that step's code.
  const bool ok = writer.Open() && writer.Write(bytes) && writer.Commit();
  if (error) *error = ok ? 0 : writer.Error();
  return ok;
}

int ReadWholeFile(const std::wstring& path, size_t max_size, std::string* bytes, DWORD* error) {
  bytes->clear();
  *error = 0;
  // Write sharing lets the file be read while another process has it open for writing.
  CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = GetLastError();
    return kWholeFileNotOpened;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) {
    *error = GetLastError();
    return kWholeFileReadFailed;
  }
  // The size is checked before any memory is given to it, so an oversized file costs no
  // allocation.
  if (static_cast<uint64_t>(size.QuadPart) > max_size) {
    *error = ERROR_FILE_TOO_LARGE;
    return kWholeFileTooLarge;
  }
  bytes->resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    const DWORD want =
        static_cast<DWORD>(bytes->size() - done > 0x100000 ? 0x100000 : bytes->size() - done);
    if (!ReadFile(file.Get(), &(*bytes)[done], want, &got, nullptr)) {
      *error = GetLastError();
      // On a read error the bytes read so far are kept, so bytes->size() tells how far the read
      // got.
      bytes->resize(done);
      return kWholeFileReadFailed;
    }
    if (got == 0) break;  // the file shrank under us: what we have is all
    done += got;
  }
  bytes->resize(done);
  return kWholeFileRead;
}

int ReadWholeFile(const std::string& path, size_t max_size, std::string* bytes, DWORD* error) {
  return ReadWholeFile(ToWide(path), max_size, bytes, error);
}
