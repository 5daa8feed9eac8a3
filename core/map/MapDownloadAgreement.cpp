// What the map charge downloads, as agreed with the user; see
// MapDownloadAgreement.h.
#include "map/MapDownloadAgreement.h"

#include "ChargeKind.h"
#include "CoreMessages.h"
#include "Log.h"
#include "StringUtil.h"
#include "map/MapDataIds.h"

namespace {

// The code CreateDownloadParam leaves when a record's request parameters cannot be built; the run
// then has neither a plan nor parameters.
constexpr uint32_t kCodeNoParameters = 0x44FFFF;

}  // namespace

bool CMapDownloadAgreement::NotifyDownload() {
  OV_LOG(kLogTrace, "CMapCharge::_NotifyDownload - Start");
  // A successful line-speed test never leaves the speed at 0; the guard
  // only keeps a broken one from dividing by it.
  const uint32_t speed = _setting.line_speed;
  // Bytes times eight over the line speed: 1,000,000 bytes at 8,000 gives 1000, which goes to the
  // question as its LPARAM; a speed of 0 gives an estimate of 0.
  const uint64_t estimate = speed ? _setting.estimate_total * 8 / speed : 0;
  DWORD error = 0;
  const CMapQuestions::Answer answer =
      _questions.Ask(_setting.run, CMapQuestions::kQuestionDownload, kMsgMapLicense, 3,
                     static_cast<LPARAM>(static_cast<uint32_t>(estimate)), &error);
  // This is cleared after the question returns, so only the case of the answer decides the code.
  _error.code = 0;
  bool result = false;
  switch (answer) {
    case CMapQuestions::kAnswerYes:
      // Only 1 goes on to a plan with the marked records. On 2 or 0 nothing is planned, the chosen
      // records stay, and the result is false with the code NoSendProbe set.
      if (NoSendProbe() == 1) {
        OV_LOG(kLogTrace, "CMapCharge::_NotifyDownload - ダウンロードを開始します。");
        result = CreateDownloadParam(true);
      }
      break;
    case CMapQuestions::kAnswerNo:
      OV_LOG(kLogTrace, "CMapCharge::_NotifyDownload - 可能な範囲でダウンロードします。");
      // Declining still downloads the records without the update mark, and the run drops its
      // map-update mark.
      result = CreateDownloadParam(false);
      _setting.map_update = false;
      break;
    case CMapQuestions::kAnswerAbort:
      OV_LOG(kLogError, "CMapCharge::_NotifyDownload - ユーザキャンセル");
      _error.code = CHARGE_RESULT_ABORT;
      break;
    case CMapQuestions::kAnswerWaitFailed:
      OV_LOG(kLogError, "CMapCharge::_NotifyDownload - ダウンロード確認画面での異常[ERR:0x%08X]",
             static_cast<unsigned>(error));
      _error.detail = error;
      _error.code = CHARGE_RESULT_ABORT;
      break;
  }
  OV_LOG(kLogTrace, "CMapCharge::_NotifyDownload - End(%d)", result ? 1 : 0);
  return result;
}

int CMapDownloadAgreement::NoSendProbe() {
  OV_LOG(kLogTrace, "CMapCharge::_NoSendProbe - Start");
  int result = 1;
  // Without unsent probe data no question is asked, and the answer is 1 with the code untouched.
  if (IsNoSendProbe()) {
    DWORD error = 0;
    const CMapQuestions::Answer answer =
        _questions.Ask(_setting.run, CMapQuestions::kQuestionProbe, kMsgNoSendProbe, 0, 0, &error);
    _error.code = 0;
    switch (answer) {
      case CMapQuestions::kAnswerYes:
        result = 1;
        break;
      case CMapQuestions::kAnswerNo:
        _error.code = CHARGE_RESULT_SKIP;
        result = 2;
        break;
      case CMapQuestions::kAnswerAbort:
        OV_LOG(kLogError, "CMapCharge::_NoSendProbe - 未送信プローブチェックユーザーキャンセル");
        _error.code = CHARGE_RESULT_ABORT;
        result = 0;
        break;
      case CMapQuestions::kAnswerWaitFailed:
        _error.detail = error;
        OV_LOG(kLogError, "CMapCharge::_NoSendProbe - 未送信プローブチェックの異常[ERR:0x%08X]",
               static_cast<unsigned>(error));
        _error.code = CHARGE_RESULT_ABORT;
        result = 0;
        break;
    }
  }
  OV_LOG(kLogTrace, "CMapCharge::_NoSendProbe - End(%d)", result);
  return result;
}

bool CMapDownloadAgreement::IsNoSendProbe() {
  OV_LOG(kLogTrace, "CMapCharge::_IsNoSendProbe( ) - Start");
  const std::string folder = FormatString("%c:\\PROBE\\", _setting.run.drive);
  bool found = false;
  WIN32_FIND_DATAA entry;
  // Every entry of the card's probe folder is searched; drive E, for example, searches E:\PROBE\*.
  CFindHandle find(FindFirstFileA((folder + "*").c_str(), &entry));
  if (find) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      // Each entry, file or folder, is checked for a ProbeData.dat below it, such as
      // E:\PROBE\A1\ProbeData.dat; the loop stops at the first one found.
      const std::string probe = folder + name + "\\ProbeData.dat";
      found = GetFileAttributesA(probe.c_str()) != INVALID_FILE_ATTRIBUTES;
    } while (!found && FindNextFileA(find.Get(), &entry));
  }
  OV_LOG(kLogTrace, "CMapCharge::_IsNoSendProbe( ) - End:0x%08X", found ? 1u : 0u);
  return found;
}

bool CMapDownloadAgreement::CreateDownloadParam(bool include_marked) {
  OV_LOG(kLogTrace, "CMapCharge::_CreateDownloadParam - Start");
  _error.code = 0;
  bool result = true;
  // _parameters and _plan are appended together, so the n-th parameters belong to the n-th planned
  // record.
  for (const CDownloadListData& record : _setting.chosen.GetRecords()) {
    if (!include_marked && record.update_mark == 1) continue;
    core::CChargeRequestParameters parameters;
    if (!parameters.SetConfUrlParameter(_setting.run.ccid_head, _setting.run.device_no.c_str(),
                                        record.data_kind, record.detail, record.version.c_str())) {
      OV_LOG(kLogError, "CMapCharge::_CreateDownloadParam - ダウンロード要求パラメータ作成失敗");
      // Both lists go: a download list without its parameters must not run.
      _parameters.clear();
      _plan.Clear();
      _error.code = kCodeNoParameters;
      result = false;
      break;
    }
    _parameters.push_back(parameters);
    _plan.Append(record);
  }
  // The chosen records are emptied on success and on failure alike, once a plan has been
  // attempted.
  _setting.chosen.Clear();
  OV_LOG(kLogTrace, "CMapCharge::_CreateDownloadParam - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapDownloadAgreement::Agree() {
  _error.code = 0;
  const CDownloadListData* update = nullptr;
  for (const CDownloadListData& record : _setting.chosen.GetRecords()) {
    // Only a marked record of a map-set kind (0 or 1 by the table) calls for the confirmation, and
    // the first one found decides.
    if (IsMapSetKind(record.data_kind) && record.update_mark == 1) {
      update = &record;
      break;
    }
  }
  // With no such record, every marked record of any kind is left out without asking.
  if (!update) return CreateDownloadParam(false);
  _setting.map_update = true;
  // Already complete on the PC: the user agreed to it in an earlier run.
  if (update->downloaded) return CreateDownloadParam(true);
  return NotifyDownload();
}
