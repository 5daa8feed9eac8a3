// The reply analyzers against tables of replies: well-formed answers, server
// errors in both shapes, and replies that must never read as success.
#include <gtest/gtest.h>

#include <string>

#include "server/AnalyzeRegistData.h"
#include "TestSupport.h"

namespace {

// Picks which of the four analyzers a case runs; only kLatestVersion writes url and version, and
// only kPermission writes permitted, so the other cases keep those outputs at their starting
// values.
enum class Analyzer { kUploadResult, kAuthentication, kLatestVersion, kPermission };

// One row of the table: the reply bytes, the analyzer to run and what it must return; body is a
// std::string so that a case can carry an embedded NUL, as UploadNulInside does with its ten
// bytes.
struct ReplyCase {
  const char* name;
  Analyzer analyzer;
  std::string body;
  uint32_t result;
  // Left at their defaults, these fields expect the outputs the test starts with: empty strings
  // and false.
  const char* version = "";  // outputs expected after the call
  const char* url = "";
  bool permitted = false;
  // Null skips the log check; otherwise the captured log must contain this text somewhere.
  const char* logged = nullptr;  // an error line the call must write
};

// Passes the body's data together with its size rather than relying on a terminator, so the
// analyzers are held to the given length.
uint32_t Analyze(const ReplyCase& c, std::string* url, std::string* version, bool* permitted) {
  const char* body = c.body.data();
  switch (c.analyzer) {
    case Analyzer::kUploadResult:
      return mainwin::AnalyzeLogUploadResult(body, c.body.size());
    case Analyzer::kAuthentication:
      return mainwin::AnalyzeUserAuthentication(body, c.body.size());
    case Analyzer::kLatestVersion:
      return mainwin::AnalyzeLatestVersion(body, c.body.size(), url, version);
    case Analyzer::kPermission:
      return mainwin::AnalyzeLogUploadPermission(body, c.body.size(), permitted);
  }
  // Reached only for a value outside the four enumerators; no case in the table uses one.
  return 0;
}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, GivesItsResultAndOutputs) {
  const ReplyCase& c = GetParam();
  // Captures only the lines written during this one case, so logged is checked against this call
  // alone.
  ovtest::CLogCapture log;
  std::string url, version;
  bool permitted = false;
  // Outputs are compared for every case, including analyzers that do not take them, which checks
  // that those outputs stay untouched.
  EXPECT_EQ(c.result, Analyze(c, &url, &version, &permitted));
  EXPECT_EQ(c.version, version);
  EXPECT_EQ(c.url, url);
  EXPECT_EQ(c.permitted, permitted);
  if (c.logged != nullptr) {
    // On failure the whole captured log is printed, to show what was written instead.
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
}

using A = Analyzer;
// The result expected whenever a reply has no usable RET or a shape the analyzer does not accept:
// HTML pages, a plain OK, an empty or non-numeric RET.
const uint32_t kBad = mainwin::reply::kBadReply;

// A decimal RET=n in the expected form gives 0x80000000 plus n, so RET=3 gives 0x80000003 and
// RET=-1 wraps to 0xFFFFFFFF. In AuthBareErrorIsHex, two fields where one is expected make the
// digits 12 read as hex: the result is 0x80000012, and the log shows 18, the decimal of 0x12.
// VersionBareError's lone RET=12 gives 0x8000000C instead. Version and permission outputs are
// written as fields are read, even when the verdict is kBad.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(
        // The log upload's own answer.
        ReplyCase{"UploadDone", A::kUploadResult, "RET=0", 0},
        ReplyCase{"UploadDoneWithLineEnd", A::kUploadResult, "RET=0\r\n", 0},
        ReplyCase{"UploadRefused", A::kUploadResult, "RET=3", 0x80000003u},
        ReplyCase{"UploadNegative", A::kUploadResult, "RET=-1", 0xFFFFFFFFu},
        ReplyCase{"UploadRetWithoutDigits", A::kUploadResult, "RET=", kBad},
        ReplyCase{"UploadRetOk", A::kUploadResult, "RET=OK", kBad},
        ReplyCase{"UploadRetCutByGarbage", A::kUploadResult, "RET=0x", kBad},
        ReplyCase{"UploadHtml", A::kUploadResult, "<html>500</html>", kBad},
        ReplyCase{"UploadNulInside", A::kUploadResult, std::string("RET=0\0junk", 10), 0},
        // User authentication: one field.
        ReplyCase{"AuthOk", A::kAuthentication, "RET=0", 0},
        ReplyCase{"AuthRefusedInTheField", A::kAuthentication, "RET=12", 0x8000000Cu},
        ReplyCase{"AuthBareErrorIsHex", A::kAuthentication, "RET=12&X=1", 0x80000012u, "", "",
                  false, "サーバレスポンスエラー[SVRERR:18]"},
        ReplyCase{"AuthPlainOkIsNoConfirmation", A::kAuthentication, "OK", kBad, "", "", false,
                  "サーバレスポンスエラー[SVRERR:OK]"},
        ReplyCase{"AuthRetWithoutDigits", A::kAuthentication, "RET=", kBad},
        ReplyCase{"AuthHtmlPage", A::kAuthentication, "<html><body>busy</body></html>", kBad},
        // Latest version: three fields in any order.
        ReplyCase{"VersionAll", A::kLatestVersion, "RET=0&VER=1.2.3&URL=x", 0, "1.2.3", "x"},
        ReplyCase{"VersionAnyOrder", A::kLatestVersion, "URL=http://h/p?a=b&VER=2.0\r\n&RET=0", 0,
                  "2.0", "http://h/p?a=b"},
        ReplyCase{"VersionWithoutUrl", A::kLatestVersion, "RET=0&VER=1.2.3&FOO=x", kBad, "1.2.3"},
        ReplyCase{"VersionWithoutRet", A::kLatestVersion, "X=0&VER=1.2.3&URL=x", kBad, "1.2.3",
                  "x"},
        ReplyCase{"VersionBareError", A::kLatestVersion, "RET=12", 0x8000000Cu, "", "", false,
                  "サーバレスポンスエラー[SVRERR:12]"},
        ReplyCase{"VersionLaterRetWins", A::kLatestVersion, "RET=0&VER=1&RET=5", kBad, "1"},
        ReplyCase{"VersionServerErrorWithFields", A::kLatestVersion, "RET=7&VER=1&URL=u",
                  0x80000007u, "1", "u"},
        // A field that starts with a quote keeps its ampersands and doubled
        // quotes; the quotes themselves are not part of it.
        ReplyCase{"VersionQuotedFieldKeepsItsAmpersand", A::kLatestVersion,
                  "\"URL=http://h/d?a=1&b=2\"&VER=1.0&RET=0", 0, "1.0", "http://h/d?a=1&b=2"},
        ReplyCase{"VersionQuotedFieldWithDoubledQuotes", A::kLatestVersion,
                  "RET=0&\"VER=1.0 \"\"beta\"\"&x\"&URL=u", 0, "1.0 \"beta\"&x", "u"},
        ReplyCase{"VersionHtml", A::kLatestVersion, "<html>gone</html>", kBad, "", "", false,
                  "サーバレスポンスエラー[SVRERR:<html>gone</html>]"},
        // Log upload permission: two fields.
        ReplyCase{"PermissionTrue", A::kPermission, "RET=0&VALID=true", 0, "", "", true},
        ReplyCase{"PermissionFalse", A::kPermission, "RET=0&VALID=FALSE", 0},
        ReplyCase{"PermissionRefused", A::kPermission, "RET=5&VALID=TRUE", 0x80000005u, "", "",
                  true},
        ReplyCase{"PermissionWithoutRet", A::kPermission, "X=0&VALID=TRUE", kBad, "", "", true},
        ReplyCase{"PermissionBareError", A::kPermission, "RET=5", 0x80000005u, "", "", false,
                  "AnalyzeLogUploadPermission - サーバレスポンスエラー[SVRERR:5]"},
        ReplyCase{"PermissionQuotedAmpersandSplitsNothing", A::kPermission, "\"RET=0&VALID=TRUE\"",
                  kBad},
        ReplyCase{"PermissionHtml", A::kPermission, "<html/>", kBad, "", "", false,
                  "AnalyzeLogUploadPermission - サーバレスポンスエラー[SVRERR:<html/>]"}),
    ovtest::CaseName());

// Two ways of having no body: a zero length with readable bytes, and a nonzero length with a null
// pointer. Each must give kBadReply from all four analyzers.
TEST(ReplyTest, NoBodyIsABadReplyForEveryAnalyzer) {
  std::string url, version;
  bool permitted = false;
  for (const size_t length : {size_t{0}, size_t{5}}) {
    // Length 0 is paired with a real string, so the zero length alone must make the reply bad;
    // length 5 is paired with null, so the null pointer alone must.
    const char* body = length == 0 ? "RET=0" : nullptr;
    EXPECT_EQ(mainwin::reply::kBadReply, mainwin::AnalyzeLogUploadResult(body, length));
    EXPECT_EQ(mainwin::reply::kBadReply, mainwin::AnalyzeUserAuthentication(body, length));
    EXPECT_EQ(mainwin::reply::kBadReply,
              mainwin::AnalyzeLatestVersion(body, length, &url, &version));
    EXPECT_EQ(mainwin::reply::kBadReply,
              mainwin::AnalyzeLogUploadPermission(body, length, &permitted));
  }
}

TEST(ReplyTest, OnlyTheGivenLengthIsRead) {
  const char body[] = "RET=0&VER=1.2&URL=x";
  std::string url, version;
  // Cut after "RET=0&VER=1.2": two fields where three are needed, read as
  // the bare error form, which is never a success.
  EXPECT_EQ(mainwin::reply::kServerError, mainwin::AnalyzeLatestVersion(body, 13, &url, &version));
  // The bare error form leaves version unwritten, even though VER=1.2 lies inside the given
  // length.
  EXPECT_TRUE(version.empty());
  // The first five bytes, RET=0, make a complete success for the upload analyzer, though the
  // buffer goes on past them.
  EXPECT_EQ(0u, mainwin::AnalyzeLogUploadResult(body, 5));
}

}  // namespace
