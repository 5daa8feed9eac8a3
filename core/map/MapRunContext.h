// What every step of a map-charge run is given of the run alike: the card,
// the charge's abort event, the card's data folder on the PC, the core's
// window and the unit's identity as the run read them. The charge makes it
// once per step from its own state; each step's Setting holds it beside
// what only that step takes.
//
// A plain value; any thread. The handles are borrowed from the charge.
#pragma once

#include <cstdint>
#include <string>

#include "OvWindows.h"

struct MapRunContext {
  char drive = 0;
  HANDLE abort_event = nullptr;  // not owned; may be null
  // With its trailing backslash.
  std::string data_folder;
  // Where questions, progress and results go.
  HWND window = nullptr;  // not owned
  uint32_t ccid_head = 0;
  std::string device_no;
};
