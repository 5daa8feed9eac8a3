// What test_core_window (CoreWindowMain.cpp) and the tests that
// start it agree on: the messages a test posts to the program's window and
// those the program posts back to the test's record window (/r).
#pragma once

#include <cstdio>
#include <cstring>
#include <iterator>

#include "CoreMessages.h"
#include "OvWindows.h"

namespace corewindow {

// The core's reports and questions, by index: WM_APP + index (wParam,
// lParam) to the program's window makes it post that message with the same
// parameters to its /w window, as the core does.
constexpr const char* kReports[] = {kMsgNotifyError,    kMsgNotifyProgress, kMsgMapLicense,
                                    kMsgMapVerify,      kMsgNoSendProbe,    kMsgMapProgressStart,
                                    kMsgMapProgressEnd, kMsgMapProgress};
constexpr int kReportCount = static_cast<int>(std::size(kReports));
constexpr UINT kPostReport = WM_APP;

// The index of a report by its name; -1 for none.
inline int ReportIndex(const char* name) {
  for (int i = 0; i < kReportCount; ++i) {
    if (strcmp(kReports[i], name) == 0) return i;
  }
  return -1;
}

// To the program's window: answered with kSynced (same wParam) to the
// record window once everything queued before it has been handled.
constexpr UINT kSync = WM_APP + 0x40;

// To the record window: a reconfirmation came (wParam the answer), an end
// request came, a kSync was reached, an abort request came (wParam its
// lParam, the charges to abort).
constexpr UINT kAsked = WM_APP + 0x41;
constexpr UINT kEndAsked = WM_APP + 0x42;
constexpr UINT kSynced = WM_APP + 0x43;
constexpr UINT kAbortAsked = WM_APP + 0x44;

// The manual-reset event a program started with /hang waits on before it
// answers a reconfirmation, named after its process; either side creates it.
inline void ReleaseEventName(DWORD process_id, char (&name)[64]) {
  snprintf(name, sizeof name, "OvTestCoreWindowRelease%08X", static_cast<unsigned>(process_id));
}

}  // namespace corewindow
