// The map charge's upkeep of the card: the disk checker (through its
// stand-in in the prefix), the removal of data sets the unit has taken over
// with the paths that must never be removed, the room for the transfer with
// the card-clear question, the link-file record after a copy, and the
// download total corrected by an image.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ChargeKind.h"
#include "CoreMessages.h"
#include "CoreTestSupport.h"
#include "Folders.h"
#include "Handle.h"
#include "MapChargeRunSupport.h"
#include "MapChargeTestSupport.h"
#include "OstrovelleLite/DownloadManageFile.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "files/DownloadManageWriter.h"
#include "map/DownloadDataFromList.h"
#include "map/MapCharge.h"

namespace {

using maptest::CardSpace;
using maptest::CMapChargeFixture;

// The record of a link file or unit information file, by id and path prefix.
const CPcLinkRecord* Find(const CPcLinkFile& file, uint32_t id, const std::string& prefix = "") {
  // Goes through the records in file order and returns the first one whose id matches and whose
  // source path starts with prefix. An empty prefix matches any path, and a prefix also matches
  // longer names: "SEARCH1" would match "SEARCH12".
  for (const CPcLinkRecord& r : file.GetRecords()) {
    if (r.DataId() == id && r.SrcPath().compare(0, prefix.size(), prefix) == 0) return &r;
  }
  // No match gives nullptr, which callers check with ASSERT_NE or ASSERT_TRUE before they use the
  // record.
  return nullptr;
}

// Adds card helpers to the map-charge fixture. The tests use the fixture's card, charge, log, dir
// and standin members through them.
class MapChargeCardTest : public CMapChargeFixture {
 protected:
  // The unit information file and a link file of their own on the card.
  void WriteFiles(ovtest::CCardMaker unit, ovtest::CCardMaker link) {
    // ASSERT_TRUE in a void helper only returns from the helper, so a failed write still lets the
    // calling test go on. The unit file is written with false as its second argument, and the link
    // file goes to PCLINK.DAT at the card root.
    ASSERT_TRUE(unit.WriteCard(card.Letter(), false));
    ASSERT_TRUE(link.WriteFile(card.Path("PCLINK.DAT")));
    // Runs after both files are on the card.
    maptest::CChargeAccess::Init(charge);
  }
  // Creates every missing parent folder first, so a path such as PC\\MAP\\old.bin works on a bare
  // card. The default content is the four bytes "data".
  void Put(const std::string& relative, const std::string& bytes = "data") {
    const std::string path = card.Path(relative);
    ASSERT_TRUE(CreateDirectories(GetParentFolder(path)));
    ASSERT_TRUE(ovtest::WriteFileBytes(path, bytes));
  }
  // Any attribute value other than INVALID_FILE_ATTRIBUTES counts as present. The tests also pass
  // folder paths that end in a backslash.
  bool Exists(const std::string& relative) const {
    return GetFileAttributesA(card.Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Reads the link file from the card on each call, so it shows what the last upkeep step wrote.
  CPcLinkFile Link() const { return CPcLinkFile(CPcLinkFile::kLinkFile, card.Letter()); }
};

// ---- The disk checker ----

struct CheckerCase {
  // Printed by PrintTo and used as the test's case name.
  const char* name;
  // Kept as text because it goes into OV_CHKDSK_EXIT unchanged.
  const char* exit_code;
  bool result;
  // The log line expected for this exit code.
  const char* line;
};

// gtest prints a parameter through this overload, so a failure shows only the case name.
void PrintTo(const CheckerCase& c, std::ostream* os) { *os << c.name; }

class MapChargeCheckerTest : public MapChargeCardTest,
                             public ::testing::WithParamInterface<CheckerCase> {};

TEST_P(MapChargeCheckerTest, RunsTheCheckerOnTheCard) {
  const CheckerCase& c = GetParam();
  const std::string calls = dir.File("chkdsk.log");
  const maptest::CScopedEnvironment record("OV_CHKDSK_LOG", calls);
  const maptest::CScopedEnvironment exit_code("OV_CHKDSK_EXIT", c.exit_code);
  EXPECT_EQ(maptest::UpkeepOf(charge).ScanCard(), c.result);
  EXPECT_TRUE(log.Contains(c.line)) << log.Text();
  // The end line carries 1 for success and 0 for failure as eight hex digits, for example
  // 0x00000001 for the exit codes 0 and 1.
  EXPECT_TRUE(log.Contains(FormatString("SDカードスキャン終了 0x%08X", c.result ? 1 : 0)));
  // The buffer is zero-filled, so a failed lookup leaves an empty string.
  char windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryA(windows, MAX_PATH);
  // The recorded call has three parts: the system32 checker with the drive letter and /F /X, then
  // a bar, then the working folder, which is system32. A CRLF ends it.
  EXPECT_EQ(ovtest::ReadFileOrEmpty(calls),
            FormatString("%s\\system32\\chkdsk.exe %c: /F /X|%s\\system32\r\n", windows,
                         card.Letter(), windows));
}

// Exit code 0 passes without repair, 1 passes after a repair, and 3 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapChargeCheckerTest,
    ::testing::Values(CheckerCase{"NoErrors", "0", true, "CHKDSK エラーなし"},
                      CheckerCase{"Repaired", "1", true, "CHKDSK エラーがあった為、修復"},
                      CheckerCase{"Failed", "3", false, "CHKDSKエラー EXTCODE:0x00000003"}),
    ovtest::CaseName());

// The checker repairs with a forced dismount: a drive that is not the
// unit's card is never checked.
struct NoCardCase {
  const char* name;
  bool plain_folder;  // C:; else the test card without its unit file
};

void PrintTo(const NoCardCase& c, std::ostream* os) { *os << c.name; }

class MapChargeCheckerRefusalTest : public MapChargeCardTest,
                                    public ::testing::WithParamInterface<NoCardCase> {};

// Both refusals must leave the call log empty, make ScanCard give false, and still log the end
// line with 0.
TEST_P(MapChargeCheckerRefusalTest, NeverRunsTheCheckerOnADriveThatIsNoCard) {
  const std::string calls = dir.File("chkdsk.log");
  const maptest::CScopedEnvironment record("OV_CHKDSK_LOG", calls);
  char drive = card.Letter();
  if (GetParam().plain_folder) {
    drive = 'C';
    charge.SetDriveLetter(drive);
  } else {
    // Deleting the unit file is what makes the test card no longer count as the unit's card.
    ASSERT_TRUE(DeleteFileA(card.Path("PC\\NAVIINFO.DAT").c_str()));
  }
  EXPECT_FALSE(maptest::UpkeepOf(charge).ScanCard());
  EXPECT_EQ(ovtest::ReadFileOrEmpty(calls), "");
  // The drive is logged as two hex digits, so 'C' appears as 0x43.
  EXPECT_TRUE(log.Contains(FormatString("CHKDSK対象外(ナビSDではない) DRIVE:0x%02X", drive)))
      << log.Text();
  EXPECT_TRUE(log.Contains("SDカードスキャン終了 0x00000000"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MapChargeCheckerRefusalTest,
                         ::testing::Values(NoCardCase{"PlainFolderDrive", true},
                                           NoCardCase{"CardWithoutTheUnitsFile", false}),
                         ovtest::CaseName());

// The held checker does not end until it is released. With a 100 ms timeout both waits run out,
// and ScanCard gives false while the checker still runs.
TEST_F(MapChargeCardTest, ACheckerThatOverrunsBothWaitsIsLeftRunning) {
  const maptest::CHeldChecker checker(standin.Namespace());
  // A copy of the charge's setting, so the shorter timeout applies only to the upkeep built here.
  CMapCardUpkeep::Setting setting = maptest::CChargeAccess::UpkeepSetting(charge);
  setting.checker_timeout_ms = 100;
  EXPECT_FALSE(CMapCardUpkeep(setting, maptest::CChargeAccess::Questions(charge)).ScanCard());
  EXPECT_TRUE(log.Contains("CHKDSKタイムアウト1回目"));
  EXPECT_TRUE(log.Contains("CHKDSKタイムアウト2回目"));
  // Under load the checker may start only after both waits have passed.
  ASSERT_TRUE(checker.WaitStarted(30000));
  // Releasing the checker and waiting for it to end keeps it from outliving the test.
  checker.Release();
  EXPECT_TRUE(checker.WaitDone(30000));
}

// ---- The link file before the download ----

TEST_F(MapChargeCardTest, TheLinkFileCheckGivesItsCodeAndNoDetail) {
  // Both files are written from the default card, so the link file reads and the code is 0.
  WriteFiles(maptest::DefaultCard(), maptest::DefaultCard());
  const MapStepError readable = maptest::UpkeepOf(charge).CheckLinkFile();
  EXPECT_EQ(readable.code, 0u);
  EXPECT_FALSE(readable.detail.has_value());

  // Overwriting PCLINK.DAT with plain text makes it unreadable for the second check.
  ASSERT_TRUE(ovtest::WriteFileBytes(card.Path("PCLINK.DAT"), "not a link file"));
  const MapStepError damaged = maptest::UpkeepOf(charge).CheckLinkFile();
  EXPECT_EQ(damaged.code, 0x30FF03u);
  // A file that does not read has no platform error behind it: the run's
  // earlier detail stands.
  EXPECT_FALSE(damaged.detail.has_value());
  EXPECT_TRUE(log.Contains("PCLINK.DAT読み込み失敗のためダウンロード前に中断"));
}

// ---- Data sets the unit has taken over ----

struct TakenOverCase {
  const char* name;
  // Format version given to both the unit file and the link file.
  uint32_t format;
  uint32_t data_id;
  uint32_t unit_version;
  // With unit_version, decides whether the unit has taken the set over (see the check below).
  uint16_t unit_status;
  const char* src_path;
  const char* folder;  // on the card; gone afterwards when `removed`
  bool removed;
};

void PrintTo(const TakenOverCase& c, std::ostream* os) { *os << c.name; }

class MapChargeTakenOverTest : public MapChargeCardTest,
                               public ::testing::WithParamInterface<TakenOverCase> {};

// The unit record and the link record share data_id but differ. The link holds version 0x02000002,
// path OLD and its own unit word and byte, so the checks show which file's values end up in the
// link file.
TEST_P(MapChargeTakenOverTest, RemovesOnlyWhatTheUnitHasTakenOver) {
  const TakenOverCase& c = GetParam();
  ovtest::CCardMaker unit = maptest::DefaultCard();
  unit.Records().clear();
  unit.FormatVersion(c.format);
  // Copied before the unit's record is added, so each file holds exactly one record.
  ovtest::CCardMaker link = unit;
  unit.AddRecord(c.data_id, c.unit_version, 0x2012, c.unit_status, c.src_path, "DST", 0, 0);
  link.AddRecord(c.data_id, 0x02000002, 0x2011, 0, "OLD", "OLDDST", 0x1234, 7);
  WriteFiles(unit, link);
  // One file in the case's folder and one in KOLTRA58 give the removal something to delete.
  Put(std::string(c.folder) + "data.bin");
  Put("KOLTRA58\\model.bin");
  ASSERT_TRUE(maptest::UpkeepOf(charge).DeleteReflectedData(0));
  EXPECT_EQ(!Exists(c.folder), c.removed);
  // KOLTRA58 goes only when a map set is removed on format 0x02000000 or later.
  EXPECT_EQ(!Exists("KOLTRA58\\"),
            c.removed && c.data_id == pclink::kDataIdMapSet && c.format >= 0x02000000);

  const CPcLinkFile after = Link();
  const CPcLinkRecord* record = Find(after, c.data_id);
  ASSERT_NE(record, nullptr);
  // Taken over means status 1 and a unit version at least the link's 0x02000002. Then the link
  // record takes the unit's version and path. UnitOlderThanTheCard has 0x02000001, which is below
  // 0x02000002, so OLD stays and the folder is kept.
  const bool taken = c.unit_status == 1 && c.unit_version >= 0x02000002;
  EXPECT_EQ(record->Version(), taken ? c.unit_version : 0x02000002u);
  EXPECT_EQ(record->SrcPath(), taken ? c.src_path : "OLD");
  // The unit's own values in the link record pass through.
  EXPECT_EQ(record->UnitWord(), 0x1234u);
  EXPECT_EQ(record->UnitByte(), 7);
}

// Under format 0x01000000 the unit names its path with an SD prefix, and SD\\PC\\PROGRAM still
// removes PC\\PROGRAM on the card.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapChargeTakenOverTest,
    ::testing::Values(TakenOverCase{"ProgramTakenOver", 0x02000000, pclink::kDataIdProgram,
                                    0x02000003, 1, "PROGRAM", "PC\\PROGRAM\\", true},
                      TakenOverCase{"SameVersionTakenOver", 0x02000000, pclink::kDataIdProgram,
                                    0x02000002, 1, "PROGRAM", "PC\\PROGRAM\\", true},
                      TakenOverCase{"NotTakenOver", 0x02000000, pclink::kDataIdProgram, 0x02000003,
                                    0, "PROGRAM", "PC\\PROGRAM\\", false},
                      TakenOverCase{"UnitOlderThanTheCard", 0x02000000, pclink::kDataIdProgram,
                                    0x02000001, 1, "PROGRAM", "PC\\PROGRAM\\", false},
                      TakenOverCase{"MapSetWithTheModelFolder", 0x02000000, pclink::kDataIdMapSet,
                                    0x02000003, 1, "NAVIDATA", "NAVIDATA\\", true},
                      TakenOverCase{"FirstFormatPath", 0x01000000, pclink::kDataIdProgram,
                                    0x02000003, 1, "SD\\PC\\PROGRAM", "PC\\PROGRAM\\", true}),
    ovtest::CaseName());

// Each case gives the unit record a path that must lead to no removal.
struct UnfitPathCase {
  const char* name;
  uint32_t format;
  uint32_t data_id;
  const char* src_path;
};

void PrintTo(const UnfitPathCase& c, std::ostream* os) { *os << c.name; }

class MapChargeUnfitPathTest : public MapChargeCardTest,
                               public ::testing::WithParamInterface<UnfitPathCase> {};

// The unit record is taken over (status 1, version 0x02000003 above the link's), so only the path
// decides.
TEST_P(MapChargeUnfitPathTest, NeverRemovesTheCardsOwnFolders) {
  const UnfitPathCase& c = GetParam();
  ovtest::CCardMaker unit = maptest::DefaultCard();
  unit.Records().clear();
  unit.FormatVersion(c.format);
  ovtest::CCardMaker link = unit;
  unit.AddRecord(c.data_id, 0x02000003, 0x2012, 1, c.src_path, "DST");
  link.AddRecord(c.data_id, 0x02000002, 0x2011, 0, "OLD", "OLDDST");
  WriteFiles(unit, link);
  // Files in the launcher folder, the probe folder, PC and the card root stand for what must
  // survive.
  Put("PC\\PCAPL\\PCLAUNCHER.EXE");
  Put("PROBE\\trip\\ProbeData.dat");
  Put("PC\\keep.bin");
  Put("keep.bin");
  // The call still succeeds; a refused path is only logged.
  ASSERT_TRUE(maptest::UpkeepOf(charge).DeleteReflectedData(0));
  for (const char* kept : {"PC\\NAVIINFO.DAT", "PCLINK.DAT", "PC\\PCAPL\\PCLAUNCHER.EXE",
                           "PROBE\\trip\\ProbeData.dat", "PC\\keep.bin", "keep.bin"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
  EXPECT_TRUE(log.Contains("CMapCharge::_DeleteReflectedData - 削除対象外のパス")) << log.Text();
}

// Refused paths: empty, climbing, absolute, the launcher folder, PC or PROBE for a map set, and SD
// or SD\\PC under the first format.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapChargeUnfitPathTest,
    ::testing::Values(UnfitPathCase{"Empty", 0x02000000, pclink::kDataIdProgram, ""},
                      UnfitPathCase{"EmptyMapSet", 0x02000000, pclink::kDataIdMapSet, ""},
                      UnfitPathCase{"Climbing", 0x02000000, pclink::kDataIdProgram, "..\\.."},
                      UnfitPathCase{"Absolute", 0x02000000, pclink::kDataIdProgram, "C:\\windows"},
                      UnfitPathCase{"Launcher", 0x02000000, pclink::kDataIdProgram, "PCAPL"},
                      UnfitPathCase{"MapSetOnPC", 0x02000000, pclink::kDataIdMapSet, "PC"},
                      UnfitPathCase{"MapSetOnProbe", 0x02000000, pclink::kDataIdMapSet, "PROBE"},
                      UnfitPathCase{"FirstFormatPC", 0x01000000, pclink::kDataIdProgram, "SD\\PC"},
                      UnfitPathCase{"FirstFormatRoot", 0x01000000, pclink::kDataIdProgram, "SD"}),
    ovtest::CaseName());

// SEARCH1 is not taken over (status 0) and SEARCH2 is. All three search folders still go, SEARCH12
// included, though no record names it.
TEST_F(MapChargeCardTest, SearchFoldersGoAndTheirRecordsFollowTheUnit) {
  ovtest::CCardMaker unit = maptest::DefaultCard();
  unit.Records().clear();
  ovtest::CCardMaker link = unit;
  unit.AddRecord(pclink::kDataIdMap, 0x01000004, 0x2012, 0, "SEARCH1", "S1");
  unit.AddRecord(pclink::kDataIdMap, 0x01000005, 0x2012, 1, "SEARCH2", "S2");
  link.AddRecord(pclink::kDataIdMap, 0x01000009, 0x2013, 0, "SEARCH1", "OLD1", 0x55, 1);
  link.AddRecord(pclink::kDataIdMap, 0x01000009, 0x2013, 0, "SEARCH2", "OLD2", 0x66, 2);
  WriteFiles(unit, link);
  // SEARCH12 checks that removal is not limited to folders the records name.
  for (int n : {1, 2, 12}) Put(FormatString("PC\\SEARCH%d\\index.bin", n));
  ASSERT_TRUE(maptest::UpkeepOf(charge).DeleteReflectedData(0));
  for (int n : {1, 2, 12}) EXPECT_FALSE(Exists(FormatString("PC\\SEARCH%d\\", n))) << n;
  const CPcLinkFile after = Link();
  const CPcLinkRecord* first = Find(after, pclink::kDataIdMap, "SEARCH1");
  const CPcLinkRecord* second = Find(after, pclink::kDataIdMap, "SEARCH2");
  // Both records take the unit's version and destination while keeping the link's unit word and
  // byte: 0x55 for SEARCH1, 2 for SEARCH2.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Version(), 0x01000004u);
  EXPECT_EQ(first->DstPath(), "S1");
  EXPECT_EQ(first->UnitWord(), 0x55u);
  EXPECT_EQ(second->Version(), 0x01000005u);
  EXPECT_EQ(second->Status(), 1);
  EXPECT_EQ(second->UnitByte(), 2);
}

// With 1 as its argument, the removal also deletes older local images of the same kind and sub
// number. Of the three registered versions, only 2.000003 stays, both on disk and in the manage
// file.
TEST_F(MapChargeCardTest, AutoDeleteRemovesTheOlderLocalCopies) {
  ovtest::CCardMaker unit = maptest::DefaultCard();
  unit.Records().clear();
  ovtest::CCardMaker link = unit;
  unit.AddRecord(pclink::kDataIdProgram, 0x02000002, 0x2012, 1, "PROGRAM", "DST");
  link.AddRecord(pclink::kDataIdProgram, 0x02000002, 0x2012, 0, "PROGRAM", "DST");
  WriteFiles(unit, link);
  const std::string folder = maptest::CChargeAccess::DataFolder(charge);
  core::CDownloadManageWriter manage(folder);
  for (const char* version : {"2.000001", "2.000002", "2.000003"}) {
    // Images go to <data folder>05\\01\\<version>\\DATA.CNF, the kind and sub number passed to
    // SetDLManage.
    const std::string image = FormatString("%s05\\01\\%s\\DATA.CNF", folder.c_str(), version);
    ASSERT_TRUE(CreateDirectories(GetParentFolder(image)));
    ASSERT_TRUE(ovtest::WriteFileBytes(image, "image"));
    ASSERT_TRUE(manage.SetDLManage(5, 1, version, 100, 0, image));
  }
  ASSERT_TRUE(maptest::UpkeepOf(charge).DeleteReflectedData(1));
  EXPECT_FALSE(PathFileExists(folder + "05\\01\\2.000001\\"));
  EXPECT_FALSE(PathFileExists(folder + "05\\01\\2.000002\\"));
  EXPECT_TRUE(PathFileExists(folder + "05\\01\\2.000003\\DATA.CNF"));
  EXPECT_EQ(manage.Search(5, 1, "2.000003"), 0);
}

// A broken unit file stops any removal, even with auto delete, while the call itself succeeds.
TEST_F(MapChargeCardTest, WithoutTheUnitsFileNothingIsRemoved) {
  WriteFiles(maptest::DefaultCard(), maptest::DefaultCard());
  Put("PC\\SEARCH1\\index.bin");
  ASSERT_TRUE(ovtest::WriteFileBytes(card.Path("PC\\NAVIINFO.DAT"), "broken"));
  ASSERT_TRUE(maptest::UpkeepOf(charge).DeleteReflectedData(1));
  EXPECT_TRUE(Exists("PC\\SEARCH1\\index.bin"));
}

// ---- Room for the transfer ----

struct VolumeCase {
  const char* name;
  // True checks the whole transfer, false a single record.
  bool whole;
  // The record's data kind; kind 1 needs a card of at least 7.2 GB.
  uint8_t kind;
  // Passed to SetCardSpace: whether the space is known, the card's total size, and its free room.
  CardSpace space;
  uint64_t needed;   // the transfer total (whole mode) or the record's size
  uint64_t first;    // the first record's size in whole mode
  uint32_t charged;  // bytes in the card's map-charge folders
  bool result;
  // Expected CheckVolume code; 0 means the transfer fits.
  uint32_t code;
  bool charged_gone;  // the map-charge folders were removed
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class MapChargeVolumeTest : public MapChargeCardTest,
                            public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(MapChargeVolumeTest, DecidesWhetherTheTransferFits) {
  const VolumeCase& c = GetParam();
  // The charge reads the card's space from the test source instead of the disk.
  maptest::SetCardSpace(c.space);
  charge.SetDiskSpaceSource(&maptest::TestDiskSpace);
  // The size the transfer measured of the record checked: the first one
  // for the whole transfer.
  const uint64_t size = c.whole ? c.first : c.needed;
  // That many bytes of 'm' in PC\\MAP stand for old map-charge data that may be removed to make
  // room.
  if (c.charged) {
    Put("PC\\MAP\\old.bin", std::string(c.charged, 'm'));
  }
  CDownloadListData record;
  record.data_kind = c.kind;
  const MapStepError room =
      maptest::UpkeepOf(charge).CheckVolume(c.whole, record, {c.needed, size});
  EXPECT_EQ(room.code == 0, c.result);
  EXPECT_EQ(room.code, c.code);
  if (c.charged) {
    EXPECT_EQ(!Exists("PC\\MAP\\old.bin"), c.charged_gone);
  }
}

// 8 GB, above the 7.2 GB the map-card cases need.
constexpr uint64_t kBigCard = 8000000000ull;
constexpr bool kWhole = true;
constexpr bool kSingle = false;

// 999 fits in 1000 free, but 1000 does not, so the room must exceed the size.
// FitsOnceTheOldMapGoes has a first record of 1400, above 1000 free but within 1000 + 600, so the
// old map is removed. FirstFitsAsItIs passes with 900 and keeps the old map, though the total of
// 5000 exceeds the room.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapChargeVolumeTest,
    ::testing::Values(
        VolumeCase{"Fits", kWhole, 0, {true, kBigCard, 1000}, 999, 0, 0, true, 0, false},
        VolumeCase{"ExactlyFullDoesNotFit",
                   kSingle,
                   5,
                   {true, kBigCard, 1000},
                   1000,
                   0,
                   0,
                   false,
                   0x350109,
                   false},
        VolumeCase{"SpaceUnknown", kWhole, 0, {false, 0, 0}, 1, 0, 0, false, 0x35FFFF, false},
        VolumeCase{"MapCardOneByteTooSmall",
                   kWhole,
                   1,
                   {true, 7199999999ull, 1000},
                   1,
                   0,
                   0,
                   false,
                   0x35EEEE,
                   false},
        VolumeCase{"MapCardJustBigEnough",
                   kWhole,
                   1,
                   {true, 7200000000ull, 1000},
                   1,
                   0,
                   0,
                   true,
                   0,
                   false},
        VolumeCase{
            "SmallCardForOtherData", kSingle, 5, {true, 1000000, 1000}, 1, 0, 0, true, 0, false},
        VolumeCase{"FitsOnceTheOldMapGoes",
                   kWhole,
                   0,
                   {true, kBigCard, 1000},
                   1500,
                   1400,
                   600,
                   true,
                   0,
                   true},
        VolumeCase{
            "FirstFitsAsItIs", kWhole, 0, {true, kBigCard, 1000}, 5000, 900, 600, true, 0, false},
        VolumeCase{"FirstFitsOnceTheOldMapGoes",
                   kWhole,
                   0,
                   {true, kBigCard, 1000},
                   5000,
                   1200,
                   600,
                   true,
                   0,
                   true}),
    ovtest::CaseName());

// Empty sizes mean the record was not measured, so CheckVolume looks it up in the manage file. The
// registered image is missing, so the entry is reset to progress 0 and the code is 0x35010A.
TEST_F(MapChargeCardTest, ARecordWhoseSizeIsUnknownIsFetchedAgain) {
  maptest::SetCardSpace({true, kBigCard, 1000});
  charge.SetDiskSpaceSource(&maptest::TestDiskSpace);
  // A record the transfer did not measure is measured here; its image is
  // gone.
  const std::string folder = maptest::CChargeAccess::DataFolder(charge);
  core::CDownloadManageWriter manage(folder);
  // Registered with progress 1 and an absolute image path.
  ASSERT_TRUE(manage.SetDLManage(5, 0, "2.000003", 100, 1, folder + "05\\00\\2.000003\\A.CNF"));
  CDownloadListData record;
  record.data_kind = 5;
  record.version = "2.000003";
  const MapStepError room = maptest::UpkeepOf(charge).CheckVolume(kSingle, record, {});
  EXPECT_EQ(room.code, 0x35010Au);
  ASSERT_TRUE(manage.GetDLManage(5, 0, "2.000003"));
  EXPECT_EQ(manage.DLManageData().Progress(), 0);
  // Afterwards the path is kept relative to the data folder: .\\05\\00\\2.000003\\A.CNF.
  EXPECT_EQ(manage.DLManageData().LocalPath(), ".\\05\\00\\2.000003\\A.CNF");
}

TEST_F(MapChargeCardTest, NoCardNoTransfer) {
  charge.SetDriveLetter(coretest::MissingDriveLetter());
  // A drive letter with no drive behind it gives 0x35FF06, even with an empty record.
  const MapStepError room = maptest::UpkeepOf(charge).CheckVolume(kWhole, CDownloadListData(), {});
  EXPECT_EQ(room.code, 0x35FF06u);
}

struct ClearCase {
  const char* name;
  bool yes;
  bool result;
  uint32_t code;
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class MapChargeCardClearTest : public MapChargeCardTest,
                               public ::testing::WithParamInterface<ClearCase> {};

// The room is 1000 free plus the 4-byte old map, 1004 in all, below the first record's 3000.
// Removing the charge's data is not enough, so the user is asked to clear the card.
TEST_P(MapChargeCardClearTest, AsksBeforeClearingTheCard) {
  const ClearCase& c = GetParam();
  maptest::SetCardSpace({true, kBigCard, 1000});
  charge.SetDiskSpaceSource(&maptest::TestDiskSpace);
  Put("VIDEO\\movie.bin");
  Put("PC\\MAP\\old.bin");
  coretest::CRecorderWindow window;
  charge.SetTargetWindow(window.Get());
  // An answer left from an earlier question must not count.
  const CHandle stale(
      CreateEventA(nullptr, FALSE, FALSE,
                   maptest::AnswerEvent(CMapQuestions::kQuestionCardClear, !c.yes).c_str()));
  SetEvent(stale.Get());
  CMapCardUpkeep upkeep = maptest::UpkeepOf(charge);
  MapStepError room;
  const maptest::Reply reply = c.yes ? maptest::Yes(CMapQuestions::kQuestionCardClear)
                                     : maptest::No(CMapQuestions::kQuestionCardClear);
  // The transfer needs 5000 bytes, its first record 3000.
  ASSERT_TRUE(
      maptest::RunAnswering(window,
                            [&] {
                              // Runs while RunAnswering gives reply to the question sent to the
                              // window.
                              room = upkeep.CheckVolume(kWhole, CDownloadListData(), {5000, 3000});
                            },
                            {reply}));
  EXPECT_EQ(room.code == 0, c.result);
  EXPECT_EQ(room.code, c.code);
  const std::vector<coretest::RecordedMessage> asked = window.Of(coretest::Msg(kMsgMapLicense));
  // Exactly one question is sent, with wparam 239 and lparam 0.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].wparam, 239u);
  EXPECT_EQ(asked[0].lparam, 0);
  // Yes removes the user's files and the charge's files alike but keeps the unit file; No leaves
  // everything.
  EXPECT_EQ(Exists("VIDEO\\movie.bin"), !c.yes);
  EXPECT_EQ(Exists("PC\\MAP\\old.bin"), !c.yes);
  EXPECT_TRUE(Exists("PC\\NAVIINFO.DAT"));
  // The clear makes the link file anew from the unit's.
  EXPECT_EQ(Exists("PCLINK.DAT"), c.yes);
}

// No gives code 0xFF00.
INSTANTIATE_TEST_SUITE_P(Cases, MapChargeCardClearTest,
                         ::testing::Values(ClearCase{"Yes", true, true, 0},
                                           ClearCase{"No", false, false, 0xFF00}),
                         ovtest::CaseName());

// ---- The link file after a copy ----

struct LinkUpdateCase {
  const char* name;
  uint8_t kind;
  // Search folder number for kind 4; 0 for the other kinds.
  int topic_no;
  bool result;
  uint32_t data_id;
  const char* path;  // of the record written
};

void PrintTo(const LinkUpdateCase& c, std::ostream* os) { *os << c.name; }

class MapChargeLinkUpdateTest : public MapChargeCardTest,
                                public ::testing::WithParamInterface<LinkUpdateCase> {};

// The link file holds the unit's four records with unit word 0xABCD, so the last check shows that
// the rewrite keeps the word.
TEST_P(MapChargeLinkUpdateTest, WritesTheCopiedVersion) {
  const LinkUpdateCase& c = GetParam();
  ovtest::CCardMaker unit = maptest::DefaultCard();
  unit.Records().clear();
  unit.AddRecord(pclink::kDataIdProgram, 0x02000001, 0x2011, 1, "PROGRAM", "PDST");
  unit.AddRecord(pclink::kDataIdMapSet, 0x01000001, 0x2011, 1, "NAVIDATA", "MDST");
  unit.AddRecord(pclink::kDataIdMap, 0x01000001, 0x2011, 1, "SEARCH1", "S1DST");
  unit.AddRecord(pclink::kDataIdMap, 0x01000001, 0x2011, 1, "SEARCH2", "S2DST");
  ovtest::CCardMaker link = unit;
  for (CPcLinkRecord& r : link.Records()) r.SetUnitWord(0xABCD);
  WriteFiles(unit, link);
  CDownloadListData record;
  record.data_kind = c.kind;
  // Written to the record as 0x0300000A.
  record.version = "3.00000A";
  EXPECT_EQ(maptest::UpkeepOf(charge).UpdateLinkFile(record, c.topic_no), c.result);
  // A failed update leaves nothing to check.
  if (!c.result) return;
  const CPcLinkFile after = Link();
  const CPcLinkRecord* written = Find(after, c.data_id, c.path);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->Version(), 0x0300000Au);
  EXPECT_EQ(written->Year(), 0x2011);
  EXPECT_EQ(written->Status(), 1);
  EXPECT_EQ(written->UnitWord(), 0xABCDu);
}

// Kinds 5 and 1 map to the program and map-set records. Kind 4 with folder number 2 writes
// SEARCH2, while kind 4 without a number and kinds 6 and 9 fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapChargeLinkUpdateTest,
    ::testing::Values(LinkUpdateCase{"Program", 5, 0, true, pclink::kDataIdProgram, "PROGRAM"},
                      LinkUpdateCase{"MapSet", 1, 0, true, pclink::kDataIdMapSet, "NAVIDATA"},
                      LinkUpdateCase{"SecondSearchFolder", 4, 2, true, pclink::kDataIdMap,
                                     "SEARCH2"},
                      LinkUpdateCase{"SearchWithoutFolder", 4, 0, false, pclink::kDataIdMap, ""},
                      LinkUpdateCase{"KindTheUnitLacks", 6, 0, false, 0, ""},
                      LinkUpdateCase{"KindWithoutId", 9, 0, false, 0, ""}),
    ovtest::CaseName());

// SEARCH10 comes before SEARCH1 in the file. Updating folder 1 must match the name whole, so
// SEARCH10 keeps 0x01000010 and S10DST.
TEST_F(MapChargeCardTest, SearchFolderOneIsNotFolderTen) {
  ovtest::CCardMaker unit = maptest::DefaultCard();
  unit.Records().clear();
  unit.AddRecord(pclink::kDataIdMap, 0x01000010, 0x2011, 1, "SEARCH10", "S10DST");
  unit.AddRecord(pclink::kDataIdMap, 0x01000001, 0x2011, 1, "SEARCH1", "S1DST");
  WriteFiles(unit, unit);
  CDownloadListData record;
  record.data_kind = 4;
  record.version = "3.00000A";
  ASSERT_TRUE(maptest::UpkeepOf(charge).UpdateLinkFile(record, 1));
  const CPcLinkFile after = Link();
  // Keyed by full source path, because Find's prefix match would take SEARCH10 for SEARCH1.
  std::map<std::string, const CPcLinkRecord*> by_path;
  for (const CPcLinkRecord& r : after.GetRecords()) by_path[r.SrcPath()] = &r;
  ASSERT_EQ(by_path.count("SEARCH1"), 1u);
  ASSERT_EQ(by_path.count("SEARCH10"), 1u);
  EXPECT_EQ(by_path["SEARCH1"]->Version(), 0x0300000Au);
  EXPECT_EQ(by_path["SEARCH1"]->DstPath(), "S1DST");
  EXPECT_EQ(by_path["SEARCH10"]->Version(), 0x01000010u);
  EXPECT_EQ(by_path["SEARCH10"]->DstPath(), "S10DST");
}

// Each call takes the first size out of the total and adds the second. From an empty total: 0 +
// 100 = 100, then 100 − 40 + 50 = 110, then 110 − 110 + 30 = 30.
TEST_F(MapChargeCardTest, AnImageCorrectsTheDownloadTotal) {
  CDownloadDataFromList download(5, 6);
  download.ReplaceProgressDLFileSize(0, 100);
  download.ReplaceProgressDLFileSize(40, 50);
  EXPECT_EQ(download.GetDownloadTotal(), 110u);
  download.ReplaceProgressDLFileSize(110, 30);
  EXPECT_EQ(download.GetDownloadTotal(), 30u);
  // Taking 40 from 30 stops at zero, so adding 50 gives 50 rather than 40.
  download.ReplaceProgressDLFileSize(40, 50);
  EXPECT_EQ(download.GetDownloadTotal(), 50u);
}

}  // namespace
