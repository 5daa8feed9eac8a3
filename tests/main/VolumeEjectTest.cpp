// Eject through a scripted device (the system here cannot dismount or eject)
// and the drive checks on a real test card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "launcher/VolumeEject.h"

namespace {

// Records every device call and answers as the test scripts it.
class CScriptedDevice final : public mainwin::CVolumeDevice {
 public:
  // The drive type DriveType reports. DRIVE_REMOVABLE leads EjectVolume through the whole eject,
  // DRIVE_CDROM also ejects but opens for reading only, and the types in the refusal test stop it
  // after this query.
  UINT type = DRIVE_REMOVABLE;
  // Each failed FSCTL_LOCK_VOLUME counts this down. With 19 the twentieth and last try succeeds;
  // with 1000 all twenty tries fail.
  int lock_failures = 0;  // locks that fail before one succeeds
  bool dismount_fails = false;
  bool close_fails = false;
  std::vector<std::string> calls;
  // The length of each Pause call in order. The tests expect one 500 ms pause after every failed
  // lock and none when the first lock succeeds.
  std::vector<DWORD> pauses;
  // Access mask of the last Open: GENERIC_READ | GENERIC_WRITE is expected for a removable card,
  // GENERIC_READ alone for a CD-ROM.
  DWORD opened_access = 0;

  UINT DriveType(const char* root) override {
    calls.push_back(std::string("type ") + root);
    return type;
  }
  HANDLE Open(const char* path, DWORD access) override {
    calls.push_back(std::string("open ") + path);
    opened_access = access;
    return kVolume;
  }
  // Every control code is recorded by name. A scripted failure sets ERROR_ACCESS_DENIED (5), which
  // EjectVolume logs as "ERR:0x00000005".
  bool Control(HANDLE volume, DWORD code, void*, DWORD) override {
    EXPECT_EQ(kVolume, volume);
    calls.push_back(Name(code));
    bool ok = true;
    if (code == FSCTL_LOCK_VOLUME && lock_failures > 0) {
      --lock_failures;
      ok = false;
    }
    if (code == FSCTL_DISMOUNT_VOLUME && dismount_fails) ok = false;
    if (!ok) SetLastError(ERROR_ACCESS_DENIED);
    return ok;
  }
  // A scripted close failure sets ERROR_INVALID_HANDLE, and the last eject case shows that it
  // alone makes EjectVolume return 0.
  bool Close(HANDLE volume) override {
    EXPECT_EQ(kVolume, volume);
    calls.push_back("close");
    if (close_fails) SetLastError(ERROR_INVALID_HANDLE);
    return !close_fails;
  }
  // Recorded instead of slept, so twenty retries cost the test no time.
  void Pause(DWORD ms) override { pauses.push_back(ms); }

  // The one handle Open ever returns; Control and Close expect it back, so a call on any other
  // handle fails the test.
  static inline const HANDLE kVolume = reinterpret_cast<HANDLE>(0x1234);

 private:
  // Short words let a whole call sequence compare as a vector of strings; an unlisted code becomes
  // "other", which no expected sequence contains.
  static std::string Name(DWORD code) {
    switch (code) {
      case FSCTL_LOCK_VOLUME:
        return "lock";
      case FSCTL_UNLOCK_VOLUME:
        return "unlock";
      case FSCTL_DISMOUNT_VOLUME:
        return "dismount";
      case IOCTL_STORAGE_EJECT_MEDIA:
        return "eject";
      case IOCTL_STORAGE_MEDIA_REMOVAL:
        return "removal";
      default:
        return "other";
    }
  }
};

class EjectTest : public ::testing::Test {
 protected:
  // EjectVolume talks to whatever device SetVolumeDevice installed; TearDown installs null so the
  // DriveTest cases below, which expect the system's own behaviour, do not meet this scripted
  // device.
  void SetUp() override { mainwin::SetVolumeDevice(&device_); }
  void TearDown() override { mainwin::SetVolumeDevice(nullptr); }
  CScriptedDevice device_;
  ovtest::CLogCapture log_;
};

using Calls = std::vector<std::string>;

TEST_F(EjectTest, ARemovableCardIsLockedDismountedEjectedAndClosed) {
  EXPECT_EQ(1, mainwin::EjectVolume('e'));
  // Root "e:\" is queried and "\\.\e:" opened; an unlock comes before the lock, and unlock then
  // close end the run after removal.
  EXPECT_EQ((Calls{"type e:\\", "open \\\\.\\e:", "unlock", "lock", "dismount", "eject", "removal",
                   "unlock", "close"}),
            device_.calls);
  EXPECT_EQ(static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE), device_.opened_access);
  EXPECT_TRUE(device_.pauses.empty());
}

TEST_F(EjectTest, ACdRomIsOpenedForReadingOnly) {
  device_.type = DRIVE_CDROM;
  EXPECT_EQ(1, mainwin::EjectVolume('F'));
  EXPECT_EQ(static_cast<DWORD>(GENERIC_READ), device_.opened_access);
}

TEST_F(EjectTest, OtherDriveTypesAreRefusedBeforeAnyHandleIsOpened) {
  for (const UINT type : {UINT{DRIVE_FIXED}, UINT{DRIVE_REMOTE}, UINT{DRIVE_NO_ROOT_DIR}}) {
    device_.type = type;
    device_.calls.clear();
    EXPECT_EQ(0, mainwin::EjectVolume('C'));
    // Only the type query happens for DRIVE_FIXED, DRIVE_REMOTE and DRIVE_NO_ROOT_DIR, so no
    // handle is ever opened or left open.
    EXPECT_EQ(Calls{"type C:\\"}, device_.calls) << type;
  }
  // The refusal log carries the drive type's number; 3 is DRIVE_FIXED.
  EXPECT_TRUE(log_.Contains("EjectVolume ボリューム種別NG (3)")) << log_.Text();
}

TEST_F(EjectTest, ALockThatNeverComesGivesUpAfterTwentyTriesAndLeavesTheVolumeMounted) {
  device_.lock_failures = 1000;
  EXPECT_EQ(0, mainwin::EjectVolume('e'));
  EXPECT_EQ(20u, device_.pauses.size());
  for (const DWORD pause : device_.pauses) EXPECT_EQ(500u, pause);
  // After the twentieth failed lock there is no dismount or eject, only the closing unlock and
  // close.
  Calls expected = {"type e:\\", "open \\\\.\\e:", "unlock"};
  expected.insert(expected.end(), 20, "lock");
  expected.insert(expected.end(), {"unlock", "close"});
  EXPECT_EQ(expected, device_.calls);
  EXPECT_TRUE(log_.Contains("DeviceIoControl - FSCTL_LOCK_VOLUME ERR:0x00000005")) << log_.Text();
}

TEST_F(EjectTest, ALockThatComesLateStillEjects) {
  // The successful twentieth lock needs no pause after it, so 19 failures give 19 pauses.
  device_.lock_failures = 19;
  EXPECT_EQ(1, mainwin::EjectVolume('e'));
  EXPECT_EQ(19u, device_.pauses.size());
}

TEST_F(EjectTest, AFailedDismountOrCloseIsNoEject) {
  device_.dismount_fails = true;
  EXPECT_EQ(0, mainwin::EjectVolume('e'));
  // A failed dismount skips eject and removal and goes straight to the closing unlock and close.
  EXPECT_EQ((Calls{"type e:\\", "open \\\\.\\e:", "unlock", "lock", "dismount", "unlock", "close"}),
            device_.calls);
  EXPECT_TRUE(log_.Contains("DeviceIoControl - FSCTL_DISMOUNT_VOLUME ERR:0x00000005"));

  device_.dismount_fails = false;
  device_.close_fails = true;
  EXPECT_EQ(0, mainwin::EjectVolume('e'));
}

// The system itself, on a card of the test prefix: Wine locks the volume but
// cannot dismount it, so the eject fails and the card stays usable.
TEST(DriveTest, TheSystemsEjectFailsHereAndLeavesTheCardUsable) {
  ovtest::CTestCard card;
  ASSERT_TRUE(card.IsValid());
  EXPECT_EQ(0, mainwin::EjectVolume(card.Letter()));
  EXPECT_TRUE(mainwin::CheckDriveWritable(card.Letter()));
}

TEST(DriveTest, AWritableCardLeavesNoTestFileBehind) {
  ovtest::CTestCard card;
  ASSERT_TRUE(card.IsValid());
  // A test file left over from an interrupted check is replaced, not a failure.
  ASSERT_TRUE(ovtest::WriteFileBytes(card.Path("WritableCheck.test"), "old"));
  // OR with 0x20 lower-cases an ASCII letter ('E' 0x45 becomes 'e' 0x65), so a lower-case drive
  // letter must work too.
  EXPECT_TRUE(mainwin::CheckDriveWritable(static_cast<char>(card.Letter() | 0x20)));
  // The check removes its own file afterwards, so the attribute query finds nothing.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(card.Path("WritableCheck.test").c_str()));
}

TEST(DriveTest, LettersOutsideTheAlphabetAreNeitherWritableNorMeasured) {
  // Each character lies just outside a letter range: '@' before 'A', '[' after 'Z', '`' before
  // 'a', '{' after 'z', plus NUL and a digit.
  for (const char drive : {'\0', '1', '@', '[', '`', '{'}) {
    EXPECT_FALSE(mainwin::CheckDriveWritable(drive)) << static_cast<int>(drive);
    EXPECT_EQ(0u, mainwin::GetDriveFreeSpace(drive)) << static_cast<int>(drive);
    EXPECT_EQ(INVALID_HANDLE_VALUE, mainwin::OpenVolume(drive)) << static_cast<int>(drive);
  }
}

TEST(DriveTest, FreeSpaceIsThatOfTheCardsVolume) {
  ovtest::CTestCard card;
  ASSERT_TRUE(card.IsValid());
  ULARGE_INTEGER available = {};
  ASSERT_TRUE(GetDiskFreeSpaceExA(card.Root().c_str(), &available, nullptr, nullptr));
  const uint64_t measured = mainwin::GetDriveFreeSpace(card.Letter());
  EXPECT_GT(measured, 0u);
  // Other processes write meanwhile; the two readings lie close together.
  const uint64_t difference =
      measured > available.QuadPart ? measured - available.QuadPart : available.QuadPart - measured;
  // Tolerance of 1 GiB (2^30 bytes) between the two readings.
  EXPECT_LT(difference, uint64_t{1} << 30);
  // A letter with no drive behind it.
  EXPECT_EQ(0u, mainwin::GetDriveFreeSpace('Q'));
}

}  // namespace
