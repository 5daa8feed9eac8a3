// The map charge's test helpers; see MapChargeTestSupport.h.
#include "MapChargeTestSupport.h"

#include <atomic>

#include "Charge.h"
#include "Log.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "StringUtil.h"
#include "map/CardFileCopy.h"
#include "map/MapChargeProgress.h"

namespace maptest {
namespace {

// Shared by every test in the process and never reset, so a test starts where earlier tests left
// the clock; atomic so concurrent readings do not lose a step.
std::atomic<DWORD> g_now{1000};
std::atomic<DWORD> g_step{0};

}  // namespace

void SetClockStep(DWORD step_ms) { g_step = step_ms; }

// Adds the step before returning: from 1000 with a step of 250, successive calls give 1250, 1500,
// 1750, while a step of 0 keeps returning the same value.
DWORD WINAPI TestTick() { return g_now += g_step; }

int SavedSpeedOfLine() {
  COstrovelleConfig config;
  config.LoadSpeedOfLine();
  return config.GetSpeedOfLine();
}

// ASSERT_TRUE only returns from this helper; the calling test goes on and is reported as failed.
void SaveSpeedOfLine(const char* value) {
  const COstrovelleConfig config;
  ASSERT_TRUE(WritePrivateProfileStringA("Map", "SpeedOfLine", value, config.GetIniPath().c_str()));
}

ovtest::CCardMaker DefaultCard() {
  ovtest::CCardMaker maker;
  maker.CcidHead(0x00012345).Model(9);
  maker.AddRecord(pclink::kDataIdMapData, 0x01000005, 0x2011, 0);
  maker.AddRecord(pclink::kDataIdProgram, 0x02000001, 0x2011, 0);
  maker.AddRecord(pclink::kDataIdMapSet, 0x01000003, 0x2011, 0);
  return maker;
}

void WriteCard(char drive, ovtest::CCardMaker maker) { ASSERT_TRUE(maker.WriteCard(drive)); }

std::string Hex(const std::string& bytes) {
  std::string out;
  // The cast keeps a byte such as 0xFF printing as FF instead of a sign-extended FFFFFFFF.
  for (const char c : bytes) out += FormatString("%02X", static_cast<unsigned char>(c));
  return out;
}

CMapSpeedTest SpeedTestOf(CMapCharge& charge) {
  return CMapSpeedTest(CChargeAccess::SpeedTestSetting(charge), CChargeAccess::FormClient(charge),
                       CChargeAccess::Config(charge));
}

CMapCardUpkeep UpkeepOf(CMapCharge& charge) {
  return CMapCardUpkeep(CChargeAccess::UpkeepSetting(charge), CChargeAccess::Questions(charge));
}

CMapDownloadAgreement AgreementOf(CMapCharge& charge) {
  return CMapDownloadAgreement(CChargeAccess::AgreementSetting(charge),
                               CChargeAccess::Questions(charge));
}

void CMapChargeFixture::SetUp() {
  if (!standin.IsRunning()) GTEST_SKIP() << "the stand-in service is not running";
  ASSERT_TRUE(card.IsValid());
  const std::string info = dir.File("Connection.info");
  ASSERT_TRUE(ovtest::WriteFileBytes(info, standin.ConnectionInfo()));
  SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str());
  // Charges of other test processes must not share this one's abort event.
  chargetest::SetAbortEventTag(standin.Namespace());
  CMapQuestions::SetEventTag(standin.Namespace());
  mapprogresstest::SetBlockNameTag(standin.Namespace());
  charge.SetPhasePause(0);
  WriteCard(card.Letter(), DefaultCard());
  SetClockStep(0);
  // The steps' trace lines carry what the tests look for.
  logtest::SetTraceEnabled(true);
  charge.SetDriveLetter(card.Letter());
  charge.SetTickSource(&TestTick);
  // Init runs last, once the drive letter, tick source and default card are in place.
  maptest::CChargeAccess::Init(charge);
}

}  // namespace maptest
