// The pieces of the data download: the resume check of a piece already on
// the PC (the file read for its CRC-16), the fetch of the missing ones with
// their CRC-16 check (summed as they are written) and retries, the speed
// samples and the progress. See DownloadDataFromList.h.
#include <numeric>

#include "CoreMessages.h"
#include "Folders.h"
#include "Log.h"
#include "WinFileSystemLib.h"
#include "map/DownloadDataFromList.h"
#include "map/FileCrc16.h"
#include "map/MapDataPaths.h"

// Returns true only when the file exists, is not a folder, has exactly size bytes, opens, and sums
// to the low 16 bits of crc. An existing file that fails the size or the sum is deleted, so the
// piece is fetched whole. An empty path or a missing file returns false and deletes nothing.
bool CDownloadDataFromList::_IsValidateFile(uint32_t crc, uint32_t size, const std::string& path) {
  OV_LOG(kLogTrace, "CDownloadDataFromList::_IsValidateFile - Start");
  bool valid = false;
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!path.empty() && GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // The two 32-bit halves make the 64-bit size. A file of 4 GiB or more can never equal the
    // 32-bit size, so it is always deleted.
    const uint64_t on_disk = data.nFileSizeLow | (static_cast<uint64_t>(data.nFileSizeHigh) << 32);
    CWinFileSystemLib files;
    if (on_disk != size) {
      files.DeleteFile_Recover(path.c_str());
      OV_LOG(kLogInfo,
             "CDownloadDataFromList::_IsValidateFile - 前回ダウンロード中断ファイルの削除");
      OV_LOG(kLogTrace, "\t%s SRC:%dbyte NEW:%dbyte", path.c_str(), static_cast<int>(on_disk),
             static_cast<int>(size));
    } else {
      const FileCrc16 sum = SumFileCrc16(files, path, kCrcChunk);
      // Only the low 16 bits of crc are compared: crc 0x0001ABCD matches a sum of 0xABCD.
      valid = sum.status != FileCrc16::kOpenFailed && sum.crc == (crc & 0xFFFF);
      // A file that cannot be read is fetched again like a broken one.
      if (!valid) {
        files.DeleteFile_Recover(path.c_str());
        OV_LOG(kLogInfo,
               "CDownloadDataFromList::_IsValidateFile - 前回ダウンロード中断ファイルの削除");
      }
    }
  }
  OV_LOG(kLogTrace, "CDownloadDataFromList::_IsValidateFile - End");
  return valid;
}

// The file is read in chunks of kCrcChunk bytes. An open failure, an empty file or a memory
// failure gives -1. A match gives 0 only when the whole file was summed.
int CDownloadDataFromList::_CheckCrc(const std::string& path, uint32_t crc) {
  CWinFileSystemLib files;
  const FileCrc16 sum = SumFileCrc16(files, path, kCrcChunk);
  if (sum.status == FileCrc16::kOpenFailed || sum.size == 0) return -1;
  if (sum.status == FileCrc16::kNoMemory) {
    OV_LOG(kLogError, "メモリ確保失敗 ERR:0x%08X", static_cast<unsigned>(sum.error));
    return -1;
  }
  // A read failure is logged here and then ends in 253, because its status is not kSummed.
  if (sum.status == FileCrc16::kReadFailed) {
    OV_LOG(kLogError, "CRCチェック時の読み込み失敗 SIZE:%d DONE:%d ERR:0x%08X",
           static_cast<int>(sum.size), static_cast<int>(sum.done),
           static_cast<unsigned>(sum.error));
  }
  if (sum.crc == (crc & 0xFFFF) && sum.status == FileCrc16::kSummed) return 0;
  OV_LOG(kLogError, "ダウンロードデータCRCエラー！ CRC:%08X, DATACRC:%08X FileSize:%dbyte",
         static_cast<unsigned>(crc), static_cast<unsigned>(sum.crc), static_cast<int>(sum.size));
  return 253;
}

// The sum taken while writing is trusted only when something was written and the file is a plain
// file of exactly that size; any other case reads the file whole.
int CDownloadDataFromList::_CheckWrittenCrc(const std::string& path, uint32_t crc) const {
  // A file that could not be removed before the request holds its old bytes
  // in front of what was written: its size tells, and it is read whole.
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (_written.size == 0 || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (data.nFileSizeLow | (static_cast<uint64_t>(data.nFileSizeHigh) << 32)) != _written.size) {
    return _CheckCrc(path, crc);
  }
  const uint16_t sum = _written.crc.GetCrc();
  if (sum == (crc & 0xFFFF)) return 0;
  OV_LOG(kLogError, "ダウンロードデータCRCエラー！ CRC:%08X, DATACRC:%08X FileSize:%dbyte",
         static_cast<unsigned>(crc), static_cast<unsigned>(sum), static_cast<int>(_written.size));
  return 253;
}

// Fetches the pieces in list order and stops at the first failure or abort. It returns 1 only when
// every piece was fetched. A set with no pieces left gets 100 written and posted here, because
// _PieceDone, which writes the percentages otherwise, never runs for it.
int CDownloadDataFromList::_DataDownload(PendingDownload* set) {
  OV_LOG(kLogTrace, "CDownloadDataFromList::_DataDownload - Start");
  int result = 1;
  if (set->pieces.empty()) {
    _WriteManageRecord(set, 100);
    _PostPercentage();
  }
  for (const PendingPiece& piece : set->pieces) {
    // The abort is checked before each piece, so an abort that comes during a fetch takes effect
    // at the next piece at the latest.
    if (_IsAborted()) {
      OV_LOG(kLogInfo, "%s", kPieceTexts.user_cancel);
      _error.code = kPieceAborted;
      result = 0;
      break;
    }
    if (!_FetchPiece(set, piece)) {
      result = 0;
      break;
    }
  }
  OV_LOG(kLogTrace, "CDownloadDataFromList::_DataDownload - End");
  return result;
}

CWinHttpWrapper& CDownloadDataFromList::_Client() {
  if (!_http) {
    _http = std::make_unique<CWinHttpWrapper>();
    _http->KeepSession(true);
  }
  return *_http;
}

// attempt is shared with _Exchange, so transfer retries and CRC retries count against one limit.
// With _retry_limit 2 and no transfer retries, mismatches at attempts 0, 1 and 2 end on the third
// with kPieceCrcFailed.
int CDownloadDataFromList::_FetchPiece(PendingDownload* set, const PendingPiece& piece) {
  CWinFileSystemLib files(_setting.run.abort_event);
  // The piece's folder may not exist yet on a first download.
  const std::string folder = FolderOfPath(piece.local_path);
  // A failure to create the folder is only logged; the fetch goes on.
  if (!folder.empty() && !CreateDirectories(folder)) {
    OV_LOG(kLogError, "CDownloadDataFromList::_DataDownload - フォルダ作成失敗[ERR:0x%08X] %s",
           static_cast<unsigned>(GetLastError()), folder.c_str());
  }
  CWinHttpWrapper& http = _Client();
  uint32_t attempt = 0;
  for (;;) {
    // The clock is read anew for each try, so the sample of a good try leaves out the earlier
    // tries and their pauses.
    const DWORD started = _setting.tick();
    if (!_Exchange(http, kPieceTexts, piece.url, std::string(), &piece.local_path, false,
                   &attempt)) {
      files.DeleteFile_Recover(piece.local_path.c_str());
      return 0;
    }
    const int check = _CheckWrittenCrc(piece.local_path, piece.crc);
    if (check == 0) {
      _PieceDone(set, piece, started);
      return 1;
    }
    files.DeleteFile_Recover(piece.local_path.c_str());
    OV_LOG(kLogError,
           "CDownloadDataFromList::_DataDownload - データダウンロード取得時のデータエラー[SIZE:%d] "
           "[ANLERR:0x%08X]URI:%s",
           static_cast<int>(piece.size), static_cast<unsigned>(check), piece.url.c_str());
    if (attempt >= _retry_limit) {
      _error.code = kPieceCrcFailed;
      return 0;
    }
    ++attempt;
    OV_LOG(kLogInfo, "CDownloadDataFromList::_DataDownload - CRCチェック時リトライ%d回目",
           static_cast<int>(attempt));
    if (!_PauseBeforeRetry()) {
      OV_LOG(kLogInfo, "%s", kPieceTexts.user_cancel);
      _error.code = kPieceAborted;
      return 0;
    }
  }
}

void CDownloadDataFromList::_PieceDone(PendingDownload* set, const PendingPiece& piece,
                                       DWORD started) {
  _done += piece.size;
  // Unsigned subtraction keeps elapsed right across a tick wraparound. The floor of 1 ms avoids a
  // division by zero. Example: 204800 bytes in 400 ms give 1000/400*204800 = 512000 bytes a
  // second.
  DWORD elapsed = _setting.tick() - started;
  if (elapsed <= 1) elapsed = 1;
  const double speed = 1000.0 / elapsed * piece.size;
  // Only pieces of at least kMinSampledPiece bytes are sampled. The window keeps the latest
  // kMaxSpeedSamples samples and drops the oldest.
  if (piece.size >= kMinSampledPiece) {
    if (_speeds.size() >= kMaxSpeedSamples) _speeds.erase(_speeds.begin());
    _speeds.push_back(speed);
  }
  if (!_speeds.empty()) {
    const double mean = std::accumulate(_speeds.begin(), _speeds.end(), 0.0) / _speeds.size();
    _average_speed = mean >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(mean);
  }
  OV_LOG(kLogTrace, "＠＠ DL速度単体 %10.2f SIZE:%d, DL速度平均 %10.2f", speed,
         static_cast<int>(piece.size), static_cast<double>(_average_speed));
  _SendProgress(piece.size, 0);

  set->present += piece.size;
  // The percentage truncates: present 150 of total 400 gives 37. A zero total gives 0. The file
  // and the post are written only when the value changes.
  const uint8_t percent = set->total ? static_cast<uint8_t>(set->present * 100 / set->total) : 0;
  if (percent != set->percent_written) {
    _WriteManageRecord(set, percent);
    _PostPercentage();
  }
}
