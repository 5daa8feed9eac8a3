// The HTTP client; see WinHttpWrapper.h. The proxy lookup is in
// WinHttpProxy.cpp, the reading of the reply in WinHttpTransfer.cpp.
#include "WinHttpWrapper.h"

#include <exception>
#include <new>

#include "ConnectionFile.h"
#include "Log.h"
#include "StringUtil.h"
#include "Version.h"

const HttpTimeouts CWinHttpWrapper::kDefaultTimeouts = {0, 60000, 30000, 30000};
const HttpTimeouts CWinHttpWrapper::kLongUploadTimeouts = {0, 60000, 240000, 240000};

namespace {

// Indexed by HttpVerb: kHttpGet 0 gives "GET", kHttpPost 1 "POST" and kHttpHead 2 "HEAD".
// OpenRequest rejects any verb outside 0..2 before it indexes here.
const wchar_t* const kVerbs[] = {L"GET", L"POST", L"HEAD"};

// GetOSType runs once per process, on the first call. Later calls read the function-local static,
// whose initialization C++ makes thread-safe.
int CachedOSType() {
  static const int os_type = GetOSType();
  return os_type;
}

}  // namespace

CWinHttpWrapper::CWinHttpWrapper(const char* /*unused_text*/) {
  // The name comes from the constructing thread's id in hex: thread 0x1A2C gives
  // "EventHttpAbort_1A2C". CreateEventA on a name that already exists opens that event and ignores
  // the initial state given here.
  const std::string name = FormatString("EventHttpAbort_%lX", GetCurrentThreadId());
  // The event is manual-reset and starts set, meaning go on. It stays set until Stop resets it,
  // and SetRequest and the transfer starts set it again.
  _run_event.Reset(CreateEventA(nullptr, TRUE, TRUE, name.c_str()));
}

CWinHttpWrapper::~CWinHttpWrapper() {
  // A worker still running would use the handles and buffers below.
  if (IsRunning()) Stop(25000);
  // The kept worker may be idle, waiting on _transfer_ready. It is woken and joined, or terminated
  // after 25 s, so that no thread touches the handles while CloseHandles closes them.
  EndKeptWorker();
  CloseHandles();
}

void CWinHttpWrapper::KeepSession(bool keep) {
  // Turning this off while a transfer runs leaves the kept worker alive. The destructor or a later
  // KeepSession(false) ends it.
  if (!keep && !IsRunning()) EndKeptWorker();
  _keep_session = keep;
}

bool CWinHttpWrapper::IsRunning() const {
  // An idle kept worker keeps _transfer_done set, so its live thread alone does not count as
  // running. A reset event means one of its transfers is under way.
  if (_kept_worker.IsStarted() && WaitForSingleObject(_transfer_done.Get(), 0) == WAIT_TIMEOUT) {
    return true;
  }
  return _worker.IsRunning();
}

void CWinHttpWrapper::CloseHandles() {
  _request.Reset();
  _connection.Reset();
  _session.Reset();
  _file.Reset();
}

bool CWinHttpWrapper::IsAborted() const {
  // Any state but signaled counts as aborted: the reset left by Stop, and also a failed wait, as
  // on a null event handle.
  return WaitForSingleObject(_run_event.Get(), 0) != WAIT_OBJECT_0;
}

std::string CWinHttpWrapper::UrlForLog() const { return MaskRequestSecrets(ToMultiByte(_url)); }

bool CWinHttpWrapper::SetRequest(const char* url, DWORD value, const char* file_name,
                                 bool collect_in_memory) {
  // The worker closes the request handle when a transfer ends, so an open one means the last
  // request is unfinished. Join(0) then only lets go of a thread that has already ended.
  if (IsRunning() || RequestOpen()) return false;
  _worker.Join(0);
  _reply.clear();
  _reply.shrink_to_fit();
  _body.clear();
  _received = 0;
  _result = 0;
  // Re-arms the run event so that an earlier Stop does not abort this request. It re-arms it for
  // every wrapper sharing the event as well.
  SetEvent(_run_event.Get());
  _url = url ? ToWide(url) : std::wstring();
  _value = value;
  if (file_name) {
    _file_name = file_name;
    _collect_in_memory = collect_in_memory;
  } else {
    _file_name.clear();
  }
  _host.clear();
  _path_and_query.clear();
  _port = 0;
  _secure = false;
  _headers.clear();
  _user.clear();
  _password.clear();
  _digest_answered = false;
  return true;
}

bool CWinHttpWrapper::OpenRequest(int verb, const std::wstring& user_agent, const wchar_t* proxy) {
  if (verb < 0 || verb >= 3) {
    OV_LOG(kLogError, "HTTPVerb指定が不正 HTTPVerbType:%d", verb);
    return false;
  }
  if (IsRunning() || RequestOpen()) return false;
  _verb = verb;
  if (_url.empty()) {
    OV_LOG(kLogError, "接続先URLが未設定");
    return false;
  }
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 with a null pointer makes WinHttpCrackUrl point each field into _url's own
  // buffer instead of copying it. The lengths then give the part's size, since the text is not
  // NUL-terminated there.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(_url.c_str(), 0, 0, &parts)) {
    OV_LOG(kLogError, "接続先URL解析に失敗[ERR:0x%08lX]", GetLastError());
    return false;
  }
  // The host pointer runs on into the port and path, so the host is copied by its length.
  _host.assign(parts.lpszHostName, parts.dwHostNameLength);
  // The path runs on through the query.
  _path_and_query = parts.lpszUrlPath ? std::wstring(parts.lpszUrlPath) : std::wstring();
  // A URL naming only the host has an empty path; the request line needs "/".
  if (_path_and_query.empty()) _path_and_query = L"/";
  // The scheme decides TLS, and the URL's port (its scheme's when it names
  // none) is the port: a certificate check is never given up for a port.
  _secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  _port = parts.nPort;

  // With an empty proxy text, OpenSession uses WinHTTP's default proxy configuration rather than
  // naming one. The text is stored as the process proxy whether it was passed in or looked up.
  const std::wstring proxy_text = proxy ? std::wstring(proxy) : _GetProxy(_url);
  StoreProcessProxy(proxy_text);
  if (!OpenSession(user_agent, proxy_text)) return false;
  // WinHttpOpenRequest takes the accept types as a null-terminated array.
  const wchar_t* accept[] = {L"*/*", nullptr};
  // WINHTTP_FLAG_REFRESH has the request go to the server rather than take a cached reply. TLS is
  // chosen here, per request, by WINHTTP_FLAG_SECURE.
  const DWORD flags = WINHTTP_FLAG_REFRESH | (_secure ? WINHTTP_FLAG_SECURE : 0);
  _request.Reset(WinHttpOpenRequest(_connection.Get(), kVerbs[verb], _path_and_query.c_str(),
                                    nullptr, WINHTTP_NO_REFERER, accept, flags));
  if (!_request) {
    OV_LOG(kLogError, "WinHttpOpenRequest失敗[ERR:0x%08lX]", GetLastError());
    // All handles close, kept session included, so the next request opens a fresh session.
    // RequestOpen is then false, and SetRequest is accepted again.
    CloseHandles();
    return false;
  }
  // Time-outs are set per request handle: a SetTimeouts call made after OpenRequest only reaches
  // the next request.
  if (!ApplyTimeouts(_timeouts)) {
    OV_LOG(kLogError, "WinHttpSetTimeouts失敗[ERR:0x%08lX]", GetLastError());
    CloseHandles();
    return false;
  }
  return true;
}

bool CWinHttpWrapper::OpenSession(const std::wstring& user_agent, const std::wstring& proxy) {
  // The log tells which proxy each request goes through, kept session or not.
  if (!proxy.empty()) {
    OV_LOG(kLogTrace, "WinHttpOpen Proxy:%s", ToMultiByte(proxy).c_str());
  } else {
    OV_LOG(kLogTrace, "WinHttpOpen WINHTTP_NO_PROXY_NAME");
  }
  // A connection names the server and port; TLS is asked for per request.
  if (_session && _connection && _session_agent == user_agent && _session_proxy == proxy &&
      _wcsicmp(_session_host.c_str(), _host.c_str()) == 0 && _session_port == _port) {
    return true;
  }
  CloseHandles();
  if (!proxy.empty()) {
    // The named proxy is used for every host, with no bypass list.
    _session.Reset(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                               WINHTTP_NO_PROXY_BYPASS, 0));
  } else {
    _session.Reset(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!_session) {
    OV_LOG(kLogError, "WinHttpOpen失敗[ERR:0x%08lX]", GetLastError());
    return false;
  }
  // WinHttpConnect opens no network connection yet. Resolution and connection errors surface when
  // the request is sent.
  _connection.Reset(WinHttpConnect(_session.Get(), _host.c_str(), _port, 0));
  if (!_connection) {
    OV_LOG(kLogError, "WinHttpConnect失敗[ERR:0x%08lX]", GetLastError());
    CloseHandles();
    return false;
  }
  // These are recorded only after both handles exist, so a half-made session never passes the
  // reuse check above.
  _session_agent = user_agent;
  _session_proxy = proxy;
  _session_host = _host;
  _session_port = _port;
  return true;
}

bool CWinHttpWrapper::ApplyTimeouts(const HttpTimeouts& timeouts) {
  // WinHttpSetOption needs the address of a DWORD, hence the local copy. The one receive value
  // serves both settings.
  DWORD response_timeout = static_cast<DWORD>(timeouts.receive_ms);
  // Without this option Wine waits for the response headers for ever.
  return WinHttpSetTimeouts(_request.Get(), timeouts.resolve_ms, timeouts.connect_ms,
                            timeouts.send_ms, timeouts.receive_ms) &&
         WinHttpSetOption(_request.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                          &response_timeout, sizeof(response_timeout));
}

HANDLE CWinHttpWrapper::Upload(const void* body, DWORD length, const char* content_type,
                               const wchar_t* user, const wchar_t* password) {
  // Needs the three handles of a successful OpenRequest and no running transfer.
  if (!_session || !_connection || !_request || IsRunning()) return nullptr;
  // The event is set before the content type is checked, so even a rejected call re-arms it.
  SetEvent(_run_event.Get());
  if (!content_type) {
    OV_LOG(kLogError, "アップロード要求時のパラメータ不正 0x%p, 0x%08lX, 0x%08X, 0x%08X, ", body,
           length, 0u, 0u);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty content type sends no header; a null one was rejected above. Credentials are taken
  // only as a pair; otherwise those SetRequest cleared stay empty.
  _headers = content_type[0] ? L"Content-Type:" + ToWide(content_type) : std::wstring();
  if (user && password) {
    _user = user;
    _password = password;
  }
  TakeBody(body, length);
  return StartWorker(kWorkerUpload);
}

HANDLE CWinHttpWrapper::UploadMultiPart(const void* body, DWORD length, const char* boundary,
                                        const char* content_type) {
  if (!_session || !_connection || !_request || IsRunning()) return nullptr;
  SetEvent(_run_event.Get());
  if (!boundary || !boundary[0]) {
    OV_LOG(kLogError, "アップロード要求時のパラメータ不正 バウンダリー未指定 0x%p, 0x%08lX", body,
           length);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  _headers.clear();
  if (content_type && content_type[0]) {
    // content_type "multipart/form-data" with boundary "XyZ" gives the header
    // Content-Type:multipart/form-data; boundary="XyZ".
    _headers =
        L"Content-Type:" + ToWide(content_type) + L"; boundary=\"" + ToWide(boundary) + L"\"";
  }
  TakeBody(body, length);
  return StartWorker(kWorkerMultiPart);
}

void CWinHttpWrapper::TakeBody(const void* body, DWORD length) {
  const char* bytes = static_cast<const char*>(body);
  // The body is copied, so the caller's buffer is not needed after the call. A null body gives an
  // empty body whatever length says.
  _body.assign(bytes, bytes + (bytes ? length : 0));
  // A body of 512000 bytes or more, on kOSWinServer2008 or a later OS type, gets the long
  // time-outs. Otherwise the request keeps those OpenRequest set. A failure here is only logged;
  // the upload still starts.
  if (_body.size() >= kLongUploadSize && CachedOSType() >= kOSWinServer2008) {
    const bool ok = ApplyTimeouts(kLongUploadTimeouts);
    OV_LOG(kLogInfo, "WinHttpSetTimeouts設定 %s [ERR:0x%08lX]", ok ? "成功" : "失敗",
           ok ? 0ul : GetLastError());
  }
}

HANDLE CWinHttpWrapper::Download(const wchar_t* user, const wchar_t* password) {
  if (!_session || !_connection || !_request || IsRunning()) return nullptr;
  SetEvent(_run_event.Get());
  _headers.clear();
  _body.clear();
  if (user && password) {
    _user = user;
    _password = password;
  }
  return StartWorker(kWorkerGet);
}

HANDLE CWinHttpWrapper::StartWorker(WorkerKind kind) {
  // Kind and result are written before the worker is started or woken, so the worker reads this
  // transfer's values.
  _worker_kind = kind;
  _result = 0;
  // The last transfer's thread has ended: the callers start none while one
  // runs.
  _worker.Join(0);
  // With KeepSession the caller gets _transfer_done, not a thread handle.
  if (_keep_session) return StartKeptTransfer();
  if (!_worker.Start({[this] { return static_cast<uint32_t>(RunGuarded()); }})) {
    return StartFailed();
  }
  return _worker.Handle();
}

HANDLE CWinHttpWrapper::StartFailed() {
  // The error is read first because the WinHttpCloseHandle calls in CloseHandles may overwrite the
  // last error.
  const DWORD error = GetLastError();
  CloseHandles();
  SetLastError(error);
  return nullptr;
}

HANDLE CWinHttpWrapper::StartKeptTransfer() {
  // A kept worker that ended (it never should) is replaced.
  _kept_worker.Join(0);
  if (!_kept_worker.IsStarted()) {
    // Both events are made on the first kept transfer and kept, even across a replaced kept
    // worker.
    if (!_transfer_ready) _transfer_ready.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!_transfer_done) _transfer_done.Reset(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The flag is cleared before the start, so a worker replacing one that was told to end does
    // not end at once.
    _kept_worker_ends = false;
    if (!_transfer_ready || !_transfer_done ||
        !_kept_worker.Start({[this] { return RunKeptWorker(); }})) {
      return StartFailed();
    }
  }
  // The event is reset before the wake. Otherwise a waiter could see the last round's set state
  // and take this transfer as already done.
  ResetEvent(_transfer_done.Get());
  SetEvent(_transfer_ready.Get());
  return _transfer_done.Get();
}

void CWinHttpWrapper::EndKeptWorker() {
  if (!_kept_worker.IsStarted()) return;
  // Idle by now: it sees the end at once.
  _kept_worker_ends = true;
  SetEvent(_transfer_ready.Get());
  if (_kept_worker.Join(25000) != WAIT_OBJECT_0) _kept_worker.Terminate();
}

DWORD CWinHttpWrapper::TransferEscaped(const std::exception* escaped) {
  // Whatever happens, the transfer ends with its handles closed and a
  // result the waiting caller can read.
  DWORD result = ERROR_INTERNAL_ERROR;
  if (escaped) {
    OV_LOG(kLogError, "HTTP転送スレッドの例外 %s", escaped->what());
    if (dynamic_cast<const std::bad_alloc*>(escaped)) result = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    OV_LOG(kLogError, "HTTP転送スレッドの例外 不明な例外");
  }
  FinishTransfer(result);
  return result;
}

DWORD CWinHttpWrapper::RunGuarded() {
  return RunBehindBarrier([this] { return static_cast<uint32_t>(RunWorker()); },
                          [this](const std::exception* escaped) {
                            return static_cast<uint32_t>(TransferEscaped(escaped));
                          });
}

uint32_t CWinHttpWrapper::RunKeptWorker() {
  for (;;) {
    if (WaitForSingleObject(_transfer_ready.Get(), INFINITE) != WAIT_OBJECT_0) return 1;
    // The flag is checked after each wake, so EndKeptWorker's wake ends the thread instead of
    // running a transfer.
    if (_kept_worker_ends) return 0;
    RunGuarded();
    // RunGuarded never throws, so the done event is set even after a transfer that threw.
    SetEvent(_transfer_done.Get());
  }
}

bool CWinHttpWrapper::Stop(DWORD ms) {
  // The shared run event is reset first, which aborts this worker and every wrapper on the same
  // event. It stays reset until a SetRequest or transfer start sets it.
  ResetEvent(_run_event.Get());
  // The kept worker outlives its transfers: its end-of-transfer event tells.
  const bool kept = _kept_worker.IsStarted() && !_worker.IsStarted();
  if (!kept && !_worker.IsStarted()) return true;
  const DWORD wait = kept ? WaitForSingleObject(_transfer_done.Get(), ms) : _worker.Join(ms);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return true;
  if (wait == WAIT_TIMEOUT) {
    OV_LOG(kLogError, "中断要求にタイムアウトしました[ERR:0x%08lX]", GetLastError());
    (kept ? _kept_worker : _worker).Terminate();
    // The done event is set so that waiters on the returned event wake. The kept worker's handle
    // is gone, so the next kept transfer starts a new one.
    if (kept) SetEvent(_transfer_done.Get());
    // The worker never closed its handles nor stored its result.
    CloseHandles();
    // ERROR_REQUEST_ABORTED is 1235, the abort result of the other paths.
    _result = ERROR_REQUEST_ABORTED;
    return false;
  }
  OV_LOG(kLogError, "中断要求に失敗しました[ERR:0x%08lX]", GetLastError());
  return false;
}
