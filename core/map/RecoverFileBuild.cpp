// The rebuild's file work: the pieces read one after another into the
// rebuilt file (as they are, through one gzip stream, or each through a
// stream of its own), its CRC-16 summed as it is written, the copy to the
// card, the CRC-16 check of a file as it lies and the removal of folders.
// See RecoverFile.h.
#include <memory>
#include <new>

#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "OstrovelleLite/NPCrcCalc.h"
#include "RetryPause.h"
#include "StringUtil.h"
#include "WinFileSystemLib.h"
#include "map/CardFileCopy.h"
#include "map/FileCrc16.h"
#include "map/GunzipStream.h"
#include "map/MapDataPaths.h"
#include "map/RecoverFile.h"

namespace {

// Reads of 256 KiB: a read's bytes are still in the processor's cache when
// they are summed and written (reads of 4 MiB made the joining of plain
// pieces take five times as long under Wine).
constexpr DWORD kJoinChunk = 0x40000;

// Pieces are named by the base, a dot and the index padded to at least three digits: base "map"
// with index 7 gives "map.007", and index 1234 gives "map.1234". Callers number pieces from 0.
std::string PieceName(const std::string& base, uint32_t index) {
  return base + FormatString(".%03d", static_cast<int>(index));
}

// Nothing lies at the path, nor the folder it would be in.
bool IsMissing(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // The error code is read straight after the failed call, before any other call can replace it.
  const DWORD error = GetLastError();
  // Any other failure, such as a denied access, does not count as missing, so the caller goes on
  // to open the source and reports the real error.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A folder bearing a piece's name fails this test, so it is reported as a missing piece rather
  // than as an unreadable one.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// The rebuilt file while it is written: every byte passes its CRC-16 on the
// way, so that the file need not be read again for its check.
class CRecoverFile::RebuiltWriter final {
 public:
  // A point in the rebuilt file: its length and the CRC of every byte up to there, kept together
  // so that Rewind restores both at once.
  struct Mark {
    uint64_t size = 0;
    NPCrcCalc crc;
  };

  RebuiltWriter(CWinFileSystemLib& files, HANDLE file) : _files(files), _file(file) {}

  // Writes one block through the library. The CRC and size advance only after the whole block is
  // reported written, and false leaves the reason in Error().
  bool Write(const char* data, DWORD size) {
    DWORD written = 0;
    if (!_files.WriteFile_Recover(_file, data, size, &written, nullptr) || written != size) {
      // A call that succeeds but writes fewer bytes may leave no error code, so it is recorded as
      // ERROR_DISK_FULL and a failed write never reports 0.
      _error = _files.LastError() ? _files.LastError() : ERROR_DISK_FULL;
      return false;
    }
    _here.crc.Update(data, size);
    _here.size += size;
    return true;
  }
  // Cuts the file back to an earlier mark, for another try of an unpacking.
  bool Rewind(const Mark& mark) {
    // Nothing has been written since the mark, so the seek and the cut are skipped.
    if (mark.size == _here.size) return true;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(mark.size);
    // Seeks to the mark's length from the start and cuts the file there, so the next Write
    // continues right after the bytes the mark covers.
    if (!SetFilePointerEx(_file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(_file)) {
      // These are direct Win32 calls, so the code comes from GetLastError and not from the
      // library.
      _error = GetLastError();
      return false;
    }
    // The saved CRC state replaces the current one, so the sum again covers only the bytes left in
    // the file.
    _here = mark;
    return true;
  }
  const Mark& Here() const { return _here; }
  DWORD Error() const { return _error; }

 private:
  CWinFileSystemLib& _files;
  HANDLE _file;  // not owned
  Mark _here;
  // Zero until a Write or Rewind fails; after that it holds the latest failure's code.
  DWORD _error = 0;
};

// Reads one piece in blocks of kJoinChunk into the caller's buffer, which must hold that many
// bytes, and hands each block to take. kPieceMissing and kPieceUnreadable set _last_error.
// kPieceRefused leaves it alone, because the reason then lies with whatever take writes to.
CRecoverFile::PieceRead CRecoverFile::_ReadPiece(CWinFileSystemLib& files, const std::string& path,
                                                 char* buffer, const PieceTaker& take) {
  // The piece is checked before it is opened, so that an absent piece is told apart from one that
  // exists but cannot be opened.
  if (!IsFile(path)) {
    _last_error = ERROR_FILE_NOT_FOUND;
    return kPieceMissing;
  }
  CFileHandle in = files.CreateFile_Recover(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (!in) {
    _last_error = files.LastError();
    return kPieceUnreadable;
  }
  for (;;) {
    DWORD read = 0;
    if (!files.ReadFile_Recover(in.Get(), buffer, kJoinChunk, &read, nullptr)) {
      _last_error = files.LastError();
      return kPieceUnreadable;
    }
    // A read of zero bytes marks the end, so an empty piece counts as read without take ever being
    // called.
    if (read == 0) return kPieceRead;
    if (!take(buffer, read)) return kPieceRefused;
  }
}

// Joins the pieces unchanged. With delete_pieces each piece is deleted once it has been read to
// its end, so after a failure the pieces not yet joined remain while the deleted ones are gone.
uint32_t CRecoverFile::_MakeFile(const std::string& base, const std::string& target, uint32_t count,
                                 bool delete_pieces) {
  return _JoinPieces(base, target, count, kJoinAsTheyAre, delete_pieces);
}

// The pieces, in order, form one gzip stream; they are never deleted.
uint32_t CRecoverFile::_MakeUnZipFile(const std::string& base, const std::string& target,
                                      uint32_t count) {
  return _JoinPieces(base, target, count, kJoinUnpackWhole, false);
}

// Each piece is a gzip stream of its own, and the unpacked bytes of each follow one another in the
// target.
uint32_t CRecoverFile::_UnZipMakeFile(const std::string& base, const std::string& target,
                                      uint32_t count) {
  const std::string folder = FolderOfPath(target);
  // The result is not checked: if the folder cannot be made, creating the target fails and the
  // join returns kWriteFailed.
  if (!folder.empty()) CreateDirectories(folder);
  return _JoinPieces(base, target, count, kJoinUnpackEach, false);
}

// The shared body of the three joins opens the target and picks the join for mode. It then either
// deletes a failed target or records the finished file's path, size and CRC for _RebuiltCrcCheck.
uint32_t CRecoverFile::_JoinPieces(const std::string& base, const std::string& target,
                                   uint32_t count, JoinMode mode, bool delete_pieces) {
  OV_LOG(kLogTrace, "CRecoverFile::_MakeFile - Start");
  // The sum is cleared first, so that a failed join leaves no sum of an earlier file that
  // _RebuiltCrcCheck could take for this one.
  _rebuilt = RebuiltSum();
  CWinFileSystemLib files(_abort_event);
  // CREATE_ALWAYS empties any file already there, and a share mode of 0 keeps others from opening
  // the file while it is written.
  CFileHandle out = files.CreateFile_Recover(target.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!out) {
    _last_error = files.LastError();
    OV_LOG(kLogError,
           "CRecoverFile::_MakeFile - 連番ファイル結合失敗 結合ファイル作成失敗[ERR:0x%08X]",
           static_cast<unsigned>(_last_error));
    OV_LOG(kLogInfo, "CRecoverFile::_MakeFile - End(%08X)", static_cast<unsigned>(kWriteFailed));
    return kWriteFailed;
  }
  // nothrow turns a failed allocation into kJoinFailed with ERROR_NOT_ENOUGH_MEMORY. The target,
  // already created, is then deleted like any failed one.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kJoinChunk]);
  RebuiltWriter writer(files, out.Get());
  uint32_t code = 0;
  if (!buffer) {
    _last_error = ERROR_NOT_ENOUGH_MEMORY;
    code = kJoinFailed;
  } else if (mode == kJoinAsTheyAre) {
    code = _JoinAsTheyAre(files, base, count, buffer.get(), writer, delete_pieces);
  } else if (mode == kJoinUnpackWhole) {
    code = _JoinUnpackWhole(files, base, target, count, buffer.get(), writer);
  } else {
    code = _JoinUnpackEach(files, base, target, count, buffer.get(), writer);
  }
  // The output was opened without sharing, so it is closed before the delete below so that the
  // delete can take it.
  out.Reset();
  // Any nonzero code removes the partial target; only a complete join marks the sum as valid.
  if (code) {
    files.DeleteFile_Recover(target.c_str());
  } else {
    _rebuilt.path = target;
    _rebuilt.size = writer.Here().size;
    _rebuilt.crc = writer.Here().crc.GetCrc();
    _rebuilt.summed = true;
  }
  OV_LOG(kLogInfo, "CRecoverFile::_MakeFile - End(%08X)", static_cast<unsigned>(code));
  return code;
}

uint32_t CRecoverFile::_JoinAsTheyAre(CWinFileSystemLib& files, const std::string& base,
                                      uint32_t count, char* buffer, RebuiltWriter& writer,
                                      bool delete_pieces) {
  // In this join the writer is the only taker, so a refused piece always means a failed write.
  const auto write = [&writer](const char* data, DWORD size) { return writer.Write(data, size); };
  for (uint32_t i = 0; i < count; ++i) {
    // The stop request is checked between pieces only, so a piece once begun is read to its end or
    // to a failure.
    if (_IsStopped()) {
      OV_LOG(kLogError, "CRecoverFile::_MakeFile - 中断");
      return kAborted;
    }
    const std::string piece = PieceName(base, i);
    if (const uint32_t code = _JoinFailure(_ReadPiece(files, piece, buffer, write), writer)) {
      return code;
    }
    // The deletion's result is not checked, so a piece left behind does not fail the join.
    if (delete_pieces) files.DeleteFile_Recover(piece.c_str());
  }
  return 0;
}

// Turns a piece's outcome into the join's code: 0 for a read piece, kJoinFailed for a missing or
// unreadable one (with _last_error as already set), and kWriteFailed for a refused one.
uint32_t CRecoverFile::_JoinFailure(PieceRead read, const RebuiltWriter& writer) {
  switch (read) {
    case kPieceRead:
      return 0;
    case kPieceMissing:
      OV_LOG(kLogError, "CRecoverFile::_MakeFile - 連番ファイル結合失敗 元ファイル無し");
      return kJoinFailed;
    case kPieceUnreadable:
      OV_LOG(kLogError, "CRecoverFile::_MakeFile - 連番ファイル結合読み込み失敗[ERR:0x%08X]",
             static_cast<unsigned>(_last_error));
      return kJoinFailed;
    case kPieceRefused:
      break;
  }
  // A refused piece is blamed on the writer, so the writer's error becomes _last_error.
  _last_error = writer.Error();
  OV_LOG(kLogError, "CRecoverFile::_MakeFile - 連番ファイル結合書込み失敗[ERR:0x%08X]",
         static_cast<unsigned>(_last_error));
  return kWriteFailed;
}

uint32_t CRecoverFile::_JoinUnpackWhole(CWinFileSystemLib& files, const std::string& base,
                                        const std::string& target, uint32_t count, char* buffer,
                                        RebuiltWriter& writer) {
  // A missing piece fails the join before anything is unpacked.
  for (uint32_t i = 0; i < count; ++i) {
    // Every name is checked first, so a missing piece fails at once with kJoinFailed instead of
    // being taken for bad gzip data and retried.
    if (!IsFile(PieceName(base, i))) {
      _last_error = ERROR_FILE_NOT_FOUND;
      return _JoinFailure(kPieceMissing, writer);
    }
  }
  CGunzipStream gunzip([&writer](const char* data, size_t size) {
    return writer.Write(data, static_cast<DWORD>(size));
  });
  const auto feed = [&gunzip](const char* data, DWORD size) { return gunzip.Feed(data, size); };
  // The writer comes fresh from _JoinPieces, so this mark is at length 0 and each attempt starts
  // from an empty file.
  const RebuiltWriter::Mark start = writer.Here();
  // There are at most two attempts: the first failure pauses and loops through _UnpackFailed, and
  // the second returns kUnpackFailed. For example, a gzip fault in piece 2 on attempt 0 logs SRC
  // and DST, pauses, cuts the file back to the mark and feeds the pieces from 0 again.
  for (int attempt = 0;; ++attempt) {
    gunzip.Restart();
    // A failed cut counts as a failed attempt, because the pieces are then not fed at all.
    bool unpacked = writer.Rewind(start);
    for (uint32_t i = 0; unpacked && i < count; ++i) {
      if (_IsStopped()) {
        OV_LOG(kLogError, "CRecoverFile::_MakeFile - 中断");
        return kAborted;
      }
      const PieceRead read = _ReadPiece(files, PieceName(base, i), buffer, feed);
      // The stream refused the bytes, whether through a gzip fault or a failed write, which
      // _KeepUnpackError tells apart. The remaining pieces are skipped and the attempt fails.
      if (read == kPieceRefused) {
        unpacked = false;
      } else if (read != kPieceRead) {
        // A piece that has gone or cannot be read ends the join at once, without a retry.
        return _JoinFailure(read, writer);
      }
    }
    // Finish must also succeed, so a stream that stops short of its end fails the attempt even
    // when every piece was fed.
    if (unpacked && gunzip.Finish()) return 0;
    _KeepUnpackError(gunzip, writer, "CRecoverFile::_MakeUnZipFile");
    if (const uint32_t code =
            _UnpackFailed(attempt, "CRecoverFile::_MakeUnZipFile", base, target)) {
      return code;
    }
  }
}

// Unpacks each piece as a gzip stream of its own, each with its own mark and its own two attempts.
// A failure in piece 3 retries only piece 3, after cutting the file back to where piece 3 began.
uint32_t CRecoverFile::_JoinUnpackEach(CWinFileSystemLib& files, const std::string& base,
                                       const std::string& target, uint32_t count, char* buffer,
                                       RebuiltWriter& writer) {
  CGunzipStream gunzip([&writer](const char* data, size_t size) {
    return writer.Write(data, static_cast<DWORD>(size));
  });
  const auto feed = [&gunzip](const char* data, DWORD size) { return gunzip.Feed(data, size); };
  for (uint32_t i = 0; i < count; ++i) {
    if (_IsStopped()) {
      OV_LOG(kLogError, "CRecoverFile::_UnZipMakeFile - 中断");
      return kAborted;
    }
    const std::string piece = PieceName(base, i);
    // The mark and the attempt counter are set afresh for each piece, so every piece may fail once
    // and be retried.
    const RebuiltWriter::Mark start = writer.Here();
    for (int attempt = 0;; ++attempt) {
      gunzip.Restart();
      // A piece that cannot be read fails its unpacking, as the gzip
      // reader of a single file fails.
      PieceRead read = writer.Rewind(start) ? kPieceRead : kPieceRefused;
      if (read == kPieceRead) read = _ReadPiece(files, piece, buffer, feed);
      // A finished piece leaves the retry loop, and the outer loop moves on to the next piece.
      if (read == kPieceRead && gunzip.Finish()) break;
      // A missing or unreadable piece keeps the _last_error set by _ReadPiece. Only a refusal or a
      // failed Finish takes its error from the stream or the writer.
      if (read == kPieceRefused || read == kPieceRead)
        _KeepUnpackError(gunzip, writer, "CRecoverFile::_UnZipMakeFile");
      // The piece's own name is logged as the source.
      if (const uint32_t code =
              _UnpackFailed(attempt, "CRecoverFile::_UnZipMakeFile", piece, target)) {
        return code;
      }
    }
  }
  return 0;
}

// Sets _last_error for a failed unpacking from whichever side stopped it.
void CRecoverFile::_KeepUnpackError(const CGunzipStream& gunzip, const RebuiltWriter& writer,
                                    const char* who) {
  // zlib's number when zlib names the fault, as the gzip wrapper keeps it.
  if (gunzip.Error() != Z_OK) {
    // The negative zlib code is kept as its unsigned bit pattern: Z_DATA_ERROR, which is -3, is
    // logged as 0xFFFFFFFD.
    _last_error = static_cast<DWORD>(gunzip.Error());
    OV_LOG(kLogError, "%s - 解凍データ異常 ： %s", who, gunzip.Message().c_str());
  } else {
    // With no zlib fault, the failure came from writing the unpacked bytes, so the writer's Win32
    // code is kept.
    _last_error = writer.Error();
  }
}

// Returns 0, meaning try again, on the first failure, after logging it and pausing for
// kUnpackRetryPauseMs. Any later failure returns kUnpackFailed.
uint32_t CRecoverFile::_UnpackFailed(int attempt, const char* who, const std::string& source,
                                     const std::string& target) {
  if (attempt > 0) {
    OV_LOG(kLogError, "%s - ファイル解凍連続失敗[ERR:0x%08X]", who,
           static_cast<unsigned>(_last_error));
    return kUnpackFailed;
  }
  OV_LOG(kLogError, "%s - ファイル解凍失敗[ERR:0x%08X] SRC:%s DST:%s", who,
         static_cast<unsigned>(_last_error), source.c_str(), target.c_str());
  PauseBeforeRetry(_abort_event, kUnpackRetryPauseMs);
  return 0;
}

// Copies one file onto the card. It returns true on a completed copy, and also for a source that
// is not there, which copies nothing and adds nothing to _copied. It returns false when stopped,
// when the source cannot be opened or sized, or when the copy fails.
bool CRecoverFile::_CopyFileLite(const std::string& source, const std::string& target) {
  OV_LOG(kLogTrace, "CRecoverFile::_CopyFileLite - Start");
  bool result = false;
  if (_IsStopped()) {
    OV_LOG(kLogError, "CRecoverFile::_CopyFileLite - 転送中断 %s -> %s", source.c_str(),
           target.c_str());
  } else if (IsMissing(source)) {
    result = true;  // nothing to copy
  } else {
    CWinFileSystemLib files(_abort_event);
    CFileHandle file =
        files.CreateFile_Recover(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size = {};
    if (!file) {
      // Only a missing source is nothing to copy; one that cannot be read
      // is a failed copy.
      _last_error = files.LastError();
      OV_LOG(kLogError, "CRecoverFile::_CopyFileLite - CreateFile失敗 0x%08X %s -> %s",
             static_cast<unsigned>(_last_error), source.c_str(), target.c_str());
      // ERROR_FILE_NOT_FOUND here means the source went away between the check above and the open,
      // which again leaves nothing to copy.
      result = _last_error == ERROR_FILE_NOT_FOUND;
    } else if (!GetFileSizeEx(file.Get(), &size)) {
      // A source whose size cannot be read would count as 0 or as junk.
      _last_error = GetLastError();
      OV_LOG(kLogError, "CRecoverFile::_CopyFileLite - CopyFile失敗 0x%08X %s -> %s",
             static_cast<unsigned>(_last_error), source.c_str(), target.c_str());
    } else {
      // The size is taken before the copy, and the handle is released before CopyFileOntoCard
      // works on the source itself.
      file.Reset();
      result = CopyFileOntoCard(files, source, target);
      if (result) {
        // Only what lies on the card counts towards the transfer's share.
        _copied += static_cast<uint64_t>(size.QuadPart);
      } else {
        _last_error = files.LastError();
        OV_LOG(kLogError, "CRecoverFile::_CopyFileLite - CopyFile失敗 0x%08X %s -> %s",
               static_cast<unsigned>(_last_error), source.c_str(), target.c_str());
      }
    }
  }
  OV_LOG(kLogInfo, "CRecoverFile::_CopyFileLite - End(%d)", result ? 1 : 0);
  return result;
}

// Sums the file as it lies, in reads of kCrcChunk, and compares the sum with the low 16 bits of
// crc, so 0x0001ABCD is checked against 0xABCD. A mismatch returns false without changing
// _last_error.
bool CRecoverFile::_CrcCheck(const std::string& path, uint32_t crc) {
  OV_LOG(kLogTrace, "CRecoverFile::_CrcCheck - Start");
  CWinFileSystemLib files(_abort_event);
  const FileCrc16 sum = SumFileCrc16(files, path, kCrcChunk);
  bool result = false;
  if (sum.status == FileCrc16::kNoMemory) {
    _last_error = sum.error;
    OV_LOG(kLogError, "CRecoverFile::_CrcCheck - ファイル妥当性チェック メモリ確保失敗[ERR:0x%08X]",
           static_cast<unsigned>(_last_error));
  } else if (sum.status != FileCrc16::kSummed) {
    // Any status other than kSummed and kNoMemory is logged as a read failure.
    _last_error = sum.error;
    OV_LOG(kLogError, "CRecoverFile::_CrcCheck - ファイル妥当性チェック 読み込み失敗[ERR:0x%08X]",
           static_cast<unsigned>(_last_error));
  } else if (sum.crc != (crc & 0xFFFF)) {
    OV_LOG(kLogError, "CRecoverFile::_CrcCheck - ファイル妥当性チェック 不一致 CONF:%04X FILE:%04X",
           static_cast<unsigned>(crc & 0xFFFF), static_cast<unsigned>(sum.crc));
  } else {
    result = true;
  }
  OV_LOG(kLogInfo, "CRecoverFile::_CrcCheck - End(%d)", result ? 1 : 0);
  return result;
}

// Checks a file by the sum taken while _JoinPieces wrote it. It falls back to _CrcCheck, which
// reads the whole file, when no sum was kept, the path differs, the file's attributes cannot be
// read, or its size differs from what was written.
bool CRecoverFile::_RebuiltCrcCheck(const std::string& path, uint32_t crc) {
  // The sum holds for the file only while it is all that was written there.
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  // Paths are compared as exact strings, so the same file named with another spelling is read
  // again.
  if (!_rebuilt.summed || _rebuilt.path != path ||
      !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.nFileSizeLow | (static_cast<uint64_t>(data.nFileSizeHigh) << 32)) != _rebuilt.size) {
    return _CrcCheck(path, crc);
  }
  OV_LOG(kLogTrace, "CRecoverFile::_CrcCheck - Start");
  // A mismatch leaves _last_error as it was, as in _CrcCheck.
  const bool result = _rebuilt.crc == (crc & 0xFFFF);
  if (!result) {
    OV_LOG(kLogError, "CRecoverFile::_CrcCheck - ファイル妥当性チェック 不一致 CONF:%04X FILE:%04X",
           static_cast<unsigned>(crc & 0xFFFF), static_cast<unsigned>(_rebuilt.crc));
  }
  OV_LOG(kLogInfo, "CRecoverFile::_CrcCheck - End(%d)", result ? 1 : 0);
  return result;
}

// Removes a folder and everything in it. A path that is not a folder, whether missing or a file,
// counts as removed and returns true.
bool CRecoverFile::_RemoveDirectoryAll(const std::string& folder) {
  std::string path = folder;
  // The backslash is added before both the test and the removal, so both see the same folder path.
  AppendBackslash(path);
  if (!PathIsDirectory(path)) return true;
  CWinFileSystemLib files(_abort_event);
  return files.RemoveDirectoryAll_RecoverA(path.c_str(), TRUE) != FALSE;
}
