// The map charge's line-speed test; see MapSpeedTest.h.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Charge.h"
#include "ConnectionFile.h"
#include "ChargeRequestParameters.h"
#include "HttpExchange.h"
#include "Log.h"
#include "StringUtil.h"
#include "WinHttpWrapper.h"
#include "files/ChargeSettings.h"
#include "map/MapFormClient.h"
#include "map/MapSpeedTest.h"

namespace {

// The settings' -1 ("none saved") read back as unsigned.
constexpr uint32_t kNoSavedSpeed = 0xFFFFFFFF;
// Speeds travel as signed decimal in the report and the settings, where
// -1 means "none saved": the measurement stays within this.
constexpr uint64_t kMaxSpeed = 0x7FFFFFFF;

// Set in an Analyze* result when it carries the server's own non-zero RET code rather than 1 for
// an unusable reply.
constexpr uint32_t kServerCodeFlag = 0x10000000;

bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so it never matches.
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// "RET=<n>" at the start: n, read up to the first non-digit ("&").
uint32_t ServerCode(const std::string& text) {
  // Callers have already checked the "RET=" prefix; reading starts after it, so "RET=7&URL=x"
  // gives 7 and a non-digit start gives 0.
  return static_cast<uint32_t>(strtoul(text.c_str() + 4, nullptr, 10));
}

// The code of a reply error: the server's code in the low bits of base,
// or base's own fallback when the reply was merely unusable.
uint32_t ReplyErrorCode(uint32_t analysis, uint32_t base) {
  // XOR strips the flag before the code is merged into base: server code 5 with base 0x280000
  // gives 0x280005, while a plain 1 gives 0x28FFFF.
  return (analysis & kServerCodeFlag) ? ((analysis ^ kServerCodeFlag) | base) : (base | 0xFFFF);
}

uint32_t BodyErrorCode(uint32_t mode) {
  // The measurement builds no body, so only the address, report and limit requests reach here; the
  // limit request takes the default.
  switch (mode) {
    case kSpeedModeAddress:
      return 0xA0005;
    case kSpeedModeReport:
      return 0x8FF05;
    default:
      return 0x1FF05;
  }
}

}  // namespace

bool CMapSpeedTest::Run() {
  OV_LOG(kLogTrace, "CMapCharge::_SpeedTest - Start");
  // Checked first, so no exchange is attempted without the card.
  if (!IsCardPresent(_setting.run.drive)) {
    OV_LOG(kLogError, "CMapCharge::_SpeedTest - SDカード未接続");
    _error.code = 0x1FF06;
    return false;
  }
  const bool result = RunSteps();
  OV_LOG(kLogTrace, "CMapCharge::_SpeedTest - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapSpeedTest::RunSteps() {
  _config.LoadSpeedOfLine();
  // A saved -1 becomes 0xFFFFFFFF after the cast, which matches kNoSavedSpeed.
  _line_speed = static_cast<uint32_t>(_config.GetSpeedOfLine());
  if (_line_speed == 0 || _line_speed == kNoSavedSpeed) {
    _line_speed = 0;
    // Two passes, each asking for the address again and timing one download; the second pass sends
    // the first pass's speed with its address request and its result replaces the first.
    for (int pass = 0; pass < 2; ++pass) {
      std::string address;
      uint32_t current = _line_speed;
      if (!MeasurementSpeedOfLine(kSpeedModeAddress, &address, &current)) {
        OV_LOG(kLogError, "CMapCharge::_SpeedTest - 回線速度計測用コンテンツURL取得失敗");
        return false;
      }
      // The return value is ignored because the measurement always reports false; success is
      // judged by _line_speed alone.
      MeasurementSpeedOfLine(kSpeedModeMeasure, &address, &_line_speed);
      if (_line_speed == 0) {
        OV_LOG(kLogError, "CMapCharge::_SpeedTest - 回線速度計測失敗");
        // No speed is never a success, whatever the exchange left.
        if (_error.code == 0) _error.code = 0x21FFFF;
        return false;
      }
    }
    if (!MeasurementSpeedOfLine(kSpeedModeReport, nullptr, &_line_speed)) {
      OV_LOG(kLogError, "CMapCharge::_SpeedTest - 回線速度通知失敗");
      return false;
    }
    // The card is checked again because it may have been removed during the downloads; the speed
    // is saved only when it is still there.
    if (!IsCardPresent(_setting.run.drive)) {
      OV_LOG(kLogError, "CMapCharge::_SpeedTest - SDカード未接続");
      _error.code = 0x8FF06;
      return false;
    }
    SaveSpeedOfLine(_line_speed);
  }
  uint32_t threshold = 0;
  // If the limit exchange fails before a reply is read, threshold stays 0 and any speed passes,
  // leaving that exchange's code in _error; if the reply is unusable, threshold becomes 0xFFFFFFFF
  // and every speed fails.
  MeasurementSpeedOfLine(kSpeedModeLimit, nullptr, &threshold);
  if (_line_speed >= threshold) return true;
  // Too slow: nothing is kept, so the next run measures again.
  SaveSpeedOfLine(0);
  // A code already set by a failed limit exchange is kept instead of the too-slow code.
  if (_error.code == 0) {
    OV_LOG(kLogError, "CMapCharge::_SpeedTest - 回線速度不足 NOW:%d SRV:%d",
           static_cast<int>(_line_speed), static_cast<int>(threshold));
    _error.code = 0x10106;
  }
  return false;
}

bool CMapSpeedTest::BuildRequest(uint32_t mode, uint32_t value, std::string* url,
                                 std::string* body) {
  core::CChargeRequestParameters parameters;
  int id = 13;
  bool set = true;
  if (mode == kSpeedModeAddress) {
    // The address request carries the current speed; the report and limit requests carry the
    // unit's identity and a speed.
    set = parameters.SetSpeedURLParameter(value);
  } else {
    id = mode == kSpeedModeReport ? 14 : 15;
    // Clamped before the signed cast: a value of 0xFFFFFFFF goes as 0x7FFFFFFF, not as -1.
    set = parameters.SetSpeedRegistParameter(
        _setting.run.ccid_head, _setting.run.device_no.c_str(),
        static_cast<int32_t>(std::min<uint64_t>(value, kMaxSpeed)));
  }
  CConnectionFile& connections = CConnectionFile::GetInstance();
  // The parameters are handed over even when setting them failed; that case is still caught by the
  // test below, before any body is used.
  connections.SetParameters(parameters);
  if (!set || !connections.BuildFormData(id, body)) {
    const auto error = static_cast<unsigned>(GetLastError());
    if (mode == kSpeedModeAddress) {
      OV_LOG(
          kLogError,
          "CMapCharge::_MeasurementSpeedOfLine - 計測用ファイルURLのPOSTデータ生成失敗[ERR:0x%08X]",
          error);
    } else {
      OV_LOG(kLogError,
             "CMapCharge::_MeasurementSpeedOfLine - 計測結果通知のPOSTデータ生成失敗[ERR:0x%08X]",
             error);
    }
    _error.code = BodyErrorCode(mode);
    return false;
  }
  *url = connections.GetUrl(id);
  return true;
}

// The reply's size is taken as the downloaded file's size.
void CMapSpeedTest::FinishMeasurement(size_t size, DWORD start, uint32_t* speed) {
  if (size == 0) {
    OV_LOG(kLogError,
           "CMapCharge::_MeasurementSpeedOfLine - 回線速度測定用コンテンツ取得時のデータエラー");
    *speed = 0;
    // An empty download counts as no speed.
    _error.code = 0x21FFFF;
    return;
  }
  // Unsigned subtraction stays right across a tick-count wrap.
  DWORD elapsed = _setting.tick() - start;
  // At least 1 ms, so the division below never divides by zero.
  if (elapsed <= 1) elapsed = 1;
  // In 64 bits: the 32-bit product wraps on fast lines, and dividing first
  // gives 0 on slow ones. A file that arrived has a speed of at least 1.
  const uint64_t bits = static_cast<uint64_t>(size) * 8000 / elapsed;
  *speed = static_cast<uint32_t>(std::clamp<uint64_t>(bits, 1, kMaxSpeed));
  OV_LOG(kLogError, "CMapCharge::_MeasurementSpeedOfLine - 回線速度測定結果 = %d bit/sec",
         static_cast<int>(*speed));
  // A timed download clears the code left by an earlier failed exchange.
  _error.code = 0;
}

bool CMapSpeedTest::AnalyzeReply(uint32_t mode, const std::vector<char>& reply,
                                 std::string* address, uint32_t* value) {
  uint32_t analysis = 0;
  uint32_t base = 0;
  const char* message = nullptr;
  switch (mode) {
    case kSpeedModeAddress:
      analysis = AnalyzeSpeedTestUri(address, reply.size(), reply.data());
      base = 0x270000;
      message =
          "CMapCharge::_MeasurementSpeedOfLine -  回線速度測定用コンテンツURL取得時のデータエラー";
      break;
    case kSpeedModeLimit:
      analysis = AnalyzeThreshold(reply.data(), reply.size(), value);
      // An unusable threshold reply becomes all ones, so no speed passes the comparison in
      // RunSteps.
      if (analysis) *value = 0xFFFFFFFF;
      base = 0x290000;
      message = "CMapCharge::_MeasurementSpeedOfLine - 回線速度閾値取得時のデータエラー";
      break;
    default:
      analysis = AnalyzeSpeedReport(reply.data(), reply.size());
      base = 0x280000;
      message = "CMapCharge::_MeasurementSpeedOfLine - 回線速度測定結果通知時のデータエラー";
      break;
  }
  if (analysis) {
    _error.code = ReplyErrorCode(analysis, base);
    OV_LOG(kLogError, "%s", message);
    return false;
  }
  // A usable reply clears any code an earlier exchange left.
  _error.code = 0;
  return true;
}

bool CMapSpeedTest::MeasurementSpeedOfLine(uint32_t mode, std::string* address, uint32_t* value) {
  if (mode != kSpeedModeMeasure && mode != kSpeedModeAddress && mode != kSpeedModeReport &&
      mode != kSpeedModeLimit) {
    OV_LOG(kLogError, "CMapCharge::_MeasurementSpeedOfLine - パラメータ不正[para=%d]",
           static_cast<int>(mode));
    // An unknown mode goes into the code itself: mode 5 gives 0x400005.
    _error.code = mode | 0x400000;
    return false;
  }
  OV_LOG(kLogTrace, "CMapCharge::_MeasurementSpeedOfLine - Start");
  const bool result = MeasurementSteps(mode, address, value);
  OV_LOG(kLogTrace, "CMapCharge::_MeasurementSpeedOfLine - End(%d)", result ? 1 : 0);
  return result;
}

bool CMapSpeedTest::MeasurementSteps(uint32_t mode, std::string* address, uint32_t* value) {
  const auto fail = [this, mode](uint32_t code) {
    OV_LOG(kLogError,
           "CMapCharge::_MeasurementSpeedOfLine - 回線速度測定失敗[ID:0x%08X, ERR:0x%08X]",
           static_cast<unsigned>(mode), static_cast<unsigned>(code));
    _error.code = code;
    return false;
  };
  std::string url;
  std::string body;
  DWORD start = 0;
  if (mode == kSpeedModeMeasure) {
    // The clock starts before the post, so connection setup counts in the measured time.
    start = _setting.tick();
    // The measurement posts an empty body to the address found before; without an address it fails
    // with 0x11FF04.
    if (!address || address->empty()) return fail(mode | 0x10FF04);
    url = *address;
  } else if (!BuildRequest(mode, value ? *value : 0, &url, &body)) {
    return false;
  }
  HttpExchange exchange;
  CWinHttpWrapper& http =
      _client.Post(_setting.run.drive, _setting.run.abort_event, url, body, &exchange);
  switch (exchange.stage) {
    case HttpExchange::kPrepareFailed:
    case HttpExchange::kOpenFailed:
      // The mode is merged into each code: a failed open of the report request gives 0x80000 |
      // 0x10FF04 = 0x18FF04.
      return fail(mode | 0x10FF04);
    case HttpExchange::kAborted:
      OV_LOG(kLogInfo, "CMapCharge::_MeasurementSpeedOfLine - 回線速度測定ユーザキャンセル");
      return fail(mode | 0xFF00);
    case HttpExchange::kWaitFailed:
      return fail(mode | 0xFFFF);
    case HttpExchange::kDone:
      break;
  }
  if (exchange.result != 0) {
    // Also clears the out-value, so a failed limit request leaves a threshold of 0.
    if (value) *value = 0;
    OV_LOG(kLogError,
           "CMapCharge::_MeasurementSpeedOfLine - 回線速度測定失敗[ID:0x%08X, RES:0x%08X]",
           static_cast<unsigned>(mode), static_cast<unsigned>(exchange.result));
    // The mask clears the bit that kServerCodeFlag uses: result 0x194 on the report gives
    // 0x180194.
    _error.code = mode | (exchange.result & 0xEFFFFFFF) | 0x100000;
    return false;
  }
  if (mode == kSpeedModeMeasure) {
    // The caller looks at the speed; the exchange itself reports false.
    FinishMeasurement(http.GetReply().size(), start, value);
    // False even after a good download; LineSpeed or *value tells the outcome.
    return false;
  }
  return AnalyzeReply(mode, http.GetReply(), address, value);
}

uint32_t CMapSpeedTest::AnalyzeSpeedTestUri(std::string* address, size_t size, const char* reply) {
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeSpeedTestUri - Start");
  // 1 stays for a null address, a null reply or an empty reply.
  uint32_t result = 1;
  if (address && reply && size > 0) {
    const std::string text(reply, size);
    address->clear();
    if (!StartsWith(text, "RET=")) {
      // A reply without "RET=" returns 0 with the address left empty; the measurement then fails
      // on the empty address.
      result = 0;
    } else if (const uint32_t code = ServerCode(text)) {
      result = code | kServerCodeFlag;
    } else {
      // Everything after "URL=" up to the end of the reply is the address: "RET=0&URL=abc\r\n"
      // gives "abc".
      const size_t at = text.find("URL=");
      if (at != std::string::npos) {
        *address = text.substr(at + 4);
        // A line end after the address is no part of it.
        address->erase(address->find_last_not_of(" \t\r\n") + 1);
      }
      // An empty address after "URL=" (or no "URL=" at all) counts as a reply without the value.
      result = address->empty() ? 1 : 0;
    }
  }
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeSpeedTestUri - End(%08X)", static_cast<unsigned>(result));
  return result;
}

uint32_t CMapSpeedTest::AnalyzeThreshold(const char* reply, size_t size, uint32_t* threshold) {
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeThreshold - Start");
  uint32_t result = 1;
  if (threshold && reply && size > 0) {
    const std::string text(reply, size);
    if (!StartsWith(text, "RET=")) {
      // A reply without "RET=" returns 0 and leaves the threshold as the caller set it.
      result = 0;
    } else if (const uint32_t code = ServerCode(text)) {
      result = code | kServerCodeFlag;
    } else {
      const size_t at = text.find("LIMIT=");
      // The value must start with a digit right after "LIMIT=": "RET=0&LIMIT=512" gives 512,
      // "LIMIT=" alone keeps the result at 1.
      if (at != std::string::npos && at + 6 < text.size() &&
          isdigit(static_cast<unsigned char>(text[at + 6]))) {
        *threshold = static_cast<uint32_t>(strtoul(text.c_str() + at + 6, nullptr, 10));
        result = 0;
      }
    }
  }
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeThreshold - End(%08X)", static_cast<unsigned>(result));
  return result;
}

uint32_t CMapSpeedTest::AnalyzeSpeedReport(const char* reply, size_t size) {
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeSpeedReport - Start");
  uint32_t result = 1;
  if (reply && size > 0) {
    const std::string text(reply, size);
    // Unlike the other readers, a reply without "RET=" stays at 1.
    if (StartsWith(text, "RET=")) {
      const uint32_t code = ServerCode(text);
      result = code ? (code | kServerCodeFlag) : 0;
    }
  }
  OV_LOG(kLogTrace, "CMapCharge::_AnalyzeSpeedReport - End(%08X)", static_cast<unsigned>(result));
  return result;
}

void CMapSpeedTest::SaveSpeedOfLine(uint32_t speed) {
  // A failed save is only logged; the run's result does not change.
  if (!_config.SaveSpeedOfLine(static_cast<int>(speed))) {
    OV_LOG(kLogError, "CMapCharge::_SaveSpeedOfLine - error[%08X]",
           static_cast<unsigned>(GetLastError()));
  }
}
