// The operation-status record; see OperationManager.h.
#include "manual/OperationManager.h"

#include "Log.h"

namespace ovmusic {

// Adds the bits to those already set: with 0x1 set, Start(0x4) leaves 0x5.
void COperationManager::Start(uint32_t bits) {
  _status |= bits;
  OV_LOG(kLogInfo, "Operation Status <Start> [%08X]", static_cast<unsigned>(_status));
}

// Clears only the given bits: End(0x1) on 0x5 leaves 0x4. Ending bits that are not set changes
// nothing.
void COperationManager::End(uint32_t bits) {
  _status &= ~bits;
  OV_LOG(kLogInfo, "Operation Status <End> [%08X]", static_cast<unsigned>(_status));
}

}  // namespace ovmusic
