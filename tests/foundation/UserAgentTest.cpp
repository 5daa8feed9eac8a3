// The user agent from a card's unit information file, and the browser helper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardMaker.h"
#include "ConnectionFile.h"
#include "OstrovelleLite/UserAgent.h"
#include "StandIn.h"
#include "TestSupport.h"
#include "WinHttpWrapper.h"

namespace {

// The expected strings trace the format: the first argument's low byte as two hex digits, the
// fixed text and a slash, then the second argument's top byte in hex with no padding, a dot, and
// its low 24 bits as six hex digits. So 0x2011 with 0x01000203 gives "11" and "1.000203", zeros
// give "00" and "0.000000", and 0x1AFFFFFF gives "1A.FFFFFF".
TEST(UserAgent, FormatKnownAnswers) {
  EXPECT_EQ("11VuqTRNO/1.000203", CUserAgent::Format(0x2011, 0x01000203));
  EXPECT_EQ("00VuqTRNO/0.000000", CUserAgent::Format(0, 0));
  EXPECT_EQ("09VuqTRNO/1A.FFFFFF", CUserAgent::Format(0x2009, 0x1AFFFFFF));
}

class UserAgentCardTest : public ::testing::Test {
 protected:
  // Every test here writes the card through _card's drive letter, so a test stops at once when no
  // test card could be made.
  void SetUp() override { ASSERT_TRUE(_card.IsValid()); }

  ovtest::CTestCard _card;
  ovtest::CLogCapture _log{true};
};

TEST_F(UserAgentCardTest, ProgramRecordOfTheUnit) {
  // Two records are written, and the text is expected to come from the second one, whose first
  // value is 0x10000001, while the record written before it is passed over.
  ASSERT_TRUE(ovtest::CCardMaker()
                  .Model(9)
                  .AddRecord(0x30010002, 0x05000001, 0x2020, 0, "MAP")
                  .AddRecord(0x10000001, 0x01000203, 0x2011, 0)
                  .WriteCard(_card.Letter()));
  // No Generate call is made here: the reference GetUserAgent returns for the drive already
  // carries the text and the drive it was asked for.
  CUserAgent& agent = GetUserAgent(_card.Letter());
  EXPECT_EQ(_card.Letter(), agent.GetDrive());
  EXPECT_EQ("11VuqTRNO/1.000203", agent.GetUserAgentA());
  // The wide and narrow getters are expected to hold the same characters.
  EXPECT_EQ(L"11VuqTRNO/1.000203", agent.GetUserAgentW());
}

// With no 0x10000001 record, Generate still succeeds and both values read as zero, giving the same
// text as Format(0, 0).
TEST_F(UserAgentCardTest, MissingProgramRecordGivesZeros) {
  ASSERT_TRUE(ovtest::CCardMaker().Model(9).WriteCard(_card.Letter()));
  CUserAgent agent;
  agent.SetDrive(_card.Letter());
  EXPECT_TRUE(agent.Generate());
  EXPECT_EQ("00VuqTRNO/0.000000", agent.GetUserAgentA());
}

TEST_F(UserAgentCardTest, OtherModelEmptiesTheText) {
  ASSERT_TRUE(
      ovtest::CCardMaker().Model(9).AddRecord(0x10000001, 1, 0x2011, 0).WriteCard(_card.Letter()));
  CUserAgent agent;
  agent.SetDrive(_card.Letter());
  ASSERT_TRUE(agent.Generate());
  // A second Generate after the card's model changes from 9 to 8 fails, empties the text made by
  // the first run instead of keeping it, and logs the rejected model number.
  ASSERT_TRUE(ovtest::CCardMaker().Model(8).WriteCard(_card.Letter()));
  EXPECT_FALSE(agent.Generate());
  EXPECT_EQ("", agent.GetUserAgentA());
  EXPECT_TRUE(_log.Contains("UserAgent生成時のモデル不正 8"));
}

TEST_F(UserAgentCardTest, UnreadableCardKeepsTheText) {
  ASSERT_TRUE(ovtest::CCardMaker()
                  .Model(9)
                  .AddRecord(0x10000001, 0x02000001, 0x2012, 0)
                  .WriteCard(_card.Letter()));
  CUserAgent agent;
  EXPECT_FALSE(agent.Generate());  // no drive yet
  agent.SetDrive(_card.Letter());
  ASSERT_TRUE(agent.Generate());
  // Once a good run has set the text, a missing NAVIINFO.DAT and then one holding 200 bytes of 'x'
  // each make Generate fail while the earlier "12…/2.000001" text, from 0x2012 and 0x02000001,
  // stays. This differs from a wrong model, which empties it.
  ASSERT_TRUE(DeleteFileA(_card.Path("PC\\NAVIINFO.DAT").c_str()));
  EXPECT_FALSE(agent.Generate());
  EXPECT_EQ("12VuqTRNO/2.000001", agent.GetUserAgentA());
  ASSERT_TRUE(ovtest::WriteFileBytes(_card.Path("PC\\NAVIINFO.DAT"), std::string(200, 'x')));
  EXPECT_FALSE(agent.Generate());
  EXPECT_EQ("12VuqTRNO/2.000001", agent.GetUserAgentA());
}

// A request carries the user agent of the card's unit to the server.
TEST_F(UserAgentCardTest, RequestsCarryTheUnitsUserAgent) {
  ovtest::CStandIn standin;
  ASSERT_TRUE(standin.IsRunning());
  ASSERT_TRUE(ovtest::CCardMaker()
                  .Model(9)
                  .AddRecord(0x10000001, 0x01000203, 0x2011, 0)
                  .WriteCard(_card.Letter()));
  ovtest::CTempDir dir;
  // The connection file is written from the CStandIn server's own connection info, so the URL of
  // entry 15 points at that server over HTTPS.
  ASSERT_TRUE(ovtest::WriteFileBytes(dir.File("Connection.info"),
                                     standin.ConnectionInfo(ovtest::kStandInHttps)));
  CConnectionFile connections(dir.File("Connection.info"));
  ConnectionParameterData data;
  ASSERT_TRUE(data.SetDeviceParameters("DEV", 1));
  connections.SetParameters(data);
  std::string body;
  // Entry 15's form body carries the device parameters set just above; the server is later
  // expected to have received "DEV" as deviceno.
  ASSERT_TRUE(connections.BuildFormData(15, &body));

  CWinHttpWrapper http;
  ASSERT_TRUE(http.SetRequest(connections.GetUrl(15).c_str(), 0, nullptr, true));
  // The User-Agent header comes from the wide text of the card's user agent, the one whose
  // expected value is checked at the server.
  ASSERT_TRUE(http.OpenRequest(kHttpPost, GetUserAgent(_card.Letter()).GetUserAgentW(), L""));
  // Upload runs on its own thread and returns its handle; the test waits up to 60 seconds for it
  // before reading the result, and treats 0 as success.
  HANDLE thread = http.Upload(body.data(), static_cast<DWORD>(body.size()),
                              "application/x-www-form-urlencoded", nullptr, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
  ASSERT_EQ(0u, http.GetResult());
  const std::vector<ovtest::StandInRequest> requests = standin.Requests();
  // Exactly one request must reach the server, so the header and form checks below read that
  // request alone.
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("/pcapp/TransmissionRateLimitAPI", requests[0].path);
  EXPECT_EQ("11VuqTRNO/1.000203", requests[0].Header("User-Agent"));
  EXPECT_EQ("DEV", requests[0].form.at("deviceno"));
}

struct ShellCall {
  std::string file;
  std::string parameters;
  std::string verb;
  std::string folder;
  INT show;
};
// Globals, because the hook is a plain function pointer with no context; BrowserTest's SetUp
// resets both.
std::vector<ShellCall> g_calls;
// Only the first call's result can be chosen. 42 is above 32, which ShellExecute's convention
// counts as success.
INT_PTR g_first_result = 42;

HINSTANCE WINAPI RecordShellCall(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                                 INT show) {
  g_calls.push_back(ShellCall{file ? file : "", parameters ? parameters : "<none>",
                              verb ? verb : "", folder ? folder : "<none>", show});
  // Later calls always succeed, so a fallback made after a failed first call sees success.
  const INT_PTR result = g_calls.size() == 1 ? g_first_result : 42;
  return reinterpret_cast<HINSTANCE>(result);
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_first_result = 42;
    // Each test replaces the shell call with the recorder, and TearDown unhooks it by passing
    // nullptr.
    browsertest::SetShellExecute(&RecordShellCall);
  }
  void TearDown() override { browsertest::SetShellExecute(nullptr); }

  ovtest::CLogCapture _log{true};
};

TEST_F(BrowserTest, OpensTheAddressThroughTheShell) {
  EXPECT_TRUE(OpenDefaultBrowser("https://portal.example/top.html?a=1"));
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ("open", g_calls[0].verb);
  EXPECT_EQ("https://portal.example/top.html?a=1", g_calls[0].file);
  EXPECT_EQ("<none>", g_calls[0].parameters);
  EXPECT_EQ("", g_calls[0].folder);
  EXPECT_EQ(SW_SHOWNORMAL, g_calls[0].show);
}

TEST_F(BrowserTest, FallsBackOnInternetExplorer) {
  // SE_ERR_NOASSOC (0x1F) fails the first call. The helper then calls again with iexplore.exe as
  // the file and the address as its parameter, still returns true, and logs the first call's code.
  g_first_result = SE_ERR_NOASSOC;
  EXPECT_TRUE(OpenDefaultBrowser("http://maker.example/index.html"));
  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ("iexplore.exe", g_calls[1].file);
  EXPECT_EQ("http://maker.example/index.html", g_calls[1].parameters);
  EXPECT_TRUE(_log.Contains("既定のブラウザ起動失敗 ShellExecute:0x0000001F"));
}

TEST_F(BrowserTest, RefusesWhatIsNotAWebAddress) {
  // A null, an empty string, a local program path and a file: address are all turned down before
  // any shell call is made.
  EXPECT_FALSE(OpenDefaultBrowser(nullptr));
  EXPECT_FALSE(OpenDefaultBrowser(""));
  EXPECT_FALSE(OpenDefaultBrowser("C:\\Windows\\system32\\calc.exe"));
  EXPECT_FALSE(OpenDefaultBrowser("file:///C:/x.html"));
  EXPECT_TRUE(g_calls.empty());
}

// What a server reply may put into an address: the shell gets it only when
// it cannot break out of the browser's one argument and is of a sane length.
TEST_F(BrowserTest, RefusesAddressesThatAreTooLongOrBreakOutOfTheArgument) {
  // base is 21 characters, so the padded cases total exactly 960, 2048 and 2049 characters: 2048
  // is the longest address opened. Every character the other refused cases add (double or single
  // quote, blank, tab, CR/LF, DEL) is refused, while percent escapes of the same characters pass.
  const std::string base = "http://maker.example/";
  const struct {
    const char* name;
    std::string url;
    bool opened;
  } kCases[] = {
      {"ShellTakesIt", base + std::string(960 - base.size(), 'a'), true},
      {"Longest", base + std::string(2048 - base.size(), 'a'), true},
      {"OneTooLong", base + std::string(2049 - base.size(), 'a'), false},
      {"Huge", base + std::string(100000, 'a'), false},
      {"Quote", base + "x\" C:\\windows\\notepad.exe", false},
      {"LoneQuote", base + "a\"b", false},
      {"SingleQuote", base + "a'b", false},
      {"Blank", base + "a b", false},
      {"Tab", base + "a\tb", false},
      {"NewLine", base + "a\r\nb", false},
      {"Delete",
       base + "a\x7F"
              "b",
       false},
      {"PercentEncoded", base + "a%20b%22c?q=%E3%81%82&r=1#top", true},
  };
  for (const auto& c : kCases) {
    g_calls.clear();
    EXPECT_EQ(c.opened, OpenDefaultBrowser(c.url.c_str())) << c.name;
    ASSERT_EQ(c.opened ? 1u : 0u, g_calls.size()) << c.name;
    if (!c.opened) continue;
    // An address longer than the shell takes as a document goes to the
    // browser program as its argument.
    const bool as_argument = c.url.size() > 960;
    // At exactly 960 characters the address is still the shell's document; from 961, as with the
    // 2048 case, it goes to iexplore.exe as the parameter.
    EXPECT_EQ(as_argument ? "iexplore.exe" : c.url, g_calls[0].file) << c.name;
    EXPECT_EQ(as_argument ? c.url : "<none>", g_calls[0].parameters) << c.name;
  }
  // The refused addresses are logged by their start only: no run of 300 'a's, which the long cases
  // hold, ever appears in the log.
  EXPECT_TRUE(_log.Contains("既定のブラウザ起動失敗 URL不正:"));
  EXPECT_FALSE(_log.Contains(std::string(300, 'a'))) << "the log holds the address's start only";
}

}  // namespace
