// The map charge (kind 2): brings the unit's card up to date with the
// map-side data sets the server offers. The charge owns the run's state and
// drives its steps; each step that stands on its own is a class the charge
// makes for it, gives what it needs of the run and asks what it found: the
// line-speed test (CMapSpeedTest), the download list (CMapDownloadListStep),
// the agreement of what to download (CMapDownloadAgreement, asking through
// the charge's CMapQuestions), the upkeep of the card (CMapCardUpkeep), the
// data download (CDownloadDataFromList), the completion notices
// (CMapNotices) and the transfer to the card (CMapTransfer). Only the
// charge writes its state. The charge's step methods keep their names in
// the logs; tests reach them through maptest::CChargeAccess.
//
// Threads: constructed and deleted on the core's main thread; _Proc and
// every step run on the charge's worker. The abort event (CCharge) is the
// only thing another thread touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Charge.h"
#include "ChargeRequestParameters.h"
#include "ShareMemCreator.h"
#include "OvWindows.h"
#include "files/ChargeSettings.h"
#include "map/DownloadDataFromList.h"
#include "map/DownloadList.h"
#include "map/MapCardUpkeep.h"
#include "map/MapDownloadAgreement.h"
#include "map/MapDownloadListStep.h"
#include "map/MapFormClient.h"
#include "map/MapQuestions.h"
#include "map/MapRunContext.h"
#include "map/MapSpeedTest.h"
#include "map/MapStepError.h"
#include "map/MapTransfer.h"

namespace maptest {
class CChargeAccess;
}  // namespace maptest

class CMapCharge : public CCharge {
 public:
  CMapCharge();
  ~CMapCharge() override;

  // The run's state, as its steps left it.
  uint32_t GetErrorCode() const { return _error_code; }
  uint32_t GetErrorDetail() const { return _error_detail; }
  uint32_t GetLineSpeed() const { return _line_speed; }
  uint64_t GetEstimateTotal() const { return _estimate_total; }
  uint64_t GetDownloadTotal() const { return _download_total; }
  uint64_t GetTransferTotal() const { return _transfer_total; }
  const CDownloadList& GetParsedList() const { return _parsed_list; }
  const CDownloadList& GetChosenList() const { return _chosen_list; }
  // The records to download, in order, with their request parameters.
  const CDownloadList& GetDownloadPlan() const { return _download_list; }
  const std::vector<core::CChargeRequestParameters>& GetDownloadParameters() const {
    return _download_parameters;
  }
  const std::string& GetUnitDeviceNo() const { return _device_no; }
  uint32_t GetCcidHead() const { return _ccid_head; }
  const std::string& GetDLListPath() const { return _dl_list_path; }
  bool GetMapUpdateFlag() const { return _map_update; }

  // Seams for tests. A test that runs a step without a worker gives an
  // abort event of its own (not owned).
  void SetAbortEventForTest(HANDLE event) { _test_abort = event; }
  // The clock of the speed measurements (GetTickCount).
  using TickSource = DWORD(WINAPI*)();
  void SetTickSource(TickSource tick) { _tick = tick; }
  // The pause that lets the main program show a finished phase.
  void SetPhasePause(DWORD ms) { _phase_pause_ms = ms; }
  // The card's space query (GetDiskFreeSpaceExA).
  void SetDiskSpaceSource(CMapCardUpkeep::DiskSpaceSource source) { _disk_space = source; }

  // Phases of OVEVMapProgressStart / OVEVMapProgressEnd.
  enum Phase { kPhaseDownload = 1, kPhaseTransfer = 2, kPhaseCardScan = 3 };

 protected:
  // The whole run, from the card scan to the transfer.
  uint32_t _Proc() override;

 private:
  // Runs a run's steps without a worker, for their tests.
  friend class maptest::CChargeAccess;

  // ---- The steps of a run, in the order the run calls them ----

  // Reads the card's unit identity and the settings, empties the lists and
  // zeroes the totals, the line speed and the error code; creates the
  // answer events and the progress blocks.
  void _Init();
  bool _ScanSDCard();
  bool _DeleteReflectedData(int auto_delete);
  // Whether the card's link file reads; false with the error code set.
  bool _CheckPCLinkFile();
  // The line-speed test: true when the line is fast enough for the run.
  bool _SpeedTest();
  // Fetches the list into the parsed list and keeps its gzip copy at path.
  bool _GetDownloadList(const std::string& path);
  // Picks the records newer than the card into the chosen list; always true.
  bool _AnalyzeDownloadList();
  // The download plan from the chosen records, with the confirmation when
  // the map set is among them.
  bool _AgreeDownload();
  // Downloads the planned records with the retry settings; true on
  // success, false with the error code set.
  bool _StartDownloadData();
  // Sends the stored completion notices; notices that fail go back to the
  // file.
  bool _EndNotify();
  // Rebuilds and copies the downloaded records to the card, asking the
  // card's upkeep for room and the link-file records.
  bool _StartTransmit();
  bool _Transmit(IMapCardSteps* card);

  // ---- The run ----
  // The run's part from the download confirmation on; see _Proc.
  uint32_t _ProcDownloadAndTransfer();
  // Ends a run whose step failed: reports the code (never 0), records the
  // failure (or the abort), and ends the phase when one is given.
  uint32_t _EndFailedRun(uint32_t phase_to_end);
  // Creates the progress blocks; part of _Init.
  void _OpenProgressBlocks();
  void _PostToCore(const char* message, WPARAM wparam, LPARAM lparam) const;
  // Rewrites the progress block of the phase as {phase, speed, 0, 0, 0, 0,
  // total}.
  void _ResetProgressBlock(uint32_t phase, uint32_t speed, uint64_t total);
  // Waits up to the phase pause, cut short by the abort event.
  void _PhasePause() const;
  // Goes on with what a step found: its code, and its detail when it gave
  // one.
  void _Keep(const MapStepError& found);

  // ---- What the steps are given ----
  // The card's data folder on the PC, with its trailing backslash.
  std::string _GetDataFolder() const;
  // The charge's abort event, or the test's.
  HANDLE _AbortEvent() const { return _test_abort ? _test_abort : _GetAbortEvent(); }
  // What every step is given of the run alike.
  MapRunContext _RunContext() const;
  CMapCardUpkeep::Setting _UpkeepSetting() const;
  CMapSpeedTest::Setting _SpeedTestSetting() const;
  CMapDownloadAgreement::Setting _AgreementSetting() const;
  CDownloadDataFromList::Setting _DownloadSetting();
  CMapTransfer::Setting _TransferSetting(IMapCardSteps* card);

  core::CChargeSettings _config;
  std::string _device_no;
  uint32_t _ccid_head = 0;
  uint32_t _error_code = 0;
  uint32_t _error_detail = 0;
  uint8_t _data_folder_no = 0;
  uint32_t _line_speed = 0;
  uint64_t _estimate_total = 0;
  uint64_t _download_total = 0;
  uint64_t _transfer_total = 0;
  CDownloadList _parsed_list;
  CDownloadList _chosen_list;
  CDownloadList _download_list;
  std::vector<core::CChargeRequestParameters> _download_parameters;
  bool _map_update = false;
  std::string _dl_list_path;
  // The plain list goes to the card once in the life of the charge.
  bool _dl_list_sent = false;
  uint32_t _retry_interval = 5;
  uint32_t _retry_max = 6;
  TickSource _tick = &GetTickCount;
  DWORD _phase_pause_ms = 2000;
  HANDLE _test_abort = nullptr;  // not owned
  CMapCardUpkeep::DiskSpaceSource _disk_space = &GetDiskFreeSpaceExA;
  // The progress blocks live while the charge holds them.
  core::CBlockShareMemCreator _dl_block;
  core::CBlockShareMemCreator _tr_block;
  CMapQuestions _questions;
  CMapFormClient _form_client;
};
