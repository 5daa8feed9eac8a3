// The music manager's command line: the tokenizer's rules and the options
// as a table of lines, each with what the start-up makes of it.
#include <gtest/gtest.h>

#include "MusicCommandLine.h"
#include "TestSupport.h"

namespace {

// One tokenizer case: the raw line, and the tokens it must yield in order.
struct TokenCase {
  const char* name;
  const char* line;
  std::vector<std::pair<bool, std::string>> tokens;  // switch?, text
};

class MusicTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(MusicTokenTest, SplitsAsTheStartUpReadsIt) {
  std::vector<CommandToken> tokens;
  // The tokenizer fills a vector owned by the caller. Each token is reduced to its switch flag and
  // its text, so the whole sequence is checked in one comparison.
  ovmusic::MusicCommandLine(GetParam().line, tokens);
  std::vector<std::pair<bool, std::string>> got;
  for (const CommandToken& t : tokens) got.emplace_back(t.is_option, t.text);
  EXPECT_EQ(GetParam().tokens, got);
}

// The table shows that '/' and '-' both start a switch and are dropped from its text. Runs of
// spaces and tabs separate tokens, and "/d/w" splits into two switches with no space needed.
// Quotes around a value are removed, spaces inside them are kept, and an unclosed quote runs to
// the end of the line. A quote in the middle of a word stays as it is, and "" gives an empty
// value. Double-byte text passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, MusicTokenTest,
    ::testing::Values(TokenCase{"Plain",
                                " /d E /w 001A02B4 /m manual",
                                {{true, "d"},
                                 {false, "E"},
                                 {true, "w"},
                                 {false, "001A02B4"},
                                 {true, "m"},
                                 {false, "manual"}}},
                      TokenCase{"DashAndTabs",
                                "-d\tE\t\t-m setting",
                                {{true, "d"}, {false, "E"}, {true, "m"}, {false, "setting"}}},
                      TokenCase{"SwitchesRunTogether", "/d/w", {{true, "d"}, {true, "w"}}},
                      TokenCase{"QuotedValue",
                                "/d \"E\" /m \"man ual",
                                {{true, "d"}, {false, "E"}, {true, "m"}, {false, "man ual"}}},
                      TokenCase{
                          "QuoteInsideAValue", "/m ma\"nual", {{true, "m"}, {false, "ma\"nual"}}},
                      TokenCase{"EmptyQuotes", "/d \"\"", {{true, "d"}, {false, ""}}},
                      TokenCase{"DoubleByteValue", "/m 表ソ", {{true, "m"}, {false, "表ソ"}}},
                      TokenCase{"Empty", "", {}}),
    ovtest::CaseName());

// A null line is tested apart from the table and must leave the vector empty.
TEST(MusicTokenNullTest, NullLineGivesNoTokens) {
  std::vector<CommandToken> tokens;
  ovmusic::MusicCommandLine(nullptr, tokens);
  EXPECT_TRUE(tokens.empty());
}

// Expected results of one line. The drive is 0 when no usable letter was given, and complete
// follows IsComplete, which the cases show needs a drive, a nonzero window and a known mode.
struct OptionCase {
  const char* name;
  const char* line;
  char drive;
  int mode;
  unsigned window;
  bool complete;
};

class MusicOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(MusicOptionTest, ReadsTheOptions) {
  std::vector<CommandToken> tokens;
  ovmusic::MusicCommandLine(GetParam().line, tokens);
  const ovmusic::MusicOptions options = ovmusic::ParseMusicOptions(tokens);
  EXPECT_EQ(GetParam().drive, options.drive);
  EXPECT_EQ(GetParam().mode, options.mode);
  // Only the low 32 bits of the notify handle are compared, so the expected window fits an
  // unsigned on any pointer width. For example, /w 001A02B4 must give 0x1A02B4.
  EXPECT_EQ(GetParam().window,
            static_cast<unsigned>(reinterpret_cast<UINT_PTR>(options.notify) & 0xFFFFFFFFu));
  EXPECT_EQ(GetParam().complete, options.IsComplete());
}

// Switch letters and mode words ignore case, and the drive letter comes out upper case. The order
// of options is free. The drive takes the first letter of a longer value, so "e:\" gives 'E', but
// a digit or a double-byte character is not accepted. The window is read as hex, and 0, non-hex
// text or anything past 32 bits leaves it 0. A mode word must match exactly. A value before any
// switch is dropped, and /x leaves /d as the current switch, so E still sets the drive. A later
// value replaces an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Lines, MusicOptionTest,
    ::testing::Values(
        OptionCase{"Manual", " /d E /w 001A02B4 /m manual", 'E', ovmusic::kMusicModeManual,
                   0x1A02B4, true},
        OptionCase{"Setting", " /d F /w 10 /m setting", 'F', ovmusic::kMusicModeSetting, 0x10,
                   true},
        OptionCase{"CapitalsEverywhere", "/D e /W 1a /M Manual", 'E', ovmusic::kMusicModeManual,
                   0x1A, true},
        OptionCase{"AnyOrderAndDashes", "-m SETTING -w ff -d g", 'G', ovmusic::kMusicModeSetting,
                   0xFF, true},
        OptionCase{"QuotedDrive", "/d \"H\" /w 1 /m manual", 'H', ovmusic::kMusicModeManual, 1,
                   true},
        OptionCase{"LongDriveValueTakesItsFirstLetter", "/d e:\\ /w 1 /m manual", 'E',
                   ovmusic::kMusicModeManual, 1, true},
        OptionCase{"WindowZeroIsMissing", "/d E /w 0 /m manual", 'E', ovmusic::kMusicModeManual, 0,
                   false},
        OptionCase{"WindowNotANumber", "/d E /w zz /m manual", 'E', ovmusic::kMusicModeManual, 0,
                   false},
        OptionCase{"WindowTooLarge", "/d E /w 1FFFFFFFF /m manual", 'E', ovmusic::kMusicModeManual,
                   0, false},
        OptionCase{"WindowHighBitReadUnsigned", "/d E /w FFFF0001 /m manual", 'E',
                   ovmusic::kMusicModeManual, 0xFFFF0001u, true},
        OptionCase{"OtherModeWord", "/d E /w 1 /m manually", 'E', ovmusic::kMusicModeNone, 1,
                   false},
        OptionCase{"ModeMissing", "/d E /w 1", 'E', ovmusic::kMusicModeNone, 1, false},
        OptionCase{"DriveMissing", "/w 1 /m manual", 0, ovmusic::kMusicModeManual, 1, false},
        OptionCase{"EmptyDrive", "/d \"\" /w 1 /m manual", 0, ovmusic::kMusicModeManual, 1, false},
        OptionCase{"DriveNotALetter", "/d 1 /w 1 /m manual", 0, ovmusic::kMusicModeManual, 1,
                   false},
        OptionCase{"DoubleByteDrive", "/d 表 /w 1 /m manual", 0, ovmusic::kMusicModeManual, 1,
                   false},
        OptionCase{"ValueBeforeAnySwitchIgnored", "E /d F /w 1 /m manual", 'F',
                   ovmusic::kMusicModeManual, 1, true},
        OptionCase{"UnknownSwitchKeepsTheCurrentOption", "/d /x E /w 1 /m manual", 'E',
                   ovmusic::kMusicModeManual, 1, true},
        OptionCase{"LaterValueWins", "/d E F /w 1 /m manual", 'F', ovmusic::kMusicModeManual, 1,
                   true},
        OptionCase{"Nothing", "", 0, ovmusic::kMusicModeNone, 0, false}),
    ovtest::CaseName());

}  // namespace
