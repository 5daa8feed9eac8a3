// The map charge's one way to post a form to its servers (the line-speed
// test, the download list, the completion notices): one HTTP client, made
// on the first request (on the charge's worker) and kept with its session
// and its thread, since a thread started for each request cost some 3 ms
// under Wine. It holds the reply of a request until the next one. It also
// keeps the proxy that the run's first request looked up: the settings do
// not change within a run and each lookup asks for the automatic
// configuration first, so every later request of the run, the data
// download's too, takes what the first one found.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place); the abort event of a request is set by other threads.
#pragma once

#include <memory>
#include <string>

#include "HttpExchange.h"
#include "OvWindows.h"

class CWinHttpWrapper;

// The proxy of a run's requests: null until the run's first request has
// looked it up, then what that found.
class CMapRequestProxy final {
 public:
  const wchar_t* Get() const { return _known ? _proxy.c_str() : nullptr; }
  // Called after a request opened: keeps the proxy its lookup found.
  void KeepAfterOpen();
  // A new run looks it up again.
  void Forget();

 private:
  std::wstring _proxy;
  bool _known = false;
};

class CMapFormClient final {
 public:
  CMapFormClient();
  ~CMapFormClient();
  CMapFormClient(const CMapFormClient&) = delete;
  CMapFormClient& operator=(const CMapFormClient&) = delete;

  // Prepares, opens and sends one form POST and waits for it or for the
  // abort event (not owned; may be null); the client, which holds the reply
  // until the next request, is returned. The unit of the card in drive
  // names the user agent, read again for every request.
  CWinHttpWrapper& Post(char drive, HANDLE abort_event, const std::string& url,
                        const std::string& body, HttpExchange* exchange);

  CMapRequestProxy& Proxy() { return _proxy; }

 private:
  std::unique_ptr<CWinHttpWrapper> _http;
  // The text of the last request, kept when the card cannot be read.
  std::wstring _user_agent;
  CMapRequestProxy _proxy;
};
