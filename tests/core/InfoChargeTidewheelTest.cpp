// The probe-traffic charge against the stand-in: one-time credentials and
// their reuse, expiry and the second run, the traffic request's values, the
// reply's errors, the card files, the link-file record, abort and the
// twenty-minute repeat of the charge manager.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "ChargeKind.h"
#include "CoreManager.h"
#include "InfoTestSupport.h"
#include "RetryTestSupport.h"
#include "info/InfoChargeTidewheel.h"

namespace {

using infotest::CardSpec;
using infotest::RunReport;
using TidewheelPtr = std::unique_ptr<CInfoChargeTidewheel, ChargeDeleter>;

const char kOtpPath[] = "/probe/OFPB";
const char kQztPath[] = "/cgi-bin/qzt.cgi";
const char kDataFile[] = "PC\\PROBE\\RCVDAT.DAT.ENC";
const char kTimeFile[] = "PC\\PROBE\\RCVTIME.DAT";

// The stand-in's default traffic data: 300 bytes of its pattern.
std::string StandInTrafficData(size_t size = 300) {
  std::string data(size, '\0');
  // Each byte is (i * 37 + 11) & 0xFF: byte 0 is 11, byte 1 is 48, byte 7 is 270 & 0xFF = 14. It
  // must match the test server's default data.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return data;
}

// Passed to SetClock so the time file's bytes are the same on every run.
SYSTEMTIME FixedTime() {
  SYSTEMTIME t = {};
  t.wYear = 2013;
  t.wMonth = 4;
  t.wDay = 5;
  t.wHour = 6;
  t.wMinute = 7;
  t.wSecond = 8;
  t.wMilliseconds = 9;
  return t;
}

class TidewheelChargeTest : public infotest::CInfoChargeTest {
 protected:
  TidewheelPtr MakeCharge() {
    // ChargeDeleter disposes of the charge; the fixed clock is set before any run starts.
    TidewheelPtr charge(new CInfoChargeTidewheel());
    charge->SetClock(FixedTime);
    return charge;
  }
  RunReport RunCharge() {
    // Each call builds a new charge, so what a second call reuses has outlived the first charge
    // object.
    TidewheelPtr charge = MakeCharge();
    return Run(*charge);
  }
  // The paths of the requests so far, with the probe server's fc.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const ovtest::StandInRequest& r : Requests()) {
      const auto fc = r.form.find("fc");
      // Adds "?fc=" only when the form has fc: the password POST with fc=71 gives
      // "/probe/OFPB?fc=71", the traffic request stays "/cgi-bin/qzt.cgi".
      calls.push_back(r.path + (fc != r.form.end() ? "?fc=" + fc->second : ""));
    }
    return calls;
  }
  // The Calls() entry expected for a password request.
  const std::string otp = std::string(kOtpPath) + "?fc=71";
};

TEST_F(TidewheelChargeTest, FirstRunFetchesCredentialsWritesTheCardAndRaisesTheRecord) {
  const RunReport report = RunCharge();
  ASSERT_TRUE(report.finished);
  // A clean run reports only the success word; its detail carries the traffic data id.
  ASSERT_EQ(std::vector<uint32_t>({0x04000000}), report.errors);
  EXPECT_EQ(pclink::kDataIdTraffic, static_cast<uint32_t>(report.details.back()));
  EXPECT_EQ(std::vector<uint32_t>({0, 25, 50, 75, 100}), report.progress);

  const std::vector<ovtest::StandInRequest> requests = Requests();
  // Exactly two requests: the one-time password first, then the traffic request that uses it.
  ASSERT_EQ(2u, requests.size());
  const ovtest::StandInRequest& password = requests[0];
  EXPECT_EQ("POST", password.method);
  EXPECT_EQ(kOtpPath, password.path);
  EXPECT_EQ("71", password.form.at("fc"));
  EXPECT_EQ("DIRU0000000001", password.form.at("deviceNo"));
  // With the card's CcidHead 0x00120034, the low word 0x0034 is 52, giving "0052", and the high
  // word in hex gives "0012".
  EXPECT_EQ("00520012", password.form.at("halfCcid"));  // "%04d%04X" of low and high words
  EXPECT_EQ(0u, password.Header("Content-Type").find("application/x-www-form-urlencoded"));
  // The unit's program record names the unit to the servers.
  EXPECT_EQ("11VuqTRNO/1.000203", password.Header("User-Agent"));

  const ovtest::StandInRequest& traffic = requests[1];
  EXPECT_EQ(kQztPath, traffic.path);
  const std::map<std::string, std::string> expected = {{"ccid", "CCID0123456789AB"},
                                                       {"otp", "PW000001"},
                                                       {"map_ver", "‐/2.000291"},
                                                       {"vics", "121"},
                                                       {"comp_type", "0"},
                                                       {"class", "0"},
                                                       {"max", "61440"},
                                                       {"range", "3,3"},
                                                       {"geo", "tokyo"},
                                                       {"accuracy", "8"},
                                                       {"max_link", "7500"},
                                                       {"crypto_type", "1"},
                                                       {"target_point", "520000,140000"},
                                                       {"base_point", "404800,63200"},
                                                       {"map_year", "2012"}};
  // Each expected field must appear exactly once with this value; fields not listed here are not
  // checked.
  for (const auto& field : expected) {
    SCOPED_TRACE(field.first);
    ASSERT_EQ(1u, traffic.form.count(field.first));
    EXPECT_EQ(field.second, traffic.form.at(field.first));
  }
  // A unit of the default format sends map_year and not the link year; compare
  // UnitOfKindTwoSendsTheLinkYear.
  EXPECT_EQ(0u, traffic.form.count("vics_link_year"));

  EXPECT_EQ(StandInTrafficData(), CardFile(kDataFile));
  const std::string time = CardFile(kTimeFile);
  // Explicit length of 24 so the embedded zero bytes are kept; the content follows from FixedTime.
  const std::string expected_time(
      "\x01\0\0\0\xDD\x07\x04\0\x05\0\x06\0\x07\0\x08\0\0\0\0\0\0\0\0\0", 24);
  EXPECT_EQ(expected_time, time);
  // The data is written through a .tmp file, which must be gone once the write completes.
  EXPECT_FALSE(CardHas("PC\\PROBE\\RCVDAT.DAT.ENC.tmp"));

  CPcLinkRecord record;
  ASSERT_TRUE(LinkRecord(pclink::kDataIdTraffic, &record));
  // The success raises the version by one from the card's 0x01000005 and sets status 2; paths,
  // unit word and byte stay as Maker wrote them.
  EXPECT_EQ(0x01000006u, record.Version());
  EXPECT_EQ(2, record.Status());
  EXPECT_EQ(0x2012, record.Year());
  EXPECT_EQ("\\PC\\PROBE\\RCVDAT.DAT.ENC", record.SrcPath());
  EXPECT_EQ("\\TRAFFIC", record.DstPath());
  EXPECT_EQ(0xA1B2C3D4u, record.UnitWord());
  EXPECT_EQ(0x5E, record.UnitByte());

  // One history entry, at stage 2, with the success word and the new data version.
  ASSERT_EQ(1u, store.card_history.size());
  EXPECT_EQ(2u, store.card_history[0].stage);
  EXPECT_EQ(0x04000000u, store.card_history[0].result);
  EXPECT_EQ(0x01000006u, store.card_history[0].data_version);
}

TEST_F(TidewheelChargeTest, SecondRunOfTheCoreReusesTheCredentials) {
  ASSERT_EQ(0x04000000u, RunCharge().Last());
  ASSERT_EQ(0x04000000u, RunCharge().Last());
  // Only the first run fetches a password; the second goes straight to the traffic request.
  EXPECT_EQ(std::vector<std::string>({otp, kQztPath, kQztPath}), Calls());
  EXPECT_EQ("PW000001", Requests()[2].form.at("otp"));
}

TEST_F(TidewheelChargeTest, ExpiredCredentialsAreFetchedAgainInTheSameRun) {
  // The test server reports the credentials expired once, then accepts them.
  ASSERT_TRUE(standin.Set(kQztPath, "expire=1"));
  const RunReport report = RunCharge();
  ASSERT_TRUE(report.finished);
  // The first pass reports the expiry, the second its success.
  EXPECT_EQ(std::vector<uint32_t>({0x04200011, 0x04000000}), report.errors);
  EXPECT_EQ(std::vector<std::string>({otp, kQztPath, otp, kQztPath}), Calls());
  // The refetched password, the server's second one, is what the retried traffic request carries.
  EXPECT_EQ("PW000002", Requests()[3].form.at("otp"));
  EXPECT_EQ(StandInTrafficData(), CardFile(kDataFile));
}

TEST_F(TidewheelChargeTest, ExpiryTwiceEndsTheRunAndWritesNothing) {
  // Both traffic attempts are reported expired, so the run gives up after the second password.
  ASSERT_TRUE(standin.Set(kQztPath, "expire=2"));
  const RunReport report = RunCharge();
  ASSERT_TRUE(report.finished);
  EXPECT_EQ(0x04200011u, report.Last());
  EXPECT_EQ(std::vector<std::string>({otp, kQztPath, otp, kQztPath}), Calls());
  EXPECT_FALSE(CardHas(kDataFile));
  EXPECT_FALSE(CardHas(kTimeFile));
  // The next run of the core starts with new credentials.
  ASSERT_TRUE(standin.Set(kQztPath, "expire=0"));
  // The next run does not reuse the expired credentials: its first call (index 4) is a new
  // password request.
  EXPECT_EQ(0x04000000u, RunCharge().Last());
  EXPECT_EQ(otp, Calls()[4]);
}

// otp_scenario and qzt_scenario set the test server for each path (empty leaves its default), word
// is the expected last report, and requests is how many requests reach the server.
struct ErrorCase {
  const char* name;
  const char* otp_scenario;
  const char* qzt_scenario;
  uint32_t word;
  size_t requests;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class TidewheelErrorTest : public TidewheelChargeTest,
                           public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(TidewheelErrorTest, EndsWithTheCodeAndLeavesTheCardAlone) {
  const ErrorCase& c = GetParam();
  // Data of an earlier run stays as it was.
  CreateDirectoryA(card.Path("PC\\PROBE").c_str(), nullptr);
  // An earlier run's data file that a failed run must leave untouched.
  ASSERT_TRUE(ovtest::WriteFileBytes(card.Path(kDataFile), "earlier data"));
  if (*c.otp_scenario) {
    ASSERT_TRUE(standin.Set(kOtpPath, c.otp_scenario));
  }
  if (*c.qzt_scenario) {
    ASSERT_TRUE(standin.Set(kQztPath, c.qzt_scenario));
  }
  const RunReport report = RunCharge();
  ASSERT_TRUE(report.finished);
  EXPECT_EQ(c.word, report.Last());
  // A count of 1 shows a password failure stops before any traffic request.
  EXPECT_EQ(c.requests, Requests().size());
  EXPECT_EQ("earlier data", CardFile(kDataFile));
  EXPECT_FALSE(CardHas(kTimeFile));
  CPcLinkRecord record;
  ASSERT_TRUE(LinkRecord(pclink::kDataIdTraffic, &record));
  // The record keeps the card's version, one below what a successful run writes.
  EXPECT_EQ(0x01000005u, record.Version());
  // A failure is recorded with its own code; nothing to do is not recorded.
  if ((c.word & 0xFFFF) == 0xFF02) {
    EXPECT_TRUE(store.card_history.empty());
  } else {
    ASSERT_EQ(1u, store.card_history.size());
    EXPECT_EQ(4u, store.card_history[0].stage);
    EXPECT_EQ(c.word, store.card_history[0].result);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TidewheelErrorTest,
    ::testing::Values(
        ErrorCase{"PasswordC04", "otp_code=C04", "", 0x04200204, 1},
        ErrorCase{"PasswordE98", "otp_code=E98", "", 0x04200298, 1},
        ErrorCase{"PasswordE99", "otp_code=E99", "", 0x04200299, 1},
        ErrorCase{"PasswordUnknown", "otp_code=X01", "", 0x042002FF, 1},
        ErrorCase{"PasswordWithoutItsCharacters", "otp_reply=524553554C543D4330300D0A434349443D",
                  "", 0x042002FF, 1},
        ErrorCase{"PasswordEmpty", "otp_reply=", "", 0x04200299, 1},
        ErrorCase{"PasswordServerDown", "status=503", "", 0x041001F7, 1},
        ErrorCase{"TrafficServerDown", "", "status=500", 0x041001F4, 2},
        ErrorCase{"Error0001", "", "qzt_error=0001", 0x04200010, 2},
        ErrorCase{"Error0010", "", "qzt_error=0010", 0x04200017, 2},
        ErrorCase{"Error0100NothingToDo", "", "qzt_error=0100", 0x0400FF02, 2},
        ErrorCase{"Error0102", "", "qzt_error=0102", 0x04200014, 2},
        ErrorCase{"Error0104", "", "qzt_error=0104", 0x04200015, 2},
        ErrorCase{"Error0105", "", "qzt_error=0105", 0x04200016, 2},
        ErrorCase{"ErrorFFFE", "", "qzt_error=FFFE", 0x04200012, 2},
        ErrorCase{"ErrorUnknown", "", "qzt_error=4242", 0x04200099, 2},
        ErrorCase{"EmptyReply", "", "qzt_reply=", 0x0420000F, 2},
        ErrorCase{"UnknownType", "", "qzt_reply=41024142", 0x04200099, 2},
        ErrorCase{"AnnouncesMoreThanReceived", "", "qzt_reply=4F0A41424344", 0x04000099, 2},
        ErrorCase{"LengthSmallerThanItsField", "", "qzt_reply=4F80000241", 0x04000099, 2},
        ErrorCase{"ShorterThanItsField", "", "qzt_reply=4FC000", 0x04000099, 2}),
    ovtest::CaseName());

TEST_F(TidewheelChargeTest, ReplyCodeC03IsReportedAfterTheFilesWereWritten) {
  ASSERT_TRUE(standin.Set(kOtpPath, "otp_code=C03"));
  const RunReport report = RunCharge();
  // C03 is still reported as an error word even though the data and time files were written.
  EXPECT_EQ(0x04200203u, report.Last());
  EXPECT_EQ(StandInTrafficData(), CardFile(kDataFile));
  // Registered (C01) is success; a reply code means VICS without probes.
  EXPECT_EQ("113", Requests()[1].form.at("vics"));
}

TEST_F(TidewheelChargeTest, ReplyCodeC01EndsWithSuccess) {
  ASSERT_TRUE(standin.Set(kOtpPath, "otp_code=C01"));
  EXPECT_EQ(0x04000000u, RunCharge().Last());
}

TEST_F(TidewheelChargeTest, ProbeSendingOffAsksWithoutProbesAndSucceeds) {
  CardSpec spec;
  spec.probe_send = false;
  MakeCard(spec);
  EXPECT_EQ(0x04000000u, RunCharge().Last());
  EXPECT_EQ("113", Requests()[1].form.at("vics"));
}

TEST_F(TidewheelChargeTest, UnitOfKindTwoSendsTheLinkYear) {
  CardSpec spec;
  // A unit format of 0x02000000 switches map_year for vics_link_year in the traffic request.
  spec.format_version = 0x02000000;
  MakeCard(spec);
  ASSERT_EQ(0x04000000u, RunCharge().Last());
  const ovtest::StandInRequest traffic = Requests()[1];
  EXPECT_EQ(kQztPath, traffic.path);
  EXPECT_EQ("2011", traffic.form.at("vics_link_year"));
  EXPECT_EQ(0u, traffic.form.count("map_year"));
}

TEST_F(TidewheelChargeTest, OversizeTrailerIsWrittenWithItsMarkCleared) {
  ASSERT_TRUE(standin.Set(kQztPath, "data=0102030405060708&trailer=0123"));
  ASSERT_EQ(0x04000000u, RunCharge().Last());
  // The run still succeeds, and the oversize trailer is logged with its value.
  EXPECT_EQ(std::string("\x01\x02\x03\x00\x04\x01\x23\x00", 8), CardFile(kDataFile));
  EXPECT_TRUE(log.Contains("渋滞情報サイズ超過(続行) 0123"));
}

TEST_F(TidewheelChargeTest, WideLengthFieldsCarryTheWholeData) {
  // 70000 bytes cannot fit a 16-bit length (at most 65535), so getting all of them back shows the
  // wider length fields are read.
  ASSERT_TRUE(standin.Set(kQztPath, "size=70000&field=4"));
  ASSERT_EQ(0x04000000u, RunCharge().Last());
  EXPECT_EQ(StandInTrafficData(70000), CardFile(kDataFile));
}

TEST_F(TidewheelChargeTest, SharedStatusMarkBecomesFour) {
  CardSpec spec;
  // With this status value on the card, the success writes 4 instead of the usual 2.
  spec.traffic_status = 0xFFF;
  MakeCard(spec);
  ASSERT_EQ(0x04000000u, RunCharge().Last());
  CPcLinkRecord record;
  ASSERT_TRUE(LinkRecord(pclink::kDataIdTraffic, &record));
  EXPECT_EQ(4, record.Status());
}

// A record missing from either file is a failure, recorded with its code:
// without the record the unit would never see the new data.
TEST_F(TidewheelChargeTest, MissingRecordIsReportedAndRecordedWithItsCode) {
  CardSpec without;
  // A traffic_version of 0 makes Maker leave out the traffic record.
  without.traffic_version = 0;
  struct {
    const char* name;
    bool link_only;
    const char* line;
  } const cases[] = {
      {"unit information file", false, "お出かけ管理ファイル 更新データ取得失敗"},
      {"link file", true, "お出かけ管理ファイル 更新処理失敗[ERR:0x00000490]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A full default card first, so each case starts from the same state before the record is
    // removed from one file.
    MakeCard(CardSpec());
    if (c.link_only) {
      MakeLinkFile(without);
    } else {
      MakeCard(without);
    }
    // Cleared so the single entry checked below belongs to this case.
    store.card_history.clear();
    EXPECT_EQ(0x0430FF03u, RunCharge().Last());
    ASSERT_EQ(1u, store.card_history.size());
    EXPECT_EQ(4u, store.card_history[0].stage);
    EXPECT_EQ(0x0430FF03u, store.card_history[0].result);
    EXPECT_TRUE(log.Contains(c.line));
    CPcLinkRecord record;
    // The run adds no traffic record where there was none.
    EXPECT_FALSE(LinkRecord(pclink::kDataIdTraffic, &record));
  }
}

TEST_F(TidewheelChargeTest, DataFileThatCannotBeCreatedKeepsTheTimeFileAndTheDetail) {
  ovtest::CPauseRecorder pauses;
  // A folder where the data file's temporary file must go.
  ASSERT_TRUE(CreateDirectoryA(card.Path("PC\\PROBE").c_str(), nullptr));
  // A folder with the temporary file's name makes creating that file fail.
  ASSERT_TRUE(CreateDirectoryA(card.Path("PC\\PROBE\\RCVDAT.DAT.ENC.tmp").c_str(), nullptr));
  const RunReport report = RunCharge();
  EXPECT_EQ(0x0430000Au, report.Last());
  EXPECT_NE(0, report.details.back());
  // The time file is written before the data and stays; only the data file is missing.
  EXPECT_EQ(24u, CardFile(kTimeFile).size());
  EXPECT_FALSE(CardHas(kDataFile));
  EXPECT_TRUE(log.Contains("QZTまたは、Tidewheel渋滞情報データ書込み時のファイルオープン失敗"));
}

TEST_F(TidewheelChargeTest, AbortWhileWaitingForTheServerEndsTheRun) {
  // A slow server: the transfer sees the abort when its reply comes.
  ASSERT_TRUE(standin.Set(kQztPath, "delay_ms=3000"));
  TidewheelPtr charge = MakeCharge();
  Begin(*charge);
  // Two requests mean the password is done and the slow traffic request is pending.
  ASSERT_TRUE(standin.WaitForRequests(2, 30000));
  const DWORD start = GetTickCount();
  EXPECT_TRUE(charge->Abort(1000));
  const RunReport report = Collect(40000);
  ASSERT_TRUE(report.finished);
  // The abort ends the run well within the time limit despite the delayed reply.
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_EQ(0x0400FF00u, report.Last());
  EXPECT_FALSE(CardHas(kDataFile));
  ASSERT_EQ(1u, store.card_history.size());
  // An abort is recorded at stage 3, with word 0x0400FF00.
  EXPECT_EQ(3u, store.card_history[0].stage);
}

// The charge manager reserves the charge again after twenty minutes of its
// clock, and the second run reuses the credentials of the first.
TEST_F(TidewheelChargeTest, RepeatsAfterTwentyMinutesOfTheManagersClock) {
  DWORD now = 1000;
  CoreManagerArgs args;
  args.own_window = window.Get();
  args.notify_window = window.Get();
  args.drive = card.Letter();
  // The manager reads time only through this lambda, so the test moves its clock by changing now.
  args.tick = [&] { return now; };
  CCoreManager manager(args);
  auto pump_until_idle = [&] {
    return ovtest::PumpUntil([&] { return manager.ReservedKinds().empty(); }, 60000,
                             coretest::ManagerPump(&manager, window.Get()));
  };
  manager.OnRequestCharge(0, CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(pump_until_idle());
  ASSERT_EQ(2u, Requests().size());

  // 1200000 ms is exactly twenty minutes; the repeat is reserved only once that is exceeded, here
  // by 1 ms.
  now += 1200000;  // not more than twenty minutes yet
  manager.CheckRepeatCharge();
  EXPECT_TRUE(manager.ReservedKinds().empty());
  now += 1;
  manager.CheckRepeatCharge();
  EXPECT_EQ(std::vector<uint32_t>({CHARGE_KIND_TIDEWHEEL}), manager.ReservedKinds());
  ASSERT_TRUE(pump_until_idle());
  // One password request across both runs: the repeat reused the first credentials.
  EXPECT_EQ(std::vector<std::string>({otp, kQztPath, kQztPath}), Calls());
  // The kind stays listed for repeating after the second run.
  EXPECT_EQ(std::vector<uint32_t>({CHARGE_KIND_TIDEWHEEL}), manager.RepeatKinds());
}

}  // namespace
