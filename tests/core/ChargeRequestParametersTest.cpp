// The core's request parameter setters and bundles, and the bodies built from them.
#include <gtest/gtest.h>

#include <climits>

#include "ConnectionFile.h"
#include "StringUtil.h"
#include "ChargeRequestParameters.h"
#include "TestSupport.h"

namespace {

using core::CChargeRequestParameters;
using core::ReceiverItem;
using core::TrafficRequest;

// The day of week and milliseconds get values that the expected date strings leave out, so each
// check also shows those fields are not written: the date prints as year, month, day, hour,
// minute, second.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t = {};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wDayOfWeek = 6;
  t.wMilliseconds = 999;
  return t;
}

// Every item gets the same date, so every date_NN pair expects "20120304050607".
ReceiverItem Item(BYTE type01, BYTE type02, BYTE cl, const char* version) {
  ReceiverItem item;
  item.type01 = type01;
  item.type02 = type02;
  item.cl = cl;
  item.version = version;
  item.date = Time(2012, 3, 4, 5, 6, 7);
  return item;
}

// Every field is filled, so a test can null or zero one field and see the setter refuse.
TrafficRequest Traffic() {
  TrafficRequest r;
  r.ccid = "CC";
  r.otp = "one-time";
  r.map_version = 0x030005DE;
  r.vics = 7;
  r.target_point = "35.1,139.2";
  r.base_point = "35.0,139.0";
  r.comp_type = 0x101;
  r.traffic_class = 2;
  r.max = 500;
  r.range = "10";
  r.geo = "g";
  r.accuracy = 0x203;
  r.max_link = 1000;
  r.crypto_type = 1;
  return r;
}

// Typed setters write only rows of their own kind and drop the rest without error: the byte value
// 0x0A stays on row 60 and row 8 stays unset, and a later version write to row 60 leaves "0A". A
// version prints its top byte in hex, an encoded dot, then the low 24 bits as six hex digits, so
// 0x1A000203 gives "1A%2E000203".
TEST(ChargeRequestParameters, TypedSettersOnlyTakeTheirRows) {
  CChargeRequestParameters data;
  data.SetByteParameter(60, 0x0A);
  data.SetByteParameter(8, 0x0A);  // a number row
  data.SetVersionParameter(80, 0x1A000203);
  data.SetVersionParameter(60, 1);  // a byte row: stays "0A"
  EXPECT_EQ("0A", data.GetValue(60));
  EXPECT_FALSE(data.HasValue(8));
  EXPECT_EQ("1A%2E000203", data.GetValue(80));

  // Indexed setters build a free key from the row's pattern and a two-digit index: bytes print as
  // two hex digits ("FF"), classes in decimal ("9"). Index 100 and rows without a pattern, such as
  // 60, are dropped.
  data.SetIndexedByteParameter(72, 0xFF, 5);
  data.SetIndexedByteParameter(76, 9, 6);
  data.SetIndexedByteParameter(72, 1, 100);  // index out of range
  data.SetIndexedByteParameter(60, 1, 3);    // no key pattern
  data.SetIndexedDateParameter(75, Time(2012, 3, 4, 5, 6, 7), 0);
  data.SetIndexedDateParameter(75, Time(2012, 3, 4, 5, 6, 7), 100);
  data.SetIndexedTextParameter(74, "1.000001", 2);
  data.SetIndexedTextParameter(63, "ver 1", -1);
  // A null text neither clears nor overwrites row 63, so it keeps "ver%201".
  data.SetIndexedTextParameter(63, nullptr, -1);
  const std::map<std::string, std::string> expected = {
      {"type01_05", "FF"}, {"cl_06", "9"}, {"date_00", "20120304050607"}, {"ver_02", "1%2E000001"}};
  EXPECT_EQ(expected, data.FreePairs());
  EXPECT_EQ("ver%201", data.GetValue(63));
}

// An empty item list or a zero first argument is refused with no free pairs written. With three
// items, row 71 holds the count and each item adds five pairs (type01, type02, cl, ver, date),
// giving 15.
TEST(ChargeRequestParameters, ReceiverListBecomesIndexedPairs) {
  CChargeRequestParameters data;
  EXPECT_FALSE(data.SetReceiverParameter(1, "DEV", {}, 1));
  EXPECT_FALSE(data.SetReceiverParameter(0, "DEV", {Item(1, 2, 3, "v")}, 1));
  EXPECT_TRUE(data.FreePairs().empty());

  ASSERT_TRUE(data.SetReceiverParameter(
      0x00010002, "DEV", {Item(1, 2, 0, "1.0"), Item(0x1A, 0, 1, "2.0"), Item(3, 4, 2, "3.0")}, 1));
  EXPECT_EQ("3", data.GetValue(71));
  EXPECT_EQ("1", data.GetValue(70));
  EXPECT_EQ(15u, data.FreePairs().size());
  EXPECT_EQ("1A", data.FreePairs().at("type01_01"));
  EXPECT_EQ("04", data.FreePairs().at("type02_02"));
  EXPECT_EQ("2", data.FreePairs().at("cl_02"));
  EXPECT_EQ("3%2E0", data.FreePairs().at("ver_02"));
  EXPECT_EQ("20120304050607", data.FreePairs().at("date_00"));
}

// Indexes run 00 to 99: with 101 items the count row still says "101", but item 100 gets no
// type01, cl or date pair.
TEST(ChargeRequestParameters, ReceiverItemsBeyondTheIndexRangeGetNoBytesOrDates) {
  std::vector<ReceiverItem> items(101, Item(1, 2, 3, "v"));
  CChargeRequestParameters data;
  ASSERT_TRUE(data.SetReceiverParameter(1, "DEV", items, 1));
  EXPECT_EQ("101", data.GetValue(71));
  EXPECT_EQ(1u, data.FreePairs().count("type01_99"));
  EXPECT_EQ(0u, data.FreePairs().count("type01_100"));
  EXPECT_EQ(0u, data.FreePairs().count("date_100"));
  EXPECT_EQ(0u, data.FreePairs().count("cl_100"));
}

TEST(ChargeRequestParameters, ReceiverFormBody) {
  CChargeRequestParameters data;
  ASSERT_TRUE(data.SetReceiverParameter(0x00120034, "DEV",
                                        {Item(1, 2, 0, "1.0"), Item(0x1A, 0, 1, "2.0")}, 1));
  ovtest::CTempDir dir;
  CConnectionFile connections(dir.File("Connection.info"));
  connections.SetParameters(data);
  std::string body;
  ASSERT_TRUE(connections.BuildFormData(18, &body));
  // The free pairs come after the fixed fields in key order, as std::map sorts them, so all cl_
  // pairs precede date_, type01_, type02_ and ver_.
  EXPECT_EQ(
      "fc=1&ccid_head=00520012&deviceno=DEV&count_data=2"
      "&cl_00=0&cl_01=1&date_00=20120304050607&date_01=20120304050607"
      "&type01_00=01&type01_01=1A&type02_00=02&type02_01=00&ver_00=1%2E0&ver_01=2%2E0",
      body);
}

// A zero fourth version leaves row 84 unset rather than sending "0%2E000000"; a null device
// refuses the whole bundle and leaves row 80 unwritten as well.
TEST(ChargeRequestParameters, DownloadListSendsZudovVersionOnlyWhenKnown) {
  CChargeRequestParameters without;
  ASSERT_TRUE(without.SetDownloadListParameter(0x01000001, 0x01000002, 0x01000003, 0x01000004, 0,
                                               "DEV", 5));
  EXPECT_FALSE(without.HasValue(84));
  EXPECT_EQ("1%2E000003", without.GetValue(82));
  EXPECT_EQ(PercentEncode(CChargeRequestParameters::GetAplVersion(nullptr)), without.GetValue(85));
  CChargeRequestParameters with;
  ASSERT_TRUE(with.SetDownloadListParameter(1, 2, 3, 4, 0x02000010, "DEV", 5));
  EXPECT_EQ("2%2E000010", with.GetValue(84));
  EXPECT_EQ("0%2E000001", with.GetValue(80));
  CChargeRequestParameters refused;
  EXPECT_FALSE(refused.SetDownloadListParameter(1, 2, 3, 4, 5, nullptr, 5));
  EXPECT_FALSE(refused.HasValue(80));
}

// Each bundle writes only its own year row: 43 here, 100 for the link-year form. A null otp or a
// zero year refuses, and the refusals leave rows such as 7 unset.
TEST(ChargeRequestParameters, TrafficRequest) {
  CChargeRequestParameters data;
  ASSERT_TRUE(data.SetTrafficRequestParameter(Traffic(), 0x2012));
  EXPECT_EQ("‐/3.001502", data.GetValue(33));
  EXPECT_EQ("2012", data.GetValue(43));
  EXPECT_EQ("1", data.GetValue(34));  // low byte
  EXPECT_EQ("3", data.GetValue(40));
  EXPECT_EQ("one%2Dtime", data.GetValue(32));
  EXPECT_EQ("35%2E1%2C139%2E2", data.GetValue(41));
  EXPECT_FALSE(data.HasValue(100));

  CChargeRequestParameters link;
  ASSERT_TRUE(link.SetTrafficRequestLinkYearParameter(Traffic(), 2019));
  EXPECT_EQ("2019", link.GetValue(100));
  EXPECT_FALSE(link.HasValue(43));

  TrafficRequest missing = Traffic();
  missing.otp = nullptr;
  CChargeRequestParameters refused;
  EXPECT_FALSE(refused.SetTrafficRequestParameter(missing, 0x2012));
  EXPECT_FALSE(refused.SetTrafficRequestParameter(Traffic(), 0));
  EXPECT_FALSE(refused.SetTrafficRequestLinkYearParameter(Traffic(), 0));
  EXPECT_FALSE(refused.HasValue(7));
}

// The map year is read as hex digits printed in decimal, so 0x2012 gives "2012", but 0x20AB has
// non-decimal digits. Row 43 stays unset, the setter still returns true, and the body build then
// fails on the missing required row; the log line must not carry the one-time password.
TEST(ChargeRequestParameters, MapYearThatIsNotDecimalIsRefusedByTheBody) {
  CChargeRequestParameters data;
  ASSERT_TRUE(data.SetTrafficRequestParameter(Traffic(), 0x20AB));
  EXPECT_FALSE(data.HasValue(43));
  ovtest::CTempDir dir;
  ovtest::CLogCapture log(true);
  CConnectionFile connections(dir.File("Connection.info"));
  connections.SetParameters(data);
  std::string body;
  EXPECT_FALSE(connections.BuildFormData(12, &body));
  EXPECT_TRUE(log.Contains("送信データ作成失敗:必須データなし"));
  EXPECT_FALSE(log.Contains("one-time"));
}

struct SpeedCase {
  const char* name;
  uint32_t speed;
  int circuit;
};

class CircuitTypeTest : public ::testing::TestWithParam<SpeedCase> {};

// Row 78 falls as speed rises, with each upper bound inclusive: 0 gives 0, 1 to 1000000 gives 4,
// up to 5000000 gives 3, up to 20000000 gives 2, and anything above gives 1, up to UINT_MAX.
TEST_P(CircuitTypeTest, Thresholds) {
  CChargeRequestParameters data;
  ASSERT_TRUE(data.SetSpeedURLParameter(GetParam().speed));
  EXPECT_EQ(std::to_string(GetParam().circuit), data.GetValue(78));
}

INSTANTIATE_TEST_SUITE_P(Speeds, CircuitTypeTest,
                         ::testing::Values(SpeedCase{"None", 0, 0}, SpeedCase{"One", 1, 4},
                                           SpeedCase{"OneMegabit", 1000000, 4},
                                           SpeedCase{"AboveOneMegabit", 1000001, 3},
                                           SpeedCase{"FiveMegabit", 5000000, 3},
                                           SpeedCase{"AboveFiveMegabit", 5000001, 2},
                                           SpeedCase{"TwentyMegabit", 20000000, 2},
                                           SpeedCase{"AboveTwentyMegabit", 20000001, 1},
                                           SpeedCase{"Largest", UINT_MAX, 1}),
                         ovtest::CaseName());

TEST(ChargeRequestParameters, SmallBundles) {
  CChargeRequestParameters data;
  ASSERT_TRUE(data.SetOneTimePasswordParameter("0123456789ABCDEF", 0x00120034, 3));
  EXPECT_EQ("0123456789ABCDEF", data.GetValue(4));
  EXPECT_EQ("00520012", data.GetValue(9));
  EXPECT_EQ("03", data.GetValue(30));

  // An empty text is still stored, so row 103 reads "" rather than being absent; non-ASCII text is
  // percent-encoded like any other.
  ASSERT_TRUE(data.SetUserDiruParameter("CC", "U", "ニック", "M1", "", "1.0", "2.0", 4));
  EXPECT_EQ("", data.GetValue(103));
  EXPECT_EQ(PercentEncode("ニック"), data.GetValue(101));  // encoded like every text
  EXPECT_FALSE(data.SetUserNickParameter("CC", nullptr, "n", 1));

  ASSERT_TRUE(data.SetPortalParameter("UA/1", "nick", 0x10, 0x20, "1.2", 2012, 9));
  EXPECT_EQ("10", data.GetValue(60));
  EXPECT_EQ("20", data.GetValue(61));
  EXPECT_EQ("1%2E2", data.GetValue(203));
  EXPECT_EQ("2012", data.GetValue(204));
  EXPECT_EQ("9", data.GetValue(201));

  // A later bundle overwrites rows it shares with an earlier one: row 60 goes from "10" to "30".
  ASSERT_TRUE(data.SetConfUrlParameter(1, "DEV", 0x30, 0x40, "3"));
  EXPECT_EQ("30", data.GetValue(60));
  ASSERT_TRUE(data.SetSpeedRegistParameter(1, "DEV", 123456));
  EXPECT_EQ("123456", data.GetValue(77));
  EXPECT_FALSE(data.SetSpeedRegistParameter(0, "DEV", 1));
}

}  // namespace
