// The music charge; see MusicCharge.h.
#include "music/MusicCharge.h"

#include "ChargeKind.h"
#include "Handle.h"
#include "Log.h"
#include "MusicFileUtil.h"
#include "StringUtil.h"
#include "music/CardMusicPlan.h"
#include "music/MusicFileLibImpl.h"
#include "util/CoreFileUtil.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cwctype>

using libmusic::CMusicFileInfo;
using libmusic::CMusicFileInfoList;
using libmusic::CMusicFolderInfo;
using libmusic::CMusicFolderInfoList;

namespace {

// The charge's own result codes.
constexpr uint32_t kCodeAbort = 1235;
// Finalize posts this code unchanged and records a failed history entry that carries no code.
// kCodeFailed instead takes Finalize's default branch, which records the code or turns it into
// NOSD when the card is gone.
constexpr uint32_t kCodeSelectionFailed = 17;
constexpr uint32_t kCodeFailed = 16;

// _IsLimitOver stops any plan past this many files, whatever the settings allow.
constexpr std::int64_t kMaxChargeFiles = 5000;
// Applies only in random mode (auto charge type 1): planned bytes may not pass 2 GiB.
constexpr std::uint64_t kRandomCapBytes = 0x80000000ull;
// The settings give the size limit in MB; this turns it into bytes.
constexpr std::uint64_t kMebibyte = 1048576;

// The "%u GB + %u Byte" halves of a byte count.
unsigned Gigabytes(std::uint64_t bytes) { return static_cast<unsigned>(bytes >> 30); }
// Low 30 bits of the count. Together with Gigabytes, 3 GiB plus 5 bytes logs as 3 and 5.
unsigned RestBytes(std::uint64_t bytes) { return static_cast<unsigned>(bytes & 0x3FFFFFFFu); }

std::string ForLog(const std::wstring& path) { return ToMultiByte(path); }

// Joins the two 32-bit halves so that two FILETIMEs can be subtracted as counts of 100-ns ticks.
std::uint64_t ToUint64(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Days since 1899-12-30 (an OLE automation date); 0 for a time that is not
// one (never set).
double OleDate(const SYSTEMTIME& time) {
  // Built once, on the first call, and reused: the FILETIME of the OLE epoch.
  static const std::uint64_t epoch = [] {
    SYSTEMTIME base = {};
    base.wYear = 1899;
    base.wMonth = 12;
    base.wDay = 30;
    FILETIME file_time = {};
    SystemTimeToFileTime(&base, &file_time);
    return ToUint64(file_time);
  }();
  FILETIME file_time = {};
  // A time that does not convert gives 0, the same value as a time before the epoch.
  if (!SystemTimeToFileTime(&time, &file_time)) return 0.0;
  const std::uint64_t value = ToUint64(file_time);
  if (value < epoch) return 0.0;
  // FILETIME ticks are 100 ns, so 864000000000 ticks make one day. Noon on the epoch day gives
  // 0.5.
  return static_cast<double>(value - epoch) / 864000000000.0;
}

// True only for exactly "." or "..". A name such as ".hidden" is still listed and searched.
bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Compares from the last dot, and the extension includes its dot. "a.b.mp3" matches ".MP3";
// "song", which has no dot, fails.
bool ExtensionEquals(const wchar_t* name, const wchar_t* extension) {
  if (!extension) return true;
  const wchar_t* dot = std::wcsrchr(name, L'.');
  if (!dot) return false;
  for (; *dot && *extension; ++dot, ++extension) {
    if (std::towlower(*dot) != std::towlower(*extension)) return false;
  }
  // Both strings must end together: ".mp3x" against ".mp3" stops at 'x' against 0 and fails.
  return *dot == *extension;
}

// Sums raw byte sizes from index from to the end, with no cluster rounding.
std::uint64_t TotalSize(const std::vector<const CMusicFileInfo*>& files, size_t from = 0) {
  std::uint64_t total = 0;
  for (size_t i = from; i < files.size(); ++i) total += files[i]->size;
  return total;
}

// What the first count files take of a card of that cluster size.
std::uint64_t CardBytesOf(const std::vector<const CMusicFileInfo*>& files, size_t count,
                          std::uint64_t cluster) {
  std::uint64_t total = 0;
  // Each file is rounded up to whole clusters, which is what deleting it gives back to the card.
  for (size_t i = 0; i < count && i < files.size(); ++i) {
    total += libmusic::CardBytesFor(files[i]->size, cluster);
  }
  return total;
}

}  // namespace

// Descending newest_time, so std::sort puts the folder that holds the latest file first.
bool CompareMusicFolderNewFirst(const CMusicFolderInfo* a, const CMusicFolderInfo* b) {
  return a->newest_time > b->newest_time;
}

bool CompareMusicFileInAlbumOrder(const CMusicFileInfo* a, const CMusicFileInfo* b) {
  // A file with no album sorts after every file that has one.
  if (a->album.empty() != b->album.empty()) return !a->album.empty();
  if (a->album != b->album) return a->album < b->album;
  // The cast to unsigned turns a negative track number into a huge value, so it sorts after every
  // real track.
  const unsigned track_a = static_cast<unsigned>(a->track_number);
  const unsigned track_b = static_cast<unsigned>(b->track_number);
  if (track_a != track_b) return track_a < track_b;
  // Files that tie on album and track are ordered by full path.
  return a->file_name < b->file_name;
}

// Seeded from the current time in seconds.
void CMusicCharge::CRandomGenerator::Seed() { srand(static_cast<unsigned>(time(nullptr))); }

std::int64_t CMusicCharge::CRandomGenerator::operator()(std::int64_t n) {
  // Scales rand() from 0..32767 to 0..n. The % n folds the single top value n back to 0. Shuffle
  // clamps anything outside its range.
  return static_cast<std::int64_t>(rand() / 32767.0 * static_cast<double>(n)) % n;
}

CMusicCharge::CMusicCharge()
    : CCharge(CHARGE_KIND_MUSIC), _random(std::make_unique<CRandomGenerator>()) {}

// The worker must be gone before the members it uses.
CMusicCharge::~CMusicCharge() { ReapThread(); }

// One clock serves both the interval check and the saved last-charge time, so the two compare on
// the same source.
SYSTEMTIME CMusicCharge::Now() const {
  if (_clock) return _clock();
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

bool CMusicCharge::FindFilesByExt(std::vector<std::wstring>* list, const wchar_t* folder,
                                  const wchar_t* extension) {
  // Only null arguments fail at this level; they are logged with the invalid-parameter code.
  if (!folder || !list) {
    OV_LOG(kLogError, "CMusicCharge::FindFilesByExt - error[%08X]",
           static_cast<unsigned>(ERROR_INVALID_PARAMETER));
    return false;
  }
  const std::wstring base = folder;
  WIN32_FIND_DATAW entry = {};
  // Lists every entry with \* and filters by extension itself, so sub-folders are seen and
  // searched as well.
  CFindHandle find(FindFirstFileW((base + L"\\*").c_str(), &entry));
  if (!find) {
    OV_LOG(kLogError, "CMusicCharge::FindFilesByExt - error[%08X]",
           static_cast<unsigned>(GetLastError()));
    // A folder that cannot be listed is logged and counts as empty, so the call still returns
    // true.
    return true;
  }
  do {
    if (IsDotEntry(entry.cFileName)) continue;
    const std::wstring path = base + L'\\' + entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A failure deep in the tree returns false at once; list keeps whatever was appended before
      // it.
      if (!FindFilesByExt(list, path.c_str(), extension)) return false;
    } else if (ExtensionEquals(entry.cFileName, extension)) {
      list->push_back(path);
    }
  } while (FindNextFileW(find.Get(), &entry));
  return true;
}

uint32_t CMusicCharge::_Proc() {
  // The settings are reloaded on every run, so changes made between runs apply to the interval
  // check.
  _settings.LoadMusic();
  // Too soon: skip is reported, but success is returned, and no history entry or last-charge time
  // is written.
  if (!_IsChargeInterval()) {
    _NotifyError(CHARGE_RESULT_SKIP, 0);
    return CHARGE_RESULT_SUCCESS;
  }
  if (!_IsExistSD()) {
    OV_LOG(kLogInfo, "リスト作成時のSD無し");
    // Returned before Initialize, so no start entry goes into the history.
    return CHARGE_RESULT_NOSD;
  }
  // Clears the lists and flags that the selection appends to; it must run first.
  Initialize();
  // Phase 3 with step equal to total gives 100*5/100+10 = 15 percent.
  _NotifyProgress(3, 1, 1);

  CMusicFileLibImpl lib(_pc_folder, _sd_folder, this);
  bool selected = false;
  // Type 0 refills newest first; any other value runs the random exchange.
  if (_settings.GetAutoChargeType() == 0) {
    OV_LOG(kLogInfo, "更新日時の新しい順");
    selected = _SelectFilesNewFirst(lib);
  } else {
    OV_LOG(kLogInfo, "ランダムに並べ替え");
    selected = _SelectFilesRandom(lib);
  }
  if (!selected) {
    // Nothing has been deleted or copied yet. An abort seen during selection finalizes as an
    // abort; any other failure finalizes as a failed selection.
    Finalize(_abort_seen ? kCodeAbort : kCodeSelectionFailed, 0);
    return CHARGE_RESULT_SUCCESS;
  }

  OV_LOG(kLogInfo, "削除処理開始（%d 個）", static_cast<int>(_delete_list.size()));
  // The card is checked again before each step that writes to it, because it can be removed while
  // the selection runs.
  if (!_IsExistSD()) {
    OV_LOG(kLogInfo, "データ削除時のSD無し");
    return CHARGE_RESULT_NOSD;
  }
  OV_LOG(kLogInfo, "◆SDの音楽ファイル削除開始");
  // Emptied folders go: they would count against the card's folder limit.
  const bool deleted = lib.DeleteMusicFile(_delete_list, true);
  OV_LOG(kLogInfo, "◆SDの音楽ファイル削除完了");
  // A failed deletion ends the run before any transfer starts.
  if (!deleted) return FinishFailedStep(lib);
  // Phase 4 done: 100*15/100+15 = 30 percent.
  _NotifyProgress(4, 1, 1);

  OV_LOG(kLogInfo, "転送処理開始（%d 個）", static_cast<int>(_transfer_list.size()));
  if (!_IsExistSD()) {
    OV_LOG(kLogInfo, "データ転送開始時のSD無し");
    return CHARGE_RESULT_NOSD;
  }
  OV_LOG(kLogInfo, "◆PCからSDへファイル転送開始");
  const bool transferred = lib.TransferFile(_transfer_list);
  OV_LOG(kLogInfo, "◆PCからSDへファイル転送完了");
  // The plan counted the room as the copy does, so a shortfall means the
  // card changed meanwhile or files failed: it must show in the log, the
  // more so as a card that fills after a copy still counts as success.
  const int planned = static_cast<int>(_transfer_list.size());
  const int copied = lib.GetTransferredCount();
  if (copied < planned) {
    OV_LOG(kLogError, "転送予定%d個のうち%d個を転送できませんでした（転送済み %d個）", planned,
           planned - copied, copied);
  }
  if (!transferred) {
    // Any error other than a full card ends the run as an abort or a failure.
    if (lib.GetErrorCode() != libmusic::kMusicErrorCardFull) return FinishFailedStep(lib);
    // A card that fills is no failure once songs went onto it: what was
    // copied stays. With none copied the run has only emptied or kept the
    // card; counted as done, it would hold the next charge off for a whole
    // period.
    if (copied == 0) {
      Finalize(kCodeFailed, ERROR_DISK_FULL);
      return CHARGE_RESULT_SUCCESS;
    }
  }
  // Phase 5 done gives 99 percent; only a successful Finalize posts 100.
  _NotifyProgress(5, 1, 1);
  // Both lists empty means NODATA. It is recorded as done but does not save the last-charge time,
  // so the next run is not held off.
  const bool nothing = _delete_list.empty() && _transfer_list.empty();
  Finalize(nothing ? CHARGE_RESULT_NODATA : CHARGE_RESULT_SUCCESS, 0);
  return CHARGE_RESULT_SUCCESS;
}

// Abort maps to kCodeAbort; any other library error maps to kCodeFailed with the library's system
// error. The manager always gets success, and the real outcome goes out through Finalize.
uint32_t CMusicCharge::FinishFailedStep(const CMusicFileLibImpl& lib) {
  if (lib.GetErrorCode() == libmusic::kMusicErrorAborted) {
    Finalize(kCodeAbort, 0);
  } else {
    Finalize(kCodeFailed, lib.GetSystemError());
  }
  return CHARGE_RESULT_SUCCESS;
}

bool CMusicCharge::_IsChargeInterval() {
  const int interval = _settings.GetChargeInterval();
  // An interval of zero or less means there is no limit.
  if (interval <= 0) return true;
  // Measured in days. With an interval of 7 and a last charge 3.5 days ago, passed is 3.5 and the
  // run is skipped.
  const double passed = OleDate(Now()) - OleDate(_settings.GetLastAutoCharge());
  // A last charge in the future (a clock set back) says nothing: run.
  if (passed < 0.0 || passed >= interval) return true;
  OV_LOG(kLogInfo, "Auto-Charge Interval Shortage : setting[%d] passed[%f]", interval, passed);
  return false;
}

void CMusicCharge::Initialize() {
  OV_LOG(kLogInfo, "CMusicCharge::Initialize - Start Auto-Charge.");
  _last_progress = 0;
  _abort_seen = 0;
  _transfer_list.clear();
  _delete_list.clear();
  _pc_folder = _settings.GetMusicFolderW();
  while (_pc_folder.size() > 3 && _pc_folder.back() == L'\\') _pc_folder.pop_back();
  _sd_folder = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(GetDriveLetter()));
  // Created when missing, so the listings and copies that follow have a folder to use.
  if (!PathIsDirectory(_sd_folder)) PathCreateDirectory(_sd_folder);

  // Left-overs of copies a crash interrupted.
  std::vector<std::wstring> left_overs;
  // A case-insensitive ".TMP" match over the whole card music tree, sub-folders included.
  FindFilesByExt(&left_overs, _sd_folder.c_str(), L".TMP");
  for (const std::wstring& path : left_overs) DeleteFileW(path.c_str());

  _SaveHistory(kHistoryStart, 0, 0, 0, 0);
}

void CMusicCharge::Finalize(uint32_t code, DWORD system_error) {
  // posted is what _NotifyError sends. recorded is the code saved in history and is set only in
  // the default branch.
  uint32_t posted = code;
  LPARAM detail = 0;
  HistoryStage stage = kHistoryFailed;
  uint32_t recorded = 0;
  switch (code) {
    case CHARGE_RESULT_SUCCESS:
      CCharge::_NotifyProgress(100);
      // Only a full success saves the last-charge time, which starts a new interval.
      _settings.SaveLastAutoCharge(Now());
      stage = kHistoryDone;
      break;
    // Recorded as done, but the time is not saved, so an empty run does not delay the next one.
    case CHARGE_RESULT_NODATA:
      stage = kHistoryDone;
      break;
    case kCodeAbort:
      posted = CHARGE_RESULT_ABORT;
      stage = kHistoryAborted;
      break;
    case kCodeSelectionFailed:
      break;
    default:
      // A failure with the card still present posts kCodeFailed with the system error; with the
      // card gone it posts NOSD.
      if (_IsExistSD()) {
        posted = kCodeFailed;
        detail = static_cast<LPARAM>(system_error);
      } else {
        posted = CHARGE_RESULT_NOSD;
      }
      recorded = posted;
      break;
  }
  _NotifyError(posted, detail);
  _SaveHistory(stage, recorded, 0, 0, 0);
  // Progress returns to zero so that the next run's bar can rise from the start again.
  _transfer_list.clear();
  _delete_list.clear();
  _last_progress = 0;
  OV_LOG(kLogInfo, "CMusicCharge::Finalize - End Auto-Charge. [%08X]", static_cast<unsigned>(code));
}

// count and bytes are totals with the candidate file already included. With a 100 MB limit, the
// check trips once bytes exceed 104857600.
bool CMusicCharge::_IsLimitOver(std::int64_t count, std::uint64_t bytes) {
  if (count > kMaxChargeFiles) {
    OV_LOG(kLogInfo, "最大ファイル数に達しました。");
    return true;
  }
  if (_settings.GetAutoChargeType() == 1 && bytes > kRandomCapBytes) {
    OV_LOG(kLogInfo, "ランダム転送の上限に達しました。");
    return true;
  }
  const int limit = _settings.GetChargeLimit();
  // A negative size setting counts as 0, so any file at all trips the check.
  if (limit == 1 &&
      bytes > static_cast<std::uint64_t>(std::max(_settings.GetLimitSize(), 0)) * kMebibyte) {
    OV_LOG(kLogInfo, "ファイルサイズ制限（%d MB）に達しました。", _settings.GetLimitSize());
    return true;
  }
  // Limit type 2 caps the file count; any other limit type adds no cap here.
  if (limit == 2 && count > _settings.GetLimitFileCount()) {
    OV_LOG(kLogInfo, "ファイル数制限（%d 個）に達しました。", _settings.GetLimitFileCount());
    return true;
  }
  return false;
}

void CMusicCharge::_NotifyProgress(int phase, int step, int total) {
  // Turns step/total into 0..100. step >= total gives 100, so a total of 0 is never divided by.
  const int c = step < 0 ? 0 : step >= total ? 100 : static_cast<int>(step * 100LL / total);
  int percent = 0;
  // The phases take the bands 0–5, 5–10, 10–15, 15–30 and 30–99 percent.
  switch (phase) {
    case 1:
      percent = c * 5 / 100;
      break;
    case 2:
      percent = c * 5 / 100 + 5;
      break;
    case 3:
      percent = c * 5 / 100 + 10;
      break;
    case 4:
      percent = c * 15 / 100 + 15;
      break;
    case 5:
      percent = c * 69 / 100 + 30;
      break;
    default:
      return;
  }
  // Progress only rises: an equal or lower value is dropped and not posted.
  if (percent <= _last_progress) return;
  OV_LOG(kLogInfo, "ミュージックチャージ進捗：%3d ％", percent);
  CCharge::_NotifyProgress(static_cast<uint32_t>(percent));
  _last_progress = percent;
}

bool CMusicCharge::AbortSeen() {
  if (!_IsAbort()) return false;
  // The flag stays set, so after a failed selection _Proc can tell that it was an abort.
  _abort_seen = 1;
  return true;
}

bool CMusicCharge::PcFolderPresent() const {
  // A missing folder (an unplugged drive) must not pass for an empty one:
  // the card would be emptied to match it. Nor may the PC's music be the
  // card's: its files would be deleted before they were copied.
  const bool on_card =
      _pc_folder.size() >= 2 && _pc_folder[1] == L':' &&
      std::towupper(_pc_folder[0]) == std::towupper(static_cast<wchar_t>(GetDriveLetter()));
  if (!_pc_folder.empty() && !on_card && PathIsDirectory(_pc_folder)) return true;
  OV_LOG(kLogError, "PC音楽フォルダ無し [%s]", ForLog(_pc_folder).c_str());
  return false;
}

CMusicCharge::CardRoom CMusicCharge::RoomAfter(std::uint64_t deleted_bytes, std::uint64_t cluster) {
  CardRoom room;
  // deleted_bytes must be cluster-rounded, because each deletion frees whole clusters.
  room.free = libmusic::GetDriveFreeSpace(_sd_folder.c_str()) + deleted_bytes;
  room.cluster = cluster;
  return room;
}

bool CMusicCharge::CardRoom::FitsCopy(std::uint64_t size) const {
  return libmusic::FitsCardRoom(Left(), size);
}

void CMusicCharge::CardRoom::AddCopy(std::uint64_t size, bool makes_folder) {
  // FitsCopy held: the left room covers the file and the spare.
  margin = std::min(margin, Left() - size - libmusic::kCardSpareBytes);
  // The size is rounded up to whole clusters, plus one cluster when the copy makes a new folder.
  used += libmusic::CardBytesFor(size, cluster) + (makes_folder ? cluster : 0);
}

bool CMusicCharge::CardRoom::FitsKept(std::uint64_t size) const {
  // A file that stays needs no spare of its own: it is on the card already.
  const std::uint64_t taken = libmusic::CardBytesFor(size, cluster);
  // The file must fit both what is left and the margin, so every planned copy still finds its
  // file's room and its spare.
  return taken <= Left() && taken <= margin;
}

void CMusicCharge::CardRoom::AddKept(std::uint64_t size) {
  const std::uint64_t taken = libmusic::CardBytesFor(size, cluster);
  used += taken;
  // UINT64_MAX means no copy has been planned yet, so the margin stays unbounded.
  if (margin != UINT64_MAX) margin -= taken;
}

bool CMusicCharge::ListCard(CMusicFileLibImpl& lib, CMusicFileInfoList* card) {
  // A failed listing marks an abort when the library reports one, so _Proc finalizes as an abort
  // rather than a failed selection.
  if (lib.FindMusicFiles(card, _sd_folder.c_str(), nullptr, true)) return true;
  if (lib.GetErrorCode() == libmusic::kMusicErrorAborted) _abort_seen = 1;
  return false;
}

void CMusicCharge::Shuffle(FileRefs* files) {
  // A Fisher–Yates shuffle from the front: element i swaps with a random index in 0..i.
  for (size_t i = 1; i < files->size(); ++i) {
    std::int64_t j = (*_random)(static_cast<std::int64_t>(i + 1));
    // If a supplied generator returns an index out of range, element i stays where it is.
    if (j < 0 || j > static_cast<std::int64_t>(i)) j = static_cast<std::int64_t>(i);
    std::swap((*files)[i], (*files)[static_cast<size_t>(j)]);
  }
}

namespace {

// Logs the stop of a selection at a file that does not fit the room.
void LogNoRoom(std::uint64_t room) {
  OV_LOG(kLogInfo, "これ以上SDカードに入りません（空き容量： %u GB + %u Byte）", Gigabytes(room),
         RestBytes(room));
}

// The card's own limits, beside the caps of the settings: a file for a new
// folder is skipped once the card has all the folders it may have; no file
// goes once it has all the files.
bool StopsAtCardLimit(CCardMusicPlan::Fit fit, const std::wstring& path, bool* skip) {
  *skip = false;
  // The file limit ends the whole selection. The folder limit only skips this file, because later
  // files may go into folders that already exist.
  if (fit == CCardMusicPlan::Fit::kTooManyFiles) {
    OV_LOG(kLogInfo, "SDの音楽ファイル数が上限（%d 個）に達しました。",
           libmusic::kMaxCardMusicFiles);
    return true;
  }
  if (fit == CCardMusicPlan::Fit::kTooManyFolders) {
    OV_LOG(kLogInfo, "SDのフォルダ数が上限（%d 個）のため対象外：%s",
           libmusic::kMaxCardMusicFolders, ForLog(path).c_str());
    *skip = true;
  }
  return false;
}

}  // namespace

// Plans to delete the whole card and refill it from the PC. The room is weighed as if every card
// file were already gone.
bool CMusicCharge::_SelectFilesNewFirst(CMusicFileLibImpl& lib) {
  if (!PcFolderPresent()) return false;
  CMusicFileInfoList card;
  if (!ListCard(lib, &card)) return false;
  OV_LOG(kLogInfo, "転送前のSD音楽ファイル数：%d個", static_cast<int>(card.Size()));
  const std::uint64_t cluster = libmusic::GetDriveClusterSize(_sd_folder.c_str());
  std::uint64_t card_bytes = 0;
  std::uint64_t card_taken = 0;
  for (const auto& file : card.Items()) {
    card_bytes += file->size;
    card_taken += libmusic::CardBytesFor(file->size, cluster);
  }
  OV_LOG(kLogInfo, "削除予定ファイル数：%d個 サイズ： %u GB + %u Byte",
         static_cast<int>(card.Size()), Gigabytes(card_bytes), RestBytes(card_bytes));
  CardRoom room = RoomAfter(card_taken, cluster);
  OV_LOG(kLogInfo, "削除後のSDカード空き容量（予想）：%u GB + %u Byte", Gigabytes(room.free),
         RestBytes(room.free));
  _NotifyProgress(1, 1, 1);

  CCardMusicPlan plan;
  // The survey records the card as it is; marking every card file deleted keeps their paths from
  // blocking copies.
  if (!plan.Survey(_sd_folder, [this] { return AbortSeen(); })) return false;
  for (const auto& file : card.Items()) plan.Delete(file->file_name);

  CMusicFolderInfoList folders;
  if (!lib.FindMusicFileFolder(&folders, _pc_folder.c_str(), nullptr)) {
    if (lib.GetErrorCode() == libmusic::kMusicErrorAborted) _abort_seen = 1;
    return false;
  }
  std::vector<const CMusicFolderInfo*> order;
  for (const auto& folder : folders.Items()) order.push_back(folder.get());
  std::sort(order.begin(), order.end(), CompareMusicFolderNewFirst);
  _NotifyProgress(2, 1, 1);

  std::int64_t count = 0;
  std::uint64_t bytes = 0;
  bool full = false;
  for (const CMusicFolderInfo* folder : order) {
    if (full) break;
    if (AbortSeen()) return false;
    FileRefs files;
    for (const auto& file : folder->files.Items()) files.push_back(file.get());
    std::sort(files.begin(), files.end(), CompareMusicFileInAlbumOrder);
    for (const CMusicFileInfo* file : files) {
      if (AbortSeen()) return false;
      const std::wstring card_path = libmusic::MakeTransferPath(file->file_name, nullptr);
      // Two PC folders of one name share a card folder: the first copy wins.
      if (plan.IsTaken(card_path)) continue;
      const std::uint64_t total = bytes + file->size;
      // The first file that would break a cap stops the whole selection; later files are not
      // tried.
      if (_IsLimitOver(count + 1, total)) {
        full = true;
        break;
      }
      // Running out of room also stops the selection, so a smaller later file never jumps the
      // folder order.
      if (!room.FitsCopy(file->size)) {
        LogNoRoom(room.free);
        full = true;
        break;
      }
      bool skip = false;
      if (StopsAtCardLimit(plan.Check(card_path), card_path, &skip)) {
        full = true;
        break;
      }
      if (skip) continue;
      _transfer_list.push_back(file->file_name);
      OV_LOG(kLogInfo, "転送対象[%d]：%s", static_cast<int>(count),
             ForLog(file->file_name).c_str());
      // MakesFolder must be asked before Add, because after Add the plan already holds that
      // folder.
      room.AddCopy(file->size, plan.MakesFolder(card_path));
      plan.Add(card_path);
      bytes = total;
      ++count;
    }
  }
  // The card's songs go only to make way for newer ones: with none to copy
  // the card keeps them, and the run has had nothing to do.
  if (_transfer_list.empty()) {
    OV_LOG(kLogInfo, "転送対象が無いため、SDの音楽ファイル（%d 個）は削除しません",
           static_cast<int>(card.Size()));
    return true;
  }
  // Every card file is deleted. One whose path matches a planned copy is written anew by the
  // transfer, which runs after the deletions.
  for (const auto& file : card.Items()) {
    OV_LOG(kLogInfo, "削除対象[%d]：%s", static_cast<int>(_delete_list.size()),
           ForLog(file->file_name).c_str());
    _delete_list.push_back(file->file_name);
  }
  return true;
}

bool CMusicCharge::_SelectFilesRandom(CMusicFileLibImpl& lib) {
  if (!PcFolderPresent()) return false;
  // Each phase reads the RandomExchange fields that the phase before it filled, so their order is
  // fixed.
  _random->Seed();
  RandomExchange exchange;
  if (!_ListCardShuffled(lib, &exchange)) return false;
  if (!_ChooseDeletions(&exchange)) return false;
  if (!_ChooseTransfers(lib, &exchange)) return false;
  _RescueDeletions(&exchange);
  return true;
}

bool CMusicCharge::_ListCardShuffled(CMusicFileLibImpl& lib, RandomExchange* x) {
  OV_LOG(kLogInfo, "◆転送前のSD音楽ファイル検索開始 [%s]", ForLog(_sd_folder).c_str());
  if (!ListCard(lib, &x->card)) return false;
  OV_LOG(kLogInfo, "◆転送前のSD音楽ファイル検索完了");
  OV_LOG(kLogInfo, "転送前のSD音楽ファイル数：%d個", static_cast<int>(x->card.Size()));
  OV_LOG(kLogInfo, "◆転送前のSD音楽ファイルの並べ替え開始");
  // These pointers refer to infos owned by x->card, which lives in the same struct.
  for (const auto& file : x->card.Items()) x->card_files.push_back(file.get());
  Shuffle(&x->card_files);
  OV_LOG(kLogInfo, "◆転送前のSD音楽ファイルの並べ替え完了");
  _NotifyProgress(1, 1, 1);
  x->card_bytes = TotalSize(x->card_files);
  OV_LOG(kLogInfo, "転送前サイズ： %u GB + %u Byte", Gigabytes(x->card_bytes),
         RestBytes(x->card_bytes));

  if (!x->plan.Survey(_sd_folder, [this] { return AbortSeen(); })) return false;
  // Take marks each card file as present, so PC files with the same card path are skipped, whether
  // the card copy stays or is deleted.
  for (const CMusicFileInfo* file : x->card_files) x->plan.Take(file->file_name);
  return true;
}

bool CMusicCharge::_ChooseDeletions(RandomExchange* x) {
  const FileRefs& card_files = x->card_files;
  size_t& kept_from = x->kept_from;
  std::uint64_t forced = 0;
  // Forced deletions drop files from the front while the remainder still breaks a cap. With 6000
  // files against the 5000-file cap, 1000 files go.
  while (kept_from < card_files.size() &&
         _IsLimitOver(static_cast<std::int64_t>(card_files.size() - kept_from),
                      x->card_bytes - forced)) {
    if (AbortSeen()) return false;
    forced += card_files[kept_from]->size;
    x->plan.Delete(card_files[kept_from]->file_name);
    ++kept_from;
  }
  OV_LOG(kLogInfo, "強制削除： %u GB + %u Byte", Gigabytes(forced), RestBytes(forced));
  const int percent = _settings.GetRandomPercent();
  const std::uint64_t exchange =
      (x->card_bytes - forced) / 100 * static_cast<std::uint64_t>(std::max(percent, 0));
  OV_LOG(kLogInfo, "入替割合：%d％ 入替サイズ： %u GB + %u Byte", percent, Gigabytes(exchange),
         RestBytes(exchange));
  std::uint64_t exchanged = 0;
  // Whole files are taken until the target is met, so the last file can overshoot it.
  while (kept_from < card_files.size() && exchanged < exchange) {
    if (AbortSeen()) return false;
    exchanged += card_files[kept_from]->size;
    x->plan.Delete(card_files[kept_from]->file_name);
    ++kept_from;
  }
  const std::uint64_t deleted = forced + exchanged;
  OV_LOG(kLogInfo, "削除予定ファイル数：%d個 サイズ： %u GB + %u Byte", static_cast<int>(kept_from),
         Gigabytes(deleted), RestBytes(deleted));
  x->kept_bytes = x->card_bytes - deleted;
  x->kept_count = static_cast<std::int64_t>(card_files.size() - kept_from);
  OV_LOG(kLogInfo, "SD内に残す音楽ファイル数：%d個 サイズ：%u GB + %u Byte",
         static_cast<int>(x->kept_count), Gigabytes(x->kept_bytes), RestBytes(x->kept_bytes));
  const std::uint64_t cluster = libmusic::GetDriveClusterSize(_sd_folder.c_str());
  // Only the first kept_from files count as freed, each rounded up to whole clusters.
  x->room = RoomAfter(CardBytesOf(card_files, kept_from, cluster), cluster);
  OV_LOG(kLogInfo, "削除後のSDカード空き容量（予想）：%u GB + %u Byte", Gigabytes(x->room.free),
         RestBytes(x->room.free));
  return true;
}

bool CMusicCharge::_ChooseTransfers(CMusicFileLibImpl& lib, RandomExchange* x) {
  OV_LOG(kLogInfo, "◆転送前のPC音楽ファイルの検索開始");
  CMusicFileInfoList pc;
  if (!lib.FindMusicFiles(&pc, _pc_folder.c_str(), nullptr, true)) {
    if (lib.GetErrorCode() == libmusic::kMusicErrorAborted) _abort_seen = 1;
    return false;
  }
  OV_LOG(kLogInfo, "◆転送前のPC音楽ファイルの検索完了");
  OV_LOG(kLogInfo, "◆転送前のPC音楽ファイルの並べ替え開始");
  FileRefs pc_files;
  for (const auto& file : pc.Items()) pc_files.push_back(file.get());
  Shuffle(&pc_files);
  OV_LOG(kLogInfo, "◆転送前のPC音楽ファイルの並べ替え完了");
  _NotifyProgress(2, 1, 1);

  for (const CMusicFileInfo* file : pc_files) {
    if (AbortSeen()) return false;
    // A file already on the card (kept or to be deleted) or already chosen
    // is skipped before the room is weighed: it would not be copied anyway.
    const std::wstring card_path = libmusic::MakeTransferPath(file->file_name, nullptr);
    if (x->plan.IsTaken(card_path)) continue;
    // The first file that does not fit ends the choosing; smaller files after it are not tried.
    if (!FitsTheRoom(*x, file->size, false)) break;
    bool skip = false;
    if (StopsAtCardLimit(x->plan.Check(card_path), card_path, &skip)) break;
    if (skip) continue;
    _transfer_list.push_back(file->file_name);
    x->room.AddCopy(file->size, x->plan.MakesFolder(card_path));
    x->plan.Add(card_path);
    // The chosen totals feed the cap checks in FitsTheRoom together with the kept totals.
    ++x->chosen_count;
    x->chosen_bytes += file->size;
  }
  return true;
}

void CMusicCharge::_RescueDeletions(RandomExchange* x) {
  // Files planned for deletion stay on the card while there is room left.
  size_t rescue_end = 0;
  // Walks the planned deletions in shuffled order and stops at the first that cannot stay, so the
  // rescued files always form a prefix.
  for (; rescue_end < x->kept_from; ++rescue_end) {
    const CMusicFileInfo* file = x->card_files[rescue_end];
    if (!FitsTheRoom(*x, file->size, true)) break;
    // Its folder may have been given up for a new one. With nothing to
    // copy none was: the card may go back to what it held, even a card
    // that came over its limits.
    if (x->chosen_count > 0 && x->plan.Check(file->file_name) != CCardMusicPlan::Fit::kFits) {
      break;
    }
    // Keep undoes the plan's deletion, so the file's path and folder count as on the card again.
    x->plan.Keep(file->file_name);
    ++x->kept_count;
    x->kept_bytes += file->size;
    // AddKept also lowers the margin, so later rescues cannot eat into a planned copy's room.
    x->room.AddKept(file->size);
  }
  // Only the files that were not rescued become the deletion list.
  for (size_t i = rescue_end; i < x->kept_from; ++i) {
    _delete_list.push_back(x->card_files[i]->file_name);
  }
}

bool CMusicCharge::FitsTheRoom(const RandomExchange& x, std::uint64_t size, bool kept) {
  // The caps see the kept files, the chosen files and this file together; kept picks the room
  // rule.
  if (_IsLimitOver(x.kept_count + x.chosen_count + 1, x.kept_bytes + x.chosen_bytes + size)) {
    return false;
  }
  if (!(kept ? x.room.FitsKept(size) : x.room.FitsCopy(size))) {
    LogNoRoom(x.room.free);
    return false;
  }
  return true;
}
