// The retrying file operations: the pauses they would make (recorded, not
// made), the error they keep and the one line they log.
#include "ChunkedCopy.h"
#include "Folders.h"
#include "Handle.h"
#include "RetryTestSupport.h"
#include "SmallCardFolder.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "WinFileSystemLib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ovtest::CLogCapture;
using ovtest::CPauseRecorder;
using ovtest::CTempDir;
using ovtest::ReadFileOrEmpty;
using ovtest::WriteFileBytes;

// A call that never succeeds makes three tries and pauses 3000 ms after each one, the last
// included, so three pauses are recorded.
const std::vector<DWORD> kThreeUsualPauses = {3000, 3000, 3000};

// Opens an existing file directly, with no retries, to make a handle or a holder with chosen
// access and sharing.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD share) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

class RetryTest : public ::testing::Test {
 protected:
  CTempDir _dir;
  CLogCapture _log;
};

// Reading through a write-only handle fails with access denied on every try. The error is kept
// both in LastError and as the thread's last error, and the log line gives the requested size,
// sizeof(buffer) = 16.
TEST_F(RetryTest, ReadThatNeverSucceedsPausesAfterEveryTryAndKeepsTheError) {
  const std::string path = _dir.File("data.bin");
  ASSERT_TRUE(WriteFileBytes(path, "0123456789"));
  CFileHandle write_only(OpenFile(path, GENERIC_WRITE, 0));
  ASSERT_TRUE(write_only);
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  char buffer[16];
  DWORD read = 0;
  EXPECT_FALSE(fs.ReadFile_Recover(write_only.Get(), buffer, sizeof(buffer), &read, nullptr));
  EXPECT_EQ(kThreeUsualPauses, pauses.Pauses());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), fs.LastError());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(std::vector<std::string>{"ReadFile_Recover( ) - Error ERR:0x00000005 SIZE:16"},
            _log.Errors());
}

TEST_F(RetryTest, WriteThatNeverSucceedsLogsItsSize) {
  const std::string path = _dir.File("data.bin");
  ASSERT_TRUE(WriteFileBytes(path, "x"));
  CFileHandle read_only(OpenFile(path, GENERIC_READ, FILE_SHARE_READ));
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  DWORD written = 0;
  // Writing through a read-only handle fails on every try; the log line gives the 3 bytes asked
  // for.
  EXPECT_FALSE(fs.WriteFile_Recover(read_only.Get(), "abc", 3, &written, nullptr));
  EXPECT_EQ(kThreeUsualPauses, pauses.Pauses());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), fs.LastError());
  EXPECT_EQ(std::vector<std::string>{"WriteFile_Recover( ) - Error ERR:0x00000005 SIZE:3"},
            _log.Errors());
}

TEST_F(RetryTest, FlushWritesOutAFileAndKeepsTheErrorOfOneThatCannotBeOpened) {
  const std::string path = _dir.File("data.bin");
  ASSERT_TRUE(WriteFileBytes(path, "0123456789"));
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  // A flush that works makes no pause, writes no log line and leaves the contents as they were.
  EXPECT_TRUE(fs.FlushFile_Recover(path.c_str()));
  EXPECT_EQ(ReadFileOrEmpty(path), "0123456789");
  EXPECT_TRUE(pauses.Pauses().empty());
  EXPECT_TRUE(_log.Errors().empty());

  // Held by another open that shares nothing: every try fails.
  CFileHandle held(OpenFile(path, GENERIC_READ, 0));
  ASSERT_TRUE(held);
  EXPECT_FALSE(fs.FlushFile_Recover(path.c_str()));
  EXPECT_EQ(kThreeUsualPauses, pauses.Pauses());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), fs.LastError());
  // 0x20 is ERROR_SHARING_VIOLATION; the flush's log line names the path it could not open.
  EXPECT_EQ(std::vector<std::string>{"FlushFile_Recover( ) - Error ERR:0x00000020 PATH:" + path},
            _log.Errors());
}

// error is what LastError must hold after the failed open, and pause is the length expected for
// each of its three pauses.
struct OpenCase {
  const char* name;
  const char* relative;  // below the test folder; "exists" is there
  DWORD disposition;
  DWORD error;
  DWORD pause;
};

// Makes gtest print the case by its name instead of dumping its bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenFailureTest : public RetryTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFailureTest, PausesByDispositionAndErrorThenLogsThePath) {
  const OpenCase& c = GetParam();
  ASSERT_TRUE(WriteFileBytes(_dir.File("exists"), "x"));
  const std::string path = _dir.File(c.relative);
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  const CFileHandle h = fs.CreateFile_Recover(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_FALSE(h);
  EXPECT_EQ(std::vector<DWORD>(3, c.pause), pauses.Pauses());
  EXPECT_EQ(c.error, fs.LastError());
  // The log gives access and share in hex with no prefix: GENERIC_READ prints as 80000000 and
  // FILE_SHARE_READ as 1.
  EXPECT_EQ(std::vector<std::string>{FormatString(
                "CreateFile_Recover( ) - Error ERR:0x%08X PATH:%s ACCESS:80000000 SHARE:1",
                static_cast<unsigned>(c.error), path.c_str())},
            _log.Errors());
}

// The pause depends on the case: a missing file under OPEN_EXISTING pauses 500 ms, while a missing
// folder or CREATE_NEW over an existing file pauses the usual 3000 ms. The Japanese path fails as
// a missing folder and checks that the name survives into the log line.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(OpenCase{"MissingFileLooksAgainSoon", "missing.txt", OPEN_EXISTING,
                               ERROR_FILE_NOT_FOUND, 500},
                      OpenCase{"MissingFolderIsAnOrdinaryFailure", "nofolder\\missing.txt",
                               OPEN_EXISTING, ERROR_PATH_NOT_FOUND, 3000},
                      OpenCase{"CreateNewOverAnExistingFile", "exists", CREATE_NEW,
                               ERROR_FILE_EXISTS, 3000},
                      OpenCase{"JapaneseNameInTheLine", "表ソ\\ファイル.txt", OPEN_EXISTING,
                               ERROR_PATH_NOT_FOUND, 3000}),
    [](const ::testing::TestParamInfo<OpenCase>& p) { return std::string(p.param.name); });

TEST_F(RetryTest, OpenThatSucceedsAtTheSecondTryLogsNothing) {
  const std::string path = _dir.File("busy.txt");
  ASSERT_TRUE(WriteFileBytes(path, "x"));
  CFileHandle holder(OpenFile(path, GENERIC_READ, 0));
  ASSERT_TRUE(holder);
  // The holder shares nothing, so the first try fails; the pause callback releases it, and the
  // second try succeeds. That leaves one recorded pause, LastError 0 and no log line.
  CPauseRecorder pauses([&](int) { holder.Reset(); });
  CWinFileSystemLib fs;
  CFileHandle opened(fs.CreateFile_Recover(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(opened);
  EXPECT_EQ(std::vector<DWORD>{3000}, pauses.Pauses());
  EXPECT_EQ(0u, fs.LastError());
  EXPECT_TRUE(_log.Errors().empty());
}

TEST_F(RetryTest, CardFileHeldByAnotherProgramGivesUpWithTheSharingError) {
  ovtest::CTestCard card;
  ASSERT_TRUE(card.IsValid());
  const std::string path = card.Path("PC\\SDINFO.DAT");
  ASSERT_TRUE(CreateDirectories(card.Path("PC")));
  ASSERT_TRUE(WriteFileBytes(path, "card"));
  CFileHandle holder(OpenFile(path, GENERIC_READ | GENERIC_WRITE, 0));
  ASSERT_TRUE(holder);
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  // A write open of a card file held with no sharing fails all three tries; GENERIC_WRITE is
  // logged as 40000000 and the share as 0.
  const CFileHandle h = fs.CreateFile_Recover(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_FALSE(h);
  EXPECT_EQ(kThreeUsualPauses, pauses.Pauses());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), fs.LastError());
  EXPECT_EQ(std::vector<std::string>{FormatString(
                "CreateFile_Recover( ) - Error ERR:0x00000020 PATH:%s ACCESS:40000000 SHARE:0",
                path.c_str())},
            _log.Errors());
}

// A file to be made or replaced (opened with CREATE_ALWAYS, or copied
// without failing on an existing target) is made where its name is free and
// replaced whole where it is taken, nothing of the old file's end left; a
// copy that must not replace leaves the old file as it was.
TEST_F(RetryTest, MadeOrReplacedFilesAreNewOrReplacedWhole) {
  const std::string source = _dir.File("source.bin");
  ASSERT_TRUE(WriteFileBytes(source, "new"));
  // The same steps run once with the names free and once with them already taken by a longer file.
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "name taken" : "name free");
    const std::string opened = _dir.File("opened.bin");
    const std::string copied = _dir.File("copied.bin");
    const std::string kept = _dir.File("kept.bin");
    // Results are ignored because in the first round the files may not exist yet.
    DeleteFileA(opened.c_str());
    DeleteFileA(copied.c_str());
    ASSERT_TRUE(WriteFileBytes(kept, "an older, longer file"));
    if (taken) {
      ASSERT_TRUE(WriteFileBytes(opened, "an older, longer file"));
      ASSERT_TRUE(WriteFileBytes(copied, "an older, longer file"));
    }
    CWinFileSystemLib fs;
    {
      CFileHandle file = fs.CreateFile_Recover(opened.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_TRUE(file);
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(file.Get(), "new", 3, &written, nullptr));
    }
    // "new" over the longer old text shows that nothing of the old file's end is left.
    EXPECT_EQ("new", ReadFileOrEmpty(opened));
    EXPECT_TRUE(fs.CopyFile_Recover(source.c_str(), copied.c_str(), FALSE));
    EXPECT_EQ("new", ReadFileOrEmpty(copied));
    // The recorder is made only here, so the copy that must fail records its pauses instead of
    // waiting nine seconds.
    CPauseRecorder pauses;
    EXPECT_FALSE(fs.CopyFile_Recover(source.c_str(), kept.c_str(), TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), fs.LastError());
    EXPECT_EQ("an older, longer file", ReadFileOrEmpty(kept));
  }
}

// Wide paths work directly, while the error line is expected in narrow form, matching the narrow
// _dir.File paths.
TEST_F(RetryTest, WidePathWorksAndIsLoggedInTheAnsiCodePage) {
  const std::wstring folder = ToWide(_dir.Path());
  CWinFileSystemLib fs;
  CFileHandle created(fs.CreateFile_Recover((folder + L"表ソ.txt").c_str(), GENERIC_WRITE, 0,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(created);
  EXPECT_TRUE(PathFileExists(_dir.File("表ソ.txt")));
  created.Reset();
  // The recorder comes after the create, which succeeded, so only the failed move's pauses are
  // recorded; 0x2 is the missing source.
  CPauseRecorder pauses;
  EXPECT_FALSE(
      fs.MoveFileEx_Recover((folder + L"ない.txt").c_str(), (folder + L"表ソ2.txt").c_str(), 0));
  EXPECT_EQ(std::vector<std::string>{FormatString(
                "MoveFileEx_Recover( ) - Error ERR:0x00000002 SRC:%s DST:%s",
                _dir.File("ない.txt").c_str(), _dir.File("表ソ2.txt").c_str())},
            _log.Errors());
}

TEST_F(RetryTest, SignalledAbortEventCutsEveryPauseShort) {
  // The real pauses here: three of 3000 ms would take nine seconds.
  CHandle abort_event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  CWinFileSystemLib fs(abort_event.Get());
  EXPECT_EQ(abort_event.Get(), fs.AbortEvent());
  const DWORD start = GetTickCount();
  const CFileHandle h = fs.CreateFile_Recover(_dir.File("nofolder\\x").c_str(), GENERIC_READ, 0,
                                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(h);
  // The 2000 ms bound is well under the nine seconds the three full pauses would take.
  EXPECT_LT(GetTickCount() - start, 2000u);
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), fs.LastError());
  EXPECT_EQ(1u, _log.Errors().size());
}

TEST(RetryPause, RealPauseWaitsOnTheEventAndKeepsTheThreadsError) {
  CHandle unset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  SetLastError(1234);
  const ovtest::CStopwatch event_wait;
  // An event that is never set makes RealPause wait the full 100 ms (90 allows for timer
  // granularity) and leaves the thread's last error, 1234, as it was.
  retrytest::RealPause(unset.Get(), 100);
  EXPECT_GE(event_wait.Ms(), 90u);
  EXPECT_EQ(1234u, GetLastError());
  const ovtest::CStopwatch plain_wait;
  // With no event it still waits the full time.
  retrytest::RealPause(nullptr, 100);
  EXPECT_GE(plain_wait.Ms(), 90u);
}

TEST_F(RetryTest, PausesWaitOnTheHoldersAbortEvent) {
  CHandle abort_event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  CPauseRecorder pauses;
  CWinFileSystemLib fs(abort_event.Get());
  // Copying a missing source fails, and each of the three pauses is handed the abort event the fs
  // was built with.
  EXPECT_FALSE(fs.CopyFile_Recover(_dir.File("a").c_str(), _dir.File("b").c_str(), FALSE));
  EXPECT_EQ(std::vector<HANDLE>(3, abort_event.Get()), pauses.Events());
}

// The plain copy and the chunked one, each asked to keep an existing target.
struct CopyCase {
  const char* name;
  // Each case adapts its copy to one signature: fail_if_exists becomes TRUE or FALSE for
  // CopyFile_Recover and COPY_FILE_FAIL_IF_EXISTS or 0 for CopyFileEx_Recover.
  BOOL(*copy)
  (CWinFileSystemLib& fs, const std::string& source, const std::string& target,
   bool fail_if_exists);
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyOverExistingTest : public RetryTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyOverExistingTest, FailIfExistsFailsThreeTimesAndLeavesTheTarget) {
  const CopyCase& c = GetParam();
  const std::string source = _dir.File("source.txt");
  const std::string target = _dir.File("target.txt");
  ASSERT_TRUE(WriteFileBytes(source, "new"));
  ASSERT_TRUE(WriteFileBytes(target, "old"));
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  EXPECT_FALSE(c.copy(fs, source, target, true));
  EXPECT_EQ(kThreeUsualPauses, pauses.Pauses());
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), fs.LastError());
  EXPECT_EQ("old", ReadFileOrEmpty(target));
  // The log line begins with the case's own name as the function; 0x50 is ERROR_FILE_EXISTS.
  EXPECT_EQ(std::vector<std::string>{FormatString("%s( ) - Error ERR:0x00000050 SRC:%s DST:%s",
                                                  c.name, source.c_str(), target.c_str())},
            _log.Errors());
  // The same copy without the keep flag then replaces the target.
  EXPECT_TRUE(c.copy(fs, source, target, false));
  EXPECT_EQ("new", ReadFileOrEmpty(target));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyOverExistingTest,
    ::testing::Values(CopyCase{"CopyFile_Recover",
                               [](CWinFileSystemLib& fs, const std::string& from,
                                  const std::string& to, bool keep) {
                                 return fs.CopyFile_Recover(from.c_str(), to.c_str(),
                                                            keep ? TRUE : FALSE);
                               }},
                      CopyCase{"CopyFileEx_Recover",
                               [](CWinFileSystemLib& fs, const std::string& from,
                                  const std::string& to, bool keep) {
                                 return fs.CopyFileEx_Recover(from.c_str(), to.c_str(), nullptr,
                                                              nullptr, nullptr,
                                                              keep ? COPY_FILE_FAIL_IF_EXISTS : 0);
                               }}),
    [](const ::testing::TestParamInfo<CopyCase>& p) { return std::string(p.param.name); });

// The two copies that pause as copies do, onto a card with no byte left
// (a small tmpfs): no retry can make room, so the first failed try is the
// last, and nothing of the copy stays on the card.
struct FullCardCopyCase {
  const char* name;
  BOOL (*copy)(CWinFileSystemLib& fs, const std::wstring& source, const std::wstring& target);
};

void PrintTo(const FullCardCopyCase& c, std::ostream* os) { *os << c.name; }

class FullCardCopyTest : public RetryTest,
                         public ::testing::WithParamInterface<FullCardCopyCase> {};

TEST_P(FullCardCopyTest, GivesUpAtTheFirstTry) {
  const std::wstring card = ToWide(_dir.File("card"));
  // Tests skip where no small card can be mounted; FillUp then takes the room left, so the
  // 16384-byte source cannot fit.
  ovtest::CSmallCardFolder small(card, 64);
  if (!small.Mounted()) GTEST_SKIP() << "no small card: " << small.Why();
  ASSERT_TRUE(small.FillUp(L"filler.bin"));
  const std::string source = _dir.File("song.mp3");
  ASSERT_TRUE(WriteFileBytes(source, std::string(16384, 's')));
  const std::wstring target = card + L"\\song.mp3";
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  EXPECT_FALSE(GetParam().copy(fs, ToWide(source), target));
  // No pause at all is recorded: the disk-full failure ends the copy at its first try.
  EXPECT_EQ(std::vector<DWORD>{}, pauses.Pauses());
  EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), fs.LastError());
  // GetFileAttributesW gives INVALID_FILE_ATTRIBUTES for a path that does not exist, so neither
  // the target nor the .TMP name may remain.
  for (const std::wstring& left : {target, target + L".TMP"}) {
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(left.c_str())) << ToMultiByte(left);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, FullCardCopyTest,
    ::testing::Values(FullCardCopyCase{"CopyFileEx_Recover",
                                       [](CWinFileSystemLib& fs, const std::wstring& from,
                                          const std::wstring& to) {
                                         return fs.CopyFileEx_Recover(from.c_str(), to.c_str(),
                                                                      nullptr, nullptr, nullptr, 0);
                                       }},
                      FullCardCopyCase{"CopyFileExAndRename_Recover",
                                       [](CWinFileSystemLib& fs, const std::wstring& from,
                                          const std::wstring& to) {
                                         // The copy goes to the .TMP name first, with the final
                                         // name given as the target after it; the renamed flag is
                                         // not checked here.
                                         BOOL renamed = FALSE;
                                         return fs.CopyFileExAndRename_Recover(
                                             from.c_str(), (to + L".TMP").c_str(), to.c_str(),
                                             nullptr, nullptr, nullptr, &renamed);
                                       }}),
    [](const ::testing::TestParamInfo<FullCardCopyCase>& p) { return std::string(p.param.name); });

// Deleting a missing file, by narrow or wide name, and removing a missing folder each succeed
// without any pause or log line.
TEST_F(RetryTest, DeletionsOfMissingPathsSucceedWithoutATry) {
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  EXPECT_TRUE(fs.DeleteFile_Recover(_dir.File("missing.txt").c_str()));
  EXPECT_TRUE(fs.DeleteFile_Recover(ToWide(_dir.File("missing.txt")).c_str()));
  EXPECT_TRUE(fs.RemoveDirectory_Recover(_dir.File("missing").c_str()));
  EXPECT_TRUE(pauses.Pauses().empty());
  EXPECT_TRUE(_log.Errors().empty());
}

TEST_F(RetryTest, DeletionOfAFileInUseFailsAndNamesIt) {
  const std::string path = _dir.File("in use.txt");
  ASSERT_TRUE(WriteFileBytes(path, "x"));
  // The holder shares reading only, so deleting fails with a sharing violation on each try. This
  // log line labels the path "File:", not "PATH:", and once the holder is released the delete
  // succeeds.
  CFileHandle holder(OpenFile(path, GENERIC_READ, FILE_SHARE_READ));
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  EXPECT_FALSE(fs.DeleteFile_Recover(path.c_str()));
  EXPECT_EQ(kThreeUsualPauses, pauses.Pauses());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), fs.LastError());
  EXPECT_EQ(std::vector<std::string>{FormatString(
                "DeleteFile_Recover( ) - Error ERR:0x00000020 File:%s", path.c_str())},
            _log.Errors());
  holder.Reset();
  EXPECT_TRUE(fs.DeleteFile_Recover(path.c_str()));
  EXPECT_FALSE(PathFileExists(path));
}

TEST_F(RetryTest, RemovingAFolderThatIsNotEmptyFails) {
  const std::string folder = _dir.File("full");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(folder + "\\f", "x"));
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  EXPECT_FALSE(fs.RemoveDirectory_Recover(folder.c_str()));
  EXPECT_EQ(kThreeUsualPauses, pauses.Pauses());
  // 0x91 is ERROR_DIR_NOT_EMPTY; the folder and the file in it both stay.
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), fs.LastError());
  ASSERT_EQ(1u, _log.Errors().size());
  EXPECT_EQ(
      FormatString("RemoveDirectory_Recover( ) - Error ERR:0x00000091 PATH:%s", folder.c_str()),
      _log.Errors()[0]);
}

TEST_F(RetryTest, MoveReplacesWithTheGivenFlags) {
  const std::string source = _dir.File("a.txt");
  const std::string target = _dir.File("b.txt");
  ASSERT_TRUE(WriteFileBytes(source, "a"));
  ASSERT_TRUE(WriteFileBytes(target, "b"));
  CWinFileSystemLib fs;
  // The flags are passed through to the move, so MOVEFILE_REPLACE_EXISTING lets it replace b.txt.
  EXPECT_TRUE(fs.MoveFileEx_Recover(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ("a", ReadFileOrEmpty(target));
  EXPECT_FALSE(PathFileExists(source));
}

// --- Folder trees ---

class RemoveTreeTest : public RetryTest {
 protected:
  // root\a.txt, root\empty\, root\sub\b.txt, root\sub\deep\c.txt
  std::string MakeTree(const std::string& name) {
    const std::string root = _dir.File(name);
    EXPECT_TRUE(CreateDirectories(root + "\\empty"));
    EXPECT_TRUE(CreateDirectories(root + "\\sub\\deep"));
    EXPECT_TRUE(WriteFileBytes(root + "\\a.txt", "a"));
    EXPECT_TRUE(WriteFileBytes(root + "\\sub\\b.txt", "b"));
    EXPECT_TRUE(WriteFileBytes(root + "\\sub\\deep\\c.txt", "c"));
    return root;
  }
};

TEST_F(RemoveTreeTest, RemovesEverythingAndTheFolderItself) {
  const std::string root = MakeTree("tree");
  CWinFileSystemLib fs;
  // TRUE removes the root as well as everything under it, with no error logged.
  EXPECT_TRUE(fs.RemoveDirectoryAll_RecoverA(root.c_str(), TRUE));
  EXPECT_FALSE(PathFileExists(root));
  EXPECT_TRUE(_log.Errors().empty());
}

TEST_F(RemoveTreeTest, KeepsTheFolderWhenAskedTo) {
  const std::string root = MakeTree("tree");
  CWinFileSystemLib fs;
  // A trailing backslash is accepted. FALSE keeps the root but empties it, empty subfolders
  // included.
  EXPECT_TRUE(fs.RemoveDirectoryAll_Recover((root + "\\").c_str(), FALSE));
  EXPECT_TRUE(PathIsDirectory(root));
  EXPECT_EQ(0u, GetFolderTreeSize(root));
  EXPECT_FALSE(PathFileExists(root + "\\empty"));
}

TEST_F(RemoveTreeTest, WideTreeWithJapaneseNames) {
  const std::string root = _dir.File("表ソ");
  ASSERT_TRUE(CreateDirectories(root + "\\ソフト"));
  ASSERT_TRUE(WriteFileBytes(root + "\\ソフト\\表.txt", "x"));
  CWinFileSystemLib fs;
  EXPECT_TRUE(fs.RemoveDirectoryAll_RecoverW(ToWide(root).c_str(), TRUE));
  EXPECT_FALSE(PathFileExists(root));
}

// A missing root fails at the listing before any try, so there is no pause. The logged path has a
// backslash added after it, and 0x3 is ERROR_PATH_NOT_FOUND.
TEST_F(RemoveTreeTest, MissingFolderIsAListingFailure) {
  const std::string missing = _dir.File("missing");
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  EXPECT_FALSE(fs.RemoveDirectoryAll_RecoverA(missing.c_str(), TRUE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), fs.LastError());
  EXPECT_EQ(
      std::vector<std::string>{FormatString(
          "RemoveDirectoryAll_RecoverA( ) - Error ERR:0x00000003 PATH:%s\\", missing.c_str())},
      _log.Errors());
  EXPECT_TRUE(pauses.Pauses().empty());
  // The wide form logs its own line under its own name.
  EXPECT_FALSE(fs.RemoveDirectoryAll_RecoverW(ToWide(missing).c_str(), TRUE));
  EXPECT_EQ(2u, _log.Errors().size());
  EXPECT_EQ(0u, _log.Errors()[1].find("RemoveDirectoryAll_RecoverW( ) - Error"));
}

// Only the held c.txt survives among the files: a.txt, b.txt and the empty folder go, while the
// folders holding c.txt are left non-empty, which leaves ERROR_DIR_NOT_EMPTY as the last error.
TEST_F(RemoveTreeTest, OneFileInUseStopsOnlyTheFoldersAboveIt) {
  const std::string root = MakeTree("tree");
  CFileHandle holder(OpenFile(root + "\\sub\\deep\\c.txt", GENERIC_READ, FILE_SHARE_READ));
  ASSERT_TRUE(holder);
  CPauseRecorder pauses;
  CWinFileSystemLib fs;
  EXPECT_FALSE(fs.RemoveDirectoryAll_RecoverA(root.c_str(), TRUE));
  EXPECT_TRUE(PathFileExists(root + "\\sub\\deep\\c.txt"));
  EXPECT_FALSE(PathFileExists(root + "\\a.txt"));
  EXPECT_FALSE(PathFileExists(root + "\\empty"));
  EXPECT_FALSE(PathFileExists(root + "\\sub\\b.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), fs.LastError());
  // The file, then deep, sub and the root each fail their three tries.
  EXPECT_EQ(4u * 3u, pauses.Pauses().size());
  EXPECT_EQ(4u, _log.Errors().size());
}

}  // namespace
