/*
 * Shows the system wait cursor while the object lives, then restores the cursor it replaced.
 */
#include "WaitCursor.h"

namespace lib::wfc {

CWaitCursor::CWaitCursor() : _previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { SetCursor(_previous); }

}  // namespace lib::wfc
