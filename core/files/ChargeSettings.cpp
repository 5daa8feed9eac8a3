// The settings the core saves; see ChargeSettings.h.
#include "files/ChargeSettings.h"

#include "Log.h"
#include "StringUtil.h"

namespace core {

bool CChargeSettings::SaveLastAutoCharge(const SYSTEMTIME& date) {
  // The member takes the new value before the write, so it holds that value even when saving
  // fails. SaveSpeedOfLine does the same but logs no failure.
  _last_auto_charge = date;
  if (WriteKey("Music", "LastAutoCharge", FormatDate(date))) return true;
  OV_LOG(kLogError, "COstrovelleConfig::SaveLastAutoCharge - error[%08X]",
         static_cast<unsigned>(GetLastError()));
  return false;
}

bool CChargeSettings::SaveSpeedOfLine(int value) {
  _speed_of_line = value;
  return WriteKey("Map", "SpeedOfLine", FormatString("%d", value));
}

}  // namespace core
