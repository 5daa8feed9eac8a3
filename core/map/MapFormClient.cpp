// The map charge's form posts to its servers; see MapFormClient.h.
#include "map/MapFormClient.h"

#include "OstrovelleLite/UserAgent.h"
#include "WinHttpWrapper.h"

namespace {

// How long a stopped request may take to end.
constexpr DWORD kStopWaitMs = 100000;

}  // namespace

void CMapRequestProxy::KeepAfterOpen() {
  if (_known) return;
  _proxy = CWinHttpWrapper::GetProcessProxy();
  _known = true;
}

void CMapRequestProxy::Forget() {
  _proxy.clear();
  _known = false;
}

CMapFormClient::CMapFormClient() = default;

CMapFormClient::~CMapFormClient() = default;

CWinHttpWrapper& CMapFormClient::Post(char drive, HANDLE abort_event, const std::string& url,
                                      const std::string& body, HttpExchange* exchange) {
  if (!_http) {
    _http = std::make_unique<CWinHttpWrapper>();
    _http->KeepSession(true);
  }
  CWinHttpWrapper& http = *_http;
  if (!http.SetRequest(url.c_str(), 0, nullptr, true)) {
    exchange->stage = HttpExchange::kPrepareFailed;
    exchange->error = GetLastError();
    return http;
  }
  // Rebuilt from the card for every request; when the card cannot be read
  // the text of the last request stays.
  _user_agent = ::GetUserAgent(drive).GetUserAgentW();
  if (!http.OpenRequest(kHttpPost, _user_agent, _proxy.Get())) {
    exchange->stage = HttpExchange::kOpenFailed;
    exchange->error = GetLastError();
    return http;
  }
  _proxy.KeepAfterOpen();
  const HANDLE thread = http.Upload(body.data(), static_cast<DWORD>(body.size()),
                                    "application/x-www-form-urlencoded", nullptr, nullptr);
  if (!thread) {
    exchange->stage = HttpExchange::kOpenFailed;
    exchange->error = GetLastError();
    return http;
  }
  WaitForExchange(http, thread, abort_event, kStopWaitMs, exchange);
  return http;
}
