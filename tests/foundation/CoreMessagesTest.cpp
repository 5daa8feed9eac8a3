// The names the programs share: the windows and mutexes by which they find
// one another, a card change names no card or a drive letter, nothing else,
// the map charge's answer events pair up, and the registered messages' ids
// are the system's.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "CoreMessages.h"

namespace {

TEST(CoreMessagesTest, CardChangeTakesNoCardOrADriveLetterOnly) {
  struct Case {
    WPARAM value;
    bool accepted;
  };
  const Case cases[] = {
      {0, true},
      {'A', true},
      {'E', true},
      {'Z', true},
      {'a', false},
      {'z', false},
      {'@', false},
      {'[', false},
      {'1', false},
      {1, false},
      {0x145, false},
      {static_cast<WPARAM>(-1), false},
      {0x10000 + 'E', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, IsSDChangeDrive(c.value)) << std::hex << c.value;
    char drive = '?';
    EXPECT_EQ(c.accepted, DecodeSDChange(c.value, &drive)) << std::hex << c.value;
    EXPECT_EQ(c.accepted ? static_cast<char>(c.value) : '?', drive) << std::hex << c.value;
  }
}

// Every program, tool and test names the windows and mutexes through these
// constants; the values are what programs of other builds look for.
TEST(CoreMessagesTest, TheProgramsAreFoundByTheirKnownNames) {
  struct Case {
    const char* name;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"core class", kCoreWindowClass, "OSTROVELLEEVCORE"},
      {"core title", kCoreWindowTitle, "Ostrovelle Core"},
      {"core mutex", kCoreMutexName, "MN_OstrovelleEV_Core"},
      {"framework class", kFrameworkWindowClass, "WFC-OstrovelleEVDefaultWindowClass"},
      {"launcher", kLauncherTitle, "Ostrovelle"},
      {"registration", kRegistrationTitle, "Ostrovelle UserEntry"},
      {"map notice", kMapNoticeTitle, "Ostrovelle Map"},
      {"info notice", kInfoNoticeTitle, "Ostrovelle Info"},
      {"music manual", kMusicManualTitle, "Ostrovelle Music Manual"},
      {"music setting", kMusicSettingTitle, "Ostrovelle Music Setting"},
      {"main start-up class", kMainStartupClass, "OSTROVELLEEVLAUNCHER"},
      {"main start-up title", kMainStartupTitle, "Ostrovelle "},
      {"music start-up class", kMusicStartupClass, "OSTROVELLEEVMUSIC"},
      {"music start-up title", kMusicStartupTitle, "Ostrovelle Music "},
      {"registered mutex", kMainRegisteredMutex, "MN_OstrovelleEV"},
      {"registration mutex", kMainRegistrationMutex, "MN_OstrovelleEV_Init"},
      {"manual mutex", kMusicManualMutex, "MN_OstrovelleEV_Music"},
      {"setting mutex", kMusicSettingMutex, "MN_OstrovelleEV_MusicSetting"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.expected, c.value) << c.name;
}

TEST(CoreMessagesTest, AnswerEventsAreGlobalAndTheirNoTwinsAddNo) {
  for (const char* yes : {kMapLicenseEvent, kMapDownloadEvent, kMapVerifyEvent, kMapProbeEvent}) {
    EXPECT_EQ(0u, std::string(yes).rfind("Global\\EVOVMap", 0)) << yes;
  }
  EXPECT_EQ("Global\\EVOVMapDownloadNo", std::string(kMapDownloadEvent) + kMapAnswerNoSuffix);
  EXPECT_STREQ("OVEVMapChargeDLProgress", kMapChargeDLProgress);
  EXPECT_STREQ("OVEVMapChargeTRProgress", kMapChargeTRProgress);
  EXPECT_EQ(32u, kMapChargeProgressSize);
}

}  // namespace

// The ids are kept once asked: the same as the system's, for every name and
// every asking, from any thread.
TEST(CoreMessagesTest, RegisteredIdsAreTheSystemsWhateverTheThread) {
  const char* const names[] = {kMsgNotifyProgress, kMsgMapProgress, kMsgNotifyFinish,
                               "OvCoreMessagesTest-OnlyHere"};
  for (const char* name : names) {
    const UINT system = RegisterWindowMessageA(name);
    ASSERT_NE(system, 0u) << name;
    EXPECT_EQ(RegisterOvMessage(name), system) << name;
    EXPECT_EQ(RegisterOvMessage(name), system) << name;
    UINT other_thread = 0;
    std::thread([&] { other_thread = RegisterOvMessage(std::string(name).c_str()); }).join();
    EXPECT_EQ(other_thread, system) << name;
  }
  EXPECT_EQ(RegisterOvMessage(nullptr), 0u);
}
