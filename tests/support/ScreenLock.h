// One window case at a time on the shared Xvfb screen, across test processes.
// The activation, the focus and the pointer belong to the whole screen: a
// window that a case of another process shows with the activation takes the
// focus from this case's window, and any window it shows comes up above this
// case's windows, where the pointer may rest. So every case that shows a
// window, or starts a program that does, holds the lock from before its first
// window is made until its last one is gone; the screen watch (below) fails a
// case that shows or activates a window on its thread without it. A case that
// also holds the one-core lock (CoreProcessLock.h) takes that one first: two
// cases taking the two locks in opposite orders wait on each other until
// their time runs out.
#pragma once

#include "Handle.h"
#include "OvWindows.h"

namespace ovtest {

class CScreenLock final {
 public:
  // Waits for the screen; a case that cannot have it fails.
  CScreenLock();
  ~CScreenLock();
  CScreenLock(const CScreenLock&) = delete;
  CScreenLock& operator=(const CScreenLock&) = delete;

  // Brings `window`, a top-level window of this thread, to the front and
  // waits until it is the active window. A case whose steps go through the
  // focus or the activation asserts this first.
  bool MakeActive(HWND window) const;

 private:
  CHandle _mutex;
  bool _held = false;
};

// The screen watch, run around every case by each test program
// (ScreenWatch.cpp): from StartScreenWatch to StopScreenWatch, while this
// process holds no screen lock, a top-level window of the calling thread that
// is shown or activated fails the case, naming the window. Programs the case
// starts are not watched.
void StartScreenWatch();
void StopScreenWatch();

}  // namespace ovtest
