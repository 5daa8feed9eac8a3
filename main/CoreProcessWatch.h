// CCoreProcessWatch: the core process whose reports the launcher takes. It
// holds the process the launcher started (or the running core that process
// handed its charges to) and posts a message of the launcher's own to the
// launcher's window once that process has ended, so that a core that dies
// without a result is noticed.
//
// A running core is taken only when its process runs the installed core's
// program file: any program can show a window of the core's class and
// title, and a report posted to the launcher names no sender, so the
// process is the one thing that can be checked.
//
// The end is waited for by the system's thread pool, whose callback only
// posts; everything else belongs to the launcher's thread. The posted
// message is only a reason to look: any process may post it too, so
// TakeEnd checks the process itself.
#pragma once

#include "Handle.h"
#include "OvWindows.h"

namespace mainwin {

class CCoreProcessWatch final {
 public:
  CCoreProcessWatch() = default;
  ~CCoreProcessWatch();
  CCoreProcessWatch(const CCoreProcessWatch&) = delete;
  CCoreProcessWatch& operator=(const CCoreProcessWatch&) = delete;

  // The window that gets `ended_message` (wParam and lParam 0); a core
  // taken before is waited for from then on.
  void Attach(HWND window, UINT ended_message);
  // Watches a started core from now on; an empty handle (the shell gave
  // none) keeps the core watched so far. A started core owes a report
  // until one comes (OnReport) or the launcher lets it off (OnEndRequested).
  void Watch(CHandle process);
  // Watches the running installed core when nothing is watched: the first
  // window of the core's class and title whose process runs the installed
  // core's program (the others are logged and passed over); true when a
  // core is watched now.
  bool AdoptRunningCore();
  // The window of the core to talk to: the watched core's window of the
  // core's class and title, a running installed core adopted first when
  // none is watched; null when there is none (another program's window is
  // never the core's).
  HWND CoreWindow();
  // A watched core whose end has not been taken yet: its reports count.
  bool IsActive() const { return static_cast<bool>(_process); }
  // The watched process's id; 0 when none is watched (and for a started
  // core where the system cannot say).
  DWORD ProcessId() const { return _process ? _process_id : 0; }
  // On the ended message: true once the watched core has really ended,
  // with its exit code; the watch is then empty. False while it runs (a
  // stale or forged message) and when it has handed its charges to the
  // core that already ran, which is watched from then on.
  bool TakeEnd(DWORD* exit_code);
  // Stops the wait (the window goes); the process is let go.
  void Stop();
  // A report of the watched core was taken.
  void OnReport() { _owes_report = false; }
  // The launcher asked the core to end: its silence is no failure.
  void OnEndRequested() { _owes_report = false; }
  // Whether the core started last has reported nothing yet (kept after its
  // end is taken, and through a hand-over to the core that already ran):
  // a core that ends so ran nothing of what it was started for.
  bool OwesReport() const { return _owes_report; }

 private:
  static VOID CALLBACK _PostEnded(PVOID context, BOOLEAN timed_out);
  bool _WatchProcess(CHandle process, DWORD process_id);
  void _StopWait();

  // What the pool's callback posts; read by that thread while the wait is
  // registered, written only while it is not.
  struct EndedPost {
    HWND window;  // not owned
    UINT message;
  };

  HWND _window = nullptr;  // not owned
  UINT _ended_message = 0;
  EndedPost _post = {};
  CHandle _process;
  DWORD _process_id = 0;
  bool _owes_report = false;
  HANDLE _wait = nullptr;  // the pool's wait on _process, unregistered by _StopWait
};

}  // namespace mainwin
