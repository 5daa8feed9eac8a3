// The manual music library without a worker: the percentage rule, the copy
// through ".TMP", the listing's rules, and the operation-status record.
#include <gtest/gtest.h>

#include "Folders.h"
#include "manual/MusicFileLibManual.h"
#include "MusicTestSupport.h"
#include "manual/OperationManager.h"
#include "StringUtil.h"
#include "TestSupport.h"

using musictest::FileExistsW;
using musictest::MakeMp3;
using musictest::WriteFileW;

namespace {

// One row of the percentage table: the bytes or files done, the whole they belong to, and the
// percent the rule must give; name becomes the instance's name through ovtest::CaseName.
struct PercentCase {
  const char* name;
  uint64_t done;
  uint64_t whole;
  int percent;
};

class ProgressPercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercentTest, FollowsTheRule) {
  EXPECT_EQ(GetParam().percent, ovmusic::ProgressPercent(GetParam().done, GetParam().whole));
}

// The expected values trace the rule: a whole of zero gives 0 whatever is done; a whole of at most
// 100 multiplies first (1 of 3 is 100/3 = 33); a larger whole is first cut to its hundredth (199
// of 200 is 199 / 2 = 99). The hundredth rounds down: 150 of 299 divides by 2, not 2.99, so 75
// rather than the exact 50.
INSTANTIATE_TEST_SUITE_P(Rule, ProgressPercentTest,
                         ::testing::Values(PercentCase{"NothingToDo", 5, 0, 0},
                                           PercentCase{"SmallWholeMultipliesFirst", 1, 3, 33},
                                           PercentCase{"SmallWholeDone", 3, 3, 100},
                                           PercentCase{"HundredExactly", 57, 100, 57},
                                           PercentCase{"JustOverAHundredDividesTheWhole", 100, 101,
                                                       100},
                                           PercentCase{"LargeWholeDividesFirst", 199, 200, 99},
                                           PercentCase{"HundredthRoundsDown", 150, 299, 75},
                                           PercentCase{"Gigabytes", 3ull << 30, 4ull << 30, 75},
                                           PercentCase{"Start", 0, 1000, 0}),
                         ovtest::CaseName());

// File counts may be negative, and a whole of zero or below gives 0. With 150 files the hundredth
// is 150 / 100 = 1, so 3 files done is 3 / 1 = 3.
TEST(ProgressPercentFilesTest, NegativeOrNoFilesGiveZero) {
  EXPECT_EQ(0, ovmusic::ProgressPercent(1, 0));
  EXPECT_EQ(0, ovmusic::ProgressPercent(1, -3));
  EXPECT_EQ(50, ovmusic::ProgressPercent(1, 2));
  EXPECT_EQ(3, ovmusic::ProgressPercent(3, 150)) << "150 files: a hundredth is one file";
}

// Each test gets its own temporary folder and log capture. _base must stay declared after _dir,
// because members are initialized in declaration order and _base reads _dir's path.
class ManualLibTest : public ::testing::Test {
 protected:
  std::wstring Path(const std::wstring& relative) const { return _base + relative; }

  ovtest::CTempDir _dir;
  ovtest::CLogCapture _log;
  const std::wstring _base = ToWide(_dir.Path());
};

// The job is 9 bytes, the length of "new bytes", so one whole copy makes DoneBytes 9 and the
// percent 9 of 9, which is 100. The stale "a.mp3.TMP" must not block the copy and must not be left
// behind.
TEST_F(ManualLibTest, CopyReplacesTheDestinationAndAStaleTemporaryFile) {
  ASSERT_TRUE(WriteFileW(Path(L"pc\\a.mp3"), "new bytes"));
  ASSERT_TRUE(WriteFileW(Path(L"sd\\a.mp3"), "old"));
  ASSERT_TRUE(WriteFileW(Path(L"sd\\a.mp3.TMP"), "stale"));
  ovmusic::CMusicFileLibManual lib(Path(L"pc"), Path(L"sd"), nullptr, 9);
  EXPECT_TRUE(lib.TransferFile(Path(L"pc\\a.mp3"), Path(L"sd\\a.mp3")));
  EXPECT_EQ("new bytes", ovtest::ReadFileOrEmpty(ToMultiByte(Path(L"sd\\a.mp3"))));
  EXPECT_FALSE(FileExistsW(Path(L"sd\\a.mp3.TMP")));
  EXPECT_EQ(9u, lib.DoneBytes());
  EXPECT_EQ(100, lib.LastPercent());
}

// A missing source fails before any bytes are counted: no library error code is set and the job's
// 50 bytes are not reduced.
TEST_F(ManualLibTest, MissingSourceFailsWithoutTouchingTheJob) {
  ovmusic::CMusicFileLibManual lib(Path(L"pc"), Path(L"sd"), nullptr, 50);
  EXPECT_FALSE(lib.TransferFile(Path(L"pc\\gone.mp3"), Path(L"sd\\gone.mp3")));
  EXPECT_EQ(0u, lib.GetErrorCode());
  EXPECT_EQ(50u, lib.TotalBytes());
  EXPECT_TRUE(_log.Contains("ファイルが存在しません。["));
}

// A failed copy takes the source's size out of the job, 15 - 5 = 10, and records the platform
// error. The destination folder is not created.
TEST_F(ManualLibTest, FailedCopyLeavesNoTemporaryFileAndShrinksTheJob) {
  ASSERT_TRUE(WriteFileW(Path(L"pc\\a.mp3"), "12345"));
  // The destination's folder does not exist: the copy cannot be made.
  ovmusic::CMusicFileLibManual lib(Path(L"pc"), Path(L"sd"), nullptr, 15);
  EXPECT_FALSE(lib.TransferFile(Path(L"pc\\a.mp3"), Path(L"nowhere\\a.mp3")));
  EXPECT_EQ(10u, lib.TotalBytes());
  EXPECT_NE(0u, lib.GetSystemError());
  EXPECT_FALSE(FileExistsW(Path(L"nowhere")));
}

// The extension test ignores case (b.MP3 is listed), while notes.txt and the file in Sub are left
// out. With a maximum of 2 the listing stops at two files and still returns true, leaving error
// code 4 in place of 0.
TEST_F(ManualLibTest, ListsOnlyMusicFilesOfTheFolderUpToTheMaximum) {
  for (const wchar_t* name : {L"a.mp3", L"b.MP3", L"c.mp3"}) {
    ASSERT_TRUE(WriteFileW(Path(L"pc\\") + name, MakeMp3()));
  }
  ASSERT_TRUE(WriteFileW(Path(L"pc\\notes.txt"), "x"));
  ASSERT_TRUE(WriteFileW(Path(L"pc\\Sub\\d.mp3"), MakeMp3()));
  ovmusic::CMusicFileLibManual lib(L"", L"", nullptr);
  libmusic::CMusicFileInfoList list;
  EXPECT_TRUE(lib.GetFileList(Path(L"pc").c_str(), &list, 1, 1000));
  EXPECT_EQ(3u, list.Size());
  EXPECT_EQ(0u, lib.GetErrorCode());

  ovmusic::CMusicFileLibManual limited(L"", L"", nullptr);
  libmusic::CMusicFileInfoList two;
  EXPECT_TRUE(limited.GetFileList(Path(L"pc").c_str(), &two, 1, 2));
  EXPECT_EQ(2u, two.Size());
  EXPECT_EQ(4u, limited.GetErrorCode());
}

// A null folder is refused with the bad-argument code, and the log line carries that code in hex.
TEST_F(ManualLibTest, ListingRefusesAMissingFolderArgument) {
  ovmusic::CMusicFileLibManual lib(L"", L"", nullptr);
  libmusic::CMusicFileInfoList list;
  EXPECT_FALSE(lib.GetFileList(nullptr, &list, 1, 1000));
  EXPECT_EQ(static_cast<DWORD>(libmusic::kMusicErrorBadArgument), lib.GetErrorCode());
  EXPECT_TRUE(_log.Contains("引数が不正です。[00000057]"));
}

// Each file is grown to its size by moving the file pointer and setting the end of file, so no
// bytes need writing. A file of exactly kMaxListedFileSize is still listed; one byte more leaves
// it out.
TEST_F(ManualLibTest, ListingSkipsFilesOverTheSizeLimit) {
  const std::string mp3 = MakeMp3();
  ASSERT_TRUE(WriteFileW(Path(L"pc\\fits.mp3"), mp3));
  ASSERT_TRUE(WriteFileW(Path(L"pc\\big.mp3"), mp3));
  for (const auto& file : {std::make_pair(L"fits.mp3", ovmusic::kMaxListedFileSize),
                           std::make_pair(L"big.mp3", ovmusic::kMaxListedFileSize + 1)}) {
    HANDLE handle = CreateFileW((Path(L"pc\\") + file.first).c_str(), GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(file.second);
    EXPECT_TRUE(SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle));
    CloseHandle(handle);
  }
  ovmusic::CMusicFileLibManual lib(L"", L"", nullptr);
  libmusic::CMusicFileInfoList list;
  EXPECT_TRUE(lib.GetFileList(Path(L"pc").c_str(), &list, 1, 1000));
  ASSERT_EQ(1u, list.Size());
  EXPECT_EQ(L"fits.mp3", list[0].file_name);
}

// Start sets an operation's bit and End clears only that bit, so 0x10 | 0x01 = 0x11, then 0x01.
// The log records the whole status word after each change.
TEST(OperationManagerTest, KeepsOneBitPerOperation) {
  ovtest::CLogCapture log;
  ovmusic::COperationManager operations;
  operations.Start(0x10);
  operations.Start(0x01);
  EXPECT_EQ(0x11u, operations.Status());
  operations.End(0x10);
  EXPECT_EQ(0x01u, operations.Status());
  EXPECT_TRUE(operations.IsRunning(0x01));
  EXPECT_FALSE(operations.IsRunning(0x10));
  EXPECT_TRUE(log.Contains("Operation Status <Start> [00000011]"));
  EXPECT_TRUE(log.Contains("Operation Status <End> [00000001]"));
}

}  // namespace
