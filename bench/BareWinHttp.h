// The plainest WinHTTP client there is, the floor our own client is measured
// against (OvHttpBench, OvMapDemo steps): a session and connection to a
// URL's server, and one request whose reply is read in large reads, each
// written to a file as it comes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Handle.h"
#include "OvWindows.h"
#include "StringUtil.h"
#include "WinHttpWrapper.h"

// A session and a connection to the URL's server; path gets the URL's path
// and query.
struct BareConnection {
  CWinHttpHandle session;
  CWinHttpHandle connection;
  std::wstring path;
  bool secure = false;

  BareConnection(const std::string& url, const wchar_t* agent) {
    const std::wstring wide = ToWide(url);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    session.Reset(WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
    if (session) connection.Reset(WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
  }
};

// The system's proxy for the URL, found as a client that honours it finds
// it, once: the automatic detection (the charge asks for it before its
// first request and keeps what it found). Empty when there is none.
inline std::wstring BareProxyFor(const std::string& url, const wchar_t* agent) {
  CWinHttpHandle session(WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::wstring();
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
  options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  WINHTTP_PROXY_INFO info = {};
  std::wstring proxy;
  if (WinHttpGetProxyForUrl(session.Get(), ToWide(url).c_str(), &options, &info)) {
    const CGlobalMem proxy_text(info.lpszProxy);
    const CGlobalMem bypass_text(info.lpszProxyBypass);
    if (info.lpszProxy) proxy = info.lpszProxy;
  }
  return proxy;
}

// One GET (or a form POST with an empty body) of path on the connection, its
// body read until nothing comes and each read written to file; `bytes` gets
// the body's length. False when any step fails.
inline bool BareFetch(const BareConnection& bare, const std::wstring& path, bool post,
                      const std::string& file, uint64_t* bytes = nullptr);

// One request of path on the connection, as a client that knows nothing
// more does it: a GET, or a POST of the form body (which may be empty); its
// reply read in large reads, each written to file as it comes, or into
// memory when file is empty (the reply is then thrown away). `bytes` gets
// the reply's length. False when any step fails.
inline bool BareExchange(const BareConnection& bare, const std::wstring& path, bool post,
                         const std::string& body, const std::string& file,
                         uint64_t* bytes = nullptr) {
  if (!bare.connection) return false;
  CWinHttpHandle request(WinHttpOpenRequest(
      bare.connection.Get(), post ? L"POST" : L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, bare.secure ? WINHTTP_FLAG_SECURE : 0));
  const wchar_t* headers =
      post ? L"Content-Type:application/x-www-form-urlencoded" : WINHTTP_NO_ADDITIONAL_HEADERS;
  void* data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
  const DWORD length = static_cast<DWORD>(body.size());
  if (!request ||
      !WinHttpSendRequest(request.Get(), headers, post ? static_cast<DWORD>(-1) : 0, data, length,
                          length, 0) ||
      !WinHttpReceiveResponse(request.Get(), nullptr)) {
    return false;
  }
  CFileHandle out;
  if (!file.empty()) {
    out.Reset(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return false;
  }
  std::vector<char> buffer(256 * 1024);
  uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
      return false;
    }
    if (read == 0) break;
    DWORD written = 0;
    if (out && (!WriteFile(out.Get(), buffer.data(), read, &written, nullptr) || written != read)) {
      return false;
    }
    total += read;
  }
  if (bytes) *bytes = total;
  return true;
}

inline bool BareFetch(const BareConnection& bare, const std::wstring& path, bool post,
                      const std::string& file, uint64_t* bytes) {
  return BareExchange(bare, path, post, std::string(), file, bytes);
}
