// The map charge's state, its start of a run and what it gives its steps;
// see MapCharge.h. The run is in MapChargeRun.cpp, the steps the run calls
// in MapChargeSteps.cpp; the steps' work lives in the files of their
// classes.
#include "map/MapCharge.h"

#include "ChargeKind.h"
#include "Folders.h"
#include "Log.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "StringUtil.h"

CMapCharge::CMapCharge() : CCharge(CHARGE_KIND_MAP) {
  OV_LOG(kLogInfo, "CMapCharge::CMapCharge - マップチャージ開始");
}

CMapCharge::~CMapCharge() {
  // The worker uses the members below; it must be gone before they are.
  ReapThread();
  OV_LOG(kLogInfo, "CMapCharge::~CMapCharge - マップチャージ終了");
}

std::string CMapCharge::_GetDataFolder() const {
  std::string folder = _config.GetDownloadFolderPath();
  if (folder.empty()) folder = GetDownloadFolder();
  AppendBackslash(folder);
  return folder + FormatString("Data%02X\\", static_cast<unsigned>(_data_folder_no));
}

void CMapCharge::_Init() {
  OV_LOG(kLogTrace, "CMapCharge::_Init - Start");
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, GetDriveLetter());
  if (unit.IsLoaded()) {
    _device_no = unit.GetDeviceNo();
    _ccid_head = unit.GetCcidHead();
    // The unit information file names no folder of its own; units of one
    // model take the same data sets, so they share one folder of them.
    _data_folder_no = unit.GetModel();
  }
  _config.LoadSetting();
  _config.LoadMap();
  _retry_interval = static_cast<uint32_t>(_config.GetRetryInterval());
  _retry_max = static_cast<uint32_t>(_config.GetRetryMax());
  _parsed_list.Clear();
  _chosen_list.Clear();
  _download_list.Clear();
  _line_speed = 0;
  _estimate_total = 0;
  _download_total = 0;
  _transfer_total = 0;
  _error_code = 0;
  _error_detail = 0;
  _map_update = false;
  _form_client.Proxy().Forget();
  _download_parameters.clear();
  _questions.OpenEvents();
  _OpenProgressBlocks();
  OV_LOG(kLogTrace, "CMapCharge::_Init - End");
}

void CMapCharge::_Keep(const MapStepError& found) {
  _error_code = found.code;
  if (found.detail) _error_detail = *found.detail;
}

MapRunContext CMapCharge::_RunContext() const {
  MapRunContext run;
  run.drive = GetDriveLetter();
  run.abort_event = _AbortEvent();
  run.data_folder = _GetDataFolder();
  run.window = GetTargetWindow();
  run.ccid_head = _ccid_head;
  run.device_no = _device_no;
  return run;
}

CMapCardUpkeep::Setting CMapCharge::_UpkeepSetting() const {
  CMapCardUpkeep::Setting setting;
  setting.run = _RunContext();
  setting.disk_space = _disk_space;
  return setting;
}

CMapSpeedTest::Setting CMapCharge::_SpeedTestSetting() const {
  CMapSpeedTest::Setting setting;
  setting.run = _RunContext();
  setting.tick = _tick;
  return setting;
}

CMapDownloadAgreement::Setting CMapCharge::_AgreementSetting() const {
  CMapDownloadAgreement::Setting setting;
  setting.run = _RunContext();
  setting.line_speed = _line_speed;
  setting.estimate_total = _estimate_total;
  setting.chosen = _chosen_list;
  setting.map_update = _map_update;
  return setting;
}

CDownloadDataFromList::Setting CMapCharge::_DownloadSetting() {
  CDownloadDataFromList::Setting setting;
  setting.run = _RunContext();
  setting.line_speed = _line_speed;
  setting.estimate_total = _estimate_total;
  setting.map_update = _map_update;
  setting.tick = _tick;
  setting.proxy = &_form_client.Proxy();
  return setting;
}

CMapTransfer::Setting CMapCharge::_TransferSetting(IMapCardSteps* card) {
  CMapTransfer::Setting setting;
  setting.records = _download_list;
  setting.map_update = _map_update;
  setting.run = _RunContext();
  setting.tick = _tick;
  setting.list_path = _dl_list_path;
  setting.plain_list_sent = _dl_list_sent;
  setting.card = card;
  setting.record_done = [this](uint32_t version, uint32_t data_id) {
    _SaveHistory(kHistoryDone, 0, version, 0, data_id);
  };
  return setting;
}
