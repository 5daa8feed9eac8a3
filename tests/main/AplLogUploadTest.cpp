// The log upload against the stand-in's permission and upload services: the
// jobs' results as posted to a message-only window, the zip as the stand-in
// read it, and what is left of the logs and the temporary files afterwards.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "server/AplLogUpload.h"
#include "Folders.h"
#include "Handle.h"
#include "StandIn.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

// The message id handed to Start; the job posts it with its result in wParam and its detail in
// lParam, and both Wait and HasMore filter on this id alone.
constexpr UINT kDoneMessage = WM_APP + 2;
// How long a test waits for a job's completion before failing: two minutes, well above the
// six-second delayed reply.
constexpr DWORD kJobLimitMs = 120000;
// Long enough for a start to find the job still running, short enough that
// the client's stop (which cannot interrupt the wait for the reply's headers)
// ends when the reply comes rather than by force.
constexpr const char* kDelayedReply = "delay_ms=6000";
// How long to wait for the service to record a request, which is how a test knows the job is now
// blocked on the reply.
constexpr DWORD kRequestLimitMs = 20000;
// The two service paths; _standin.Set takes one of them to change how that path answers.
constexpr const char* kPermissionPath = "/pcapp/LogUploadCheckAPI";
constexpr const char* kUploadPath = "/pcapp/LogUploadAPI";
// Appears in the collection folder's name, as EV_DEV123_ in PathsLieInTheTemporaryFolder, and in
// the deviceno form field.
constexpr const char* kDeviceNo = "DEV123";
constexpr uint32_t kCcid = 5;  // sent as ccid_head "00050000"
// Both Ostrovelle_Core.log and 20100131.log get this size, yet the upload test expects only the
// program log to be left out. Its size shows in the log as 000500000, which is 5 * 1024 * 1024
// (0x500000) written in hex.
constexpr size_t kFiveMegabytes = 5 * 1024 * 1024;

// A message-only window that receives the jobs' completion messages.
class CNotifyWindow final {
 public:
  // A STATIC window with HWND_MESSAGE as its parent is never shown and only handles messages. It
  // belongs to the test thread, so that thread's PeekMessageA sees what the job posts; a failed
  // create leaves _window null, which SetUp checks.
  CNotifyWindow()
      : _window(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr)) {}
  ~CNotifyWindow() {
    // Guarded so that a failed create is not destroyed.
    if (_window) DestroyWindow(_window);
  }
  // Copies are deleted because two owners would destroy the same window.
  CNotifyWindow(const CNotifyWindow&) = delete;
  CNotifyWindow& operator=(const CNotifyWindow&) = delete;

  HWND Get() const { return _window; }

  // The next completion; false when none arrives within the limit.
  bool Wait(DWORD limit_ms, uint32_t* result, uint32_t* detail) {
    // Takes a waiting message first, so a completion posted before the call is returned at once.
    // Elapsed time is an unsigned subtraction of GetTickCount values, which stays right across the
    // counter's wrap.
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      if (PeekMessageA(&msg, _window, kDoneMessage, kDoneMessage, PM_REMOVE)) {
        *result = static_cast<uint32_t>(msg.wParam);
        *detail = static_cast<uint32_t>(msg.lParam);
        return true;
      }
      const DWORD spent = GetTickCount() - start;
      // With limit_ms 0 this returns false right after one empty peek;
      // DeletingTheObjectMidJobStopsIt relies on that to check that the message is already queued.
      if (spent >= limit_ms) return false;
      // Sleeps until a posted message arrives or the remaining time runs out. Any posted message
      // wakes it, not only kDoneMessage, so the loop peeks again and recomputes what is left.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, limit_ms - spent, QS_POSTMESSAGE);
    }
  }

  bool HasMore() {
    MSG msg;
    // PM_NOREMOVE leaves the message queued, so a later Wait still receives it.
    return PeekMessageA(&msg, _window, kDoneMessage, kDoneMessage, PM_NOREMOVE) != FALSE;
  }

 private:
  HWND _window;
};

// Repeats line until there are at least size bytes, then cuts to exactly size, so the last line
// may end part-way.
std::string Lines(const char* line, size_t size) {
  std::string text;
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

std::string Crc(const std::string& bytes) {
  // crc32(0, nullptr, 0) gives zlib's starting value; the result is printed as eight uppercase hex
  // digits to match the CRC in the service's zip notes.
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uInt>(bytes.size()));
  return FormatString("%08lX", static_cast<unsigned long>(crc));
}

// A cancel event name of this test's own, so that test processes running
// side by side never cancel each other's jobs.
std::string PrivateEventName() {
  // Outside a running test, current_test_info is null, and the name then ends with the process id
  // and a dash.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return FormatString("AplLogUploadCancel-%lu-%s", GetCurrentProcessId(), info ? info->name() : "");
}

class LogUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails every fixture test early when the service is not up, and names what starts it.
    ASSERT_TRUE(_standin.IsRunning()) << "tools/test starts the stand-in service";
    ASSERT_NE(nullptr, _window.Get());
    // The service's connection details go into a file in this test's own folder, and
    // OV_CONNECTION_INFO is set to its path before any job starts.
    const std::string info = _dir.File("Connection.info");
    ASSERT_TRUE(ovtest::WriteFileBytes(info, _standin.ConnectionInfo()));
    SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str());
  }
  // Passing null to SetEnvironmentVariableA deletes the variable, so later tests start without it.
  void TearDown() override { SetEnvironmentVariableA("OV_CONNECTION_INFO", nullptr); }

  std::string LogFile(const std::string& name) const { return GetLogFolder() + name; }

  // Two logs collected, two left out, one text file that is no log.
  void WriteLogFolder() {
    // The small Ostrovelle_EV.log and the valid 20100131.log are expected in the zip.
    // Ostrovelle_Core.log is over the size limit, 20101301.log has month 13 and notes.txt is no
    // log, so these three stay.
    _files = {
        {"Ostrovelle_EV.log", Lines("2010/01/31 12:00:00 .. launcher line\r\n", 3000)},
        {"Ostrovelle_Core.log", Lines("2010/01/31 12:00:00 .. core line\r\n", kFiveMegabytes)},
        {"20100131.log", Lines("2010/01/31 12:00:00 .. dated line\r\n", kFiveMegabytes)},
        {"20101301.log", "no such month\r\n"},
        {"notes.txt", "not a log\r\n"},
    };
    for (const auto& file : _files) {
      // Each file's name is streamed into the failure, so a broken write says which file it was.
      ASSERT_TRUE(ovtest::WriteFileBytes(LogFile(file.first), file.second)) << file.first;
    }
  }

  // Looks up a file written by WriteLogFolder; an unknown name gets a function-static empty
  // string, so the returned reference never dangles.
  const std::string& Content(const std::string& name) const {
    for (const auto& file : _files) {
      if (file.first == name) return file.second;
    }
    static const std::string none;
    return none;
  }

  // The entries of the temporary folder (the collection folders and zips).
  static std::vector<std::string> TemporaryEntries() {
    // Lists everything directly in the temporary folder except the . and .. entries; a failed
    // search gives an empty list.
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    CFindHandle find(FindFirstFileA((GetTemporaryFolder() + "*").c_str(), &found));
    if (!find) return names;
    do {
      if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) {
        names.push_back(found.cFileName);
      }
    } while (FindNextFileA(find.Get(), &found));
    return names;
  }

  void ExpectLogsKept(const std::vector<std::string>& names) {
    // Only sizes are compared: the file must still exist, with as many bytes as WriteLogFolder
    // gave it.
    for (const std::string& name : names) {
      std::string bytes;
      EXPECT_TRUE(ovtest::ReadFileBytes(LogFile(name), &bytes)) << name;
      EXPECT_EQ(Content(name).size(), bytes.size()) << name;
    }
  }

  void ExpectSendFilesGone(const mainwin::CAplLogUpload& upload) {
    // The zip, the collection folder and anything else in the temporary folder must all be gone
    // after a job.
    EXPECT_FALSE(PathFileExists(upload.GetSendFilePath()));
    EXPECT_FALSE(PathFileExists(upload.GetCollectFolderPath()));
    EXPECT_TRUE(TemporaryEntries().empty());
  }

  ::testing::AssertionResult RunJob(mainwin::CAplLogUpload& upload, int job, uint32_t* result,
                                    uint32_t* detail) {
    // Starts a job and waits for its completion. Returning an AssertionResult lets ASSERT_TRUE
    // print why it failed, including GetResult in hex for a refused start.
    if (!upload.Start(_window.Get(), kDoneMessage, job)) {
      return ::testing::AssertionFailure() << "refused: " << std::hex << upload.GetResult();
    }
    if (!_window.Wait(kJobLimitMs, result, detail)) {
      return ::testing::AssertionFailure() << "no completion";
    }
    return ::testing::AssertionSuccess();
  }

  ovtest::CScopedDataRoot _root;
  ovtest::CLogCapture _log;
  ovtest::CStandIn _standin;
  ovtest::CTempDir _dir;
  CNotifyWindow _window;
  // The files WriteLogFolder wrote, as name and content pairs, read back by Content and
  // ExpectLogsKept.
  std::vector<std::pair<std::string, std::string>> _files;
};

// ---- Names -------------------------------------------------------------

struct NameCase {
  // name labels the case; file is the name being classified and kind its expected class.
  const char* name;
  const char* file;
  mainwin::logupload::LogFileKind kind;
};
// Makes gtest print the case's label rather than its raw bytes when a case fails.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class LogFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LogFileNameTest, Classify) {
  EXPECT_EQ(GetParam().kind, mainwin::logupload::ClassifyLogFileName(GetParam().file));
}

// Program logs keep their exact case, even behind a prefix or before a rolled-over .1. Dated logs
// need eight digits forming a valid date from 1980 through 2099, month 1 to 12 and day 1 to 31,
// then .log in either case with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Names, LogFileNameTest,
    ::testing::Values(
        NameCase{"Launcher", "Ostrovelle_EV.log", mainwin::logupload::kProgramLog},
        NameCase{"Core", "Ostrovelle_Core.log", mainwin::logupload::kProgramLog},
        NameCase{"Music", "Ostrovelle_Music.log", mainwin::logupload::kProgramLog},
        NameCase{"RolledOver", "Ostrovelle_EV.log.1", mainwin::logupload::kProgramLog},
        NameCase{"Prefixed", "old_Ostrovelle_Core.log", mainwin::logupload::kProgramLog},
        NameCase{"OtherCase", "ostrovelle_ev.log", mainwin::logupload::kNotALog},
        NameCase{"Dated", "20100131.log", mainwin::logupload::kDatedLog},
        NameCase{"DatedUpperExtension", "20100131.LOG", mainwin::logupload::kDatedLog},
        NameCase{"FirstYear", "19800101.log", mainwin::logupload::kDatedLog},
        NameCase{"LastYear", "20991231.log", mainwin::logupload::kDatedLog},
        NameCase{"YearBefore", "19791231.log", mainwin::logupload::kNotALog},
        NameCase{"YearAfter", "21000101.log", mainwin::logupload::kNotALog},
        NameCase{"Month13", "20101301.log", mainwin::logupload::kNotALog},
        NameCase{"Month0", "20100001.log", mainwin::logupload::kNotALog},
        NameCase{"Day32", "20100132.log", mainwin::logupload::kNotALog},
        NameCase{"Day0", "20100100.log", mainwin::logupload::kNotALog},
        NameCase{"Suffixed", "20100131.log.bak", mainwin::logupload::kNotALog},
        NameCase{"ShortDate", "2010131.log", mainwin::logupload::kNotALog},
        NameCase{"Signed", "+2010131.log", mainwin::logupload::kNotALog},
        NameCase{"Text", "notes.txt", mainwin::logupload::kNotALog},
        NameCase{"Null", nullptr, mainwin::logupload::kNotALog}),
    ovtest::CaseName());

struct DeviceCase {
  const char* name;
  const char* device_no;
  bool safe;
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceNumberTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNumberTest, NamesAFolderSafely) {
  EXPECT_EQ(GetParam().safe, mainwin::logupload::IsSafeDeviceNumber(GetParam().device_no));
}

// Refused: path separators, a dot pair anywhere, a drive colon, control characters including tab,
// wildcards, a lead byte with nothing after it, empty and null. The double-byte value is split
// into two literals because \x5C1 would otherwise be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DeviceNumberTest,
    ::testing::Values(DeviceCase{"Plain", "DEV123", true}, DeviceCase{"Dotted", "1.2.3", true},
                      // The trail byte 0x5C of a double-byte character separates nothing.
                      DeviceCase{"DoubleByte",
                                 "\x95\x5C"
                                 "1",
                                 true},
                      DeviceCase{"Backslash", "a\\b", false}, DeviceCase{"Slash", "a/b", false},
                      DeviceCase{"Parent", "..", false}, DeviceCase{"ParentInside", "a..b", false},
                      DeviceCase{"Drive", "C:x", false}, DeviceCase{"Control", "a\x01", false},
                      DeviceCase{"Tab", "a\tb", false}, DeviceCase{"Wildcard", "a*", false},
                      DeviceCase{"CutDoubleByte", "a\x95", false}, DeviceCase{"Empty", "", false},
                      DeviceCase{"Null", nullptr, false}),
    ovtest::CaseName());

// ---- Arguments -----------------------------------------------------------

TEST_F(LogUploadTest, SetDiruInfoRefusesMissingOrUnsafeValues) {
  struct Case {
    const char* device_no;
    uint32_t ccid;
    const char* user_agent;
    const char* line;  // empty: no line expected
  };
  // Each case lacks or spoils one argument: a zero CCID, a null device number or user agent, or a
  // device number that climbs out of the folder or names a drive.
  const Case cases[] = {
      {kDeviceNo, 0, "agent", "CAplLogUpload::SetDiruInfo - CCID指定なし"},
      {nullptr, kCcid, "agent", "CAplLogUpload::SetDiruInfo - DeviceNo指定なし"},
      {kDeviceNo, kCcid, nullptr, "CAplLogUpload::SetDiruInfo - UserAgent指定なし"},
      {"..\\..\\Log", kCcid, "agent", "CAplLogUpload::SetDiruInfo - DeviceNo不正"},
      {"C:", kCcid, "agent", "CAplLogUpload::SetDiruInfo - DeviceNo不正"},
  };
  for (const Case& c : cases) {
    // A fresh object and a cleared log for each case, so each line and result come from that call
    // alone.
    mainwin::CAplLogUpload upload(PrivateEventName().c_str());
    _log.Clear();
    EXPECT_FALSE(upload.SetDiruInfo(c.device_no, c.ccid, c.user_agent)) << c.line;
    EXPECT_EQ(mainwin::logupload::kBadArgument, upload.GetResult()) << c.line;
    EXPECT_TRUE(_log.Contains(c.line)) << c.line;
    // A refused SetDiruInfo leaves no send path.
    EXPECT_TRUE(upload.GetSendFilePath().empty());
    // Without the unit there is no job at all.
    EXPECT_FALSE(upload.Start(_window.Get(), kDoneMessage, mainwin::logupload::kJobUpload));
    EXPECT_EQ(mainwin::logupload::kBadArgument, upload.GetResult());
  }
  // None of the refused starts posted a completion.
  EXPECT_FALSE(_window.HasMore());
}

TEST_F(LogUploadTest, PathsLieInTheTemporaryFolder) {
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  const std::string folder = upload.GetCollectFolderPath();
  const std::string prefix = GetTemporaryFolder() + "EV_DEV123_";
  // The folder must begin with the temporary folder and the EV_ prefix; find returns 0 only for a
  // match at the start.
  ASSERT_EQ(0u, folder.find(prefix)) << folder;
  // "EV_DEV123_" and the local time as yyyymmddhhmmss.
  ASSERT_EQ(prefix.size() + 15, folder.size()) << folder;
  EXPECT_EQ('\\', folder.back());
  // The zip sits beside the folder: the same path without the backslash, plus .zip.
  EXPECT_EQ(folder.substr(0, folder.size() - 1) + ".zip", upload.GetSendFilePath());
}

TEST_F(LogUploadTest, StartRefusesBadArguments) {
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  // Without SetDiruInfo, Start refuses first, for the terminal information not being set, and logs
  // 0.
  EXPECT_FALSE(upload.Start(_window.Get(), kDoneMessage, mainwin::logupload::kJobPermission));
  EXPECT_EQ(mainwin::logupload::kBadArgument, upload.GetResult());
  EXPECT_TRUE(_log.Contains("CAplLogUpload::Start - 端末情報未設定 0"));
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  // A handle that is no window is refused and logged as eight hex digits, 00001234.
  EXPECT_FALSE(upload.Start(reinterpret_cast<HWND>(0x1234), kDoneMessage, 0));
  EXPECT_EQ(mainwin::logupload::kBadArgument, upload.GetResult());
  EXPECT_TRUE(_log.Contains("CAplLogUpload::Start - 指定HWND不正 00001234"));
  // Job kind 2 is refused as an unknown job.
  EXPECT_FALSE(upload.Start(_window.Get(), kDoneMessage, 2));
  EXPECT_EQ(mainwin::logupload::kBadArgument, upload.GetResult());
  EXPECT_TRUE(_log.Contains("CAplLogUpload::Start - 指定処理種別不正 2"));
  EXPECT_FALSE(_window.HasMore());
  // The refused starts reached neither the window nor the service.
  EXPECT_TRUE(_standin.Requests().empty());
}

// ---- Permission check ------------------------------------------------------

struct PermissionCase {
  const char* name;
  const char* scenario;
  uint32_t result;
  const char* line;  // empty: none expected
};
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class LogUploadPermissionTest : public LogUploadTest,
                                public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(LogUploadPermissionTest, PostsTheAnswer) {
  const PermissionCase& c = GetParam();
  ASSERT_TRUE(_standin.Set(kPermissionPath, c.scenario));
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  uint32_t result = 0xFFFFFFFF;
  uint32_t detail = 0xFFFFFFFF;
  ASSERT_TRUE(RunJob(upload, mainwin::logupload::kJobPermission, &result, &detail));
  // The posted result and the object's GetResult must agree; detail is 0 for each of these
  // answers.
  EXPECT_EQ(c.result, result) << std::hex << result;
  EXPECT_EQ(0u, detail);
  EXPECT_EQ(c.result, upload.GetResult());
  EXPECT_FALSE(_window.HasMore());
  // An empty line means the case checks no log text.
  if (c.line[0] != '\0') {
    EXPECT_TRUE(_log.Contains(c.line)) << _log.Text();
  }

  const std::vector<ovtest::StandInRequest> requests = _standin.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ(kPermissionPath, requests[0].path);
  EXPECT_EQ("agent", requests[0].Header("User-Agent"));
  EXPECT_EQ(0u, requests[0].Header("Content-Type").find("application/x-www-form-urlencoded"));
  // kCcid 5 goes out as ccid_head 00050000 and the device number as deviceno, both form-encoded in
  // one POST that carries the User-Agent given to SetDiruInfo.
  EXPECT_EQ("00050000", requests[0].form.at("ccid_head"));
  EXPECT_EQ(kDeviceNo, requests[0].form.at("deviceno"));
  // The check touches no file.
  EXPECT_TRUE(TemporaryEntries().empty());
}

// An empty scenario lets the service give its normal answer. RET=5 analyzes to 0x80000005 and
// posts 0x200005, and an unusable reply analyzes to 0x00000FFF and posts 0x200FFF. An HTTP status
// is added to 0x100000, so 500 (0x1F4) posts 0x1001F4, after 0x100001F4 is logged.
INSTANTIATE_TEST_SUITE_P(
    Replies, LogUploadPermissionTest,
    ::testing::Values(
        PermissionCase{"Wanted", "", mainwin::logupload::kDone, "ログアップロード許可確認通信完了"},
        PermissionCase{"NotWanted", "valid=FALSE", mainwin::logupload::kNotWanted, ""},
        PermissionCase{"ServerError", "ret=5", 0x200005,
                       "AplLogUpload::_CheckPermission - ログアップロード許可確認時の"
                       "サーバーレスポンスエラー [AnalyzeERR:0x80000005]"},
        PermissionCase{"HttpStatus500", "status=500", 0x1001F4,
                       "AplLogUpload::_CheckPermission - ログアップロード許可確認時の"
                       "通信異常失敗[nResponse:0x100001F4]"},
        // "<html>error</html>"
        PermissionCase{"HtmlPage", "reply_hex=3c68746d6c3e6572726f723c2f68746d6c3e", 0x200FFF,
                       "[AnalyzeERR:0x00000FFF]"},
        // "OK" is no answer either.
        PermissionCase{"PlainOk", "reply_hex=4f4b", 0x200FFF, ""}),
    ovtest::CaseName());

// ---- Upload ------------------------------------------------------------------

TEST_F(LogUploadTest, UploadSendsTheCollectedLogsAndDeletesThem) {
  // A full upload: the collected logs go out in one multipart POST, and whatever was sent is
  // deleted afterwards.
  WriteLogFolder();
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  uint32_t result = 0xFFFFFFFF;
  uint32_t detail = 0xFFFFFFFF;
  ASSERT_TRUE(RunJob(upload, mainwin::logupload::kJobUpload, &result, &detail));
  EXPECT_EQ(0u, result) << std::hex << result;
  EXPECT_EQ(0u, detail);

  const std::vector<ovtest::StandInRequest> requests = _standin.Requests();
  ASSERT_EQ(1u, requests.size());
  const ovtest::StandInRequest& request = requests[0];
  EXPECT_EQ(kUploadPath, request.path);
  EXPECT_EQ("multipart/form-data; boundary=\"OstrovelleBoundary\"", request.Header("Content-Type"));
  // Three parts in order: the CCID head, the device number, and the zip under field name file with
  // the send file's own name.
  ASSERT_EQ(3u, request.parts.size());
  EXPECT_EQ("00050000", request.parts[0].content);
  EXPECT_EQ(kDeviceNo, request.parts[1].content);
  EXPECT_EQ("file", request.parts[2].name);
  EXPECT_EQ(PathFindFileName(upload.GetSendFilePath()), request.parts[2].filename);

  // The stand-in's reading of the zip: the two logs and the PC's description.
  std::map<std::string, std::string> entries;
  // The service reports each zip entry as a zip:<name> note holding its size and CRC, and
  // PcInfo.txt's text as a zip-text note; a zip-error note means it could not read the zip.
  std::string pc_info;
  for (const auto& note : request.notes) {
    EXPECT_NE("zip-error", note.first) << note.second;
    if (note.first.compare(0, 4, "zip:") == 0) entries[note.first.substr(4)] = note.second;
    if (note.first == "zip-text:PcInfo.txt") pc_info = note.second;
  }
  // Exactly three entries, the two collected logs and PcInfo.txt, so nothing that was left out
  // slipped in.
  ASSERT_EQ(3u, entries.size());
  for (const char* name : {"Ostrovelle_EV.log", "20100131.log"}) {
    // Each log's entry must read as its decimal size, a space and its CRC, matching the bytes
    // WriteLogFolder wrote.
    EXPECT_EQ(FormatString("%u ", static_cast<unsigned>(Content(name).size())) + Crc(Content(name)),
              entries[name])
        << name;
  }
  ASSERT_EQ(1u, entries.count("PcInfo.txt"));
  // PcInfo.txt must open with the user line and the CPU section, and contain memory and OS
  // sections, each set off by a blank line.
  EXPECT_EQ(0u, pc_info.find("起動ユーザー：管理者\r\n\r\nCPU情報：\r\nOEMID:")) << pc_info;
  EXPECT_NE(std::string::npos, pc_info.find("\r\n\r\nメモリ情報：総サイズ")) << pc_info;
  EXPECT_NE(std::string::npos, pc_info.find("\r\n\r\nOS情報：OS ")) << pc_info;
  // rfind finding the last blank line at size minus 4 means the text ends with one.
  EXPECT_EQ(pc_info.size() - 4, pc_info.rfind("\r\n\r\n"));
  // The size in PcInfo.txt's entry, the part before the space, must equal the length of the text
  // read back.
  EXPECT_EQ(FormatString("%u", static_cast<unsigned>(pc_info.size())),
            entries["PcInfo.txt"].substr(0, entries["PcInfo.txt"].find(' ')));

  // What was sent is gone; the rest stays.
  EXPECT_FALSE(PathFileExists(LogFile("Ostrovelle_EV.log")));
  EXPECT_FALSE(PathFileExists(LogFile("20100131.log")));
  // None of these was sent, so none is touched.
  ExpectLogsKept({"Ostrovelle_Core.log", "20101301.log", "notes.txt"});
  ExpectSendFilesGone(upload);
  EXPECT_TRUE(
      _log.Contains("CAplLogUpload::_CollectLogFiles - ログファイルサイズ超過 SIZE:000500000byte "
                    "Ostrovelle_Core.log"));
  EXPECT_TRUE(_log.Contains("AplLogUpload::_SendLogFile - ログアップロード通信完了"));
}

struct FailedUploadCase {
  const char* name;
  const char* scenario;
  uint32_t result;
};
void PrintTo(const FailedUploadCase& c, std::ostream* os) { *os << c.name; }

class LogUploadFailureTest : public LogUploadTest,
                             public ::testing::WithParamInterface<FailedUploadCase> {};

TEST_P(LogUploadFailureTest, DeletesNoLog) {
  const FailedUploadCase& c = GetParam();
  WriteLogFolder();
  ASSERT_TRUE(_standin.Set(kUploadPath, c.scenario));
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  uint32_t result = 0;
  uint32_t detail = 0xFFFFFFFF;
  ASSERT_TRUE(RunJob(upload, mainwin::logupload::kJobUpload, &result, &detail));
  EXPECT_EQ(c.result, result) << std::hex << result;
  EXPECT_EQ(0u, detail);
  // Exactly one request was made, so each failure comes from the reply to it.
  ASSERT_EQ(1u, _standin.Requests().size());
  // A failed upload keeps all five files, including the two that would have been sent, and still
  // clears the zip and its folder.
  ExpectLogsKept(
      {"Ostrovelle_EV.log", "Ostrovelle_Core.log", "20100131.log", "20101301.log", "notes.txt"});
  ExpectSendFilesGone(upload);
}

// ret=3 gives 0x200003 and a 503 status (0x1F7) gives 0x1001F7, as in the permission cases; a
// reply with no usable RET gives 0x200FFF.
INSTANTIATE_TEST_SUITE_P(
    Replies, LogUploadFailureTest,
    ::testing::Values(FailedUploadCase{"ServerError", "ret=3", 0x200003},
                      FailedUploadCase{"HttpStatus503", "status=503", 0x1001F7},
                      // "OK": no RET, no confirmation.
                      FailedUploadCase{"PlainOk", "reply_hex=4f4b0d0a", 0x200FFF},
                      // "RET=": no number, no confirmation.
                      FailedUploadCase{"EmptyRet", "reply_hex=5245543d", 0x200FFF}),
    ovtest::CaseName());

TEST_F(LogUploadTest, LinesWrittenAfterTheCopyAreKept) {
  WriteLogFolder();
  // The delayed reply holds the request open long enough for the test to grow a log after its copy
  // went into the zip.
  ASSERT_TRUE(_standin.Set(kUploadPath, kDelayedReply));
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  ASSERT_TRUE(upload.Start(_window.Get(), kDoneMessage, mainwin::logupload::kJobUpload));
  // The zip is on its way; the launcher logs one more line.
  ASSERT_TRUE(_standin.WaitForRequests(1, kRequestLimitMs));
  const std::string grown = Content("Ostrovelle_EV.log") + "one more line\r\n";
  ASSERT_TRUE(ovtest::WriteFileBytes(LogFile("Ostrovelle_EV.log"), grown));
  uint32_t result = 0xFFFFFFFF;
  uint32_t detail = 0xFFFFFFFF;
  ASSERT_TRUE(_window.Wait(kJobLimitMs, &result, &detail));
  EXPECT_EQ(0u, result) << std::hex << result;
  // The grown launcher log survives whole because it changed after it was sent, while the
  // unchanged dated log is deleted as usual.
  EXPECT_EQ(grown, ovtest::ReadFileOrEmpty(LogFile("Ostrovelle_EV.log")));
  EXPECT_FALSE(PathFileExists(LogFile("20100131.log")));
  EXPECT_TRUE(_log.Contains("送信後に更新されたため削除せず"));
  ExpectSendFilesGone(upload);
}

TEST_F(LogUploadTest, ALogThatCannotBeDeletedIsReportedAfterTheUpload) {
  WriteLogFolder();
  // Another program reads the launcher's log and lets no one delete it.
  CFileHandle reader(CreateFileA(LogFile("Ostrovelle_EV.log").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // The handle shares reading only; without FILE_SHARE_DELETE, deleting the file fails with
  // ERROR_SHARING_VIOLATION for as long as the handle is open.
  ASSERT_TRUE(reader.IsValid());
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  uint32_t result = 0;
  uint32_t detail = 0;
  ASSERT_TRUE(RunJob(upload, mainwin::logupload::kJobUpload, &result, &detail));
  // The upload itself went through; the clean-up reports what it left.
  EXPECT_EQ(mainwin::logupload::kDeleteFailed, result) << std::hex << result;
  // detail carries the Win32 error, 32, which the log shows as ERR:0x00000020.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_SHARING_VIOLATION), detail);
  EXPECT_TRUE(_log.Contains("CAplLogUpload::DeleteFile - DeleteFile失敗 PATH:" +
                            LogFile("Ostrovelle_EV.log") + " ERR:0x00000020"));
  reader.Reset();
  ExpectLogsKept({"Ostrovelle_EV.log", "Ostrovelle_Core.log", "20101301.log", "notes.txt"});
  // A program log's failure does not end the clean-up of the others.
  EXPECT_FALSE(PathFileExists(LogFile("20100131.log")));
  ExpectSendFilesGone(upload);
}

TEST_F(LogUploadTest, AZipThatCannotBeWrittenSendsNothing) {
  WriteLogFolder();
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  // A folder holds the zip's name.
  ASSERT_TRUE(CreateFolderTree(upload.GetSendFilePath()));
  uint32_t result = 0;
  uint32_t detail = 0;
  ASSERT_TRUE(RunJob(upload, mainwin::logupload::kJobUpload, &result, &detail));
  EXPECT_EQ(mainwin::logupload::kZipFailed, result) << std::hex << result;
  // detail is nonzero, carrying whatever error the zip step reported.
  EXPECT_NE(0u, detail);
  EXPECT_TRUE(_log.Contains("CAplLogUpload::_CreateSendFile - 送信ファイル圧縮失敗 " +
                            upload.GetSendFilePath()));
  // A zip failure ends the job before any request goes out and before any log is deleted.
  EXPECT_TRUE(_standin.Requests().empty());
  ExpectLogsKept(
      {"Ostrovelle_EV.log", "Ostrovelle_Core.log", "20100131.log", "20101301.log", "notes.txt"});
  // ExpectSendFilesGone cannot be used here, since the folder this test made under the zip's name
  // stays in the temporary folder; only the collection folder must be gone.
  EXPECT_FALSE(PathFileExists(upload.GetCollectFolderPath()));
}

TEST_F(LogUploadTest, UploadWithoutLogFolderSendsThePcInfo) {
  // The data root's log folder is made on demand; remove it behind the
  // foundation's back.
  ASSERT_TRUE(DeleteFolderTree(GetLogFolder(), true));
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  uint32_t result = 0xFFFFFFFF;
  uint32_t detail = 0xFFFFFFFF;
  ASSERT_TRUE(RunJob(upload, mainwin::logupload::kJobUpload, &result, &detail));
  // With no log folder the job still succeeds.
  EXPECT_EQ(0u, result) << std::hex << result;
  const std::vector<ovtest::StandInRequest> requests = _standin.Requests();
  ASSERT_EQ(1u, requests.size());
  std::vector<std::string> names;
  for (const auto& note : requests[0].notes) {
    if (note.first.compare(0, 4, "zip:") == 0) names.push_back(note.first.substr(4));
  }
  // Without logs, the zip holds PcInfo.txt alone.
  EXPECT_EQ(std::vector<std::string>{"PcInfo.txt"}, names);
  ExpectSendFilesGone(upload);
}

// ---- Stopping ---------------------------------------------------------------

struct CancelCase {
  const char* name;
  int job;
  // path is the service path to delay, and line is the log text the cancelled job must write.
  const char* path;
  const char* line;
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class LogUploadCancelTest : public LogUploadTest,
                            public ::testing::WithParamInterface<CancelCase> {};

// The only test that signals the shared event: any party may stop a
// transfer through it.
TEST_P(LogUploadCancelTest, TheNamedEventStopsADelayedReply) {
  const CancelCase& c = GetParam();
  WriteLogFolder();
  ASSERT_TRUE(_standin.Set(c.path, kDelayedReply));
  // Built with no event name, so the job uses the shared kCancelEventName that OpenEventA opens
  // below; the other tests pass PrivateEventName to keep clear of it.
  mainwin::CAplLogUpload upload;
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  ASSERT_TRUE(upload.Start(_window.Get(), kDoneMessage, c.job));
  // Waiting for the recorded request ensures the job is blocked on the delayed reply when the
  // event is set.
  ASSERT_TRUE(_standin.WaitForRequests(1, kRequestLimitMs));
  // EVENT_MODIFY_STATE is the access right SetEvent needs.
  CHandle cancel(OpenEventA(EVENT_MODIFY_STATE, FALSE, mainwin::logupload::kCancelEventName));
  ASSERT_TRUE(cancel.IsValid());
  const DWORD start = GetTickCount();
  ASSERT_TRUE(SetEvent(cancel.Get()));
  uint32_t result = 0;
  uint32_t detail = 0xFFFFFFFF;
  ASSERT_TRUE(_window.Wait(kJobLimitMs, &result, &detail));
  // The job must end within 20 seconds of the signal, far short of kJobLimitMs.
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_EQ(mainwin::logupload::kCancelled, result) << std::hex << result;
  // A cancelled job posts kCancelled with detail 0, keeps every log and removes the zip and its
  // folder.
  EXPECT_EQ(0u, detail);
  EXPECT_TRUE(_log.Contains(c.line));
  ExpectLogsKept(
      {"Ostrovelle_EV.log", "Ostrovelle_Core.log", "20100131.log", "20101301.log", "notes.txt"});
  ExpectSendFilesGone(upload);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, LogUploadCancelTest,
    ::testing::Values(CancelCase{"Permission", mainwin::logupload::kJobPermission, kPermissionPath,
                                 "AplLogUpload::_CheckPermission - "
                                 "ログアップロード許可確認時のユーザキャンセル"},
                      CancelCase{
                          "Upload", mainwin::logupload::kJobUpload, kUploadPath,
                          "AplLogUpload::_SendLogFile - ログアップロード時のユーザキャンセル"}),
    ovtest::CaseName());

TEST_F(LogUploadTest, SecondStartDuringADelayedJobIsRefused) {
  WriteLogFolder();
  ASSERT_TRUE(_standin.Set(kUploadPath, kDelayedReply));
  mainwin::CAplLogUpload upload(PrivateEventName().c_str());
  ASSERT_TRUE(upload.SetDiruInfo(kDeviceNo, kCcid, "agent"));
  ASSERT_TRUE(upload.Start(_window.Get(), kDoneMessage, mainwin::logupload::kJobUpload));
  // The first job is held on the delayed reply before the second Start is tried.
  ASSERT_TRUE(_standin.WaitForRequests(1, kRequestLimitMs));

  const ovtest::CStopwatch wait;
  EXPECT_FALSE(upload.Start(_window.Get(), kDoneMessage, mainwin::logupload::kJobPermission));
  // The refusal is not immediate: the second Start spends at least 1400 ms before returning
  // kThreadFailed.
  EXPECT_GE(wait.Ms(), 1400u);
  EXPECT_EQ(mainwin::logupload::kThreadFailed, upload.GetResult());
  EXPECT_TRUE(_log.Contains("CAplLogUpload::Start - 開始要求時の処理中エラー直前スレッド生存 1"));

  // The refused start stopped the running job, which posts its own end.
  uint32_t result = 0;
  uint32_t detail = 0xFFFFFFFF;
  ASSERT_TRUE(_window.Wait(kJobLimitMs, &result, &detail));
  EXPECT_EQ(mainwin::logupload::kCancelled, result) << std::hex << result;
  // Only the two logs that went into the zip need checking; the cancellation must not have deleted
  // them.
  ExpectLogsKept({"Ostrovelle_EV.log", "20100131.log"});
  ExpectSendFilesGone(upload);

  // Nothing is left running: the next job starts at once and completes.
  ASSERT_TRUE(RunJob(upload, mainwin::logupload::kJobPermission, &result, &detail));
  EXPECT_EQ(mainwin::logupload::kDone, result) << std::hex << result;
  EXPECT_FALSE(_window.HasMore());
}

TEST_F(LogUploadTest, DeletingTheObjectMidJobStopsIt) {
  WriteLogFolder();
  ASSERT_TRUE(_standin.Set(kUploadPath, kDelayedReply));
  auto upload = std::make_unique<mainwin::CAplLogUpload>(PrivateEventName().c_str());
  ASSERT_TRUE(upload->SetDiruInfo(kDeviceNo, kCcid, "agent"));
  // The send path is read before the reset, because the object is gone afterwards.
  const std::string send_file = upload->GetSendFilePath();
  ASSERT_TRUE(upload->Start(_window.Get(), kDoneMessage, mainwin::logupload::kJobUpload));
  ASSERT_TRUE(_standin.WaitForRequests(1, kRequestLimitMs));
  const DWORD start = GetTickCount();
  // Destroying the object with the job in flight must stop the job and return within 20 seconds.
  upload.reset();
  EXPECT_LT(GetTickCount() - start, 20000u);

  // The job ended before the object went; its message is already here.
  uint32_t result = 0;
  uint32_t detail = 0xFFFFFFFF;
  // A limit of 0 only peeks, so the kCancelled message must have been posted before reset
  // returned.
  ASSERT_TRUE(_window.Wait(0, &result, &detail));
  EXPECT_EQ(mainwin::logupload::kCancelled, result) << std::hex << result;
  ExpectLogsKept({"Ostrovelle_EV.log", "20100131.log"});
  EXPECT_FALSE(PathFileExists(send_file));
  EXPECT_TRUE(TemporaryEntries().empty());
}

}  // namespace
