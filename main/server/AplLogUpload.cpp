// The log upload's jobs; see AplLogUpload.h.
//
// A job copies what it needs when it starts and keeps its own result, so the
// owner's thread never races the worker. The clean-up after an upload deletes
// a log only when it was copied into the zip and has not changed since: a log
// skipped for its size, one whose copy failed and lines written after the
// copy would otherwise be lost unsent.
#include "server/AplLogUpload.h"

#include <cstring>
#include <exception>
#include <vector>

#include "server/AnalyzeRegistData.h"
#include "ConnectionFile.h"
#include "ConnectionParameterData.h"
#include "Folders.h"
#include "HttpExchange.h"
#include "Log.h"
#include "StringUtil.h"
#include "Version.h"
#include "WinHttpWrapper.h"
#include "zlib/ZipIF.h"

namespace mainwin {

using namespace mainwin::logupload;

namespace {

// How long Start waits for the previous job's thread to end before it refuses the new job with
// ERROR_BUSY.
constexpr DWORD kStartWaitMs = 1500;
// The time limit, in milliseconds, handed to WaitOrStop together with the cancel and stop events.
constexpr DWORD kHttpStopWaitMs = 25000;
// Each number is used both to build the body and to look up the URL, so a request's form and its
// address always come from the same connection.
constexpr int kPermissionConnection = 23;
constexpr int kUploadConnection = 24;
// Clears bit 0x10000000 of the client's result before it is or-ed into kTransferError.
constexpr uint32_t kTransferMask = 0xEFFFFFFF;
// Clears reply::kServerError's bit so only the server's RET survives: "RET=7" leaves the analyzer
// as 0x80000007 and is kept as 7 under this module's kServerError.
constexpr uint32_t kAnalyzerMask = 0x7FFFFFFF;

// Gives the %08X fields of the log lines an unsigned argument.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }

// What tells the permission check's lines from the upload's.
struct ExchangeNames {
  int connection;
  const char* function;  // "_CheckPermission"
  const char* what;      // "ログアップロード許可確認"
};
// Exchange takes one of these two, so both requests share one code path and differ only in the
// connection and the words of their log lines.
const ExchangeNames kPermissionNames = {kPermissionConnection, "_CheckPermission",
                                        "ログアップロード許可確認"};
const ExchangeNames kUploadNames = {kUploadConnection, "_SendLogFile", "ログアップロード"};

// True for a path strictly below the folder (which ends in a backslash),
// without a way back up.
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  // With folder "C:\Tmp\", the path "c:\tmp\EV_1.zip" passes because the prefix is compared
  // without case. "C:\Tmp\" itself fails on its length, and "C:\Tmp\..\x" fails on "..". Any ".."
  // after the prefix is refused, even one inside a file name.
  if (folder.empty() || path.size() <= folder.size()) return false;
  if (_strnicmp(path.c_str(), folder.c_str(), folder.size()) != 0) return false;
  return path.find("..", folder.size()) == std::string::npos;
}

// Both halves must match; the times are compared as stored, without conversion.
bool SameFileTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

// One job: its inputs as Start found them, its result, and the logs it copied.
class CAplLogUpload::CJob final {
 public:
  // Everything the worker reads is copied here from the owner at Start, so a later SetDiruInfo or
  // Start on the owner never changes a running job.
  struct Input {
    int kind = -1;
    HWND window = nullptr;  // not owned
    UINT message = 0;
    uint32_t ccid = 0;
    std::string device_no;
    std::string user_agent;
    std::string send_file;
    std::string collect_folder;
    mainwin::QuestionEvents events;
  };

  // The two pointers lead to the owner's atomics, which receive the outcome only in the question's
  // finish step.
  CJob(Input input, std::atomic<uint32_t>* result, std::atomic<uint32_t>* detail)
      : _in(std::move(input)), _result_out(result), _detail_out(detail) {}
  // Copying is barred because the question's lambdas hold this.
  CJob(const CJob&) = delete;
  CJob& operator=(const CJob&) = delete;

  // The whole job as its owner's question: its steps on the worker, the
  // outcome for the owner and the one completion message (result, detail).
  WorkerJob Question() {
    WorkerJob question;
    // The body returns _result, the outcome the steps left through Fail; an upload that ends
    // without any Fail call returns 0.
    question.body = [this] {
      if (_in.kind == kJobPermission) {
        _PermissionThread();
      } else {
        _UploadThread();
      }
      return _result;
    };
    // An exception from any step becomes kThreadFailed with ERROR_INTERNAL_ERROR, replacing
    // whatever result a step had already set.
    question.escaped = [this](const std::exception* escaped) {
      mainwin::LogQuestionEscape("CAplLogUpload - 処理中の例外", escaped);
      Fail(kThreadFailed, ERROR_INTERNAL_ERROR);
      return _result;
    };
    // Ignores the value it is given and publishes _result and _detail. The stores come before the
    // post, so the owner's atomics already hold the outcome when the window handles the message.
    question.finish = [this](uint32_t) {
      _result_out->store(_result);
      _detail_out->store(_detail);
      PostMessageA(_in.window, _in.message, _result, _detail);
    };
    return question;
  }

 private:
  // The size and write time a log had before it was copied; DeleteSentLog compares them with the
  // file on disk.
  struct CopiedLog {
    std::string path;
    ULARGE_INTEGER size;
    FILETIME written;
  };

  // Returns false so a step can end with return Fail(...); _PermissionThread also uses it to set a
  // successful outcome.
  bool Fail(uint32_t result, uint32_t detail) {
    _result = result;
    _detail = detail;
    return false;
  }

  // The named cancel event is auto-reset: once seen, the job remembers it.
  bool IsCancelled() {
    if (_cancelled) return true;
    _cancelled = _in.events.Cancelled();
    return _cancelled;
  }

  // False (result 0xFF00) once the job has been told to stop.
  bool GoOn() {
    // Called between steps and for each log file, so a cancel stops the upload at the next
    // boundary with kCancelled, and no further files are copied.
    if (!IsCancelled()) return true;
    OV_LOG(kLogInfo, "CAplLogUpload::_UploadThread - ユーザキャンセル");
    return Fail(kCancelled, 0);
  }

  void _PermissionThread() {
    bool permitted = false;
    // When _CheckPermission fails it has already set the result; on success the reply's VALID
    // field chooses between kDone and kNotWanted.
    if (_CheckPermission(&permitted)) Fail(permitted ? kDone : kNotWanted, 0);
  }

  void _UploadThread() {
    // Every log folder is copied first; then the PC information is written and the zip is built
    // and sent. Logs are deleted only after a successful send, while the zip and the copies are
    // removed on every path.
    const std::vector<std::string> folders = CollectLogFolders();
    bool sent = true;
    for (const std::string& folder : folders) {
      if (!GoOn() || !_CollectLogFiles(folder)) {
        sent = false;
        break;
      }
    }
    if (sent && GoOn()) {
      // This step has no failure result: whatever it cannot read is written as unavailable, and
      // the job goes on.
      _CollectPCInfo();
      sent = GoOn() && _CreateSendFile() && GoOn() && _SendLogFile();
    } else {
      sent = false;
    }
    if (sent) {
      // A delete failure here leaves kDeleteFailed as the job's result even though the upload went
      // through; the other folders are still cleared.
      for (const std::string& folder : folders) _ClearLogFiles(folder);
    }
    RemoveSendFiles();
  }

  bool _CheckPermission(bool* permitted) {
    CConnectionFile connections;
    ConnectionParameterData parameters;
    std::string body;
    // The body stays empty when either the device parameters or the form data cannot be made; both
    // cases give kParameterFailed.
    if (parameters.SetDeviceParameters(_in.device_no.c_str(), _in.ccid)) {
      connections.SetParameters(parameters);
      if (!connections.BuildFormData(kPermissionConnection, &body)) body.clear();
    }
    if (body.empty()) {
      OV_LOG(kLogError,
             "CAplLogUpload::_CheckPermission - ログアップロード許可確認時のパラメータ生成失敗");
      return Fail(kParameterFailed, 0);
    }
    std::string reply;
    // A failed exchange has already set the result. Success needs exactly two fields with RET=0,
    // and permitted becomes true only for a VALID field equal to "TRUE" in any case.
    if (!Exchange(kPermissionNames, connections, body, false, &reply)) return false;
    const uint32_t analyzed = AnalyzeLogUploadPermission(reply.data(), reply.size(), permitted);
    if (analyzed != mainwin::reply::kOk) {
      OV_LOG(kLogError,
             "AplLogUpload::_CheckPermission - "
             "ログアップロード許可確認時のサーバーレスポンスエラー [AnalyzeERR:0x%08X]",
             U(analyzed));
      return Fail(kServerError | (analyzed & kAnalyzerMask), 0);
    }
    return true;
  }

  bool _SendLogFile() {
    CConnectionFile connections;
    ConnectionParameterData parameters;
    std::string body;
    DWORD error = 0;
    // The multipart body is built from the zip at send_file; an empty body gives kParameterFailed
    // with the platform error as detail.
    if (parameters.SetLogFileParameters(_in.device_no.c_str(), _in.ccid, _in.send_file.c_str())) {
      connections.SetParameters(parameters);
      if (!connections.BuildMultipartData(kUploadConnection, &body)) body.clear();
    }
    if (body.empty()) {
      error = GetLastError();
      OV_LOG(kLogError, "CAplLogUpload::_SendLogFile - ログアップロード時のパラメータ生成失敗");
      return Fail(kParameterFailed, error);
    }
    OV_LOG(kLogInfo, "CAplLogUpload::_SendLogFile - ログアップロードデータサイズ %dbyte",
           static_cast<int>(body.size()));
    std::string reply;
    if (!Exchange(kUploadNames, connections, body, true, &reply)) return false;
    // The reply must start with "RET=" followed by a decimal number; "RET=0" alone, or followed by
    // "&" fields, is success.
    const uint32_t analyzed = AnalyzeLogUploadResult(reply.data(), reply.size());
    if (analyzed != mainwin::reply::kOk) {
      OV_LOG(kLogError,
             "AplLogUpload::_SendLogFile - ログアップロード時のサーバーレスポンスエラー "
             "[AnalyzeERR:0x%08X]",
             U(analyzed));
      return Fail(kServerError | (analyzed & kAnalyzerMask), 0);
    }
    return true;
  }

  // Posts the body to the connection and waits for the reply, the cancel
  // event or the owner's stop. True with the reply when the service answered
  // with a success status; else the result is set.
  bool Exchange(const ExchangeNames& names, CConnectionFile& connections, const std::string& body,
                bool multipart, std::string* reply) {
    const std::string url = connections.GetUrl(names.connection);
    CWinHttpWrapper http;
    // A missing URL and a failed SetRequest are reported alike, as kHttpSetupFailed with
    // GetLastError as the detail.
    if (url.empty() || !http.SetRequest(url.c_str(), 0, nullptr, true)) {
      const DWORD error = GetLastError();
      OV_LOG(kLogError, "CAplLogUpload::%s - %s時のHTTP生成失敗[ERR:0x%08X]", names.function,
             names.what, U(error));
      return Fail(kHttpSetupFailed, error);
    }
    if (!http.OpenRequest(kHttpPost, ToWide(_in.user_agent), nullptr)) {
      const DWORD error = GetLastError();
      OV_LOG(kLogError, "AplLogUpload::%s - %s時の接続試行失敗[ERR:0x%08X]", names.function,
             names.what, U(error));
      return Fail(kHttpSetupFailed, error);
    }
    const DWORD length = static_cast<DWORD>(body.size());
    // The upload goes as multipart with CConnectionFile's boundary; the permission check goes as
    // url-encoded form text.
    const HANDLE transfer =
        multipart ? http.UploadMultiPart(body.data(), length, CConnectionFile::kBoundary,
                                         "multipart/form-data")
                  : http.Upload(body.data(), length, "application/x-www-form-urlencoded", nullptr,
                                nullptr);
    DWORD wait_error = 0;
    const TransferEnd end = WaitOrStop(http, transfer, {_in.events.cancel, _in.events.stop},
                                       kHttpStopWaitMs, &wait_error);
    OV_LOG(kLogInfo, "AplLogUpload::%s - %s通信完了", names.function, names.what);
    // Only a finished wait with a zero client result hands back the reply; a non-zero result
    // becomes kTransferError with the masked value.
    if (end == TransferEnd::kDone) {
      const DWORD transferred = http.GetResult();
      if (transferred != 0) {
        OV_LOG(kLogError, "AplLogUpload::%s - %s時の通信異常失敗[nResponse:0x%08X]", names.function,
               names.what, U(transferred));
        // A status is no platform error; any other value is one.
        const DWORD detail = (transferred & kHttpStatusFlag) ? 0 : transferred;
        return Fail(kTransferError | (transferred & kTransferMask), detail);
      }
      reply->assign(http.GetReply().begin(), http.GetReply().end());
      return true;
    }
    if (end == TransferEnd::kAborted) {
      // Kept so that later GoOn calls stop too, without looking at the auto-reset event again.
      _cancelled = true;
      OV_LOG(kLogInfo, "AplLogUpload::%s - %s時のユーザキャンセル", names.function, names.what);
      return Fail(kCancelled, 0);
    }
    OV_LOG(kLogError, "AplLogUpload::%s - %s時の失敗[ERR:0x%08X]", names.function, names.what,
           U(wait_error));
    // Any other end of the wait gives kThreadFailed, with the wait's error as detail.
    return Fail(kThreadFailed, wait_error);
  }

  bool _CollectLogFiles(const std::string& folder) {
    if (folder.empty()) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectLogFiles - パス指定不正");
      return Fail(kBadArgument, 0);
    }
    // A failed creation is only logged; each copy into the missing folder then fails and is logged
    // in turn.
    if (!CreateFolderTree(_in.collect_folder)) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectLogFiles - 収集フォルダ作成失敗 %s ERR:0x%08X",
             _in.collect_folder.c_str(), U(GetLastError()));
    }
    // With the trailing backslash, both the search pattern and each source path are built by
    // appending.
    const std::string base = PathAddBackslash(folder);
    WIN32_FIND_DATAA found;
    CFindHandle find(FindFirstFileA((base + "*").c_str(), &found));
    if (!find) {
      const DWORD error = GetLastError();
      OV_LOG(kLogError, "CAplLogUpload::_CollectLogFiles - FindFirstFile 失敗 PATH:%s ERR:0x%08X",
             base.c_str(), U(error));
      return Fail(kSearchFailed, error);
    }
    do {
      // Directories are skipped, and only names that ClassifyLogFileName accepts are copied.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (!GoOn()) return false;
      const LogFileKind kind = ClassifyLogFileName(found.cFileName);
      if (kind == kNotALog) continue;
      // A program log over kMaxProgramLogSize, or of 4 GiB or more (nFileSizeHigh non-zero), is
      // left out of the zip; because it is never recorded, it stays on disk.
      if (kind == kProgramLog &&
          (found.nFileSizeHigh != 0 || found.nFileSizeLow > kMaxProgramLogSize)) {
        OV_LOG(kLogInfo,
               "CAplLogUpload::_CollectLogFiles - ログファイルサイズ超過 SIZE:%X%08Xbyte %s",
               U(found.nFileSizeHigh), U(found.nFileSizeLow), found.cFileName);
        continue;
      }
      const std::string source = base + found.cFileName;
      const std::string target = _in.collect_folder + found.cFileName;
      if (!CopyLog(source, target)) {
        OV_LOG(kLogError, "CAplLogUpload::_CollectLogFiles - CopyFile失敗 SRC:%s DST:%s ERR:0x%08X",
               source.c_str(), target.c_str(), U(GetLastError()));
        // A failed copy of a dated log ends the walk of this folder, but the function still
        // returns true, so the upload goes on with what was copied.
        if (kind == kDatedLog) break;
      }
    } while (FindNextFileA(find.Get(), &found));
    return true;
  }

  // Copies a log and remembers it for the clean-up, unless it changed while
  // it was copied (its newest lines may then be missing from the copy).
  bool CopyLog(const std::string& source, const std::string& target) {
    // Example: a 1000-byte log that grows to 1200 bytes while it is copied still goes into the zip
    // but is not recorded, so the clean-up keeps it for the next upload. A failed first read
    // counts as a failed copy.
    WIN32_FILE_ATTRIBUTE_DATA before;
    if (!GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &before)) return false;
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) return false;
    WIN32_FILE_ATTRIBUTE_DATA after;
    if (GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &after) &&
        after.nFileSizeHigh == before.nFileSizeHigh && after.nFileSizeLow == before.nFileSizeLow &&
        SameFileTime(after.ftLastWriteTime, before.ftLastWriteTime)) {
      CopiedLog copied;
      copied.path = source;
      copied.size.HighPart = before.nFileSizeHigh;
      copied.size.LowPart = before.nFileSizeLow;
      copied.written = before.ftLastWriteTime;
      _copied.push_back(copied);
    }
    return true;
  }

  // Both walks build the path as base plus the found name, so the spellings agree; the comparison
  // ignores case, as Windows paths do.
  const CopiedLog* FindCopied(const std::string& path) const {
    for (const CopiedLog& copied : _copied) {
      if (_stricmp(copied.path.c_str(), path.c_str()) == 0) return &copied;
    }
    return nullptr;
  }

  void _CollectPCInfo() {
    std::string text;
    const char* user = IsAdministrator() ? "管理者" : "管理者以外";
    OV_LOG(kLogInfo, "CAplLogUpload::_CollectPCInfo - 起動ユーザー情報 %s", user);
    // Sections are separated by blank lines. The text goes to PcInfo.txt in the collect folder, so
    // it is zipped together with the logs.
    text += std::string("起動ユーザー：") + user + "\r\n\r\n";
    text += CpuSection() + "\r\n\r\n";
    text += MemorySection() + "\r\n\r\n";
    text += OsSection() + "\r\n\r\n";
    WritePcInfo(text);
  }

  static std::string CpuSection() {
    if (!IsWindowsXP() && !IsWindowsVistaOrLater()) {
      OV_LOG(kLogInfo, "CAplLogUpload::_CollectPCInfo - XP未満");
      return "取得不可(XP未満)";
    }
    const HMODULE kernel = GetModuleHandleA("Kernel32.dll");
    if (kernel == nullptr) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectPCInfo - CPU情報取得失敗 DLL取得失敗 ERR:0x%08X",
             U(GetLastError()));
      return "取得不可(DLL取得失敗)";
    }
    using NativeSystemInfo = void(WINAPI*)(SYSTEM_INFO*);
    // GetNativeSystemInfo is looked up at run time rather than imported, so a missing export
    // yields a text line instead of a failed load.
    const auto native = reinterpret_cast<NativeSystemInfo>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetNativeSystemInfo")));
    if (native == nullptr) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectPCInfo - CPU情報取得失敗 API取得失敗 ERR:0x%08X",
             U(GetLastError()));
      return "取得不可(API取得失敗)";
    }
    SYSTEM_INFO info = {};
    native(&info);
    const std::string section = FormatString(
        "CPU情報：\r\nOEMID:%d\r\nProcessorArchitecture:%d\r\nPageSize:%d\r\n"
        "ActiveProcessorMask:%d\r\nNumberOfProcessors:%d\r\nProcessorType:%d\r\n"
        "AllocationGranularity:%d\r\nProcessorLevel:%d\r\nProcessorRevision:%d",
        static_cast<int>(info.dwOemId), static_cast<int>(info.wProcessorArchitecture),
        static_cast<int>(info.dwPageSize), static_cast<int>(info.dwActiveProcessorMask),
        static_cast<int>(info.dwNumberOfProcessors), static_cast<int>(info.dwProcessorType),
        static_cast<int>(info.dwAllocationGranularity), static_cast<int>(info.wProcessorLevel),
        static_cast<int>(info.wProcessorRevision));
    OV_LOG(kLogInfo, "CAplLogUpload::_CollectPCInfo - %s", section.c_str());
    return section;
  }

  static std::string MemorySection() {
    MEMORYSTATUSEX memory = {};
    // GlobalMemoryStatusEx requires dwLength to be set before the call.
    memory.dwLength = sizeof(memory);
    if (!GlobalMemoryStatusEx(&memory)) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectPCInfo - メモリ情報取得失敗 ERR:0x%08X",
             U(GetLastError()));
      return std::string("メモリ情報：") + "取得不可";
    }
    const std::string section = FormatString("メモリ情報：総サイズ%lldbyte 有効サイズ%lld",
                                             static_cast<long long>(memory.ullTotalPhys),
                                             static_cast<long long>(memory.ullAvailPhys));
    OV_LOG(kLogInfo, "CAplLogUpload::_CollectPCInfo - メモリ情報取得 %s", section.c_str());
    return section;
  }

  static std::string OsSection() {
    OSVERSIONINFOEXA version = {};
    // Giving the size of the extended structure makes GetVersionExA also fill the service-pack,
    // suite and product fields.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectPCInfo - OS情報取得失敗 ERR:0x%08X",
             U(GetLastError()));
      return std::string("OS情報：") + "取得不可";
    }
    const std::string section = FormatString(
        "OS情報：OS %d.%d, BuildNumber %d, PratformId %d, SP %s(%d.%d), Suite %X, Product %X",
        static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
        static_cast<int>(version.dwBuildNumber), static_cast<int>(version.dwPlatformId),
        version.szCSDVersion, static_cast<int>(version.wServicePackMajor),
        static_cast<int>(version.wServicePackMinor), static_cast<unsigned>(version.wSuiteMask),
        static_cast<unsigned>(version.wProductType));
    OV_LOG(kLogError, "CAplLogUpload::_CollectPCInfo - OS情報 %s", section.c_str());
    return section;
  }

  void WritePcInfo(const std::string& text) const {
    // Created here as well: with no log folders the collect loop never ran, and the folder may not
    // exist yet.
    CreateFolderTree(_in.collect_folder);
    const std::string path = _in.collect_folder + "PcInfo.txt";
    // CREATE_ALWAYS replaces a PcInfo.txt already in the folder. Failures are only logged and
    // never stop the job.
    CFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectPCInfo - PC情報ファイル作成失敗 ERR:0x%08X",
             U(GetLastError()));
      return;
    }
    DWORD written = 0;
    if (!WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      OV_LOG(kLogError, "CAplLogUpload::_CollectPCInfo - PC情報ファイル書込み失敗 ERR:0x%08X",
             U(GetLastError()));
    }
  }

  bool _CreateSendFile() {
    // The zip takes the whole collect folder, logs and PcInfo.txt alike; the zip's error code
    // becomes the detail of kZipFailed.
    if (!PathIsDirectory(_in.collect_folder)) {
      OV_LOG(kLogError, "CAplLogUpload::_CreateSendFile - 送信ファイル作成時の収集フォルダなし %s",
             _in.collect_folder.c_str());
      return Fail(kBadArgument, 0);
    }
    CZipIF zip;
    if (!zip.ZipFolder(_in.collect_folder, _in.send_file)) {
      OV_LOG(kLogError, "CAplLogUpload::_CreateSendFile - 送信ファイル圧縮失敗 %s ERR:0x%08X",
             _in.send_file.c_str(), U(zip.LastError()));
      return Fail(kZipFailed, zip.LastError());
    }
    return true;
  }

  bool _ClearLogFiles(const std::string& folder) {
    if (folder.empty()) {
      OV_LOG(kLogError, "CAplLogUpload::_ClearLogFiles - パス指定不正");
      return Fail(kBadArgument, 0);
    }
    const std::string base = PathAddBackslash(folder);
    WIN32_FIND_DATAA found;
    // The folder is walked again instead of _copied, so only files that still exist and still
    // classify as logs are considered.
    CFindHandle find(FindFirstFileA((base + "*").c_str(), &found));
    if (!find) {
      const DWORD error = GetLastError();
      OV_LOG(kLogError, "CAplLogUpload::_ClearLogFiles - FindFirstFile 失敗 PATH:%s ERR:0x%08X",
             base.c_str(), U(error));
      return Fail(kSearchFailed, error);
    }
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const LogFileKind kind = ClassifyLogFileName(found.cFileName);
      if (kind == kNotALog) continue;
      const std::string path = base + found.cFileName;
      const CopiedLog* copied = FindCopied(path);
      if (copied == nullptr) continue;  // not in the zip: it stays for the next upload
      // As in the collection, a failed delete of a dated log ends this folder's walk.
      if (!DeleteSentLog(*copied) && kind == kDatedLog) break;
    } while (FindNextFileA(find.Get(), &found));
    return true;
  }

  // Deletes a sent log while no one can write to it, and only when it is
  // still what was sent. False only for a failed delete.
  bool DeleteSentLog(const CopiedLog& copied) {
    // Without FILE_SHARE_WRITE, the open fails while a writer has the file open, and no writer can
    // open it while this handle does. FILE_SHARE_DELETE lets DeleteFileA succeed on the file this
    // handle holds.
    CFileHandle file(CreateFileA(copied.path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION now = {};
    if (!file || !GetFileInformationByHandle(file.Get(), &now)) {
      const DWORD error = GetLastError();
      // A file in use or already gone is left alone and counts as done.
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND) {
        OV_LOG(kLogInfo, "CAplLogUpload::_ClearLogFiles - 使用中のため削除せず PATH:%s",
               copied.path.c_str());
        return true;
      }
      return DeleteFailed(copied.path, error);
    }
    // Any change in size or write time since the copy keeps the file.
    if (now.nFileSizeHigh != copied.size.HighPart || now.nFileSizeLow != copied.size.LowPart ||
        !SameFileTime(now.ftLastWriteTime, copied.written)) {
      OV_LOG(kLogInfo, "CAplLogUpload::_ClearLogFiles - 送信後に更新されたため削除せず PATH:%s",
             copied.path.c_str());
      return true;
    }
    // Our handle keeps writers out until the file is gone.
    if (!DeleteFileA(copied.path.c_str())) return DeleteFailed(copied.path, GetLastError());
    return true;
  }

  // Sets kDeleteFailed with the platform error and returns false.
  bool DeleteFailed(const std::string& path, DWORD error) {
    OV_LOG(kLogError, "CAplLogUpload::DeleteFile - DeleteFile失敗 PATH:%s ERR:0x%08X", path.c_str(),
           U(error));
    return Fail(kDeleteFailed, error);
  }

  // The zip and the copies go whatever the outcome; only what lies inside
  // the temporary folder is ever deleted.
  void RemoveSendFiles() const {
    const std::string temporary = GetTemporaryFolder();
    // The two paths are checked separately; SetDiruInfo builds both from GetTemporaryFolder.
    if (IsInsideFolder(_in.send_file, temporary)) {
      if (PathFileExists(_in.send_file)) DeleteFileA(_in.send_file.c_str());
    } else {
      OV_LOG(kLogError, "CAplLogUpload::_UploadThread - 一時フォルダ外のため削除せず %s",
             _in.send_file.c_str());
    }
    if (IsInsideFolder(_in.collect_folder, temporary)) {
      if (PathIsDirectory(_in.collect_folder)) DeleteFolderTree(_in.collect_folder, true);
    } else {
      OV_LOG(kLogError, "CAplLogUpload::_UploadThread - 一時フォルダ外のため削除せず %s",
             _in.collect_folder.c_str());
    }
  }

  // Const, so a job never changes what it was started with.
  const Input _in;
  std::atomic<uint32_t>* _result_out;  // not owned: the owner outlives the job's thread
  std::atomic<uint32_t>* _detail_out;
  // The job's own outcome; the owner sees it only through the atomics, after finish.
  uint32_t _result = 0;
  uint32_t _detail = 0;
  bool _cancelled = false;
  // The logs CopyLog recorded, and the only ones _ClearLogFiles may delete.
  std::vector<CopiedLog> _copied;
};

CAplLogUpload::CAplLogUpload(const char* cancel_event_name) : _question(cancel_event_name) {
  // A failed event creation is only logged here.
  if (!_question.IsReady()) {
    OV_LOG(kLogError, "CAplLogUpload - イベント作成失敗 ERR:0x%08X", U(GetLastError()));
  }
}

CAplLogUpload::~CAplLogUpload() {
  // Stops and joins before the members go, since the running job writes to _result and _detail and
  // lives in _job.
  if (_question.IsRunning()) {
    _question.Stop();
    _question.Join();
  }
}

// Writes the owner's atomics directly, for failures that happen before any job runs.
void CAplLogUpload::Refuse(uint32_t result, uint32_t detail) {
  _result.store(result);
  _detail.store(detail);
}

bool CAplLogUpload::SetDiruInfo(const char* device_no, uint32_t ccid, const char* user_agent) {
  // The checks run in this order, and the first failure ends the call; on any failure the previous
  // settings are kept.
  if (ccid == 0) {
    OV_LOG(kLogError, "CAplLogUpload::SetDiruInfo - CCID指定なし");
    Refuse(kBadArgument, 0);
    return false;
  }
  if (device_no == nullptr) {
    OV_LOG(kLogError, "CAplLogUpload::SetDiruInfo - DeviceNo指定なし");
    Refuse(kBadArgument, 0);
    return false;
  }
  if (user_agent == nullptr) {
    OV_LOG(kLogError, "CAplLogUpload::SetDiruInfo - UserAgent指定なし");
    Refuse(kBadArgument, 0);
    return false;
  }
  // The device number comes from the card and becomes part of a folder name.
  if (!IsSafeDeviceNumber(device_no)) {
    OV_LOG(kLogError, "CAplLogUpload::SetDiruInfo - DeviceNo不正");
    Refuse(kBadArgument, 0);
    return false;
  }
  _ccid = ccid;
  _device_no = device_no;
  _user_agent = user_agent;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The name is "EV_" and the device number, then the year with all its digits (%02d only sets a
  // minimum width) and month to second in two digits each. Two calls in the same second give the
  // same folder and zip.
  const std::string name =
      FormatString("%s_%s_%02d%02d%02d%02d%02d%02d", "EV", device_no, now.wYear, now.wMonth,
                   now.wDay, now.wHour, now.wMinute, now.wSecond);
  // Both paths lie in the temporary folder, which RemoveSendFiles requires before deleting them;
  // the folder path ends in a backslash so file names can be appended.
  _collect_folder = GetTemporaryFolder() + name + "\\";
  _send_file = GetTemporaryFolder() + name + ".zip";
  return true;
}

bool CAplLogUpload::Start(HWND window, UINT message, int job) {
  // Clears the last result first, so a refused start reports only its own reason.
  Refuse(0, 0);
  if (!IsWindow(window)) {
    OV_LOG(kLogError, "CAplLogUpload::Start - 指定HWND不正 %08X",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
    Refuse(kBadArgument, 0);
    return false;
  }
  if (job != kJobPermission && job != kJobUpload) {
    OV_LOG(kLogError, "CAplLogUpload::Start - 指定処理種別不正 %X", static_cast<unsigned>(job));
    Refuse(kBadArgument, 0);
    return false;
  }
  // Without the unit there is no request to make, and the copies would land
  // beside the program.
  if (_ccid == 0 || _collect_folder.empty() || _send_file.empty()) {
    OV_LOG(kLogError, "CAplLogUpload::Start - 端末情報未設定 %X", static_cast<unsigned>(job));
    Refuse(kBadArgument, 0);
    return false;
  }
  if (_question.IsRunning()) {
    // Waits up to kStartWaitMs. On a timeout the detail is ERROR_BUSY, otherwise the wait's error;
    // the old job stays in _job because its thread still uses it.
    const DWORD wait = _question.Join(kStartWaitMs);
    if (wait != WAIT_OBJECT_0) {
      const DWORD error = wait == WAIT_TIMEOUT ? ERROR_BUSY : GetLastError();
      OV_LOG(kLogError, "CAplLogUpload::Start - 開始要求時の処理中エラー直前スレッド生存 %X",
             static_cast<unsigned>(_job_kind));
      // Killing the thread could leave the heap or a log mutex held: it is
      // told to stop and ends on its own, posting its own end.
      _question.Stop();
      Refuse(kThreadFailed, error);
      return false;
    }
  }
  // _job_kind is what the busy log above reports for the next start.
  _job_kind = job;
  _notify_window = window;
  _notify_message = message;
  // The stop event is cleared when the question starts.
  ResetEvent(_question.CancelEvent());

  // The job gets its own copies of the unit data and paths, along with the question's event
  // handles.
  CJob::Input input;
  input.kind = job;
  input.window = window;
  input.message = message;
  input.ccid = _ccid;
  input.device_no = _device_no;
  input.user_agent = _user_agent;
  input.send_file = _send_file;
  input.collect_folder = _collect_folder;
  input.events = _question.Events();
  // Replaced only here, after any previous thread has ended; destroying a CJob whose thread still
  // runs would leave that thread's lambdas pointing at freed memory.
  _job = std::make_unique<CJob>(std::move(input), &_result, &_detail);

  // On failure the new job stays in _job unused, and the result is kThreadFailed with
  // GetLastError.
  if (!_question.Start(_job->Question())) {
    const DWORD error = GetLastError();
    OV_LOG(kLogError, "CAplLogUpload::Start - スレッド開始失敗(種別:%d) ERR:0x%08X", job, U(error));
    Refuse(kThreadFailed, error);
    return false;
  }
  return true;
}

}  // namespace mainwin
