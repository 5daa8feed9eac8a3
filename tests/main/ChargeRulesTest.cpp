// The launcher's charge rules as tables: the status texts, the kinds'
// running types, result word -> frame, status type, box, user removal and
// registration offer, the running state image with its blink and the dot
// cells; the map line per display mode and phase, time left and speed units,
// and the progress rules (percent, time left, countdown, display steps).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "launcher/ChargeStatus.h"
#include "launcher/MapProgress.h"

namespace {

using namespace mainwin::mapprogress;

// Types with no text of their own, such as 0, 7 and 30, and values outside the table, -1 and 62,
// must all come back as the empty string; streaming row.type names the failing row.
TEST(ChargeStatusTest, StatusTypesHaveTheirTextsAndOthersNone) {
  const struct {
    int type;
    const char* text;
  } kRows[] = {
      {0, ""},
      {1, "プローブデータアップロード中"},
      {2, "マップチャージ中"},
      {6, "サーバー情報チェック中"},
      {7, ""},
      {13, "プローブデータなし"},
      {17, "マップチャージ最新情報なし"},
      {21, "渋滞情報最新情報なし"},
      {25, "Stratovine最新情報なし"},
      {29, "ミュージックチャージ最新情報なし"},
      {30, ""},
      {40, "クリックでメニューを開きます"},
      {50, ""},
      {52, ""},
      {56, "オンラインヘルプを開きます"},
      {60, "SDカードを取り出します。"},
      {61, "処理を中止します。"},
      {62, ""},
      {-1, ""},
  };
  for (const auto& row : kRows)
    EXPECT_EQ(row.text, mainwin::charge::StatusTypeText(row.type)) << row.type;
}

// Each single kind bit from 0x1 to 0x10 gets running types 1 to 5, slots 0 to 4 and first result
// types 10, 14, 18, 22 and 26, four apart; 0x20 has a running type but no slot, and a mix of bits
// (0x3) or no bit gets nothing.
TEST(ChargeStatusTest, RunningTypesAndSlotsByKind) {
  const struct {
    uint32_t kind;
    int running;
    int slot;
    int first_result;
  } kRows[] = {
      {0x1, 1, 0, 10},  {0x2, 2, 1, 14},  {0x4, 3, 2, 18}, {0x8, 4, 3, 22},
      {0x10, 5, 4, 26}, {0x20, 2, -1, 0}, {0x3, 0, -1, 0}, {0, 0, -1, 0},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.running, mainwin::charge::RunningStatusType(row.kind)) << row.kind;
    EXPECT_EQ(row.slot, mainwin::charge::KindSlot(row.kind)) << row.kind;
    EXPECT_EQ(row.first_result, mainwin::charge::FirstResultType(row.kind)) << row.kind;
  }
}

// One expected reading of a result word; name becomes the test's name and is what PrintTo shows.
struct OutcomeCase {
  const char* name;
  uint32_t word;
  int slot;
  int frame;
  int type;
  bool box;
  bool removes_user;
  bool registration;
};
// Without this overload a failing case would be printed by gtest as raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// In these rows the kind bit sits at bit 24 and up, so 0x200FF01 reads as kind 0x2, slot 1, first
// type 14, and its FF01 gives frame 5 with type 16 (14 + 2); a failure such as an unknown user
// gives frame 1 with the kind's first type + 1, while user removal is expected for probe, map and
// traffic but not weather.
const OutcomeCase kOutcomes[] = {
    {"ProbeDone", 0x1000000, 0, 6, 10, false, false, false},
    {"ProbeDoneWithoutNickname", 0x100010B, 0, 6, 10, true, false, false},
    {"MapSkipped", 0x200FF01, 1, 5, 16, false, false, false},
    {"TrafficNothingNew", 0x400FF02, 2, 5, 21, false, false, false},
    {"WeatherFailed", 0x8000005, 3, 1, 23, true, false, false},
    {"MusicAborted", 0x1000FF00, 4, 1, 27, false, false, false},
    {"MusicNoCard", 0x1000FF06, 4, 1, 27, true, false, false},
    {"SkipInAnUpperCode", 0x210FF01, 1, 5, 16, false, false, false},
    {"ProbeUnknownUser", 0x1200205, 0, 1, 11, true, true, true},
    {"ProbeRegistrationAsked", 0x1200201, 0, 1, 11, true, false, true},
    {"ProbeOtherServerError", 0x1200203, 0, 1, 11, true, false, false},
    {"TrafficUnknownUser", 0x4200205, 2, 1, 19, true, true, false},
    {"WeatherUnknownUserStays", 0x8200205, 3, 1, 23, true, false, false},
    {"MapUnknownUser", 0x220000B, 1, 1, 15, true, true, false},
    {"MapUnknownUserAnyNibbleAbove", 0x221000B, 1, 1, 15, true, true, false},
    {"KindWithoutImage", 0x20000005, -1, 0, 0, true, false, false},
    {"KindWithoutImageDone", 0x20000000, -1, 0, 0, false, false, false},
    {"NoKind", 0xFF0005, -1, 0, 0, false, false, false},
};

class ChargeOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ChargeOutcomeTest, ResultWordGivesFrameTypeAndBox) {
  const OutcomeCase& c = GetParam();
  const mainwin::charge::ResultOutcome outcome = mainwin::charge::OutcomeOf(c.word);
  EXPECT_EQ(c.slot, outcome.slot);
  EXPECT_EQ(c.frame, outcome.frame);
  EXPECT_EQ(c.type, outcome.status_type);
  EXPECT_EQ(c.box, outcome.shows_box);
  EXPECT_EQ(c.removes_user, outcome.removes_user);
  EXPECT_EQ(c.registration, outcome.offers_registration);
}

// The generator returns the row's name, so every name in kOutcomes must be unique and made of
// letters, digits and underscores, as gtest requires of test names.
INSTANTIATE_TEST_SUITE_P(Words, ChargeOutcomeTest, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<OutcomeCase>& p) {
                           return std::string(p.param.name);
                         });

// The rows show the frame alternating inside the quarter percent / 25: at 50 the quarter is 2, so
// shown 0 gives 4 and shown 4 gives 3; exactly 100 goes to 6 and stays, while 101 behaves like 75
// to 99.
TEST(ChargeStatusTest, RunningFrameFollowsTheQuarterAndBlinks) {
  const struct {
    uint32_t percent;
    int shown;
    int next;
  } kRows[] = {
      {0, 0, 2},  {0, 2, 1},  {24, 1, 2}, {25, 2, 3},  {25, 3, 2},  {49, 0, 3},  {50, 0, 4},
      {74, 4, 3}, {75, 0, 5}, {99, 5, 4}, {100, 5, 6}, {100, 6, 6}, {101, 0, 5}, {101, 5, 4},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.next, mainwin::charge::RunningFrame(row.percent, row.shown))
        << row.percent << " " << row.shown;
  }
}

// Each of the three cells holds a full-width dot or two spaces, so the dots never change the
// line's width.
TEST(ChargeStatusTest, DotCellsFillFromTheLeft) {
  EXPECT_EQ("      ", mainwin::charge::DotCells(0));
  EXPECT_EQ("．    ", mainwin::charge::DotCells(1));
  EXPECT_EQ("．．  ", mainwin::charge::DotCells(2));
  EXPECT_EQ("．．．", mainwin::charge::DotCells(3));
}

// Only these five fields are set; total and processed keep the values a default Record has, which
// is why rows that need a total set it afterwards.
Record Make(int phase, int mode, double percent, uint64_t remaining, uint32_t speed = 0) {
  Record r;
  r.phase = phase;
  r.mode = mode;
  r.percent = percent;
  r.remaining = remaining;
  r.speed = speed;
  return r;
}

// Phase mode shows the phase text plus the dot cells, while no phase and card check show the plain
// text with no dots; 3723 s splits into 1 h, 2 min and 3 s for 1:02:03, and 100 h is capped to
// 99:59:59.
TEST(MapLineTest, EachModeAndPhase) {
  const struct {
    const char* name;
    Record record;
    int dots;
    const char* line;
  } kRows[] = {
      {"NoPhase", Make(kPhaseNone, kModePercent, 0, 0), 2, "マップチャージ中"},
      {"CardCheckPhaseText", Make(kPhaseCardCheck, kModePhase, 0, 0), 2, "マップチャージ中"},
      {"DownloadText", Make(kPhaseDownload, kModePhase, 10, 100), 1,
       "地図データダウンロード中．    "},
      {"TransferText", Make(kPhaseTransfer, kModePhase, 10, 100), 3, "SDカードへ転送中．．．"},
      {"CheckingKeepsItsText", Make(kPhaseChecking, kModePercent, 10, 100), 2,
       "転送済データのチェック中です．．  "},
      {"PercentAndTime", Make(kPhaseDownload, kModePercent, 42.0, 3723), 0,
       " 42.0％完了　残り時間 約  1:02:03"},
      {"NoPercentWholeMinutes", Make(kPhaseTransfer, kModePercent, 0, 120), 0,
       "--％完了　残り時間 約 -:--:--"},
      {"NoPercentOddSeconds", Make(kPhaseTransfer, kModePercent, 0, 61), 0,
       "--％完了　残り時間 約  0:01:01"},
      {"PercentAndWholeMinutes", Make(kPhaseDownload, kModePercent, 0.5, 120), 0,
       "  0.5％完了　残り時間 約  0:02:00"},
      {"HoursCapped", Make(kPhaseDownload, kModePercent, 1, 100 * 3600ull), 0,
       "  1.0％完了　残り時間 約 99:59:59"},
      {"NinetyNineHours", Make(kPhaseDownload, kModePercent, 1, 99 * 3600ull + 59), 0,
       "  1.0％完了　残り時間 約 99:00:59"},
      {"Done", Make(kPhaseTransfer, kModePercent, 100, 0), 0, "100.0％完了　残り時間 約  0:00:00"},
      {"CardCheckPercent", Make(kPhaseCardCheck, kModePercent, 0, 0), 0,
       "--％完了　残り時間 約 -:--:--"},
      {"CardCheckSpeedIsEmpty", Make(kPhaseCardCheck, kModeSpeed, 0, 0, 5000), 0, ""},
      {"DownloadSpeed", Make(kPhaseDownload, kModeSpeed, 1, 1, 1250000), 0,
       "通信速度 約   10.0 Mbps"},
      {"TransferSpeed", Make(kPhaseTransfer, kModeSpeed, 1, 1, 3 * 1048576), 0,
       "転送速度 約    3.0 MB/秒"},
  };
  for (const auto& row : kRows) EXPECT_EQ(row.line, MapLine(row.record, row.dots)) << row.name;
}

// Download speeds are bytes times 8 in steps of 1000, transfer speeds are bytes in steps of 1024,
// and a unit steps up only when the value is above the step; 0xFFFFFFFF times 8 giving 34.4 Gbps
// shows that the multiply does not wrap at 32 bits.
TEST(MapLineTest, SpeedUnitThresholds) {
  const struct {
    int phase;
    uint32_t speed;
    const char* text;
  } kRows[] = {
      {kPhaseDownload, 0, "通信速度 約    0.0 bps"},
      {kPhaseDownload, 125, "通信速度 約 1000.0 bps"},  // 1000 bps is not above 10^3
      {kPhaseDownload, 126, "通信速度 約    1.0 Kbps"},
      {kPhaseDownload, 125000, "通信速度 約 1000.0 Kbps"},
      {kPhaseDownload, 125001, "通信速度 約    1.0 Mbps"},
      {kPhaseDownload, 125000000, "通信速度 約 1000.0 Mbps"},
      {kPhaseDownload, 125000001, "通信速度 約    1.0 Gbps"},
      {kPhaseDownload, 0xFFFFFFFF, "通信速度 約   34.4 Gbps"},
      {kPhaseTransfer, 1024, "転送速度 約 1024.0 B/秒"},
      {kPhaseTransfer, 1025, "転送速度 約    1.0 KB/秒"},
      {kPhaseTransfer, 1048576, "転送速度 約 1024.0 KB/秒"},
      {kPhaseTransfer, 1048577, "転送速度 約    1.0 MB/秒"},
      {kPhaseTransfer, 1073741824, "転送速度 約 1024.0 MB/秒"},
      {kPhaseTransfer, 1073741825, "転送速度 約    1.0 GB/秒"},
      {kPhaseTransfer, 0xFFFFFFFF, "転送速度 約    4.0 GB/秒"},
      {kPhaseChecking, 1000, ""},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(row.text, SpeedText(row.phase, row.speed)) << row.phase << " " << row.speed;
  }
}

// step defaults to 0 because most rule tests use only speed, processed and total.
Block MakeBlock(uint32_t speed, uint64_t processed, uint64_t total, uint64_t step = 0) {
  Block b;
  b.speed = speed;
  b.processed = processed;
  b.total = total;
  b.step = step;
  return b;
}

// speed comes from words[1], then step, processed and total each from two words, low first;
// words[0] is not checked.
TEST(MapProgressRuleTest, BlockWordsAreLowWordFirst) {
  const uint32_t words[8] = {1, 500, 0x10, 0x1, 0x20, 0x2, 0x30, 0x3};
  const Block b = DecodeBlock(words);
  EXPECT_EQ(500u, b.speed);
  EXPECT_EQ(0x100000010ull, b.step);
  EXPECT_EQ(0x200000020ull, b.processed);
  EXPECT_EQ(0x300000030ull, b.total);
}

TEST(MapProgressRuleTest, PercentAndTimeLeftFromTheBlocks) {
  Record r;
  r.phase = kPhaseDownload;
  // 250000 of 1000000 is 25 percent, and 750000 bytes left at 1000 per second is 750 s.
  ApplyDownloadStart(&r, MakeBlock(1000, 250000, 1000000));
  EXPECT_DOUBLE_EQ(25.0, r.percent);
  EXPECT_EQ(750u, r.remaining);
  // Near the end the start shows 9 s rather than less.
  Record close;
  close.phase = kPhaseDownload;
  // 3000 bytes left at 1000 per second would be 3 s.
  ApplyDownloadStart(&close, MakeBlock(1000, 997000, 1000000));
  EXPECT_EQ(9u, close.remaining);

  // A total of 0 leaves the percent; a speed of 0 leaves the time left.
  ApplyProgress(&r, MakeBlock(0, 500000, 0));
  EXPECT_DOUBLE_EQ(25.0, r.percent);
  EXPECT_EQ(750u, r.remaining);
  EXPECT_EQ(0u, r.speed);
  EXPECT_EQ(0u, r.total);
  EXPECT_EQ(kModePhase, r.mode);
  // The comma expression calls StepDisplayMode first and then reads the mode it left.
  EXPECT_EQ(kModePhase, (StepDisplayMode(&r), r.mode)) << "no total: the phase text stays";
}

// From 50 s the rule is: below 5 s a new figure replaces the countdown only when it is larger, 3
// against 4 keeps 4 and 3 against 2 takes 3.
TEST(MapProgressRuleTest, TimeLeftUnderFiveSecondsCountsDownInstead) {
  Record r;
  r.phase = kPhaseTransfer;
  ApplyTransferStart(&r, MakeBlock(0, 0, 100000));
  r.speed = 1000;
  ApplyProgress(&r, MakeBlock(1000, 50000, 0));
  EXPECT_EQ(50u, r.remaining);
  EXPECT_EQ(100000u, r.total) << "the transfer keeps the start's total";
  r.remaining = 4;
  ApplyProgress(&r, MakeBlock(1000, 97000, 0));  // 3 s: the countdown goes on
  EXPECT_EQ(4u, r.remaining);
  r.remaining = 2;
  ApplyProgress(&r, MakeBlock(1000, 97000, 0));  // 3 s is above what is left
  EXPECT_EQ(3u, r.remaining);
  ApplyProgress(&r, MakeBlock(1000, 100000, 0));
  EXPECT_DOUBLE_EQ(100.0, r.percent);
  EXPECT_EQ(0u, r.remaining) << "100 percent leaves no time";
  // More processed than the total: capped, never a huge time left.
  ApplyProgress(&r, MakeBlock(1000, 150000, 0));
  EXPECT_DOUBLE_EQ(100.0, r.percent);
  EXPECT_EQ(0u, r.remaining);
}

// In speed mode processed still moves to 2000, but the 9000 speed is dropped and 2000 stays.
TEST(MapProgressRuleTest, SpeedIsReadOnlyWhileThePhaseTextShows) {
  Record r;
  r.phase = kPhaseTransfer;
  r.total = 1000000;
  r.mode = kModePhase;
  ApplyProgress(&r, MakeBlock(2000, 1000, 0));
  EXPECT_EQ(2000u, r.speed);
  r.mode = kModeSpeed;
  ApplyProgress(&r, MakeBlock(9000, 2000, 0));
  EXPECT_EQ(2000u, r.speed);
  EXPECT_EQ(2000u, r.processed);
}

// From phase mode the step comes after 5000 ms and needs a total, and for a transfer a speed too;
// percent mode moves on after 3000 ms only with more than 10 s left; speed mode goes back to the
// phase text after 2000 ms.
TEST(MapProgressRuleTest, DisplayStepsAndCountdown) {
  const struct {
    const char* name;
    Record record;
    int next_mode;
    UINT period;
  } kRows[] = {
      {"DownloadWithTotal",
       [] {
         Record r = Make(kPhaseDownload, kModePhase, 0, 0);
         r.total = 1;
         return r;
       }(),
       kModePercent, 5000},
      {"DownloadWithoutTotal", Make(kPhaseDownload, kModePhase, 0, 0), kModePhase, 5000},
      {"TransferWithoutSpeed",
       [] {
         Record r = Make(kPhaseTransfer, kModePhase, 0, 0);
         r.total = 1;
         return r;
       }(),
       kModePhase, 5000},
      {"TransferWithSpeed",
       [] {
         Record r = Make(kPhaseTransfer, kModePhase, 0, 0, 5);
         r.total = 1;
         return r;
       }(),
       kModePercent, 5000},
      {"PercentLongLeft", Make(kPhaseDownload, kModePercent, 1, 11), kModeSpeed, 3000},
      {"PercentShortLeft", Make(kPhaseDownload, kModePercent, 1, 10), kModePercent, 3000},
      {"SpeedBackToText", Make(kPhaseDownload, kModeSpeed, 1, 100), kModePhase, 2000},
  };
  for (const auto& row : kRows) {
    Record r = row.record;
    EXPECT_EQ(row.period, StepDisplayMode(&r)) << row.name;
    EXPECT_EQ(row.next_mode, r.mode) << row.name;
  }
  // CountDown does nothing in phase mode; in percent mode one call from 2 leaves 0, and a further
  // call still reports true and stays at 0 without wrapping.
  Record r = Make(kPhaseDownload, kModePhase, 1, 2);
  EXPECT_FALSE(CountDown(&r));
  r.mode = kModePercent;
  EXPECT_TRUE(CountDown(&r));
  EXPECT_EQ(0u, r.remaining);
  EXPECT_TRUE(CountDown(&r));
  EXPECT_EQ(0u, r.remaining);
  r.mode = kModeSpeed;
  Zero(&r);
  EXPECT_EQ(kModeSpeed, r.mode) << "zeroing keeps the display mode";
  EXPECT_EQ(kPhaseNone, r.phase);
  // The dots redraw the line with no phase and while checking, but not during a transfer.
  EXPECT_TRUE(DotsRefreshLine(r));
  r.phase = kPhaseChecking;
  EXPECT_TRUE(DotsRefreshLine(r));
  r.phase = kPhaseTransfer;
  EXPECT_FALSE(DotsRefreshLine(r));
}

}  // namespace
