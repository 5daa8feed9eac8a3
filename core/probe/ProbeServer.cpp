// The probe upload charge's server calls: consent inquiry, upload and
// completion notice, their parameters and the reply words. See
// ProbeUpload.h.
#include <cstring>
#include <new>

#include "ChargeKind.h"
#include "ConnectionFile.h"
#include "ChargeRequestParameters.h"
#include "Log.h"
#include "OstrovelleLite/UserAgent.h"
#include "ProbeUpload.h"
#include "StringUtil.h"
#include "HttpExchange.h"
#include "WinHttpWrapper.h"

namespace {

// The milliseconds handed to WaitOrStop together with the abort event in SendRequest.
constexpr DWORD kStopWaitMs = 30000;
// SendRequest ORs this into a non-zero HTTP result after clearing kHttpStatusFlag from it, and
// reports the sum as the transport error.
constexpr DWORD kTransportFlag = 0x100000;
const char kFormType[] = "application/x-www-form-urlencoded";

unsigned Hex(DWORD value) { return static_cast<unsigned>(value); }

// Maps each of the six API ids to the function code placed in the request parameters. Any other id
// gives 0, which BuildParameters rejects as a parameter error.
int FunctionCode(int api) {
  switch (api) {
    case kApiCheckConsent:
      return 41;
    case kApiProbeUpload:
      return 44;
    case kApiProbeUploadComp:
      return 43;
    case kApiCheckConsentNick:
      return 97;
    case kApiProbeUploadDiru:
      return 98;
    case kApiProbeUploadCompNick:
      return 99;
    default:
      return 0;
  }
}

// The reply word for the log: up to the line's end, printable only.
std::string LoggedWord(const std::string& word) {
  // Caps the logged text at 64 characters, stops at the first CR or LF, and replaces other control
  // characters with '?'. For example, "C00\r\nxyz" logs as "C00".
  std::string out;
  for (char c : word.substr(0, 64)) {
    if (c == '\r' || c == '\n') break;
    out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  }
  return out;
}

}  // namespace

// Only the first three characters count. "C00", "S00" and "R00" are success, and "ABT" is the
// abort result. For C, S or R followed by '0' and a third character at or above '1', that
// character's digit is added to a per-letter base: "C03" gives 0x200203 and "R05" gives 0x200405.
// "C08" and "S06" exceed their limits and fall through. Anything else, including the empty reply
// of a failed request, gives kProbeParameter.
DWORD CProbeUpload::ReplyWordCode(const std::string& word) {
  const std::string head = word.substr(0, 3);
  if (head == "C00" || head == "S00" || head == "R00") return 0;
  if (head == "ABT") return CHARGE_RESULT_ABORT;
  if (head == "E99") return 0x200499;
  if (head.size() == 3 && head[1] == '0' && head[2] >= '1') {
    const DWORD n = static_cast<DWORD>(head[2] - '0');
    if (head[0] == 'C' && n <= 7) return 0x200200 + n;
    if (head[0] == 'S' && n <= 5) return 0x200300 + n;
    if (head[0] == 'R' && n <= 5) return 0x200400 + n;
  }
  return kProbeParameter;
}

DWORD CProbeUpload::CheckConsent(const ProbeSendIdentity& identity) {
  OV_LOG(kLogInfo, "CheckConsent Start");
  // The cache is keyed by ccid alone and stores failures as well as successes. A ccid is asked
  // about only once per object, and later units of that ccid reuse the first answer.
  const auto cached = _consent_cache.find(identity.record.ccid);
  DWORD result = 0;
  if (cached != _consent_cache.end()) {
    OV_LOG(kLogInfo, "CheckConsent 取得済み");
    result = cached->second;
  } else {
    // Unit type 2 selects the nickname variant of each API, here and in the upload and completion
    // calls below.
    const int api = _unit_type == 2 ? kApiCheckConsentNick : kApiCheckConsent;
    result = _PostData(api, identity, nullptr, 0);
    _consent_cache[identity.record.ccid] = result;
  }
  OV_LOG(kLogInfo, "CheckConsent End[Ret=%d]", static_cast<int>(result));
  return result;
}

DWORD CProbeUpload::ProbeUpload(const ProbeSendIdentity& identity,
                                const std::vector<uint8_t>& data) {
  OV_LOG(kLogInfo, "ProbeUpload Start");
  const int api = _unit_type == 2 ? kApiProbeUploadDiru : kApiProbeUpload;
  const DWORD result = _PostData(api, identity, data.data(), data.size());
  OV_LOG(kLogInfo, "ProbeUpload End[Ret=%d]", static_cast<int>(result));
  return result;
}

DWORD CProbeUpload::ProbeUploadComp(const ProbeSendIdentity& identity) {
  OV_LOG(kLogInfo, "ProbeUploadComp Start");
  const int api = _unit_type == 2 ? kApiProbeUploadCompNick : kApiProbeUploadComp;
  const DWORD result = _PostData(api, identity, nullptr, 0);
  OV_LOG(kLogInfo, "ProbeUploadComp End[Ret=%d]", static_cast<int>(result));
  return result;
}

DWORD CProbeUpload::_PostData(int api, const ProbeSendIdentity& identity, const uint8_t* data,
                              size_t size) {
  DWORD transport = 0;
  const std::string reply = PostData(api, &identity, data, size, &transport);
  // The word follows the first "="; the local abort mark stands alone.
  const size_t equals = reply.find('=');
  // A reply with no '=' is taken whole. That is how the locally made "ABT" reaches ReplyWordCode.
  const std::string word = equals == std::string::npos ? reply : reply.substr(equals + 1);
  OV_LOG(kLogInfo, "CProbeUpload::_PostData - API:%d, SVRRET:%s", api, LoggedWord(word).c_str());
  DWORD result = ReplyWordCode(word);
  if (result != 0) OV_LOG(kLogError, "プローブ系通信時のエラー RES:0x%08X", Hex(result));
  // A transport error replaces the word's code. A failed request returns an empty reply, whose
  // kProbeParameter is logged above and then overwritten here.
  if (transport != 0) {
    OV_LOG(kLogError, "プローブ系通信時のその他のエラー RES:0x%08X", Hex(transport));
    result = transport;
  }
  return result;
}

std::string CProbeUpload::PostData(int api, const ProbeSendIdentity* identity, const uint8_t* data,
                                   size_t size, DWORD* transport_error) {
  *transport_error = 0;
  // With no identity, the log line shows an empty ccid; BuildParameters later rejects the request.
  const char* ccid = identity ? identity->record.ccid.c_str() : "";
  OV_LOG(kLogInfo, "PostData Start ID:%s Type:%d AddData:%08X AddDataSize:%d", ccid, api,
         static_cast<unsigned>(reinterpret_cast<UINT_PTR>(data)), static_cast<int>(size));
  const std::string reply = SendRequest(api, identity, data, size, transport_error);
  OV_LOG(kLogInfo, "PostData End[Ret=%s]", LoggedWord(reply).c_str());
  return reply;
}

// Picks the parameter setter by API. The two nickname APIs send ccid, uid and nickname. The Diru
// upload also sends model, maker and both versions. The remaining APIs send only ccid and uid.
bool CProbeUpload::BuildParameters(int api, const ProbeSendIdentity* identity,
                                   core::CChargeRequestParameters* parameters) {
  const int fc = FunctionCode(api);
  if (fc == 0) {
    OV_LOG(kLogError, "パラメータエラー[para=%d]", api);
    return false;
  }
  if (!identity) {
    OV_LOG(kLogError, "%sパラメータエラー[para=%d]", api >= kApiCheckConsentNick ? "11Model " : "",
           api);
    return false;
  }
  const ProbeDiscrimination& r = identity->record;
  bool built = false;
  if (api == kApiCheckConsentNick || api == kApiProbeUploadCompNick) {
    built = parameters->SetUserNickParameter(r.ccid.c_str(), r.uid.c_str(),
                                             identity->nickname.c_str(), fc);
  } else if (api == kApiProbeUploadDiru) {
    built = parameters->SetUserDiruParameter(
        r.ccid.c_str(), r.uid.c_str(), identity->nickname.c_str(), r.unit_model.c_str(),
        r.maker.c_str(), r.application_version.c_str(), r.map_version.c_str(), fc);
  } else {
    built = parameters->SetUserParameter(r.ccid.c_str(), r.uid.c_str(), fc);
  }
  if (!built) OV_LOG(kLogError, "パラメータエラー[para=%d]", api);
  return built;
}

std::string CProbeUpload::SendRequest(int api, const ProbeSendIdentity* identity,
                                      const uint8_t* data, size_t size, DWORD* transport_error) {
  core::CChargeRequestParameters parameters;
  if (!BuildParameters(api, identity, &parameters)) {
    *transport_error = kProbeRequestFailed;
    return std::string();
  }
  CConnectionFile& connections = CConnectionFile::GetInstance();
  // The parameters go onto the shared connection-file instance before the URL and form body are
  // asked of it.
  connections.SetParameters(parameters);
  std::string body;
  const std::string url = connections.GetUrl(api);
  // A failed form build and an empty URL both end with kProbeNoUrl and an empty reply.
  if (!connections.BuildFormData(api, &body) || url.empty()) {
    *transport_error = kProbeNoUrl;
    return std::string();
  }
  // Appending a large probe payload may throw bad_alloc. That is caught and reported as
  // kProbeRequestFailed rather than escaping the worker.
  try {
    if (data) {
      // The raw bytes follow the form's fields unencoded.
      body += "&dat=";
      body.append(reinterpret_cast<const char*>(data), size);
    }
  } catch (const std::bad_alloc&) {
    OV_LOG(kLogError, "メモリ確保失敗");
    *transport_error = kProbeRequestFailed;
    return std::string();
  }
  CWinHttpWrapper http;
  if (!http.SetRequest(url.c_str(), 0, nullptr, true)) {
    OV_LOG(kLogError, "HTTPInitialize失敗 ERR:0x%08X", Hex(GetLastError()));
    *transport_error = kProbeHttpSetup;
    return std::string();
  }
  if (!http.OpenRequest(kHttpPost, GetUserAgent(GetDriveLetter()).GetUserAgentW(), nullptr)) {
    OV_LOG(kLogError, "Connect失敗 ERR:0x%08X", Hex(GetLastError()));
    *transport_error = kProbeHttpSetup;
    return std::string();
  }
  const HANDLE transfer =
      http.Upload(body.data(), static_cast<DWORD>(body.size()), kFormType, nullptr, nullptr);
  DWORD error = 0;
  // The abort event is passed so a stop request ends the wait early instead of waiting out the
  // full time.
  const TransferEnd end = WaitOrStop(http, transfer, _GetAbortEvent(), kStopWaitMs, &error);
  if (end == TransferEnd::kDone) {
    const DWORD result = http.GetResult();
    // A non-zero HTTP result keeps its raw value in _detail, and the transport code is derived
    // from it.
    if (result != 0) {
      OV_LOG(kLogError, "%dの要求失敗[nResponse:0x%08X]", api, Hex(result));
      _detail = result;
      *transport_error = (result & ~kHttpStatusFlag) | kTransportFlag;
      return std::string();
    }
    const std::vector<char>& reply = http.GetReply();
    // An empty body is only logged. The empty string then maps to kProbeParameter in _PostData.
    if (reply.empty()) OV_LOG(kLogError, "データサイズエラーです。");
    return std::string(reply.begin(), reply.end());
  }
  if (end == TransferEnd::kAborted) {
    OV_LOG(kLogInfo, "プローブAPI待機時のキャンセル");
    // No transport error is set here, so _PostData maps this word to the charge's abort result.
    return "ABT";
  }
  // Any other end of the wait keeps the wait's error in _detail and reports kProbeRequestFailed.
  _detail = error;
  OV_LOG(kLogError, "プローブAPI待機時の致命的エラー ERR:0x%08X", Hex(_detail));
  *transport_error = kProbeRequestFailed;
  return std::string();
}
