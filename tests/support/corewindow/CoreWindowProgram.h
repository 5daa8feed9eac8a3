// The core-window program (test_core_window, CoreWindowMain.cpp) as the tests
// start it: a window of the core's class and title in a process of its own,
// either the installed core (copied into an install folder of the test's)
// or another program posing as the core (run from the build folder). Main
// thread of the test; hold the one-core lock while one runs, as the core's
// window is global.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Handle.h"
#include "OvWindows.h"
#include "TestSupport.h"

namespace ovtest {

// The program in the build folder: run from there it is not the core.
std::string CoreWindowProgramPath();

// An install folder of the test's own whose core ("Ostrovelle_Core.exe")
// is the core-window program; OV_INSTALL_DIR names it for the object's
// life.
class CCoreWindowInstall final {
 public:
  CCoreWindowInstall();
  ~CCoreWindowInstall();
  CCoreWindowInstall(const CCoreWindowInstall&) = delete;
  CCoreWindowInstall& operator=(const CCoreWindowInstall&) = delete;

  bool IsValid() const { return _valid; }
  // The installed core's path.
  std::string Core() const { return _dir.File("Ostrovelle_Core.exe"); }

 private:
  CTempDir _dir;
  bool _valid = false;
};

// How a start of the program behaves.
struct CoreWindowOptions {
  uint32_t busy = 0;   // its answer to a reconfirmation
  bool stays = false;  // an end request leaves it running
  bool hangs = false;  // it answers a reconfirmation only once released
};

// One start of the program with the core's command line for the window
// `notify` (null: the object's own record window), ended with the object.
class CCoreWindowProgram final {
 public:
  using Options = CoreWindowOptions;

  CCoreWindowProgram(const std::string& program, HWND notify, Options options = Options());
  ~CCoreWindowProgram();
  CCoreWindowProgram(const CCoreWindowProgram&) = delete;
  CCoreWindowProgram& operator=(const CCoreWindowProgram&) = delete;

  // Null when the program did not start or showed no window.
  HWND Window() const { return _window; }
  DWORD Id() const { return _id; }
  // The program posts the result word to `notify`, as the core reports.
  void Report(uint32_t word) const;
  // The program posts one of the core's reports or questions (its message
  // name, as CoreMessages.h spells it) to `notify`.
  void Post(const char* report, WPARAM wparam, LPARAM lparam) const;
  // A program started with `hangs` answers the reconfirmations it holds
  // and those to come; also done when the object ends.
  void Release();
  // The reconfirmations, end requests and abort requests (their charges)
  // the program got, counted once it has handled everything this thread
  // posted to it before (or has ended). A hanging program is not waited
  // for: what it got so far.
  int Asked();
  int Ends();
  std::vector<LPARAM> Aborts();

 private:
  static LRESULT CALLBACK RecordProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);
  void Sync();
  bool Ended() const;

  bool _registered = false;  // this object registered the record class
  HWND _record = nullptr;
  CHandle _release;  // with `hangs`, until released
  CHandle _process;
  DWORD _id = 0;
  HWND _window = nullptr;
  int _asked = 0;
  int _ends = 0;
  std::vector<LPARAM> _aborts;
  WPARAM _marks = 0;
  WPARAM _synced = 0;
};

// Another program's core window in front of the installed core (when one is
// asked for): the window a search by the core's class and title finds first.
class CCoreBehindImpostor final {
 public:
  using Options = CoreWindowOptions;

  // Starts the installed core of `installed` (empty: none), then the
  // impostor, both for `notify`; fails the case (under
  // ASSERT_NO_FATAL_FAILURE) when a window is missing or the impostor's is
  // not the one found first.
  void Start(const std::string& installed, HWND notify, Options core_options,
             Options impostor_options);
  // Null without an installed core.
  CCoreWindowProgram* Core() const { return _core.get(); }
  CCoreWindowProgram& Impostor() const { return *_impostor; }

 private:
  // The impostor ends first, as it started last.
  std::unique_ptr<CCoreWindowProgram> _core;
  std::unique_ptr<CCoreWindowProgram> _impostor;
};

}  // namespace ovtest
