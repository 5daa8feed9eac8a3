// What a step of the map charge found wrong, as the step returns it to the
// run: the code the run goes on with (0 while nothing failed) and, once the
// step met one, the platform or gzip error behind it, which the run reports
// as the lParam of its one OVEVNotifyError. A step that meets no such error
// leaves the run's earlier one standing, so the detail is kept only when
// the step gave one.
//
// A plain value; any thread.
#pragma once

#include <cstdint>
#include <optional>

struct MapStepError {
  uint32_t code = 0;
  std::optional<uint32_t> detail;

  // What a later part of the same step found: its code, and its detail
  // when it gave one.
  void Take(const MapStepError& later) {
    code = later.code;
    if (later.detail) detail = later.detail;
  }
};
