// The map charge's line-speed test: the test file's address, two timed
// downloads of it, the report of the speed and the server's threshold. The
// charge makes one for its step (CMapCharge::_SpeedTest), gives it what it
// needs of the run and takes the speed and the code it found; tests reach
// the single exchanges and the reply readers. Its log lines name the
// charge's steps (CMapCharge::_SpeedTest, ...), as they always have: logs
// are read by them.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OvWindows.h"
#include "map/MapRunContext.h"
#include "map/MapStepError.h"

class CMapFormClient;
namespace core {
class CChargeSettings;
}  // namespace core

// Modes of one server exchange of the line-speed test.
enum SpeedExchangeMode : uint32_t {
  kSpeedModeMeasure = 0x10000,  // time the download of the test file
  kSpeedModeAddress = 0x70000,  // the test file's address
  kSpeedModeReport = 0x80000,   // report the measured speed
  kSpeedModeLimit = 0x90000,    // the server's threshold
};

class CMapSpeedTest final {
 public:
  using TickSource = DWORD(WINAPI*)();

  // What the test takes from the run: the card (it must be there before
  // and after the measurement, and its unit names the user agent), the
  // charge's abort event, the unit's identity as the run read it and the
  // clock of the measurement.
  struct Setting {
    MapRunContext run;
    TickSource tick = &GetTickCount;
  };

  // The requests go through the client; the saved speed is read from and
  // written to the settings.
  CMapSpeedTest(Setting setting, CMapFormClient& client, core::CChargeSettings& config)
      : _setting(std::move(setting)), _client(client), _config(config) {}
  ~CMapSpeedTest() = default;
  CMapSpeedTest(const CMapSpeedTest&) = delete;
  CMapSpeedTest& operator=(const CMapSpeedTest&) = delete;

  // True when the line speed is known, non-zero and not below the server's
  // threshold; false with the error code set otherwise.
  bool Run();
  // One server exchange of the test. value: in for the address request
  // (the current speed) and the report; out for the measurement and the
  // threshold.
  bool MeasurementSpeedOfLine(uint32_t mode, std::string* address, uint32_t* value);

  // What the test found: the line speed in bit/s (0 when there is none)
  // and the code the run goes on with, also after a success (an exchange
  // that failed on the way may leave one).
  uint32_t LineSpeed() const { return _line_speed; }
  const MapStepError& Error() const { return _error; }

  // Replies: 0 success, 1 empty or without the value, server code OR
  // 0x10000000 for a refusal. The replies carry no NUL; sizes are explicit.
  static uint32_t AnalyzeSpeedTestUri(std::string* address, size_t size, const char* reply);
  static uint32_t AnalyzeThreshold(const char* reply, size_t size, uint32_t* threshold);
  static uint32_t AnalyzeSpeedReport(const char* reply, size_t size);

 private:
  bool RunSteps();
  bool MeasurementSteps(uint32_t mode, std::string* address, uint32_t* value);
  bool BuildRequest(uint32_t mode, uint32_t value, std::string* url, std::string* body);
  // The speed of a file of size bytes that took from start until now.
  void FinishMeasurement(size_t size, DWORD start, uint32_t* speed);
  bool AnalyzeReply(uint32_t mode, const std::vector<char>& reply, std::string* address,
                    uint32_t* value);
  void SaveSpeedOfLine(uint32_t speed);

  Setting _setting;
  CMapFormClient& _client;
  core::CChargeSettings& _config;
  MapStepError _error;
  uint32_t _line_speed = 0;
};
