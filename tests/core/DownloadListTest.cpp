// Download-list records and lists: the fields of a line, comments, refused
// replies, merging and the download order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "map/DownloadList.h"

namespace {

CDownloadListData Record(uint8_t kind, uint8_t detail, const std::string& version,
                         uint32_t year = 0, uint8_t order = 0) {
  CDownloadListData r;
  r.data_kind = kind;
  r.detail = detail;
  r.version = version;
  r.year = year;
  r.order = order;
  return r;
}

bool Read(const std::string& reply, CDownloadList* list, uint32_t* code) {
  // No NUL after the reply: the reader must keep to the size.
  std::vector<char> bytes(reply.begin(), reply.end());
  bytes.push_back('9');
  return CDownloadList::SetDownloadList(bytes.data(), code, list, reply.size());
}

}  // namespace

TEST(DownloadList, ReadsEveryFieldOfALine) {
  CDownloadListData r;
  ASSERT_TRUE(CDownloadListData::SetData(
      "00,1F,0A,2.00001A,2011年度版,5000000000,1,7,3,9,\"A, quoted\",B", &r));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.data_kind, 0x1F);
  EXPECT_EQ(r.detail, 0x0A);
  EXPECT_EQ(r.version, "2.00001A");
  EXPECT_EQ(r.GetVersionNumber(), 0x0200001Au);
  EXPECT_EQ(r.year, 2011u);
  EXPECT_EQ(r.size, 5000000000ull);
  EXPECT_EQ(r.update_mark, 1);
  EXPECT_EQ(r.field7, 7);
  EXPECT_EQ(r.order, 3);
  EXPECT_EQ(r.field9, 9);
  EXPECT_EQ(r.text_a, "A, quoted");
  EXPECT_EQ(r.text_b, "B");
  EXPECT_FALSE(r.downloaded);
}

TEST(DownloadList, ShortLinesKeepDefaultsAndResultsRefuse) {
  CDownloadListData r;
  ASSERT_TRUE(CDownloadListData::SetData("00,02", &r));
  EXPECT_EQ(r.data_kind, 2);
  EXPECT_EQ(r.version, "");
  EXPECT_EQ(r.size, 0u);
  EXPECT_TRUE(CDownloadListData::SetData("00,1,2,3,4,5,6,7,8,9,10,11,12,13", &r));
  EXPECT_EQ(r.text_b, "11");

  CDownloadListData refused;
  EXPECT_FALSE(CDownloadListData::SetData("0A,02,01,1.0", &refused));
  EXPECT_EQ(refused.result, 0x0A);
  EXPECT_FALSE(CDownloadListData::SetData(nullptr, &refused));
}

struct WrapCase {
  const char* name;
  std::string line;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class DownloadListWrapTest : public ::testing::TestWithParam<WrapCase> {};

// A number that does not fit its field would wrap to another kind or size:
// the line is refused, and a reply keeps the lines around it.
TEST_P(DownloadListWrapTest, NumbersThatDoNotFitRefuseTheLine) {
  CDownloadListData r;
  EXPECT_FALSE(CDownloadListData::SetData(GetParam().line.c_str(), &r));
  CDownloadList list;
  uint32_t code = 0;
  ASSERT_TRUE(
      Read("00,02,01,1.0,,10\r\n" + GetParam().line + "\r\n00,03,01,1.0,,20\r\n", &list, &code));
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetRecords()[0].data_kind, 2);
  EXPECT_EQ(list.GetRecords()[1].data_kind, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DownloadListWrapTest,
    ::testing::Values(WrapCase{"ResultOf100", "100,02,01,1.0"},
                      WrapCase{"KindOf100", "00,100,01,1.0,2011,5"},
                      WrapCase{"DetailOf1FF", "00,02,1FF,1.0,2011,5"},
                      WrapCase{"YearOver32Bits", "00,02,01,1.0,4294967296年度版,5"},
                      WrapCase{"NegativeSize", "00,02,01,1.0,2011,-1"},
                      WrapCase{"SizeOver64Bits", "00,02,01,1.0,2011,18446744073709551616"},
                      WrapCase{"NegativeKind", "00,-1,01,1.0,2011,5"},
                      WrapCase{"UpdateMarkOf256", "00,02,01,1.0,2011,5,256"},
                      WrapCase{"OrderOf300", "00,02,01,1.0,2011,5,0,0,300"}),
    ovtest::CaseName());

// A field that is no number of its base at all (letters, a blank, a sign, a
// "0x" prefix) would read as 0: kind 0 is the map, result 0 is OK. A
// version beyond its byte and 24 bits would read as the newest of all. A
// line that is only a comment holds no record.
INSTANTIATE_TEST_SUITE_P(
    NotNumbers, DownloadListWrapTest,
    ::testing::Values(WrapCase{"KindOfLetters", "00,XY,01,1.0,2011,5"},
                      WrapCase{"ResultOfLetters", "ZZ,02,01,1.0,2011,5"},
                      WrapCase{"ResultWithALetterFirst", "G0,02,01,1.0,2011,5"},
                      WrapCase{"ResultWithABlankFirst", " 0,02,01,1.0,2011,5"},
                      WrapCase{"ResultWithABlankBehind", "0 ,02,01,1.0,2011,5"},
                      WrapCase{"ResultOfAHexPrefixOnly", "0x,02,01,1.0,2011,5"},
                      WrapCase{"KindWithAHexPrefix", "00,0x2,01,1.0,2011,5"},
                      WrapCase{"KindWithAPlus", "00,+2,01,1.0,2011,5"},
                      WrapCase{"DetailOfLetters", "00,02,QQ,1.0,2011,5"},
                      WrapCase{"YearOfLetters", "00,02,01,1.0,abc年度版,5"},
                      WrapCase{"SizeWithUnits", "00,02,01,1.0,2011,5MB"},
                      WrapCase{"SizeInHex", "00,02,01,1.0,2011,1F"},
                      WrapCase{"OrderOfLetters", "00,02,01,1.0,2011,5,0,0,abc"},
                      WrapCase{"UpdateMarkOfLetters", "00,02,01,1.0,2011,5,y"},
                      WrapCase{"VersionOverItsBits", "00,02,01,FFFFFFFFF.FFFFFFFFF,2011,5"},
                      WrapCase{"VersionMajorOver8Bits", "00,02,01,100.0,2011,5"},
                      WrapCase{"VersionMinorOver24Bits", "00,02,01,1.1000000,2011,5"},
                      WrapCase{"VersionOfLetters", "00,02,01,1.XY,2011,5"},
                      WrapCase{"VersionWithoutMajor", "00,02,01,.1,2011,5"},
                      WrapCase{"VersionOfThreeParts", "00,02,01,1.0.1,2011,5"},
                      WrapCase{"CommentOnly", "// data sets of 2011"},
                      WrapCase{"BlanksBeforeAComment", "  \t// data sets of 2011"},
                      WrapCase{"BlanksOnly", "   "}),
    ovtest::CaseName());

// Empty fields are no numbers either, but a line may leave them out: they
// keep their defaults, as missing trailing fields do.
TEST(DownloadList, EmptyFieldsAndVersionsAtTheirLimitsAreTaken) {
  CDownloadListData r;
  ASSERT_TRUE(CDownloadListData::SetData("00,02,,,,,,,,", &r));
  EXPECT_EQ(r.data_kind, 2);
  EXPECT_EQ(r.detail, 0);
  EXPECT_EQ(r.size, 0u);
  for (const char* version : {"FF.FFFFFF", "0ff.00ffffff", "a.b", "3", ""}) {
    const std::string line = std::string("00,02,01,") + version + ",2011,5";
    EXPECT_TRUE(CDownloadListData::SetData(line.c_str(), &r)) << version;
    EXPECT_EQ(r.version, version);
  }
  ASSERT_TRUE(CDownloadListData::SetData("0,a,Bc,1.0,2011,5 // note", &r));
  EXPECT_EQ(r.data_kind, 0x0A);
  EXPECT_EQ(r.detail, 0xBC);
  EXPECT_EQ(r.size, 5u);
}

TEST(DownloadList, NumbersAtTheTopOfTheirFieldAreTaken) {
  CDownloadListData r;
  ASSERT_TRUE(CDownloadListData::SetData(
      "00,FF,FF,1.0,4294967295年度版,18446744073709551615,255,255,255,255", &r));
  EXPECT_EQ(r.data_kind, 0xFF);
  EXPECT_EQ(r.detail, 0xFF);
  EXPECT_EQ(r.year, 4294967295u);
  EXPECT_EQ(r.size, 18446744073709551615ull);
  EXPECT_EQ(r.update_mark, 255);
  EXPECT_EQ(r.field9, 255);
}

struct CommentCase {
  const char* name;
  std::string line;
  std::string text_a;
  std::string text_b;
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class DownloadListCommentTest : public ::testing::TestWithParam<CommentCase> {};

TEST_P(DownloadListCommentTest, CutsTheComment) {
  CDownloadListData r;
  ASSERT_TRUE(CDownloadListData::SetData(GetParam().line.c_str(), &r));
  EXPECT_EQ(r.text_a, GetParam().text_a);
  EXPECT_EQ(r.text_b, GetParam().text_b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadListCommentTest,
    ::testing::Values(
        CommentCase{"Plain", "00,0,0,,,,,,,,a,b // note", "a", "b"},
        CommentCase{"TabsBeforeTheCut", "00,0,0,,,,,,,,a,b\t \t//note", "a", "b"},
        CommentCase{"UrlKeepsItsScheme", "00,0,0,,,,,,,,http://h/p,b", "http://h/p", "b"},
        CommentCase{"UrlThenComment", "00,0,0,,,,,,,,https://h/p//rest,b", "https://h/p", ""},
        CommentCase{"OnlyTheFirstSchemeIsSpared", "00,0,0,,,,,,,,http://a,http://b", "http://a",
                    "http:"},
        CommentCase{"TrailingBlanksWithoutComment", "00,0,0,,,,,,,,a,b  ", "a", "b  "}),
    ovtest::CaseName());

TEST(DownloadList, YearWithAndWithoutItsSuffix) {
  CDownloadListData r;
  ASSERT_TRUE(CDownloadListData::SetData("00,0,0,1.0,2011年度版", &r));
  EXPECT_EQ(r.year, 2011u);
  ASSERT_TRUE(CDownloadListData::SetData("00,0,0,1.0,2013", &r));
  EXPECT_EQ(r.year, 2013u);
}

TEST(DownloadList, VersionNumbers) {
  EXPECT_EQ(CDownloadListData::GetVersionNumber("1.000010"), 0x01000010u);
  EXPECT_EQ(CDownloadListData::GetVersionNumber("FF.FFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(CDownloadListData::GetVersionNumber("a.b"), 0x0A00000Bu);
  EXPECT_EQ(CDownloadListData::GetVersionNumber("100"), 0u);
  EXPECT_EQ(CDownloadListData::GetVersionNumber(""), 0u);
}

TEST(DownloadList, ReadsAReplyWithExplicitLength) {
  CDownloadList list;
  list.Append(Record(9, 9, "old"));
  uint32_t code = 77;
  ASSERT_TRUE(
      Read("00,02,01,1.000010,2012,1048576,0,0,0,0,,\r\n"
           "\r\n"
           "01,03,00,1.0\r\n"
           "00,04,00,2.0",
           &list, &code));
  EXPECT_EQ(code, 77u);
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetRecords()[0].version, "1.000010");
  EXPECT_EQ(list.GetRecords()[0].size, 1048576u);
  // The byte behind the reply is not part of the last line.
  EXPECT_EQ(list.GetRecords()[1].version, "2.0");
}

TEST(DownloadList, RefusedAndEmptyReplies) {
  CDownloadList list;
  list.Append(Record(9, 9, "old"));
  uint32_t code = 77;
  // Hexadecimal 0A refuses; the code is read as decimal: 0.
  EXPECT_FALSE(Read("0A,02,01,1.0\r\n", &list, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(Read("12", &list, &code));
  EXPECT_EQ(code, 12u);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_TRUE(Read("", &list, &code));
  EXPECT_TRUE(CDownloadList::SetDownloadList(nullptr, &code, &list, 10));
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_TRUE(Read("0", &list, &code));
  EXPECT_EQ(list.GetCount(), 1u);  // "0" is a line whose record has no kind
  EXPECT_EQ(list.GetRecords()[0].version, "");
}

// A reply whose result field is no number is malformed, as any line's
// would be: it is refused, never read as an empty list (a result of 0) nor
// as a code the C library makes of a sign.
struct MalformedCase {
  const char* name;
  const char* reply;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class DownloadListMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(DownloadListMalformedTest, RefusesTheReply) {
  CDownloadList list;
  list.Append(Record(9, 9, "old"));
  uint32_t code = 77;
  EXPECT_FALSE(Read(GetParam().reply, &list, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetRecords()[0].version, "old");
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadListMalformedTest,
                         ::testing::Values(MalformedCase{"Letters", "ZZ,02,01,1.0,2011,5\r\n"},
                                           MalformedCase{"ALetterFirst", "G0,02,01,1.0,2011,5\r\n"},
                                           MalformedCase{"ABlankFirst", " 0,02,01,1.0,2011,5\r\n"},
                                           MalformedCase{"ABlankBehind", "0 ,02,01,1.0,2011,5\r\n"},
                                           MalformedCase{"AHexPrefix", "0x,02,01,1.0,2011,5\r\n"},
                                           MalformedCase{"MinusOne", "-1,02,01,1.0,2011,5\r\n"},
                                           MalformedCase{"MinusOneAlone", "-1"},
                                           MalformedCase{"APlus", "+0\r\n00,02,01,1.0,2011,5\r\n"},
                                           MalformedCase{"BlanksOnlyFirstLine",
                                                         "   \r\n00,02,01,1.0,2011,5\r\n"}),
                         ovtest::CaseName());

// Every line end a reply may come with ends a line: a record never holds
// the bytes of the next line, and short records are never read as one
// malformed line (an empty list: "nothing to download").
struct LineEndCase {
  const char* name;
  std::string reply;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class DownloadListLineEndTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(DownloadListLineEndTest, ReadsEveryRecord) {
  CDownloadList list;
  uint32_t code = 77;
  ASSERT_TRUE(Read(GetParam().reply, &list, &code));
  EXPECT_EQ(code, 77u);
  std::vector<std::string> records;
  for (const CDownloadListData& r : list.GetRecords()) {
    records.push_back(std::to_string(r.data_kind) + "/" + r.version + "/" + std::to_string(r.size) +
                      "/" + r.text_b);
  }
  EXPECT_EQ(records, (std::vector<std::string>{"2/1.000010/10/b", "4/1.000003/20/d"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadListLineEndTest,
    ::testing::Values(LineEndCase{"CrLf",
                                  "00,02,01,1.000010,2011,10,0,0,0,0,a,b\r\n"
                                  "00,04,00,1.000003,2012,20,0,0,2,0,c,d\r\n"},
                      LineEndCase{"LfOnly",
                                  "00,02,01,1.000010,2011,10,0,0,0,0,a,b\n"
                                  "00,04,00,1.000003,2012,20,0,0,2,0,c,d\n"},
                      LineEndCase{"CrOnly",
                                  "00,02,01,1.000010,2011,10,0,0,0,0,a,b\r"
                                  "00,04,00,1.000003,2012,20,0,0,2,0,c,d\r"},
                      LineEndCase{"Mixed",
                                  "00,02,01,1.000010,2011,10,0,0,0,0,a,b\n"
                                  "\r\n"
                                  "00,04,00,1.000003,2012,20,0,0,2,0,c,d\r\r\n"},
                      LineEndCase{"CrThenCrLf",
                                  "00,02,01,1.000010,2011,10,0,0,0,0,a,b\r\r\n"
                                  "00,04,00,1.000003,2012,20,0,0,2,0,c,d"},
                      LineEndCase{"CommentsBeforeBareEnds",
                                  "// 2011\n"
                                  "00,02,01,1.000010,2011,10,0,0,0,0,a,b // map\r"
                                  "00,04,00,1.000003,2012,20,0,0,2,0,c,d // search\n"}),
    ovtest::CaseName());

// Short records: the version field of the first would hold the next
// line's result and be refused with its line.
TEST(DownloadList, ShortRecordsWithBareLineEndsAreNoEmptyList) {
  for (const char* end : {"\n", "\r"}) {
    CDownloadList list;
    uint32_t code = 77;
    ASSERT_TRUE(
        Read(std::string("00,02,01,1.000010") + end + "00,04,00,1.000003" + end, &list, &code));
    ASSERT_EQ(list.GetCount(), 2u) << (end[0] == '\n' ? "LF" : "CR");
    EXPECT_EQ(list.GetRecords()[0].version, "1.000010");
    EXPECT_EQ(list.GetRecords()[1].data_kind, 4);
  }
}

// A bare line end ends the reply's result field as a CR LF does: the
// result is read, and refuses, from the first line alone.
TEST(DownloadList, ResultFieldEndsAtABareLineEnd) {
  CDownloadList list;
  list.Append(Record(9, 9, "old"));
  uint32_t code = 77;
  EXPECT_FALSE(Read("12\n00,02,01,1.0\n", &list, &code));
  EXPECT_EQ(code, 12u);
  code = 77;
  EXPECT_FALSE(Read("0A\r00,02,01,1.0\r", &list, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(list.GetCount(), 1u);
}

TEST(DownloadList, ResultFieldsThatAreNumbersOrEmptyAreRead) {
  CDownloadList list;
  uint32_t code = 77;
  // One digit, a comment before the first line, an empty result: all 0.
  ASSERT_TRUE(Read("0,02,01,1.0\r\n", &list, &code));
  EXPECT_EQ(list.GetCount(), 1u);
  ASSERT_TRUE(Read("// 2011\r\n00,02,01,1.0\r\n", &list, &code));
  EXPECT_EQ(list.GetCount(), 1u);
  ASSERT_TRUE(Read(",02,01,1.0\r\n", &list, &code));
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(code, 77u);
  // A longer number gives its first two characters, as decimal.
  EXPECT_FALSE(Read("123,02,01,1.0\r\n", &list, &code));
  EXPECT_EQ(code, 12u);
  EXPECT_FALSE(Read("1a\r\n", &list, &code));
  EXPECT_EQ(code, 1u);
}

TEST(DownloadList, AddOverwritesTheSameVersionCaseInsensitively) {
  CDownloadList list;
  CDownloadListData first = Record(2, 1, "1.00000a", 2011);
  CDownloadListData later = Record(2, 1, "1.00000A", 2012);
  later.size = 5;
  CDownloadList::AddDownloadList(first, &list);
  CDownloadList::AddDownloadList(Record(2, 2, "1.00000A"), &list);
  CDownloadList::AddDownloadList(later, &list);
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetRecords()[0].year, 2012u);
  EXPECT_EQ(list.GetRecords()[0].size, 5u);
  EXPECT_EQ(list.GetRecords()[0].version, "1.00000A");

  CDownloadList copy;
  copy.Append(Record(7, 7, "x"));
  EXPECT_TRUE(CDownloadList::GetDownloadList(&copy, list));
  EXPECT_EQ(copy.GetCount(), 2u);
  EXPECT_TRUE(CDownloadList::GetDownloadList(&copy, copy));
  EXPECT_EQ(copy.GetCount(), 2u);
}

TEST(DownloadList, SortOrder) {
  CDownloadList list;
  list.Append(Record(2, 0, "1.0", 2012));          // 0: later year
  list.Append(Record(2, 0, "1.0", 2011, 5));       // 1: larger order value
  list.Append(Record(2, 0, "1.0", 2011, 1));       // 2
  list.Append(Record(3, 0, "1.0", 2011, 9));       // 3: larger kind first
  list.Append(Record(2, 1, "1.0", 2011, 9));       // 4: larger detail first
  list.Append(Record(2, 0, "1.000010", 2011, 1));  // 5: larger version first
  list.Append(Record(2, 0, "1.0", 2011, 1));       // 6: equal to 2, stays behind it
  list.GetRecords()[6].size = 6;
  list.Sort();
  std::vector<std::string> order;
  for (const CDownloadListData& r : list.GetRecords()) {
    order.push_back(std::to_string(r.year) + "/" + std::to_string(r.data_kind) + "/" +
                    std::to_string(r.detail) + "/" + std::to_string(r.order) + "/" + r.version +
                    "/" + std::to_string(r.size));
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"2011/3/0/9/1.0/0", "2011/2/1/9/1.0/0",
                                      "2011/2/0/1/1.000010/0", "2011/2/0/1/1.0/0",
                                      "2011/2/0/1/1.0/6", "2011/2/0/5/1.0/0", "2012/2/0/0/1.0/0"}));
}
