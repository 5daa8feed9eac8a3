// The system's drives as the launcher sees them; see LauncherCardScan.h.
#include "launcher/LauncherCardScan.h"

#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/UserListFile.h"
#include "launcher/VolumeEject.h"

namespace mainwin {

void CLauncherCardScan::FindCards(std::vector<char>& cards, DWORD* last_error) {
  SetLastError(0);
  FindDiruSDCards(cards);
  if (last_error) *last_error = cards.empty() ? GetLastError() : 0;
}

bool CLauncherCardScan::IsWritable(char drive) { return CheckDriveWritable(drive); }

LauncherCard CLauncherCardScan::ReadCard(char drive) {
  LauncherCard card;
  const CPcLinkFile link(CPcLinkFile::kLinkFile, drive);
  if (!link.IsLoaded()) return card;
  card.link_read = true;
  card.device_no = link.GetDeviceNo();
  card.ccid = link.GetCcidHead();
  card.model = link.GetModel();
  return card;
}

bool CLauncherCardScan::IsRegistered(const std::string& device_no) {
  CUserListFile users;
  return users.Load() && users.Exists(device_no);
}

bool CLauncherCardScan::UpdateUser(const LauncherCard& card) {
  if (!card.link_read || card.device_no.empty()) return false;
  CUserListFile users;
  if (!users.Load() || !users.Exists(card.device_no)) return false;
  // The registration keeps the unit value (the model) as the first number
  // and the CCID as the second; the user agent stays as registered.
  return users.Save(card.device_no, nullptr, card.model, nullptr, static_cast<int>(card.ccid));
}

uint64_t CLauncherCardScan::FreeSpace(char drive) { return GetDriveFreeSpace(drive); }

}  // namespace mainwin
