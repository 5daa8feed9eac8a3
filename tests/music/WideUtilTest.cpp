// The wide path helpers: canonical paths, the folder-tree deletion (missing
// folder, locked and read-only files, long paths, links, names sharing a
// start) and the start of programs and documents, with a planted program
// that a blank in a path must never start.
#include <gtest/gtest.h>

#include "Folders.h"
#include "Handle.h"
#include "MusicTestSupport.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "WideUtil.h"

using musictest::FileExistsW;
using musictest::WriteFileW;

namespace {

// The first entry of a folder besides "." and ".."; empty for none.
std::wstring FirstEntry(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  CFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  // A failed search gives "(not listed)" rather than empty text, so a test that expects an empty
  // folder fails when the folder is missing or cannot be read, instead of passing.
  if (!find) return L"(not listed)";
  // The search lists every entry, "." and ".." included; the loop skips those two and returns the
  // first other name it meets.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") return name;
  } while (FindNextFileW(find.Get(), &found));
  // Only "." and ".." were found, so the folder counts as empty.
  return std::wstring();
}

// Each test gets its own temporary folder, and Path joins a relative name straight onto that
// folder's wide path.
class WideUtilTest : public ::testing::Test {
 protected:
  std::wstring Path(const std::wstring& relative) const { return _base + relative; }

  ovtest::CTempDir _dir;
  // This initializer reads _dir, which works only because _dir is declared above _base and so is
  // built first.
  const std::wstring _base = ToWide(_dir.Path());
};

// The name field labels each case through ovtest::CaseName(); in is the path given and out is the
// text expected back.
struct CanonicalCase {
  const char* name;
  const wchar_t* in;
  const wchar_t* out;
};

class CanonicalizeTest : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalizeTest, ResolvesDotParts) {
  EXPECT_EQ(std::wstring(GetParam().out), ovmusic::CanonicalizePathW(GetParam().in));
}

// In "E:\AV\MUSIC\Rock\..\Pop" the ".." removes Rock, giving "E:\AV\MUSIC\Pop"; the last case
// shows that ".." may climb out of the music folder, with no limit kept.
INSTANTIATE_TEST_SUITE_P(
    Paths, CanonicalizeTest,
    ::testing::Values(CanonicalCase{"Plain", L"E:\\AV\\MUSIC", L"E:\\AV\\MUSIC"},
                      CanonicalCase{"DotDot", L"E:\\AV\\MUSIC\\Rock\\..\\Pop",
                                    L"E:\\AV\\MUSIC\\Pop"},
                      CanonicalCase{"Dot", L"E:\\AV\\.\\MUSIC", L"E:\\AV\\MUSIC"},
                      CanonicalCase{"AboveTheMusicFolder", L"E:\\AV\\MUSIC\\..", L"E:\\AV"}),
    ovtest::CaseName());

// Long paths are resolved as short ones are: left as they were, their ".."
// parts would walk past every test of where a path lies.
TEST(CanonicalizeLongTest, LongPathsAreResolvedToo) {
  // The 400-character folder and its ".." cancel out, leaving "C:\b", although the input is about
  // 407 characters, well past MAX_PATH.
  EXPECT_EQ(L"C:\\b", ovmusic::CanonicalizePathW(L"C:\\" + std::wstring(400, L'a') + L"\\..\\b"));
  std::wstring detour = L"C:\\";
  // Sixty repeats of the five characters "x\..\" plus "C:\" make 303 characters; the assertion
  // below confirms the input really exceeds MAX_PATH before the result is judged.
  for (int i = 0; i < 60; ++i) detour += L"x\\..\\";
  ASSERT_GE(detour.size(), static_cast<size_t>(MAX_PATH));
  EXPECT_EQ(L"C:\\windows\\system32", ovmusic::CanonicalizePathW(detour + L"windows\\system32"));
  // A single "." part inside a path longer than MAX_PATH must also be dropped.
  const std::wstring deep = L"E:\\AV\\MUSIC\\" + std::wstring(300, L'm') + L"\\.\\x.mp3";
  EXPECT_EQ(L"E:\\AV\\MUSIC\\" + std::wstring(300, L'm') + L"\\x.mp3",
            ovmusic::CanonicalizePathW(deep));
}

// Beyond the longest path the system takes, or behind the long-path prefix
// (which turns the resolving of ".." parts off on Windows): the path comes
// back resolved or not at all, never with its ".." parts.
TEST(CanonicalizeLongTest, NothingComesBackWithItsDotParts) {
  // The first input is longer than any path the system accepts; the second carries the "\\?\"
  // prefix, behind which ".." parts are not resolved on their own.
  const std::wstring inputs[] = {
      L"C:\\" + std::wstring(40000, L'a') + L"\\..\\windows\\system32",
      L"\\\\?\\C:\\" + std::wstring(300, L'a') + L"\\..\\windows\\system32"};
  for (const std::wstring& in : inputs) {
    const std::wstring out = ovmusic::CanonicalizePathW(in);
    // Streaming the input's size shows which of the two inputs failed.
    EXPECT_EQ(std::wstring::npos, out.find(L"\\..")) << in.size();
    // An empty result counts as a refusal and is accepted; otherwise the last 19 characters must
    // be exactly "C:\windows\system32", which leaves room for a prefix kept in front.
    if (!out.empty()) {
      EXPECT_EQ(L"C:\\windows\\system32", out.substr(out.size() - 19)) << in.size();
    }
  }
  // Empty input gives empty output.
  EXPECT_EQ(L"", ovmusic::CanonicalizePathW(L""));
}

// Spellings the file system reads as the same path come back as one text.
TEST(ResolvedPathTest, SpellingsComeBackAsOnePath) {
  // For example "C:/a//b\\c/" has its slashes turned into backslashes, runs of separators merged
  // and the trailing one dropped, giving "C:\a\b\c"; a drive root keeps its one backslash, "C:\".
  const struct {
    const char* name;
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {"plain", L"C:\\a\\b", L"C:\\a\\b"},
      {"slashes and runs of them", L"C:/a//b\\\\c/", L"C:\\a\\b\\c"},
      {"dot parts", L"C:\\a\\x/..\\.\\b", L"C:\\a\\b"},
      {"long-path prefix", L"\\\\?\\C:\\a\\b", L"C:\\a\\b"},
      {"device prefix", L"\\\\.\\C:\\a\\b", L"C:\\a\\b"},
      {"object prefix", L"\\??\\C:\\a", L"C:\\a"},
      {"long-path share", L"\\\\?\\UNC\\server\\share\\a", L"\\\\server\\share\\a"},
      {"drive root", L"C:/", L"C:\\"},
      {"long", L"C:\\" + std::wstring(300, L'a') + L"/../b", L"C:\\b"},
      {"nothing", L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ovmusic::ResolvedPathW(c.in), c.out) << c.name;
}

// A volume's name and the system's own name of a drive lead to the same
// folders as its letter: they come back as the drive path the system opens
// them as, or as nothing where it opens nothing by them (Wine), never as a
// folder below the current one.
TEST(ResolvedPathTest, VolumeNamesComeBackAsTheDrivePathTheyOpen) {
  // A result longer than 3 guarantees that some folder lies below the drive root, so below is not
  // empty.
  wchar_t system_folder[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system_folder, MAX_PATH), 3u);
  const std::wstring system = system_folder;
  const std::wstring drive = system.substr(0, 3);  // "C:\"
  const std::wstring below = system.substr(3);     // "windows\system32"
  wchar_t volume[MAX_PATH] = {};
  // The volume name ends in a backslash, which is what lets volume + below join without adding a
  // separator.
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(drive.c_str(), volume, MAX_PATH));
  // The first 11 characters must read "\\?\Volume{", which confirms that a volume name came back.
  ASSERT_EQ(std::wstring(volume).compare(0, 11, L"\\\\?\\Volume{"), 0) << ToMultiByte(volume);
  wchar_t device[MAX_PATH] = {};
  // The device name for "C:" is an object path starting with a backslash; the cases below open it
  // through the "\\?\GLOBALROOT" and "\\.\GLOBALROOT" prefixes.
  ASSERT_GT(QueryDosDeviceW(drive.substr(0, 2).c_str(), device, MAX_PATH), 0u);
  std::wstring slashed = volume + below;
  // Every backslash turns into a slash, the prefix's included, so the resolver must accept the
  // volume name spelled with slashes too.
  for (wchar_t& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  // Here reached is the existing folder that each spelling opens; for the folder still to be made,
  // it is the parent that already exists.
  const struct {
    const char* name;
    std::wstring in;
    std::wstring reached;  // the folder the spelling leads to, as it spells it
    std::wstring out;
  } cases[] = {
      {"volume name", volume + below, volume + below, system},
      {"volume's root", volume, volume, drive},
      {"volume name with slashes", slashed, volume + below, system},
      {"folder still to be made", volume + below + L"\\新しい\\フォルダ", volume + below,
       system + L"\\新しい\\フォルダ"},
      {"device name", L"\\\\?\\GLOBALROOT" + std::wstring(device) + L"\\" + below,
       L"\\\\?\\GLOBALROOT" + std::wstring(device) + L"\\" + below, system},
      {"device name through \\\\.\\", L"\\\\.\\GLOBALROOT" + std::wstring(device) + L"\\" + below,
       L"\\\\.\\GLOBALROOT" + std::wstring(device) + L"\\" + below, system},
      {"drive's object name", L"\\\\?\\GLOBALROOT\\??\\" + system,
       L"\\\\?\\GLOBALROOT\\??\\" + system, system},
  };
  for (const auto& c : cases) {
    const std::wstring out = ovmusic::ResolvedPathW(c.in);
    // Where the system cannot open the spelling, as under Wine, the only accepted answer is empty
    // text, never a folder below the current one.
    if (GetFileAttributesW(c.reached.c_str()) == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(out, L"") << c.name << ": the system opens nothing by it";
    } else {
      // The comparison ignores letter case, since the system folder's text and the resolved path
      // may spell the drive or folders in different cases.
      EXPECT_EQ(_wcsicmp(out.c_str(), c.out.c_str()), 0)
          << c.name << ": " << ToMultiByte(out) << " for " << ToMultiByte(c.in);
    }
  }
}

// Whether a path is a folder or lies below it is read at a separator: a
// name that only starts alike is another folder.
TEST(InsideFolderTest, TheFolderEndsAtASeparator) {
  const struct {
    const char* name;
    const wchar_t* path;
    const wchar_t* folder;
    bool inside;
  } cases[] = {
      {"the folder itself", L"C:\\windows\\system32", L"C:\\windows\\system32", true},
      {"another letter case", L"c:\\WINDOWS\\System32", L"C:\\windows\\system32", true},
      {"below it", L"C:\\windows\\system32\\drivers", L"C:\\windows\\system32", true},
      {"below it after a slash", L"C:\\windows\\system32/drivers", L"C:\\windows\\system32", true},
      {"the folder with its backslash", L"C:\\windows\\system32\\", L"C:\\windows\\system32", true},
      {"below a folder given with its backslash", L"C:\\windows\\system32\\drivers",
       L"C:\\windows\\system32\\", true},
      {"below a drive's root", L"C:\\windows", L"C:\\", true},
      {"a name that starts alike", L"C:\\windows\\system32x", L"C:\\windows\\system32", false},
      {"below a name that starts alike", L"C:\\Windows\\System32x\\drivers",
       L"C:\\windows\\system32", false},
      {"a name that starts alike in another case", L"C:\\WINDOWS\\SYSTEM32X",
       L"C:\\windows\\system32", false},
      {"the folder above", L"C:\\windows", L"C:\\windows\\system32", false},
      {"no folder", L"C:\\windows", L"", false},
  };
  // The cases show that a trailing backslash on either side does not matter, while "system32x"
  // fails because the folder must end at a separator or at the end of the path.
  for (const auto& c : cases) {
    EXPECT_EQ(ovmusic::IsInsideFolder(c.path, c.folder), c.inside) << c.name;
  }
}

// A folder is found on a path's way up by what it is, not by how the path
// spells it; a name that only starts alike is another folder.
TEST_F(WideUtilTest, LiesInFolderKnowsTheFolderBehindItsSpellings) {
  // This builds System32 with drivers inside it, plus a sibling System32x whose name starts alike.
  ASSERT_TRUE(PathCreateDirectory(Path(L"Windows\\System32\\drivers")));
  ASSERT_TRUE(PathCreateDirectory(Path(L"Windows\\System32x")));
  const std::wstring system = Path(L"Windows\\System32");
  EXPECT_TRUE(ovmusic::LiesInFolderW(system, system));
  EXPECT_TRUE(ovmusic::LiesInFolderW(system + L"\\drivers", system));
  // Folders that do not exist yet below the folder still count as inside it, so only the folder
  // itself has to exist.
  EXPECT_TRUE(ovmusic::LiesInFolderW(system + L"\\drivers\\not\\made\\yet", system));
  // The long-path prefix and a forward slash must still lead back to the same folder.
  EXPECT_TRUE(ovmusic::LiesInFolderW(L"\\\\?\\" + system + L"/drivers", system));
  EXPECT_FALSE(ovmusic::LiesInFolderW(Path(L"Windows\\System32x"), system));
  EXPECT_FALSE(ovmusic::LiesInFolderW(Path(L"Windows"), system));
  // A missing folder holds nothing, so the call gives false.
  EXPECT_FALSE(ovmusic::LiesInFolderW(system, Path(L"missing")));
  // The link named near points at Windows, so near\System32\drivers reaches the folder by another
  // spelling; this check runs only where a folder link can be made.
  if (ovtest::MakeFolderLink(ToMultiByte(Path(L"near")), ToMultiByte(Path(L"Windows")))) {
    EXPECT_TRUE(ovmusic::LiesInFolderW(Path(L"near\\System32\\drivers"), system));
    ovtest::RemoveFolderLink(ToMultiByte(Path(L"near")));
  }
}

// The tree holds a file, a subfolder with a non-ASCII name and an empty folder; treeside.mp3 sits
// beside it.
TEST_F(WideUtilTest, DeleteFolderTreeRemovesEverythingBelowAndTheFolder) {
  ASSERT_TRUE(WriteFileW(Path(L"tree\\a.mp3"), "a"));
  ASSERT_TRUE(WriteFileW(Path(L"tree\\表ソ\\b.mp3"), "b"));
  ASSERT_TRUE(PathCreateDirectory(Path(L"tree\\empty")));
  ASSERT_TRUE(WriteFileW(Path(L"treeside.mp3"), "kept"));
  // With true, the folder itself is removed along with everything below it.
  EXPECT_TRUE(ovmusic::DeleteFolderTreeW(Path(L"tree").c_str(), true));
  EXPECT_FALSE(FileExistsW(Path(L"tree")));
  EXPECT_TRUE(FileExistsW(Path(L"treeside.mp3"))) << "a name sharing the folder's start stays";
}

TEST_F(WideUtilTest, DeleteFolderTreeWithoutFoldersKeepsOnlyTheFolderItself) {
  ASSERT_TRUE(WriteFileW(Path(L"tree\\sub\\b.mp3"), "b"));
  ASSERT_TRUE(WriteFileW(Path(L"tree\\a.mp3"), "a"));
  // With false and a trailing backslash, the tree is emptied of files and subfolders alike, but
  // the folder itself stays.
  EXPECT_TRUE(ovmusic::DeleteFolderTreeW(Path(L"tree\\").c_str(), false));
  EXPECT_TRUE(PathIsDirectory(Path(L"tree")));
  EXPECT_EQ(L"", FirstEntry(Path(L"tree")));
}

TEST_F(WideUtilTest, DeleteFolderTreeOfAMissingFolderFailsAndRemovesNothing) {
  ASSERT_TRUE(WriteFileW(Path(L"other\\a.mp3"), "a"));
  // A missing folder, a null pointer and empty text all fail, and the unrelated file beside them
  // survives.
  EXPECT_FALSE(ovmusic::DeleteFolderTreeW(Path(L"missing").c_str(), true));
  EXPECT_FALSE(ovmusic::DeleteFolderTreeW(nullptr, true));
  EXPECT_FALSE(ovmusic::DeleteFolderTreeW(L"", true));
  EXPECT_TRUE(FileExistsW(Path(L"other\\a.mp3")));
}

TEST_F(WideUtilTest, DeleteFolderTreeGoesOnPastALockedFile) {
  ASSERT_TRUE(WriteFileW(Path(L"tree\\a.mp3"), "a"));
  ASSERT_TRUE(WriteFileW(Path(L"tree\\locked.mp3"), "l"));
  ASSERT_TRUE(WriteFileW(Path(L"tree\\z.mp3"), "z"));
  {
    // Share mode 0 lets no other open succeed while this handle is held, deletion included.
    CFileHandle locked(CreateFileW(Path(L"tree\\locked.mp3").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked);
    // The call reports failure yet goes on: a.mp3 and z.mp3, named to sort before and after the
    // locked file, are both removed.
    EXPECT_FALSE(ovmusic::DeleteFolderTreeW(Path(L"tree").c_str(), true));
  }
  EXPECT_TRUE(FileExistsW(Path(L"tree\\locked.mp3")));
  EXPECT_FALSE(FileExistsW(Path(L"tree\\a.mp3")));
  EXPECT_FALSE(FileExistsW(Path(L"tree\\z.mp3")));
}

TEST_F(WideUtilTest, DeleteFolderTreeKeepsReadOnlyFilesAndGoesOn) {
  ASSERT_TRUE(WriteFileW(Path(L"tree\\a.mp3"), "a"));
  ASSERT_TRUE(WriteFileW(Path(L"tree\\ro.mp3"), "r"));
  ASSERT_TRUE(WriteFileW(Path(L"tree\\sub\\z.mp3"), "z"));
  // The read-only file is not deleted and its attribute is left set, while the deletion still
  // clears the other entries.
  ASSERT_TRUE(SetFileAttributesW(Path(L"tree\\ro.mp3").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(ovmusic::DeleteFolderTreeW(Path(L"tree").c_str(), true));
  EXPECT_TRUE(FileExistsW(Path(L"tree\\ro.mp3")));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
            GetFileAttributesW(Path(L"tree\\ro.mp3").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(FileExistsW(Path(L"tree\\a.mp3")));
  EXPECT_FALSE(FileExistsW(Path(L"tree\\sub")));
  // The attribute is cleared afterwards so that the temporary folder can be removed.
  SetFileAttributesW(Path(L"tree\\ro.mp3").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WideUtilTest, DeleteFolderTreeReachesPathsBeyond520Characters) {
  std::wstring deep = Path(L"tree");
  while (deep.size() < 600) deep += L"\\" + std::wstring(60, L'd');
  ASSERT_TRUE(PathCreateDirectory(L"\\\\?\\" + deep));
  const std::wstring file = deep + L"\\" + std::wstring(40, L'f') + L".mp3";
  ASSERT_TRUE(WriteFileW(L"\\\\?\\" + file, "x"));
  // A sibling whose name begins like the long one but is not inside it.
  ASSERT_TRUE(WriteFileW(Path(L"tree2.mp3"), "kept"));
  // The folder is passed without a prefix, so the function has to reach the deep entries by
  // itself.
  EXPECT_TRUE(ovmusic::DeleteFolderTreeW(Path(L"tree").c_str(), true));
  EXPECT_FALSE(FileExistsW(Path(L"tree")));
  EXPECT_TRUE(FileExistsW(Path(L"tree2.mp3")));
}

TEST_F(WideUtilTest, DeleteFolderTreeLeavesLinksAndWhatTheyLeadTo) {
  ASSERT_TRUE(WriteFileW(Path(L"elsewhere\\keep.mp3"), "k"));
  ASSERT_TRUE(WriteFileW(Path(L"tree\\a.mp3"), "a"));
  // Where no folder link can be made, the test is skipped instead of failing.
  if (!ovtest::MakeFolderLink(_dir.File("tree\\link"), _dir.File("elsewhere"))) {
    GTEST_SKIP() << "no folder links here";
  }
  // The link is left in place, so tree cannot be removed and the call fails, while the folder it
  // points at keeps its file.
  EXPECT_FALSE(ovmusic::DeleteFolderTreeW(Path(L"tree").c_str(), true))
      << "the link keeps its folder";
  EXPECT_TRUE(FileExistsW(Path(L"elsewhere\\keep.mp3")));
  EXPECT_FALSE(FileExistsW(Path(L"tree\\a.mp3")));
  ovtest::RemoveFolderLink(_dir.File("tree\\link"));
}

TEST_F(WideUtilTest, DeleteFolderTreeNeverEntersAFolderThatIsALink) {
  ASSERT_TRUE(WriteFileW(Path(L"elsewhere\\keep.mp3"), "k"));
  ASSERT_TRUE(PathCreateDirectory(Path(L"tree")));
  if (!ovtest::MakeFolderLink(_dir.File("tree\\link"), _dir.File("elsewhere"))) {
    GTEST_SKIP() << "no folder links here";
  }
  // Both modes, with and without a trailing backslash, must refuse a folder that is itself a link
  // rather than empty what it points at.
  for (bool remove : {true, false}) {
    EXPECT_FALSE(ovmusic::DeleteFolderTreeW(Path(L"tree\\link").c_str(), remove));
    EXPECT_FALSE(ovmusic::DeleteFolderTreeW(Path(L"tree\\link\\").c_str(), remove));
  }
  EXPECT_TRUE(FileExistsW(Path(L"elsewhere\\keep.mp3")));
  ovtest::RemoveFolderLink(_dir.File("tree\\link"));
}

// True is expected only for an existing folder strictly below the root, reached without passing
// through a link.
TEST_F(WideUtilTest, OnlyPlainFoldersLieBelowARootLinkFree) {
  ASSERT_TRUE(WriteFileW(Path(L"root\\Rock\\Live\\a.mp3"), "a"));
  ASSERT_TRUE(WriteFileW(Path(L"elsewhere\\inner\\keep.mp3"), "k"));
  ASSERT_TRUE(WriteFileW(Path(L"rootside\\b.mp3"), "b"));
  const std::wstring root = Path(L"root");
  EXPECT_TRUE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\Rock"), root));
  // Letter case and trailing separators on either path do not change the answer.
  EXPECT_TRUE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\rock\\Live\\"), root + L"\\"));
  EXPECT_FALSE(ovmusic::IsLinkFreeFolderBelowW(root, root)) << "the root itself";
  // "root\Rock\..\.." resolves to the folder above root, so it lies outside.
  EXPECT_FALSE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\Rock\\..\\.."), root));
  EXPECT_FALSE(ovmusic::IsLinkFreeFolderBelowW(Path(L"rootside"), root))
      << "a name sharing the start";
  EXPECT_FALSE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\Missing"), root));
  // A file is not a folder, so it fails even though it lies below root.
  EXPECT_FALSE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\Rock\\Live\\a.mp3"), root));
  if (!ovtest::MakeFolderLink(_dir.File("root\\link"), _dir.File("elsewhere"))) {
    GTEST_SKIP() << "no folder links here";
  }
  EXPECT_FALSE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\link"), root));
  EXPECT_FALSE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\link\\inner"), root))
      << "behind a link";
  // Making the link does not affect a plain sibling, which still passes.
  EXPECT_TRUE(ovmusic::IsLinkFreeFolderBelowW(Path(L"root\\Rock"), root));
  ovtest::RemoveFolderLink(_dir.File("root\\link"));
}

// A marker program planted under a name; its event tells whether it ran.
class PlantedProgramTest : public WideUtilTest {
 protected:
  // The marker program is copied over any file of that name; its event is created manual-reset and
  // unsignaled, so a signal from the program stays set for later checks.
  CHandle Plant(const std::wstring& relative, const std::string& event_name) {
    const std::wstring marker = ToWide(ovtest::ExecutableFolder() + OV_MARKER_EXE);
    EXPECT_TRUE(CopyFileW(marker.c_str(), Path(relative).c_str(), FALSE));
    return CHandle(CreateEventA(nullptr, TRUE, FALSE, ("OvMusicTestRan_" + event_name).c_str()));
  }
};

// My.exe is planted beside "My Song.mp3"; if the path reached a command line unquoted, the part
// before the blank could be taken as that program.
TEST_F(PlantedProgramTest, PlayingADocumentNeverStartsAProgramNamedByItsFirstWord) {
  CHandle planted = Plant(L"My.exe", "My");
  ASSERT_TRUE(planted);
  ASSERT_TRUE(WriteFileW(Path(L"My Song.mp3"), "not really music"));
  HANDLE process = nullptr;
  const bool opened = ovmusic::StartProgramW(Path(L"My Song.mp3"), SW_SHOWNORMAL, &process);
  // Any process that was started is waited for, so a late start of the planted program could still
  // be seen.
  if (opened && process) {
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  // Whatever the shell did with the document, the planted program is quiet.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(planted.Get(), 1000));
}

// Only "My Tool.exe" may run; "My.exe" is what the blank in its name would start if the program
// were not quoted.
TEST_F(PlantedProgramTest, StartProcessQuotesItsProgram) {
  CHandle planted = Plant(L"My.exe", "My");
  CHandle tool = Plant(L"My Tool.exe", "My Tool");
  ASSERT_TRUE(planted && tool);
  HANDLE process = nullptr;
  ASSERT_TRUE(ovmusic::StartProcessW(Path(L"My Tool.exe"), L" /x", SW_HIDE, &process));
  ASSERT_NE(nullptr, process);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process, 20000));
  CloseHandle(process);
  // A wait of 0 only reads the event's state: the tool ran and the planted program did not.
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(tool.Get(), 0));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(planted.Get(), 0));
}

TEST_F(PlantedProgramTest, ShellOpensAProgramByItsWholeName) {
  CHandle planted = Plant(L"My.exe", "My");
  CHandle tool = Plant(L"My Tool.exe", "My Tool");
  ASSERT_TRUE(planted && tool);
  HANDLE process = nullptr;
  ASSERT_TRUE(ovmusic::ShellExecuteProgramW(Path(L"My Tool.exe"), SW_HIDE, &process));
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(tool.Get(), 20000));
  if (process) {
    WaitForSingleObject(process, 20000);
    CloseHandle(process);
  }
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(planted.Get(), 0));
}

// Playing relies on the reason of a failed open: a file of a type no
// program is registered for does not open, and says why.
TEST_F(WideUtilTest, AFileOfATypeWithNoProgramDoesNotOpen) {
  ASSERT_TRUE(WriteFileW(Path(L"song.ovnoprogram"), "x"));
  // The last error is cleared first, so a nonzero value afterwards can only come from the failed
  // open.
  SetLastError(0);
  EXPECT_FALSE(ovmusic::StartProgramW(Path(L"song.ovnoprogram"), SW_HIDE));
  EXPECT_NE(0u, GetLastError());
}

TEST(StartProcessRefusalTest, MissingProgramFails) {
  // An empty name and a program that does not exist both fail; no process is started for either.
  EXPECT_FALSE(ovmusic::StartProcessW(L"", L"", SW_HIDE));
  EXPECT_FALSE(ovmusic::StartProcessW(L"C:\\no\\such\\program.exe", L"", SW_HIDE));
  EXPECT_FALSE(ovmusic::ShellExecuteProgramW(L"", SW_HIDE));
}

TEST(CommandLineFolderTest, FolderOfTheProgram) {
  // A quoted program gives the folder up to its closing quote, blanks included; an unquoted one
  // ends at the first blank.
  EXPECT_EQ(L"C:\\Program Files\\App",
            ovmusic::GetCommandLineFolderW(L"\"C:\\Program Files\\App\\run.exe\" /d E"));
  EXPECT_EQ(L"C:\\App", ovmusic::GetCommandLineFolderW(L"C:\\App\\run.exe /x"));
}

}  // namespace
