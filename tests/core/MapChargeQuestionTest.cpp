// The map charge's questions to the main program: the download
// confirmation with its time estimate, the unsent-probe question, answers
// given through the named events (a stale answer never counts), and the
// download list and parameters that each answer leaves.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ChargeKind.h"
#include "CoreMessages.h"
#include "CoreTestSupport.h"
#include "Folders.h"
#include "Handle.h"
#include "MapChargeRunSupport.h"
#include "MapChargeTestSupport.h"
#include "TestSupport.h"
#include "map/MapCharge.h"

namespace {

using maptest::CMapChargeFixture;
using maptest::No;
using maptest::Yes;

// Short names for the two questions these tests answer; Yes and No turn each into the message a
// reply waits for and the named event it sets.
constexpr CMapQuestions::Question kDownload = CMapQuestions::kQuestionDownload;
constexpr CMapQuestions::Question kProbe = CMapQuestions::kQuestionProbe;

// A marked map update (1000 bytes) and an unmarked program (500 bytes),
// both newer than the default card.
const std::string kUpdateList =
    "00,00,00,1.000004,2012,1000,1,0,0,0,,\r\n"
    "00,05,00,2.000002,2012,500,0,0,0,0,,\r\n";

// The tests here call the charge's steps one by one on the test thread instead of using Start, so
// the chosen list exists before an agreement is made from the charge and NotifyDownload is run
// against it.
class MapChargeQuestionTest : public CMapChargeFixture {
 protected:
  void SetUp() override {
    CMapChargeFixture::SetUp();
    if (IsSkipped()) return;
    // Only the target window is set, so each question is posted to the recorder window, where
    // RunAnswering sees it and answers.
    charge.SetTargetWindow(window.Get());
  }
  // The chosen list of the reply, with a line speed of 1200 bit/s.
  void Analyse(const std::string& list) {
    // The saved speed makes SpeedTest ask only for the threshold, and a limit of 1000 is below
    // 1200, so the speed test passes without measuring.
    maptest::SaveSpeedOfLine("1200");
    ASSERT_TRUE(standin.Set("/pcapp/TransmissionRateLimitAPI", "limit=1000"));
    ASSERT_TRUE(standin.Set("/pcapp/DownloadListLiteAPI", "list_hex=" + maptest::Hex(list)));
    ASSERT_TRUE(maptest::CChargeAccess::SpeedTest(charge));
    // The three steps run in this order, and each ASSERT stops the test at the first step that
    // fails, so a later step never runs on a missing list.
    ASSERT_TRUE(maptest::CChargeAccess::GetDownloadList(
        charge, maptest::CChargeAccess::DataFolder(charge) + "DL.LST"));
    ASSERT_TRUE(maptest::CChargeAccess::AnalyzeDownloadList(charge));
  }
  // Writes a one-byte file, creating its folders first; only the file's place matters to the probe
  // search, not what it holds.
  void Put(const std::string& relative) {
    const std::string path = card.Path(relative);
    ASSERT_TRUE(CreateDirectories(GetParentFolder(path)));
    ASSERT_TRUE(ovtest::WriteFileBytes(path, "x"));
  }
  void PutProbeData() { Put("PROBE\\trip1\\ProbeData.dat"); }
  // The data_kind of each record in the plan, in plan order; for kUpdateList a full plan reads {5,
  // 0}, the program first although the list has the map first.
  std::vector<int> Kinds(const CMapDownloadAgreement& agreement) {
    std::vector<int> kinds;
    for (const CDownloadListData& r : agreement.Plan().GetRecords()) {
      kinds.push_back(r.data_kind);
    }
    return kinds;
  }
  // How many times the question with this message was posted to the window.
  size_t Asked(const char* message) { return window.Count(coretest::Msg(message)); }

  coretest::CRecorderWindow window;
};

// One probe layout: the case name, the files to create relative to the card, and whether
// IsNoSendProbe should report unsent data.
struct ProbeCase {
  const char* name;
  std::vector<const char*> files;
  bool found;
};

// Gives gtest the case name alone for the printed parameter.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class MapChargeProbeDataTest : public MapChargeQuestionTest,
                               public ::testing::WithParamInterface<ProbeCase> {};

// By the cases below, only a ProbeData.dat one folder below PROBE counts, in any trip folder;
// other files there, or the same file directly in PROBE, do not.
TEST_P(MapChargeProbeDataTest, FindsUnsentProbeData) {
  for (const char* file : GetParam().files) Put(file);
  EXPECT_EQ(maptest::AgreementOf(charge).IsNoSendProbe(), GetParam().found);
}

// Each case writes its files on the card before the agreement is made, and the agreement then
// searches the card for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapChargeProbeDataTest,
    ::testing::Values(ProbeCase{"NoProbeFolder", {}, false},
                      ProbeCase{"Trip", {"PROBE\\trip1\\ProbeData.dat"}, true},
                      ProbeCase{"TripWithoutData", {"PROBE\\trip1\\Other.dat"}, false},
                      ProbeCase{"DataOutsideATrip", {"PROBE\\ProbeData.dat"}, false},
                      ProbeCase{
                          "SecondTrip", {"PROBE\\a\\x.dat", "PROBE\\b\\ProbeData.dat"}, true}),
    ovtest::CaseName());

TEST_F(MapChargeQuestionTest, YesTakesEveryRecordWithTheEstimatePosted) {
  Analyse(kUpdateList);
  CMapDownloadAgreement agreement = maptest::AgreementOf(charge);
  bool result = false;
  ASSERT_TRUE(maptest::RunAnswering(window, [&] { result = agreement.NotifyDownload(); },
                                    {Yes(kDownload)}));
  EXPECT_TRUE(result);
  // The estimate is the chosen bytes in bits over the line speed: (1000 + 500) × 8 = 12000 bits,
  // 12000 / 1200 = 10 seconds.
  const std::vector<coretest::RecordedMessage> asked = window.Of(coretest::Msg(kMsgMapLicense));
  ASSERT_EQ(asked.size(), 1u);
  // 3 is the kind that Yes(kDownload) waits for, so the reply is given to this very message.
  EXPECT_EQ(asked[0].wparam, 3u);
  // 1500 bytes at 1200 bit/s.
  EXPECT_EQ(asked[0].lparam, 10);
  EXPECT_EQ(Asked(kMsgNoSendProbe), 0u);
  // A Yes keeps both records, with one parameter entry for each, and leaves no error.
  EXPECT_EQ(Kinds(agreement), (std::vector<int>{5, 0}));
  ASSERT_EQ(agreement.Parameters().size(), 2u);
  EXPECT_TRUE(agreement.Chosen().IsEmpty());
  EXPECT_EQ(agreement.Error().code, 0u);
}

TEST_F(MapChargeQuestionTest, NoTakesTheUnmarkedRecordsAndDropsTheUpdate) {
  Analyse(kUpdateList);
  // The flag is set first so the test shows that a No clears it again.
  maptest::CChargeAccess::SetMapUpdateFlag(charge, true);
  CMapDownloadAgreement agreement = maptest::AgreementOf(charge);
  bool result = false;
  ASSERT_TRUE(
      maptest::RunAnswering(window, [&] { result = agreement.NotifyDownload(); }, {No(kDownload)}));
  EXPECT_TRUE(result);
  EXPECT_FALSE(agreement.MapUpdate());
  // A No drops the marked map record and keeps only the unmarked program (kind 5); NotifyDownload
  // still returns true.
  EXPECT_EQ(Kinds(agreement), (std::vector<int>{5}));
  EXPECT_EQ(agreement.Parameters().size(), 1u);
}

TEST_F(MapChargeQuestionTest, AStaleAnswerDoesNotCount) {
  Analyse(kUpdateList);
  // An auto-reset event named as the No answer, set before the question is posted; the handle
  // stays open for the whole test so the signal is still there while NotifyDownload waits.
  const CHandle stale(
      CreateEventA(nullptr, FALSE, FALSE, maptest::AnswerEvent(kDownload, false).c_str()));
  SetEvent(stale.Get());
  CMapDownloadAgreement agreement = maptest::AgreementOf(charge);
  bool result = false;
  ASSERT_TRUE(maptest::RunAnswering(window, [&] { result = agreement.NotifyDownload(); },
                                    {Yes(kDownload)}));
  // Both records remain, so the answer that counted was the Yes given after the question, not the
  // No set beforehand.
  EXPECT_EQ(Kinds(agreement), (std::vector<int>{5, 0}));
}

// One answer to the probe question: whether it is Yes, the result NotifyDownload should return,
// the error code it should leave, and the records left in the plan.
struct ProbeAnswerCase {
  const char* name;
  bool yes;
  bool result;
  uint32_t code;
  size_t records;
};

void PrintTo(const ProbeAnswerCase& c, std::ostream* os) { *os << c.name; }

class MapChargeProbeAnswerTest : public MapChargeQuestionTest,
                                 public ::testing::WithParamInterface<ProbeAnswerCase> {};

TEST_P(MapChargeProbeAnswerTest, UnsentProbeDataAsksOnceMore) {
  const ProbeAnswerCase& c = GetParam();
  Analyse(kUpdateList);
  PutProbeData();
  CMapDownloadAgreement agreement = maptest::AgreementOf(charge);
  // Starts as the opposite of the expected value, so a step that never assigns it fails the check.
  bool result = !c.result;
  ASSERT_TRUE(maptest::RunAnswering(window, [&] { result = agreement.NotifyDownload(); },
                                    {Yes(kDownload), c.yes ? Yes(kProbe) : No(kProbe)}));
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(agreement.Error().code, c.code);
  const std::vector<coretest::RecordedMessage> asked = window.Of(coretest::Msg(kMsgNoSendProbe));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].wparam, 0u);
  EXPECT_EQ(asked[0].lparam, 0);
  // Going on keeps both records; declining leaves an empty plan together with error 0xFF01 and a
  // false result.
  EXPECT_EQ(agreement.Plan().GetCount(), c.records);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapChargeProbeAnswerTest,
                         ::testing::Values(ProbeAnswerCase{"GoOn", true, true, 0, 2},
                                           ProbeAnswerCase{"Declined", false, false, 0xFF01, 0}),
                         ovtest::CaseName());

TEST_F(MapChargeQuestionTest, NoProbeQuestionWithoutProbeData) {
  // Without probe files on the card NoSendProbe returns 1 and posts no question.
  EXPECT_EQ(maptest::AgreementOf(charge).NoSendProbe(), 1);
  EXPECT_EQ(Asked(kMsgNoSendProbe), 0u);
}

// The main program answers from its own process, possibly as another user
// or in another session: every answer event carries a null access list,
// which lets any program open it to set it.
TEST_F(MapChargeQuestionTest, EveryAnswerEventLetsAnyProgramSetIt) {
  // Walks every question value from the first to the last, each with its Yes and its No event.
  for (int q = CMapQuestions::kQuestionCardClear; q <= CMapQuestions::kQuestionProbe; ++q) {
    for (const bool yes : {true, false}) {
      const std::string name =
          CMapQuestions::EventName(static_cast<CMapQuestions::Question>(q), yes);
      // OpenEventA fails on a name that no one has created, so this also checks that every answer
      // event already exists once the fixture is set up.
      const CHandle event(OpenEventA(READ_CONTROL | EVENT_MODIFY_STATE, FALSE, name.c_str()));
      ASSERT_TRUE(event) << name;
      DWORD needed = 0;
      // The first call passes no buffer and only learns the size the descriptor needs.
      GetKernelObjectSecurity(event.Get(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
      ASSERT_GT(needed, 0u) << name;
      std::vector<char> bytes(needed);
      auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(bytes.data());
      ASSERT_TRUE(GetKernelObjectSecurity(event.Get(), DACL_SECURITY_INFORMATION, descriptor,
                                          needed, &needed))
          << name;
      BOOL present = FALSE;
      BOOL defaulted = TRUE;
      // Seeded with non-null values, so only a call that really writes a present, null list passes
      // the two checks below.
      PACL acl = reinterpret_cast<PACL>(1);
      ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) << name;
      EXPECT_TRUE(present) << name;
      EXPECT_EQ(nullptr, acl) << name;
    }
  }
}

}  // namespace
