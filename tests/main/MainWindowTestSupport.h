// What the tests of the main program's windows share: the framework started
// once per process, a recording parent standing in for the launcher, the
// tests' message pump (MessagePump.h) and the settings written as a test
// needs them.
#pragma once

#include <string>
#include <vector>

#include "MessagePump.h"
#include "OvWindows.h"

#include "Handle.h"

namespace ovtest {
class CMessageBoxCapture;
}

namespace maintest {

// A top-level window in the launcher's place: it records the messages the
// windows send it and keeps itself alive on WM_CLOSE.
class CRecordingParent final {
 public:
  struct Record {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };

  CRecordingParent(int x, int y, int width, int height);
  ~CRecordingParent();
  CRecordingParent(const CRecordingParent&) = delete;
  CRecordingParent& operator=(const CRecordingParent&) = delete;

  HWND Get() const { return _window; }
  RECT Rect() const;
  // The records of one message, in order.
  std::vector<Record> Of(UINT message) const;
  // The messages of interest in the order they came.
  std::vector<UINT> Sequence() const;
  bool Has(UINT message) const { return !Of(message).empty(); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND _window = nullptr;
  std::vector<Record> _records;
};

// A window class of a test's, registered for the object's life. A class left
// registered after its case keeps its procedure for the next case's windows
// of that name, which then go to the wrong object; one already registered
// (the framework's, another live holder's) is used as it is and left alone.
// Destroy the class's windows first: a class with windows stays registered.
class CScopedWindowClass final {
 public:
  CScopedWindowClass(const char* name, WNDPROC procedure);
  ~CScopedWindowClass();
  CScopedWindowClass(const CScopedWindowClass&) = delete;
  CScopedWindowClass& operator=(const CScopedWindowClass&) = delete;

  const char* Name() const { return _name.c_str(); }

 private:
  std::string _name;
  bool _registered = false;
};

// Writes [Setting] of the test's settings file.
void WriteSetting(int auto_update, int notifies_later, const SYSTEMTIME& confirmed);
// The local time `days` days ago.
SYSTEMTIME DaysAgo(int days);
// [Setting] values as the file holds them now.
int ReadLauncherAutoUpdate();
int ReadNotifiesLater();

// The texts of the captured boxes in order, in code page 932.
std::vector<std::string> BoxTexts(const ovtest::CMessageBoxCapture& boxes);

// A screenshot into build/screens; failures are reported, not fatal.
void Screenshot(const std::string& name);
// Waits until the shown window's title band is on the screen, then takes the
// screenshot with its owner stepped aside (Wine would stack the owner over
// the owned window); false when the window never showed.
bool ScreenshotOverOwner(HWND owner, HWND window, const std::string& name);
// Waits until the shown window's title band is on the screen, then takes the
// screenshot; false when the window never showed.
bool ScreenshotWhenShown(HWND window, const std::string& name);

// A program the build made, by its path relative to the test program's
// folder as the build names it (forward slashes).
std::string BuiltProgram(const char* relative);

// A process that runs as long as the test does (this one): what a test's
// core starter gives the launcher to watch as the core it started.
CHandle RunningProcess();

// One start of a program of the suite's, as a process of its own; ended at
// the end when it still runs. Its waits pump this thread's messages.
class CStartedProgram final {
 public:
  // `command_line`: the quoted program file and its arguments.
  CStartedProgram(const std::string& command_line, DWORD limit_ms);
  ~CStartedProgram();
  CStartedProgram(const CStartedProgram&) = delete;
  CStartedProgram& operator=(const CStartedProgram&) = delete;

  bool IsStarted() const { return _process.IsValid(); }
  bool IsRunning() const;
  // The exit code once it ended within the limit; -1 otherwise.
  long Wait(DWORD limit_ms) const;
  long Wait() const { return Wait(_limit_ms); }
  // The framework window of this title once the program shows it; null
  // when the program ends first or after the limit.
  HWND WaitWindow(const char* title) const;

 private:
  CHandle _process;
  DWORD _limit_ms;
};

}  // namespace maintest
