// ctest runs the cases of a suite one after another in one process; each
// must still start as in a process of its own (tests/support/CaseIsolation.cpp).
// The first case leaves behind what a case may change for the process (an
// environment variable, the connection table read from a file of its own);
// the second, run after it in the same process, must see none of it.
#include <gtest/gtest.h>

#include <string>

#include "ConnectionFile.h"
#include "TestSupport.h"

namespace {

constexpr char kProbe[] = "OV_CASE_ISOLATION_PROBE";
constexpr int kConnection = 27;
constexpr char kReplaced[] = "http://127.0.0.1:1/replaced";

TEST(CaseIsolationTest, AFirstCaseChangesTheProcess) {
  const ovtest::CTempDir dir;
  const std::string info = dir.File("Connection.info");
  ASSERT_TRUE(ovtest::WriteFileBytes(info, std::to_string(kConnection) + "," + kReplaced + "\r\n"));
  ASSERT_TRUE(SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableA(kProbe, "left behind"));
  EXPECT_EQ(kReplaced, CConnectionFile::GetInstance().GetUrl(kConnection));
}

TEST(CaseIsolationTest, TheNextCaseStartsAsAProcessOfItsOwn) {
  EXPECT_EQ(0u, GetEnvironmentVariableA(kProbe, nullptr, 0));
  EXPECT_EQ(0u, GetEnvironmentVariableA("OV_CONNECTION_INFO", nullptr, 0));
  EXPECT_EQ(CConnectionFile::GetBuiltInUrl(kConnection),
            CConnectionFile::GetInstance().GetUrl(kConnection));
}

}  // namespace
