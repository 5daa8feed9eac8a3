// Running the product's core (Ostrovelle_Core.exe) as a real process in a
// test: one started core that the test can end, kill or wait for, under the
// one-core lock (tests/support CoreProcessLock.h). The core inherits this
// process's environment (data root, card, connection file, install folder,
// OV_TEST_NO_PHASE_PAUSE). Beside it, the windows it reports to in processes
// of their own (test_notify_window, notify/), run as an installed program of
// the suite or as another program. Main thread of the test.
#pragma once

#include <string>

#include "CoreTestSupport.h"
#include "Handle.h"
#include "OvWindows.h"
#include "TestSupport.h"

namespace coretest {

// The running core's window, found as the programs find it.
HWND FindCore();

// One core started for a drive, a notify window and charge kinds; killed at
// the end when it still runs.
class CCoreProcess final {
 public:
  CCoreProcess() = default;
  ~CCoreProcess() { Kill(); }
  CCoreProcess(const CCoreProcess&) = delete;
  CCoreProcess& operator=(const CCoreProcess&) = delete;

  // The core skips the map charge's phase pauses unless asked to keep them
  // (a test that stops a run in the middle may need the time they give).
  bool Start(char drive, HWND notify, const char* kinds);
  void KeepPhasePauses(bool keep) { _keep_phase_pauses = keep; }
  bool IsRunning() const;
  // Pumps this thread's messages until the core has ended; false after the
  // limit.
  bool WaitExit(DWORD limit_ms) const;
  // Asks the core to end (OVEVRequestEnd) and waits for it.
  bool End(DWORD limit_ms) const;
  // Ends the process at once, as a crash or a power cut would.
  void Kill();

 private:
  CHandle _process;
  bool _keep_phase_pauses = false;
};

// An install folder of the test's own: OV_INSTALL_DIR names it for the
// object's life, in this process and in the programs started meanwhile.
class CInstallFolder final {
 public:
  CInstallFolder();
  ~CInstallFolder();
  CInstallFolder(const CInstallFolder&) = delete;
  CInstallFolder& operator=(const CInstallFolder&) = delete;

  // Copies a program in under `name`; its path there, empty when the copy
  // failed.
  std::string Place(const std::string& source, const char* name) const;
  // The path of `name` in the folder, placed or not.
  std::string File(const char* name) const { return _dir.File(name); }

 private:
  ovtest::CTempDir _dir;
};

// test_notify_window.exe in the build folder, where it is no program of
// the suite.
std::string NotifyWindowProgram();

// How test_notify_window's window looks: a class of its own, untitled; the
// launcher's main window (its class and title); the launcher's class with
// the map charge notice's title.
enum class NotifyWindowLook { kOwn, kLauncher, kNotice };

// One start of test_notify_window (a copy of it at `program`): a window in a
// process of its own that passes every report it gets on to `record`.
// With `core`, the program first posts OVEVReConstCoreManager naming
// `drive` and its own window there, as any program can. Closed with the
// object.
class CNotifyWindowProgram final {
 public:
  CNotifyWindowProgram(const std::string& program, const CRecorderWindow& record,
                       HWND core = nullptr, char drive = 0,
                       NotifyWindowLook look = NotifyWindowLook::kOwn);
  ~CNotifyWindowProgram();
  CNotifyWindowProgram(const CNotifyWindowProgram&) = delete;
  CNotifyWindowProgram& operator=(const CNotifyWindowProgram&) = delete;

  // Null when the program did not start or showed no window; once it is
  // known, the program's message to the core is queued there.
  HWND Window() const { return _window; }

 private:
  CHandle _process;
  HWND _window = nullptr;
};

}  // namespace coretest
