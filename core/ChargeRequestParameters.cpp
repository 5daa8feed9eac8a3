// The core's request parameters; see ChargeRequestParameters.h.
#include "ChargeRequestParameters.h"

#include "StringUtil.h"

namespace core {

namespace {

// The decimal number that the hexadecimal digits of a binary-coded decimal
// spell; false for a digit above 9.
bool BcdToDecimal(uint32_t bcd, int32_t* value) {
  // Each hex nibble, read from the lowest, is one decimal digit: 0x2012 gives 2*1 + 1*10 + 0*100 +
  // 2*1000 = 2012.
  int32_t out = 0;
  int32_t scale = 1;
  for (int shift = 0; shift < 32; shift += 4) {
    const uint32_t digit = (bcd >> shift) & 0xF;
    if (digit > 9) return false;
    out += static_cast<int32_t>(digit) * scale;
    // The eighth nibble (shift 28) uses scale 10^7 and the scale is not raised after it, so the
    // scale stays within int32; the largest result, 99999999, fits too.
    if (shift < 28) scale *= 10;
  }
  *value = out;
  return true;
}

}  // namespace

const ConnectionParameterRow* CChargeRequestParameters::RowOfType(int id, int type) {
  const ConnectionParameterRow* row = FindRow(id);
  // A row that exists with another value kind also gives null, so every typed setter then stores
  // nothing, without any error.
  return row && row->type == type ? row : nullptr;
}

void CChargeRequestParameters::SetByteParameter(int id, BYTE value) {
  const ConnectionParameterRow* row = RowOfType(id, kParamByte);
  // The byte is widened to one int64 field for the row's format; nothing is stored when the row is
  // missing or the format fails.
  const int64_t v = value;
  std::string text;
  if (row && FormatParameterValue(row->format, &v, 1, &text)) StoreValue(*row, text);
}

void CChargeRequestParameters::SetIndexedByteParameter(int id, BYTE value, int index) {
  const ConnectionParameterRow* row = RowOfType(id, kParamByte);
  // Indexes run from 0 to kMaxIndex (99); anything outside that range is dropped silently.
  if (!row || index < 0 || index > kMaxIndex) return;
  const int64_t v = value;
  std::string text;
  if (FormatParameterValue(row->format, &v, 1, &text)) StoreIndexedValue(*row, index, text);
}

void CChargeRequestParameters::SetIndexedDateParameter(int id, const SYSTEMTIME& time, int index) {
  const ConnectionParameterRow* row = RowOfType(id, kParamDate);
  if (!row || index < 0 || index > kMaxIndex) return;
  // Six fields, year down to second; milliseconds and weekday are not sent.
  const int64_t fields[6] = {time.wYear, time.wMonth,  time.wDay,
                             time.wHour, time.wMinute, time.wSecond};
  std::string text;
  if (FormatParameterValue(row->format, fields, 6, &text)) StoreIndexedValue(*row, index, text);
}

void CChargeRequestParameters::SetIndexedTextParameter(int id, const char* text, int index) {
  // Unlike the typed setters, any row kind is accepted here.
  const ConnectionParameterRow* row = FindRow(id);
  if (!row || !text) return;
  // Index -1 stores the text under the plain id; other negative indexes store nothing.
  if (index == -1) {
    StoreValue(*row, text);
  } else if (index >= 0) {
    StoreIndexedValue(*row, index, text);
  }
}

void CChargeRequestParameters::SetVersionParameter(int id, uint32_t version) {
  const ConnectionParameterRow* row = RowOfType(id, kParamVersion);
  // The top byte and the low 24 bits become two fields: 0x01000005 gives {1, 5}.
  const int64_t parts[2] = {version >> 24, version & 0xFFFFFF};
  std::string text;
  if (row && FormatParameterValue(row->format, parts, 2, &text)) StoreValue(*row, text);
}

bool CChargeRequestParameters::SetUserParameter(const char* ccid, const char* uid,
                                                int32_t function_code) {
  // Nothing is set when either string is null; ids 7, 31 and 30 are written only together.
  if (!ccid || !uid) return false;
  SetParameter(7, ccid);
  SetParameter(31, uid);
  SetIntParameter(30, function_code);
  return true;
}

bool CChargeRequestParameters::SetUserDiruParameter(const char* ccid, const char* uid,
                                                    const char* nickname, const char* navi_model,
                                                    const char* maker,
                                                    const char* application_version,
                                                    const char* map_version,
                                                    int32_t function_code) {
  // Every string is checked before anything is stored, so a false return leaves the object
  // unchanged.
  if (!ccid || !uid || !nickname || !navi_model || !maker || !application_version || !map_version) {
    return false;
  }
  // Its result can be ignored here: both strings it checks were checked above.
  SetUserParameter(ccid, uid, function_code);
  SetParameter(101, nickname);
  SetParameter(102, navi_model);
  SetParameter(103, maker);
  SetParameter(104, application_version);
  SetParameter(105, map_version);
  return true;
}

bool CChargeRequestParameters::SetUserNickParameter(const char* ccid, const char* uid,
                                                    const char* nickname, int32_t function_code) {
  if (!ccid || !uid || !nickname) return false;
  SetUserParameter(ccid, uid, function_code);
  SetParameter(101, nickname);
  return true;
}

bool CChargeRequestParameters::SetPortalParameter(const char* user_agent, const char* nickname,
                                                  BYTE type01, BYTE type02, const char* version,
                                                  int32_t data_year, int32_t function_code) {
  // Only the user agent and nickname are checked; the two bytes go through typed rows and are
  // skipped if those rows are of another kind.
  if (!user_agent || !nickname) return false;
  SetParameter(200, user_agent);
  SetParameter(202, nickname);
  SetByteParameter(60, type01);
  SetByteParameter(61, type02);
  SetParameter(203, version);
  SetIntParameter(204, data_year);
  SetIntParameter(201, function_code);
  return true;
}

bool CChargeRequestParameters::SetDownloadListParameter(uint32_t map_version,
                                                        uint32_t search_version,
                                                        uint32_t navi_application_version,
                                                        uint32_t bt_firmware_version,
                                                        uint32_t zudov_version,
                                                        const char* device_no, uint32_t ccid_head) {
  // A zero ccid head is refused; a zero zudov version only leaves id 84 unset.
  if (!device_no || ccid_head == 0) return false;
  SetVersionParameter(80, map_version);
  SetVersionParameter(81, search_version);
  SetVersionParameter(82, navi_application_version);
  SetVersionParameter(83, bt_firmware_version);
  if (zudov_version != 0) SetVersionParameter(84, zudov_version);
  // The application version sent is the program's own, from GetAplVersion, not a caller value.
  SetParameter(85, GetAplVersion(nullptr).c_str());
  SetCcidHeadParameter(8, ccid_head);
  SetParameter(3, device_no);
  return true;
}

bool CChargeRequestParameters::SetConfUrlParameter(uint32_t ccid_head, const char* device_no,
                                                   BYTE type01, BYTE type02, const char* version) {
  if (ccid_head == 0 || !device_no) return false;
  SetCcidHeadParameter(8, ccid_head);
  SetParameter(3, device_no);
  SetByteParameter(60, type01);
  SetByteParameter(61, type02);
  SetParameter(63, version);
  return true;
}

bool CChargeRequestParameters::SetReceiverParameter(uint32_t ccid_head, const char* device_no,
                                                    const std::vector<ReceiverItem>& items,
                                                    int32_t function_code) {
  // The count under id 71 is the full item count, while the byte and date setters store nothing
  // for indexes above 99.
  if (ccid_head == 0 || !device_no || items.empty()) return false;
  SetCcidHeadParameter(8, ccid_head);
  SetParameter(3, device_no);
  SetIntParameter(70, function_code);
  SetIntParameter(71, static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    const int index = static_cast<int>(i);
    SetIndexedByteParameter(72, items[i].type01, index);
    SetIndexedByteParameter(73, items[i].type02, index);
    SetIndexedByteParameter(76, items[i].cl, index);
    SetIndexedTextParameter(74, items[i].version.c_str(), index);
    SetIndexedDateParameter(75, items[i].date, index);
  }
  return true;
}

bool CChargeRequestParameters::SetOneTimePasswordParameter(const char* device_no,
                                                           uint32_t half_ccid,
                                                           int32_t function_code) {
  if (!device_no || half_ccid == 0) return false;
  // The device number goes under id 4 here, not id 3 as in the other bundles, and the half ccid
  // goes under id 9.
  SetParameter(4, device_no);
  SetCcidHeadParameter(9, half_ccid);
  SetIntParameter(30, function_code);
  return true;
}

bool CChargeRequestParameters::SetTrafficCommon(const TrafficRequest& r) {
  if (!r.ccid || !r.otp || r.map_version == 0 || r.vics == 0 || !r.target_point || !r.base_point) {
    return false;
  }
  SetParameter(7, r.ccid);
  SetParameter(32, r.otp);
  // Row 33 is looked up without a kind check, so the version is split as in SetVersionParameter
  // whatever kind the row has.
  const ConnectionParameterRow* row = FindRow(33);
  const int64_t version[2] = {r.map_version >> 24, r.map_version & 0xFFFFFF};
  std::string text;
  if (row && FormatParameterValue(row->format, version, 2, &text)) StoreValue(*row, text);
  SetIntParameter(36, r.vics);
  SetParameter(41, r.target_point);
  SetParameter(42, r.base_point);
  // Only the low byte of each of these values is sent: comp_type 0x1FF is sent as 255.
  SetIntParameter(34, r.comp_type & 0xFF);
  SetIntParameter(35, r.traffic_class & 0xFF);
  SetIntParameter(37, r.max);
  SetParameter(38, r.range);
  SetParameter(39, r.geo);
  SetIntParameter(40, r.accuracy & 0xFF);
  SetIntParameter(44, r.max_link);
  SetIntParameter(45, r.crypto_type & 0xFF);
  return true;
}

bool CChargeRequestParameters::SetTrafficRequestParameter(const TrafficRequest& request,
                                                          uint32_t map_year) {
  // A zero year is refused before any common value is stored; a failing common check also returns
  // false.
  if (map_year == 0 || !SetTrafficCommon(request)) return false;
  // A year that is not binary-coded decimal stays unset: the body is then
  // refused for the missing value instead of carrying a wrong year.
  int32_t year = 0;
  // 0x201A holds the nibble A, so id 43 stays unset while the call still returns true.
  if (BcdToDecimal(map_year, &year)) SetIntParameter(43, year);
  return true;
}

bool CChargeRequestParameters::SetTrafficRequestLinkYearParameter(const TrafficRequest& request,
                                                                  int32_t vics_link_year) {
  // A zero link year is refused before anything is stored.
  if (vics_link_year == 0 || !SetTrafficCommon(request)) return false;
  SetIntParameter(100, vics_link_year);
  return true;
}

int CChargeRequestParameters::CircuitType(uint32_t bits_per_second) {
  // Each limit includes its bound: exactly 1000000 gives 4, 2000000 gives 3, 25000000 gives 1.
  if (bits_per_second == 0) return 0;
  if (bits_per_second <= 1000000) return 4;
  if (bits_per_second <= 5000000) return 3;
  if (bits_per_second <= 20000000) return 2;
  return 1;
}

bool CChargeRequestParameters::SetSpeedURLParameter(uint32_t bits_per_second) {
  // Always true; a speed of 0 sends circuit type 0.
  SetIntParameter(78, CircuitType(bits_per_second));
  return true;
}

bool CChargeRequestParameters::SetSpeedRegistParameter(uint32_t ccid_head, const char* device_no,
                                                       int32_t speed) {
  // Same guards as the other ccid head and device number bundles: zero head or null number stores
  // nothing.
  if (ccid_head == 0 || !device_no) return false;
  SetCcidHeadParameter(8, ccid_head);
  SetParameter(3, device_no);
  SetIntParameter(77, speed);
  return true;
}

}  // namespace core
