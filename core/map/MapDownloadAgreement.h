// What the map charge downloads, as agreed with the user: the plan of the
// chosen records with their request parameters, asking the download
// confirmation (and then the unsent-probe question) when a map update the
// PC lacks is among them. The charge makes one for its step
// (CMapCharge::_AgreeDownload), gives it the chosen records and what it
// needs of the run, and takes the plan, the map-update mark and the code it
// found; tests reach the single questions. Its log lines name the charge's
// steps (CMapCharge::_NotifyDownload, ...), as they always have: logs are
// read by them.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place); the main program answers from its own process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChargeRequestParameters.h"
#include "OvWindows.h"
#include "map/DownloadList.h"
#include "map/MapQuestions.h"
#include "map/MapRunContext.h"
#include "map/MapStepError.h"

class CMapDownloadAgreement final {
 public:
  // What the agreement takes from the run: the card (its "\PROBE\" folder
  // may hold unsent data), the core's window, where the questions go, and
  // the charge's abort event, which ends their waits, the unit's identity as
  // the run read it, the line speed and the chosen records' sizes for the
  // time estimate, the records chosen and the run's map-update mark.
  struct Setting {
    MapRunContext run;
    uint32_t line_speed = 0;
    uint64_t estimate_total = 0;
    CDownloadList chosen;
    bool map_update = false;
  };

  CMapDownloadAgreement(Setting setting, CMapQuestions& questions)
      : _setting(std::move(setting)), _questions(questions) {}
  ~CMapDownloadAgreement() = default;
  CMapDownloadAgreement(const CMapDownloadAgreement&) = delete;
  CMapDownloadAgreement& operator=(const CMapDownloadAgreement&) = delete;

  // Whether and what to download: the plan from the chosen records, asking
  // the download confirmation when a map update the PC lacks is among them.
  // False with the code set when the run must end (0 when it may go on
  // with what it has).
  bool Agree();
  // The download confirmation; false with the code set when the run must
  // end (0 when it may go on with what it has).
  bool NotifyDownload();
  // 0 failed or aborted, 1 go on, 2 declined.
  int NoSendProbe();
  // Unsent probe data lies on the card.
  bool IsNoSendProbe();

  // What was agreed: the records to download in order with their request
  // parameters, the chosen records (emptied once the plan is made), the
  // map-update mark, and the code and detail the run goes on with.
  const CDownloadList& Plan() const { return _plan; }
  const std::vector<core::CChargeRequestParameters>& Parameters() const { return _parameters; }
  const CDownloadList& Chosen() const { return _setting.chosen; }
  bool MapUpdate() const { return _setting.map_update; }
  const MapStepError& Error() const { return _error; }

 private:
  // The plan and its request parameters from the chosen records; records
  // carrying the update mark only when include_marked.
  bool CreateDownloadParam(bool include_marked);

  Setting _setting;
  CMapQuestions& _questions;
  CDownloadList _plan;
  std::vector<core::CChargeRequestParameters> _parameters;
  MapStepError _error;
};
