// Helpers of the map charge's tests: a fixture with a card of the unit, a
// data root, a log and the stand-in of the test's own, a clock the test
// steps, and the saved line speed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CardMaker.h"
#include "OvWindows.h"
#include "StandIn.h"
#include "TestSupport.h"
#include "map/MapCharge.h"

namespace maptest {

// Each reading of the test clock moves it on by step_ms.
void SetClockStep(DWORD step_ms);
DWORD WINAPI TestTick();

// [Map] SpeedOfLine of the data root's settings (0 when none is saved).
int SavedSpeedOfLine();
void SaveSpeedOfLine(const char* value);

// A unit with a CCID head, model 9 and map, program and map-set records.
ovtest::CCardMaker DefaultCard();
void WriteCard(char drive, ovtest::CCardMaker maker);

// Bytes as upper-case hexadecimal, for the stand-in's *_hex fields.
std::string Hex(const std::string& bytes);

// The charge's steps run without a worker, what the charge gives each step
// class, and the state the charge's later steps start from.
class CChargeAccess final {
 public:
  static void Init(CMapCharge& charge) { charge._Init(); }
  static std::string DataFolder(const CMapCharge& charge) { return charge._GetDataFolder(); }
  static bool SpeedTest(CMapCharge& charge) { return charge._SpeedTest(); }
  static bool GetDownloadList(CMapCharge& charge, const std::string& path) {
    return charge._GetDownloadList(path);
  }
  static bool AnalyzeDownloadList(CMapCharge& charge) { return charge._AnalyzeDownloadList(); }
  static bool StartDownloadData(CMapCharge& charge) { return charge._StartDownloadData(); }
  static bool EndNotify(CMapCharge& charge) { return charge._EndNotify(); }
  static bool Transmit(CMapCharge& charge, IMapCardSteps* card) { return charge._Transmit(card); }

  static CMapFormClient& FormClient(CMapCharge& charge) { return charge._form_client; }
  static CMapQuestions& Questions(CMapCharge& charge) { return charge._questions; }
  static core::CChargeSettings& Config(CMapCharge& charge) { return charge._config; }
  static CMapSpeedTest::Setting SpeedTestSetting(const CMapCharge& charge) {
    return charge._SpeedTestSetting();
  }
  static MapRunContext RunContext(const CMapCharge& charge) { return charge._RunContext(); }
  static CMapCardUpkeep::Setting UpkeepSetting(const CMapCharge& charge) {
    return charge._UpkeepSetting();
  }
  static CMapDownloadAgreement::Setting AgreementSetting(const CMapCharge& charge) {
    return charge._AgreementSetting();
  }
  static CDownloadDataFromList::Setting DownloadSetting(CMapCharge& charge) {
    return charge._DownloadSetting();
  }

  static void SetDownloadPlan(CMapCharge& charge, const CDownloadList& records,
                              const std::vector<core::CChargeRequestParameters>& parameters) {
    charge._download_list = records;
    charge._download_parameters = parameters;
  }
  static void SetDLListPath(CMapCharge& charge, const std::string& path) {
    charge._dl_list_path = path;
  }
  static void SetMapUpdateFlag(CMapCharge& charge, bool on) { charge._map_update = on; }
};

// A map charge's step classes made with what the charge gives them.
CMapSpeedTest SpeedTestOf(CMapCharge& charge);
CMapCardUpkeep UpkeepOf(CMapCharge& charge);
CMapDownloadAgreement AgreementOf(CMapCharge& charge);

class CMapChargeFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  ovtest::CScopedDataRoot root;
  ovtest::CTempDir dir;
  ovtest::CStandIn standin;
  ovtest::CTestCard card;
  ovtest::CLogCapture log;
  CMapCharge charge;
};

}  // namespace maptest
