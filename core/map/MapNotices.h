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

class CMapFormClient;

class CMapNotices final {
 public:
  // What the notices take from the run: the card, whose unit names the
  // user agent, and the charge's abort event (not owned; may be null), after
  // which nothing more goes out.
  struct Setting {
    char drive = 0;
    HANDLE abort_event = nullptr;
  };

  // The requests go through the client.
  CMapNotices(Setting setting, CMapFormClient& client) : _setting(setting), _client(client) {}
  ~CMapNotices() = default;
  CMapNotices(const CMapNotices&) = delete;
  CMapNotices& operator=(const CMapNotices&) = delete;

  // Sends every stored notice; false when one could not be had or sent.
  bool SendStored();
  // The code a failed request left for the run (0: none).
  uint32_t ErrorCode() const { return _error_code; }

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

  Setting _setting;
  CMapFormClient& _client;
  uint32_t _error_code = 0;
};
