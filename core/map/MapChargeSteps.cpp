// The map charge's steps as its run calls them: each makes the step's
// class with what it needs of the run and keeps what the step found. Runs
// on the charge's worker; see MapCharge.h.
#include <utility>

#include "Log.h"
#include "map/MapCharge.h"
#include "map/MapNotices.h"

bool CMapCharge::_ScanSDCard() { return CMapCardUpkeep(_UpkeepSetting(), _questions).ScanCard(); }

bool CMapCharge::_DeleteReflectedData(int auto_delete) {
  return CMapCardUpkeep(_UpkeepSetting(), _questions).DeleteReflectedData(auto_delete);
}

bool CMapCharge::_CheckPCLinkFile() {
  const MapStepError found = CMapCardUpkeep(_UpkeepSetting(), _questions).CheckLinkFile();
  if (found.code == 0) return true;
  _Keep(found);
  return false;
}

bool CMapCharge::_SpeedTest() {
  CMapSpeedTest test(_SpeedTestSetting(), _form_client, _config);
  const bool passed = test.Run();
  _line_speed = test.LineSpeed();
  _Keep(test.Error());
  return passed;
}

bool CMapCharge::_GetDownloadList(const std::string& path) {
  CMapDownloadListStep list(_RunContext());
  const bool fetched = list.Fetch(path, _form_client, &_parsed_list);
  _Keep(list.Error());
  return fetched;
}

bool CMapCharge::_AnalyzeDownloadList() {
  CMapDownloadListStep list(_RunContext());
  const bool analysed = list.Analyze(_parsed_list);
  _chosen_list = list.Chosen();
  _estimate_total += list.ChosenSize();
  _download_total += list.ChosenSize();
  _Keep(list.Error());
  return analysed;
}

bool CMapCharge::_AgreeDownload() {
  CMapDownloadAgreement agreement(_AgreementSetting(), _questions);
  const bool agreed = agreement.Agree();
  _download_list = agreement.Plan();
  _download_parameters = agreement.Parameters();
  _chosen_list = agreement.Chosen();
  _map_update = agreement.MapUpdate();
  _Keep(agreement.Error());
  return agreed;
}

bool CMapCharge::_StartDownloadData() {
  CDownloadDataFromList download(_retry_interval, _retry_max);
  OV_LOG(kLogTrace, "CMapCharge::_StartDownloadData - Start");
  // The lists go in whole and come back as what was downloaded.
  const bool result = download.StartDownload(_DownloadSetting(), std::move(_download_list),
                                             std::move(_download_parameters));
  _download_list = download.Records();
  _download_parameters = download.Parameters();
  _download_total = download.GetDownloadTotal();
  _Keep(download.Error());
  // A download that did not finish is no success, whatever code it left.
  if (!result && _error_code == 0) _error_code = CDownloadDataFromList::kConfUnusable;
  if (!result) OV_LOG(kLogError, "CMapCharge::_StartDownloadData - データダウンロード失敗");
  OV_LOG(kLogTrace, "CMapCharge::_StartDownloadData - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapCharge::_EndNotify() {
  CMapNotices notices(_RunContext(), _form_client);
  const bool sent = notices.SendStored();
  // A notice that could not be sent for want of an answer leaves no code.
  if (notices.Error().code != 0) _Keep(notices.Error());
  return sent;
}

bool CMapCharge::_StartTransmit() {
  CMapCardUpkeep upkeep(_UpkeepSetting(), _questions);
  return _Transmit(&upkeep);
}

bool CMapCharge::_Transmit(IMapCardSteps* card) {
  CMapTransfer transfer(_TransferSetting(card));
  const bool done = transfer.Start();
  _map_update = transfer.MapUpdate();
  _transfer_total = transfer.TransferTotal();
  _dl_list_sent = transfer.PlainListSent();
  _Keep(transfer.Error());
  return done;
}
