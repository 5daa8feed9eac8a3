// The map charge's progress; see MapProgress.h.
#include "launcher/MapProgress.h"

#include "ShareMem.h"
#include "StringUtil.h"
#include "launcher/ChargeStatus.h"

namespace mainwin::mapprogress {

namespace {

// An estimate under kShortLeftAtStart seconds at a download start shows as kShownForShortStart.
// Later, once the estimate falls under kShortLeft, the running countdown is kept unless the new
// estimate is larger.
constexpr uint64_t kShortLeftAtStart = 10;
constexpr uint64_t kShownForShortStart = 9;
constexpr uint64_t kShortLeft = 5;
constexpr uint64_t kSpeedAfterSeconds = 10;
constexpr UINT kPercentMs = 5000;
constexpr UINT kSpeedMs = 3000;
constexpr UINT kPhaseTextMs = 2000;
// Any time left over this many hours shows as the fixed "99:59:59".
constexpr uint64_t kMaxHours = 99;

// The low word comes first and the high word is shifted above it: low 0x10 and high 1 give
// 0x100000010.
uint64_t Join(uint32_t low, uint32_t high) { return (uint64_t{high} << 32) | low; }

// With no speed the time left stays as it was, which also avoids dividing by zero. The estimate is
// 0 once the percent reaches 100 or processed reaches total. For example, 1,000,000 total, 400,000
// processed and 100,000 B/s give 6 s, which shows as 9 at the start and as 6 later.
void UpdateRemaining(Record* record, bool at_start) {
  if (record->speed == 0) return;
  uint64_t left = 0;
  if (record->percent < 100 && record->total > record->processed) {
    left = (record->total - record->processed) / record->speed;
  }
  if (at_start) {
    record->remaining = left < kShortLeftAtStart ? kShownForShortStart : left;
    return;
  }
  // Near the end the estimate jumps about: the countdown goes on instead.
  if (left < kShortLeft && record->remaining >= left && record->percent < 100) return;
  record->remaining = left;
}

// A total of 0 leaves the percent unchanged. Processed bytes past the total are clamped, so 1,100
// of 1,000 gives 100.
void UpdatePercent(Record* record) {
  if (record->total == 0) return;
  const double percent =
      static_cast<double>(record->processed) / static_cast<double>(record->total) * 100.0;
  record->percent = percent > 100.0 ? 100.0 : percent;
}

}  // namespace

// Word 0 is not read. Each 64-bit figure takes two words, low before high.
Block DecodeBlock(const uint32_t words[8]) {
  Block block;
  block.speed = words[1];
  block.step = Join(words[2], words[3]);
  block.processed = Join(words[4], words[5]);
  block.total = Join(words[6], words[7]);
  return block;
}

// The mode survives, so the display-mode step carries on where it was.
void Zero(Record* record) {
  const int mode = record->mode;
  *record = Record();
  record->mode = mode;
}

void ApplyDownloadStart(Record* record, const Block& block) {
  record->total = block.total;
  record->processed = block.processed;
  record->step = block.step;
  record->speed = block.speed;
  UpdatePercent(record);
  UpdateRemaining(record, true);
}

void ApplyTransferStart(Record* record, const Block& block) { record->total = block.total; }

void ApplyProgress(Record* record, const Block& block) {
  record->processed = block.processed;
  record->step = block.step;
  // In speed mode the shown speed is frozen at the last phase-text period. A transfer keeps the
  // total set by ApplyTransferStart.
  if (record->mode == kModePhase) record->speed = block.speed;
  if (record->phase == kPhaseDownload) record->total = block.total;
  UpdateFigures(record);
}

void UpdateFigures(Record* record) {
  UpdatePercent(record);
  UpdateRemaining(record, false);
}

// The modes cycle phase, then percent, then speed, then phase. Percent is reached only once
// download or a transfer with a speed has a nonzero total. Speed is reached only with more than 10
// s left. The period depends on the mode the step left: percent with 12 s left moves to speed and
// returns 3000, then speed returns to phase with 2000.
UINT StepDisplayMode(Record* record) {
  switch (record->mode) {
    case kModePhase: {
      const bool known = record->phase == kPhaseDownload ||
                         (record->phase == kPhaseTransfer && record->speed != 0);
      if (known && record->total != 0) record->mode = kModePercent;
      return kPercentMs;
    }
    case kModePercent:
      if (record->remaining > kSpeedAfterSeconds) record->mode = kModeSpeed;
      return kSpeedMs;
    default:
      record->mode = kModePhase;
      return kPhaseTextMs;
  }
}

// Stops at 0 rather than wrapping.
bool CountDown(Record* record) {
  if (record->remaining != 0) --record->remaining;
  return record->mode == kModePercent || record->mode == kModeSpeed;
}

bool DotsRefreshLine(const Record& record) {
  return record.phase == kPhaseNone || record.phase == kPhaseChecking;
}

// Zero percent with a whole number of minutes, including 0 s, gives the placeholder. Hours are
// space-padded, so 3725 s gives " 1:02:05".
std::string TimeLeftText(double percent, uint64_t remaining) {
  if (percent == 0 && remaining % 60 == 0) return "-:--:--";
  const uint64_t hours = remaining / 3600;
  if (hours > kMaxHours) return "99:59:59";
  return FormatString("%2d:%02d:%02d", static_cast<int>(hours),
                      static_cast<int>(remaining / 60 % 60), static_cast<int>(remaining % 60));
}

// A download's speed is shown in bits with decimal units, a transfer's in bytes with 1024-based
// units. For example, 1,500,000 B/s reads as 12.0 Mbps when downloading and 1.4 MB/s when
// transferring. Other phases give an empty text.
std::string SpeedText(int phase, uint32_t speed) {
  if (phase == kPhaseDownload) {
    const double bits = static_cast<double>(speed) * 8.0;
    if (bits > 1e12) return FormatString("通信速度 約 %6.1f Gbps", 999.9);
    if (bits > 1e9) return FormatString("通信速度 約 %6.1f Gbps", bits / 1e9);
    if (bits > 1e6) return FormatString("通信速度 約 %6.1f Mbps", bits / 1e6);
    if (bits > 1e3) return FormatString("通信速度 約 %6.1f Kbps", bits / 1e3);
    return FormatString("通信速度 約 %6.1f bps", bits);
  }
  if (phase == kPhaseTransfer) {
    const double bytes = static_cast<double>(speed);
    if (bytes > 1099511627776.0) return FormatString("転送速度 約 %6.1f GB/秒", 999.9);
    if (bytes > 1073741824.0) return FormatString("転送速度 約 %6.1f GB/秒", bytes / 1073741824.0);
    if (bytes > 1048576.0) return FormatString("転送速度 約 %6.1f MB/秒", bytes / 1048576.0);
    if (bytes > 1024.0) return FormatString("転送速度 約 %6.1f KB/秒", bytes / 1024.0);
    return FormatString("転送速度 約 %6.1f B/秒", bytes);
  }
  return std::string();
}

// The card-check phase can show figures too, but its phase text falls to the default. A percent of
// 0 shows as "--".
std::string MapLine(const Record& record, int dots) {
  const bool figures = record.phase != kPhaseNone && record.phase != kPhaseChecking;
  if (figures && record.mode == kModePercent) {
    const std::string percent =
        record.percent == 0 ? std::string("--") : FormatString("%5.1f", record.percent);
    return percent + "％完了　残り時間 約 " + TimeLeftText(record.percent, record.remaining);
  }
  if (figures && record.mode == kModeSpeed) return SpeedText(record.phase, record.speed);
  switch (record.phase) {
    case kPhaseDownload:
      return "地図データダウンロード中" + mainwin::charge::DotCells(dots);
    case kPhaseTransfer:
      return "SDカードへ転送中" + mainwin::charge::DotCells(dots);
    case kPhaseChecking:
      return "転送済データのチェック中です" + mainwin::charge::DotCells(dots);
    default:
      return "マップチャージ中";
  }
}

// The block is written only on success. A failed open returns its own error, a missing view or
// mutex returns ERROR_INVALID_HANDLE, and a failed wait returns GetLastError.
DWORD ReadBlock(const char* name, Block* block) {
  CBlockShareMem memory;
  const DWORD error = memory.Open(name);
  if (error != 0) return error;
  if (!memory.GetView() || !memory.GetMutex()) return ERROR_INVALID_HANDLE;
  uint32_t words[8] = {};
  // A core that ended while holding the mutex leaves it abandoned: the
  // block is still whole enough to show.
  const DWORD waited = WaitForSingleObject(memory.GetMutex(), INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return GetLastError();
  CopyMemory(words, memory.GetView(), sizeof(words));
  ReleaseMutex(memory.GetMutex());
  *block = DecodeBlock(words);
  return 0;
}

}  // namespace mainwin::mapprogress
