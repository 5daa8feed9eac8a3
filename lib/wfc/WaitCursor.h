// CWaitCursor: the hourglass for the life of the object, then the cursor it
// replaced. The thread of the window under the pointer.
#pragma once

#include "OvWindows.h"

namespace lib::wfc {

class CWaitCursor final {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  HCURSOR _previous;
};

}  // namespace lib::wfc
