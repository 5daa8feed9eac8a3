// The map charge's completion notices: the stored download notices go to
// the server per unit and CCID, at most 100 in one request; the file keeps
// every notice until the server took it, and those it does not take stay
// for the next run. The charge makes one for its step
// (CMapCharge::_EndNotify) and takes the code it found; tests drive it the
// same way. Its log lines name the charge's step, as they always have.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CompleteNotifyFile.h"
#include "OvWindows.h"
#include "map/MapRunContext.h"
#include "map/MapStepError.h"

class CMapFormClient;

class CMapNotices final {
 public:
  // The notices take of the run the card, whose unit names the user agent,
  // and the charge's abort event, after which nothing more goes out. The
  // requests go through the client.
  CMapNotices(MapRunContext run, CMapFormClient& client) : _run(std::move(run)), _client(client) {}
  ~CMapNotices() = default;
  CMapNotices(const CMapNotices&) = delete;
  CMapNotices& operator=(const CMapNotices&) = delete;

  // Sends every stored notice; false when one could not be had or sent.
  bool SendStored();
  // What a failed request left for the run: its code (0: none).
  const MapStepError& Error() const { return _error; }

 private:
  // The notices of one unit and CCID, in requests of at most 100; those
  // the server did not take are added to unsent.
  bool Send(uint32_t ccid, const std::string& device_no,
            const std::vector<CompleteNotifyRecord>& notices,
            std::vector<CompleteNotifyRecord>* unsent);
  // One request; false when the server did not take it.
  bool SendRequest(uint32_t ccid, const std::string& device_no,
                   const std::vector<CompleteNotifyRecord>& notices);

  bool IsAborted() const;

  MapRunContext _run;
  CMapFormClient& _client;
  MapStepError _error;
};
