// The core's writers of the card and PC files: the link file's lookups and
// record setter, the card information file, the probe log, the
// download-management file and the two settings the core saves.
#include "CardMaker.h"
#include "CoreTestSupport.h"
#include "Folders.h"
#include "Handle.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "files/CardFileText.h"
#include "files/ChargeSettings.h"
#include "files/DownloadManageWriter.h"
#include "files/CoreHistoryFiles.h"
#include "files/LinkFileRecords.h"

#include <gtest/gtest.h>

namespace {

using ovtest::CCardMaker;

// A fixed date that differs only in its seconds, so tests can tell records apart by wSecond.
SYSTEMTIME Date(WORD second) {
  SYSTEMTIME t = {};
  t.wYear = 2012;
  t.wMonth = 3;
  t.wDay = 4;
  t.wSecond = second;
  return t;
}

// PCLINK.DAT is written with a program record, two map records with different source paths, and a
// traffic record with an empty destination.
class LinkFileRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card.IsValid()) << "no removable test drive";
    CCardMaker maker;
    maker
        .AddRecord(pclink::kDataIdProgram, 0x01000203, 0x2009, 1, "\\PC\\PROGRAM", "\\UPDATE", 7, 9)
        .AddRecord(pclink::kDataIdMap, 0x02000010, 0x2010, 3, "\\PC\\MAP\\表示", "\\NAVIDATA",
                   0xDEADBEEF, 0xEE)
        .AddRecord(pclink::kDataIdMap, 0x02000020, 0x2011, 4, "\\PC\\MAP\\表示2", "\\SECOND", 5, 6)
        .AddRecord(pclink::kDataIdTraffic, 0x00000004, 0x2012, 0, "\\PC\\PROBE", "", 11, 12);
    // Marks a byte of the first map record with 0xCC that SetDataRecord does not set, so a rewrite
    // can be checked to keep it.
    maker.Records()[1].bytes[155] = 0xCC;
    ASSERT_TRUE(maker.WriteCard(card.Letter(), true));
  }
  // A fresh reader on each call, so every check after a write reads the card again.
  core::CLinkFileRecords Link() const {
    return core::CLinkFileRecords(CPcLinkFile::kLinkFile, card.Letter());
  }

  ovtest::CTestCard card;
  ovtest::CLogCapture log;
};

TEST_F(LinkFileRecordsTest, LooksUpByDataId) {
  const core::CLinkFileRecords link = Link();
  ASSERT_TRUE(link.IsLoaded());
  EXPECT_TRUE(link.IsExistDataID(pclink::kDataIdTraffic));
  EXPECT_FALSE(link.IsExistDataID(pclink::kDataIdWeather));
  // Id lookups take the record with that id; a missing id gives -1 for word 1, 255 for word 2 and
  // an empty path.
  EXPECT_EQ(0xDEADBEEF, link.GetRecordWord1(pclink::kDataIdMap));
  EXPECT_EQ(0xEE, link.GetRecordWord2(pclink::kDataIdMap));
  EXPECT_EQ(-1, link.GetRecordWord1(pclink::kDataIdWeather));
  EXPECT_EQ(255, link.GetRecordWord2(pclink::kDataIdWeather));
  EXPECT_EQ("\\PC\\PROGRAM", link.GetSrcPath(pclink::kDataIdProgram));
  EXPECT_EQ("\\UPDATE", link.GetDstPath(pclink::kDataIdProgram));
  EXPECT_EQ("", link.GetSrcPath(pclink::kDataIdWeather));
}

TEST_F(LinkFileRecordsTest, LooksUpMapRecordsByPathPrefixFirstInFileOrder) {
  const core::CLinkFileRecords link = Link();
  // Path lookups match a prefix of the map records' source paths and take the first in file order:
  // "\\PC\\MAP\\表" and "\\PC\\MAP" both hit the 表示 record (year 0x2010, status 3); only the full
  // 表示2 reaches the second.
  EXPECT_EQ(0x2010, link.GetYearByPath("\\PC\\MAP\\表"));
  EXPECT_EQ(3, link.GetStatusByPath("\\PC\\MAP"));
  EXPECT_EQ(4, link.GetStatusByPath("\\PC\\MAP\\表示2"));
  EXPECT_EQ(5, link.GetRecordWord1ByPath("\\PC\\MAP\\表示2"));
  EXPECT_EQ(6, link.GetRecordWord2ByPath("\\PC\\MAP\\表示2"));
  EXPECT_EQ("\\NAVIDATA", link.GetDstPathBySrcPath("\\PC\\MAP\\"));
  // Not a map record, no match, and the empty text.
  EXPECT_EQ(0, link.GetYearByPath("\\PC\\PROBE"));
  EXPECT_EQ(-1, link.GetStatusByPath("\\PC\\NONE"));
  EXPECT_EQ(-1, link.GetRecordWord1ByPath(""));
  EXPECT_EQ(255, link.GetRecordWord2ByPath(""));
  EXPECT_EQ("", link.GetDstPathBySrcPath(""));
}

TEST_F(LinkFileRecordsTest, SetDataRecordReplacesTheRecordAndKeepsTheRest) {
  core::CLinkFileRecords link = Link();
  // For the map id, match_path picks which map record to replace by source-path prefix; here it is
  // the first.
  LinkRecordValues values;
  values.data_id = pclink::kDataIdMap;
  values.version = 0x02000030;
  // The year is given as 2013 and stored as BCD, so it reads back as 0x2013.
  values.year = 2013;
  values.status = 2;
  values.dst_path = std::string("\\NEWDATA");
  values.unit_word = 0xDEADBEEF;
  values.unit_value = 0xEE;
  values.match_path = "\\PC\\MAP\\表示";
  ASSERT_TRUE(link.SetDataRecord(values));

  const core::CLinkFileRecords read = Link();
  ASSERT_TRUE(read.IsLoaded());
  ASSERT_EQ(4u, read.GetRecords().size());
  const CPcLinkRecord& r = read.GetRecords()[1];
  EXPECT_TRUE(r.HasMagic());
  EXPECT_EQ(0x02000030u, r.Version());
  EXPECT_EQ(0x2013, r.Year());
  EXPECT_EQ(2, r.Status());
  EXPECT_EQ("\\PC\\MAP\\表示", r.SrcPath());  // not given: kept
  EXPECT_EQ("\\NEWDATA", r.DstPath());
  // The byte marked in SetUp survives the rewrite.
  EXPECT_EQ(0xCC, r.bytes[155]);
  // The other map record is untouched.
  EXPECT_EQ(0x02000020u, read.GetRecords()[2].Version());

  // The traffic charge's step: the version raised by one, the rest as read.
  LinkRecordValues traffic;
  traffic.data_id = pclink::kDataIdTraffic;
  // Version 4 becomes 5; the BCD year 0x2012 is turned into 2012 by BcdToInt16 and stored back as
  // 0x2012; the words are written back as read.
  traffic.version = read.GetVersion(pclink::kDataIdTraffic) + 1;
  traffic.year = BcdToInt16(read.GetYear(pclink::kDataIdTraffic));
  traffic.unit_word = static_cast<uint32_t>(read.GetRecordWord1(pclink::kDataIdTraffic));
  traffic.unit_value = static_cast<uint8_t>(read.GetRecordWord2(pclink::kDataIdTraffic));
  core::CLinkFileRecords again = Link();
  ASSERT_TRUE(again.SetDataRecord(traffic));
  const core::CLinkFileRecords last = Link();
  EXPECT_EQ(5u, last.GetVersion(pclink::kDataIdTraffic));
  EXPECT_EQ(0x2012, last.GetYear(pclink::kDataIdTraffic));
  EXPECT_EQ(11, last.GetRecordWord1(pclink::kDataIdTraffic));
  // No source path given, so the old one is kept.
  EXPECT_EQ("\\PC\\PROBE", last.GetSrcPath(pclink::kDataIdTraffic));
}

TEST_F(LinkFileRecordsTest, AMissingRecordIsNotAddedButTheFileIsRewritten) {
  const std::string before = ovtest::ReadFileOrEmpty(card.Path("PCLINK.DAT"));
  core::CLinkFileRecords link = Link();
  LinkRecordValues values;
  values.data_id = pclink::kDataIdWeather;
  values.version = 9;
  // With no weather record the call still returns true and rewrites the file at the same size, but
  // no record is added.
  EXPECT_TRUE(link.SetDataRecord(values));
  const std::string after = ovtest::ReadFileOrEmpty(card.Path("PCLINK.DAT"));
  EXPECT_EQ(before.size(), after.size());
  EXPECT_NE(before, after);  // a fresh initial vector
  EXPECT_EQ(4u, Link().GetRecords().size());
  EXPECT_FALSE(Link().IsExistDataID(pclink::kDataIdWeather));
}

TEST_F(LinkFileRecordsTest, BadParametersAreRefusedAndNothingIsWritten) {
  const std::string before = ovtest::ReadFileOrEmpty(card.Path("PCLINK.DAT"));
  core::CLinkFileRecords link = Link();
  LinkRecordValues map;
  map.data_id = pclink::kDataIdMap;
  EXPECT_FALSE(link.SetDataRecord(map));  // no match path
  LinkRecordValues other;
  other.data_id = pclink::kDataIdTraffic;
  other.match_path = "\\PC";
  // A match path on a non-map id is refused.
  EXPECT_FALSE(link.SetDataRecord(other));
  LinkRecordValues long_path;
  long_path.data_id = pclink::kDataIdTraffic;
  long_path.src_path = std::string(64, 'A');
  // A 64-character source path is refused.
  EXPECT_FALSE(link.SetDataRecord(long_path));
  // Each of the three refusals logs one error.
  EXPECT_EQ(3u, log.Errors().size());
  EXPECT_TRUE(log.Contains("CPcLinkFile::SetDataRecord - パラメータ不正"));

  core::CLinkFileRecords unit(CPcLinkFile::kUnitInfoFile, card.Letter());
  other.match_path.clear();
  // A reader on kUnitInfoFile refuses the same values, and PCLINK.DAT stays byte for byte as
  // before.
  EXPECT_FALSE(unit.SetDataRecord(other));
  EXPECT_EQ(before, ovtest::ReadFileOrEmpty(card.Path("PCLINK.DAT")));

  DeleteFileA(card.Path("PCLINK.DAT").c_str());
  core::CLinkFileRecords missing = Link();
  // With PCLINK.DAT gone the reader holds nothing, so a set is refused and logged as not loaded.
  EXPECT_FALSE(missing.SetDataRecord(other));
  EXPECT_TRUE(log.Contains("CPcLinkFile::SetDataRecord - データ設定時の未読み込み"));
}

TEST_F(LinkFileRecordsTest, DumpRecordLogsEveryRecord) {
  Link().DumpRecord();
  EXPECT_TRUE(log.Contains(card.Path("PCLINK.DAT") + " 読み込み結果"));
  EXPECT_TRUE(
      log.Contains("\tDATAID:30010002, VERSION:02000010, YEAR:2010, STATUS:3, "
                   "SRCPATH:\\PC\\MAP\\表示, DSTPATH:\\NAVIDATA"));
  // Five lines under the ".." tag: the header and one for each of the four records.
  EXPECT_EQ(5u, log.Messages("..").size());
}

class CoreSDInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card.IsValid());
    // The PC folder must exist on the card before the writer puts SDINFO.DAT in it.
    CreateDirectoryA(card.Path("PC").c_str(), nullptr);
  }
  ovtest::CTestCard card;
  ovtest::CLogCapture log;
};

TEST_F(CoreSDInfoTest, SetHistoryAddsThenUpdatesRecordsInPlace) {
  core::CCardHistoryWriter file(card.Letter());
  // Records are keyed by id: the third call updates id 2 in place, so two 128-byte records make
  // 256 bytes.
  ASSERT_TRUE(file.SetHistory(2, Date(1), 2, 0x02000000, 0x100, 0x200, "地図"));
  ASSERT_TRUE(file.SetHistory(16, Date(2), 1, 0x10000000, 0, 0, nullptr));
  ASSERT_TRUE(file.SetHistory(2, Date(3), 4, 0x02200203, 0x101, 0x201, nullptr));
  EXPECT_EQ(256u, ovtest::ReadFileOrEmpty(card.Path("PC\\SDINFO.DAT")).size());

  const ::CSDInfoFile read(card.Letter());
  SYSTEMTIME date;
  int first = 0, second = 0, third = 0, fourth = 0;
  std::string text;
  ASSERT_TRUE(read.GetRecord(2, &date, &first, &text, &second, &third, &fourth));
  EXPECT_EQ(3, date.wSecond);
  EXPECT_EQ(4, first);
  EXPECT_EQ(0x02200203, second);
  EXPECT_EQ(0x101, third);
  EXPECT_EQ(0x201, fourth);
  EXPECT_EQ("地図", text);  // no text given: the old one stays
  // An update keeps a record where it was; a new id goes at the end.
  EXPECT_EQ(2u, read.Records()[0].Id());
  EXPECT_EQ(16u, read.Records()[1].Id());
}

// The first record of a kind keeps its result: a failed first charge must
// not read as a success.
TEST_F(CoreSDInfoTest, ANewRecordTakesEveryValue) {
  core::CCardHistoryWriter file(card.Letter());
  // The first record of an id takes the given result as it is, here the weather failure word from
  // the history cases.
  ASSERT_TRUE(file.SetHistory(8, Date(5), 4, 0x0830000A, 7, 8, "天気"));
  const ::CSDInfoFile read(card.Letter());
  SYSTEMTIME date;
  int first = 0, second = 0;
  std::string text;
  ASSERT_TRUE(read.GetRecord(8, &date, &first, &text, &second));
  EXPECT_EQ(0x0830000A, second);
  EXPECT_EQ("天気", text);
}

// A damaged file would make every later history record vanish: it is set
// aside and written afresh with its whole records.
TEST_F(CoreSDInfoTest, ADamagedFileIsSetAsideAndWrittenAfresh) {
  // One whole record and two stray bytes: a length that is not a multiple of the record size.
  SDInfoRecord kept;
  kept.SetId(16);
  kept.SetSecond(0x10000000);
  const std::string damaged =
      std::string(reinterpret_cast<const char*>(kept.bytes), SDInfoRecord::kSize) + "xx";
  ASSERT_TRUE(ovtest::WriteFileBytes(card.Path("PC\\SDINFO.DAT"), damaged));
  core::CCardHistoryWriter file(card.Letter());
  ASSERT_TRUE(file.SetHistory(2, Date(1), 2, 0x02000000, 0, 0, "地図"));
  // The damaged file is copied byte for byte to SDINFO.DAT.bad.
  EXPECT_EQ(damaged, ovtest::ReadFileOrEmpty(card.Path("PC\\SDINFO.DAT.bad")));
  EXPECT_TRUE(log.Contains("破損ファイルを退避し新規作成"));
  const ::CSDInfoFile read(card.Letter());
  // The whole record read from the damaged file is kept, and the new one follows it.
  ASSERT_EQ(2u, read.Records().size());
  EXPECT_EQ(16u, read.Records()[0].Id());
  EXPECT_EQ(0x10000000, read.Records()[0].Second());
  SYSTEMTIME date;
  int first = 0, second = 0;
  std::string text;
  ASSERT_TRUE(read.GetRecord(2, &date, &first, &text, &second));
  EXPECT_EQ("地図", text);
  // The next record goes in as usual.
  EXPECT_TRUE(file.SetHistory(8, Date(2), 1, 0, 0, 0, nullptr));
  // A third record makes 3 × 128 = 384 bytes, with no second set-aside.
  EXPECT_EQ(384u, ovtest::ReadFileOrEmpty(card.Path("PC\\SDINFO.DAT")).size());
}

TEST_F(CoreSDInfoTest, ALockedFileIsNoDamage) {
  core::CCardHistoryWriter file(card.Letter());
  ASSERT_TRUE(file.SetHistory(2, Date(1), 2, 0, 0, 0, nullptr));
  // Share mode 0 holds the file exclusively, so the writer cannot open it.
  CFileHandle holder(CreateFileA(card.Path("PC\\SDINFO.DAT").c_str(), GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);
  // The result is ignored: the write may fail, but a file it cannot open must not be set aside as
  // damaged.
  file.SetHistory(8, Date(2), 1, 0, 0, 0, nullptr);
  holder.Reset();
  EXPECT_EQ(GetFileAttributesA(card.Path("PC\\SDINFO.DAT.bad").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(CoreSDInfo, NoCardNoWrite) {
  ovtest::CLogCapture log;
  const char missing = coretest::MissingDriveLetter();
  ASSERT_NE(0, missing);
  core::CCardHistoryWriter file(missing);
  // WriteHistory on a drive without a volume returns false and logs the missing card.
  EXPECT_FALSE(file.WriteHistory());
  EXPECT_TRUE(log.Contains("SDINFOファイル読み込み時のSD無し"));
}

class CoreProbeLogTest : public ::testing::Test {
 protected:
  // The probe log lives in the user's folder under the data folder.
  std::string Path() const { return GetDataFolder() + "ユーザー\\ProbeLog.dat"; }
  ovtest::CScopedDataRoot root;
  ovtest::CLogCapture log;
};

TEST_F(CoreProbeLogTest, KeepsTheLastTenUploads) {
  // Eleven uploads, each through a new writer, so each reads the file from disk before adding.
  for (int i = 0; i < 11; ++i) {
    core::CProbeLogWriter file("ユーザー");
    ASSERT_TRUE(file.SetLog(Date(static_cast<WORD>(i)), 0, i));
  }
  const ::CProbeLogFile read("ユーザー");
  ASSERT_EQ(10u, read.Records().size());
  // The oldest, result 0, is dropped and results 1 to 10 remain: ten 40-byte records make 400
  // bytes.
  EXPECT_EQ(1, read.Records().front().Result());
  EXPECT_EQ(10, read.Records().back().Result());
  EXPECT_EQ(400u, ovtest::ReadFileOrEmpty(Path()).size());
}

TEST_F(CoreProbeLogTest, MoreThanTenFromElsewhereComeBackToTen) {
  std::string bytes;
  // Twelve records with results 0 to 11 written straight to the file.
  for (int i = 0; i < 12; ++i) {
    ProbeLogRecord r;
    r.SetResult(i);
    bytes.append(reinterpret_cast<const char*>(r.bytes), ProbeLogRecord::kSize);
  }
  CreateDirectories(GetDataFolder() + "ユーザー");
  ASSERT_TRUE(ovtest::WriteFileBytes(Path(), bytes));
  core::CProbeLogWriter file("ユーザー");
  ASSERT_TRUE(file.SetLog(Date(1), 3, 99));
  const ::CProbeLogFile read("ユーザー");
  ASSERT_EQ(10u, read.Records().size());
  // Thirteen records are cut to the last ten: results 3 to 11 and the new 99.
  EXPECT_EQ(3, read.Records().front().Result());
  EXPECT_EQ(99, read.Records().back().Result());
  // SetLog's second argument is stored as the record's code, its third as the result.
  EXPECT_EQ(3, read.Records().back().Code());
}

TEST_F(CoreProbeLogTest, ACutFileIsLeftAlone) {
  CreateDirectories(GetDataFolder() + "ユーザー");
  // 45 bytes is not a whole number of 40-byte records: the writer refuses and the file stays as it
  // was.
  const std::string cut(45, '\x02');
  ASSERT_TRUE(ovtest::WriteFileBytes(Path(), cut));
  core::CProbeLogWriter file("ユーザー");
  EXPECT_FALSE(file.SetLog(Date(1), 0, 0));
  EXPECT_EQ(cut, ovtest::ReadFileOrEmpty(Path()));
}

class DownloadManageWriterTest : public ::testing::Test {
 protected:
  std::string Folder() const { return root.Root() + "Download\\"; }
  std::string DLData() const { return ovtest::ReadFileOrEmpty(Folder() + "DL.DAT"); }
  // Parses the raw file bytes with AppendRecords, the same reader the product files use.
  static std::vector<DLManageRecord> Records(const std::string& bytes) {
    std::vector<DLManageRecord> records;
    AppendRecords(bytes, &records);
    return records;
  }

  ovtest::CScopedDataRoot root;
  // The record file's bracket lines are trace lines.
  ovtest::CLogCapture log{true};
};

TEST_F(DownloadManageWriterTest, SetDLManageWritesInPlaceOrAppends) {
  core::CDownloadManageWriter file(Folder());
  // The local path joins the major and minor in lowercase hex, the name, and only the file name of
  // the given path.
  ASSERT_TRUE(file.SetDLManage(0x0A, 0x01, "2.000010", 0, 0, "\\MAP\\データ\\表示.CNF"));
  std::vector<DLManageRecord> records = Records(DLData());
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(".\\0a\\01\\2.000010\\表示.CNF", records[0].LocalPath());
  EXPECT_EQ(0, records[0].Progress());

  ASSERT_TRUE(file.SetDLManage(0x0A, 0x02, "2.000010", 0, 0, "PART1.BIN"));
  // The same major, minor and name update the first record; another minor appended the second.
  ASSERT_TRUE(file.SetDLManage(0x0A, 0x01, "2.000010", 100, 1, "\\MAP\\データ\\表示.CNF"));
  records = Records(DLData());
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(100, records[0].Progress());
  EXPECT_EQ(1, records[0].RebuildFlag());
  EXPECT_EQ(0x02, records[1].Minor());
  EXPECT_EQ(".\\0a\\02\\2.000010\\PART1.BIN", records[1].LocalPath());
  // GetDLManage finds a record by major, minor and name.
  EXPECT_TRUE(file.GetDLManage(0x0A, 0x02, "2.000010"));
}

// A download moving on within a data set changes only the progress byte of
// its record, in place; anything else (the end at 100, another path or
// flag) rewrites the file whole. The log tells the same either way.
TEST_F(DownloadManageWriterTest, AProgressStepIsWrittenInPlace) {
  core::CDownloadManageWriter file(Folder());
  ASSERT_TRUE(file.SetDLManage(0x0A, 0x01, "2.000010", 0, 0, "DATA.CNF"));
  ASSERT_TRUE(file.SetDLManage(0x0A, 0x02, "2.000010", 0, 0, "PART1.BIN"));
  // The file's index number changes when the file is replaced, and stays when it is written in
  // place.
  const auto file_id = [this] {
    CFileHandle handle(CreateFileA((Folder() + "DL.DAT").c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    EXPECT_TRUE(GetFileInformationByHandle(handle.Get(), &info));
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  };
  const struct {
    uint8_t progress;
    uint8_t flag;
    const char* path;
    bool in_place;
  } steps[] = {
      {37, 0, "DATA.CNF", true},   {38, 0, "DATA.CNF", true},   {38, 0, "DATA.CNF", true},
      {39, 0, "OTHER.CNF", false}, {40, 1, "OTHER.CNF", false}, {100, 1, "OTHER.CNF", false},
      {99, 1, "OTHER.CNF", false},
  };
  // The 99 after 100 is rewritten too: only a move below 100 with the same path and flag stays in
  // place, including the repeated 38.
  for (const auto& step : steps) {
    const std::string before = DLData();
    const uint64_t id = file_id();
    log.Clear();
    ASSERT_TRUE(file.SetDLManage(0x0A, 0x01, "2.000010", step.progress, step.flag, step.path))
        << static_cast<int>(step.progress);
    EXPECT_EQ(step.in_place, file_id() == id) << static_cast<int>(step.progress);
    const std::vector<DLManageRecord> records = Records(DLData());
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(step.progress, records[0].Progress());
    EXPECT_EQ(step.flag, records[0].RebuildFlag());
    EXPECT_EQ(std::string(".\\0a\\01\\2.000010\\") + step.path, records[0].LocalPath());
    if (step.in_place) {
      std::string expected = before;
      // In place means the only byte that differs is the first record's progress at
      // kProgressOffset.
      expected[DLManageRecord::kProgressOffset] = static_cast<char>(step.progress);
      EXPECT_TRUE(expected == DLData());
    }
    // Both ways log the same four trace lines under "@@" and none under "..".
    EXPECT_EQ(
        std::vector<std::string>(
            {"CDownloadManageFile::SetDLManage - Start", "CDownloadManageFile::Search - Start",
             "CDownloadManageFile::Search - End", "CDownloadManageFile::SetDLManage - End"}),
        log.Messages("@@"));
    EXPECT_TRUE(log.Messages("..").empty());
  }
  // No DL.DAT.new file is left behind after the rewrites.
  EXPECT_FALSE(PathFileExists(Folder() + "DL.DAT.new"));
}

// A damaged file would fail every later map charge: it is set aside and
// started afresh with the whole records it held.
TEST_F(DownloadManageWriterTest, ADamagedFileIsSetAsideAndStartedAfresh) {
  CreateDirectories(Folder());
  // The expected count is the whole records the damaged size held, size / kSize, plus the new one.
  for (const size_t size : {size_t{100}, size_t{305}}) {
    const std::string damaged(size, '\x03');
    ASSERT_TRUE(ovtest::WriteFileBytes(Folder() + "DL.DAT", damaged));
    core::CDownloadManageWriter file(Folder());
    ASSERT_TRUE(file.SetDLManage(0x0A, 0x01, "2.000010", 0, 0, "X.CNF")) << size;
    EXPECT_EQ(damaged, ovtest::ReadFileOrEmpty(Folder() + "DL.DAT.bad"));
    const std::vector<DLManageRecord> records = Records(DLData());
    ASSERT_EQ(size / DLManageRecord::kSize + 1, records.size()) << size;
    EXPECT_EQ("2.000010", records.back().Name());
    EXPECT_TRUE(file.GetDLManage(0x0A, 0x01, "2.000010"));
  }
  EXPECT_TRUE(log.Contains("破損ファイルを退避し新規作成"));
}

TEST_F(DownloadManageWriterTest, AFileTooLargeToReadIsSetAside) {
  CreateDirectories(Folder());
  {
    // 64 MiB and one record: sparse, so it costs no disk.
    CFileHandle big(CreateFileA((Folder() + "DL.DAT").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(big);
    LARGE_INTEGER end;
    end.QuadPart = 64ll * 1024 * 1024 + DLManageRecord::kSize;
    ASSERT_TRUE(SetFilePointerEx(big.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(big.Get()));
  }
  core::CDownloadManageWriter file(Folder());
  ASSERT_TRUE(file.SetDLManage(0x0A, 0x01, "2.000010", 0, 0, "X.CNF"));
  // Only the new record is in the new file; nothing is read from the large one.
  EXPECT_EQ(1u, Records(DLData()).size());
  WIN32_FILE_ATTRIBUTE_DATA aside = {};
  ASSERT_TRUE(
      GetFileAttributesExA((Folder() + "DL.DAT.bad").c_str(), GetFileExInfoStandard, &aside));
  // The set-aside file keeps its full size, 64 MiB and one record.
  EXPECT_EQ(0u, aside.nFileSizeHigh);
  EXPECT_EQ(64u * 1024 * 1024 + DLManageRecord::kSize, aside.nFileSizeLow);
  DeleteFileA((Folder() + "DL.DAT.bad").c_str());
}

TEST_F(DownloadManageWriterTest, DeletesTheLocalDataUpToAVersion) {
  core::CDownloadManageWriter file(Folder());
  const char* const names[] = {"1.000010", "1.000020", "2.000001"};
  for (const char* name : names) {
    ASSERT_TRUE(file.SetDLManage(0x0A, 0x01, name, 100, 0, "DATA.CNF"));
    // The folder names use uppercase 0A while the records' paths are lowercase; Windows paths
    // ignore case, so both name the same folder.
    const std::string folder = Folder() + FormatString("0A\\01\\%s", name);
    ASSERT_TRUE(CreateDirectories(folder));
    ASSERT_TRUE(ovtest::WriteFileBytes(folder + "\\DATA.CNF", "cnf"));
  }
  ASSERT_TRUE(file.SetDLManage(0x0B, 0x01, "1.000001", 100, 0, "OTHER.CNF"));

  // Names are compared with 0x01000020 as versions: 1.000010 and 1.000020 are at or below it and
  // go with their records, while 2.000001 and the 0B record stay.
  EXPECT_TRUE(file.DeleteLocalDataUnderVersion(0x0A, 0x01, 0x01000020, Folder()));
  EXPECT_FALSE(PathIsDirectory(Folder() + "0A\\01\\1.000010"));
  EXPECT_FALSE(PathIsDirectory(Folder() + "0A\\01\\1.000020"));
  EXPECT_TRUE(PathIsDirectory(Folder() + "0A\\01\\2.000001"));
  const std::vector<DLManageRecord> records = Records(DLData());
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("2.000001", records[0].Name());
  EXPECT_EQ(0x0B, records[1].Major());
  EXPECT_TRUE(
      log.Contains("CDownloadManageFile::_DeleteLocalDataUnderVersion - 削除対象1001 01000020"));
  // An empty folder is refused.
  EXPECT_FALSE(file.DeleteLocalDataUnderVersion(0x0A, 0x01, 0x01000020, ""));
}

TEST(ChargeSettings, SavesTheLastAutoChargeAndTheLineSpeed) {
  ovtest::CScopedDataRoot root;
  core::CChargeSettings config;
  SYSTEMTIME date = {};
  date.wYear = 2013;
  date.wMonth = 2;
  date.wDay = 3;
  date.wHour = 4;
  date.wMinute = 5;
  date.wSecond = 6;
  ASSERT_TRUE(config.SaveLastAutoCharge(date));
  ASSERT_TRUE(config.SaveSpeedOfLine(512));
  char text[32] = {};
  GetPrivateProfileStringA("Music", "LastAutoCharge", "", text, sizeof(text),
                           config.GetIniPath().c_str());
  // The date is saved under Music as LastAutoCharge in year, month, day, hour, minute, second
  // order.
  EXPECT_STREQ("20130203040506", text);
  ::COstrovelleConfig read;
  ASSERT_TRUE(read.LoadLastAutoCharge());
  EXPECT_EQ(6, read.GetLastAutoCharge().wSecond);
  ASSERT_TRUE(read.LoadSpeedOfLine());
  EXPECT_EQ(512, read.GetSpeedOfLine());
}

}  // namespace
