// The link file and the unit information file on a simulated card: round
// trip of every field, the writer's CRCs and fresh vector, corruption of
// each part, the link file's creation and the search for the unit's cards.
#include "CardMaker.h"
#include "FlushRecorder.h"
#include "OstrovelleLite/DesCipher.h"
#include "OstrovelleLite/NPCrcCalc.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "RetryTestSupport.h"
#include "StringUtil.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ovtest::CCardMaker;

// Both headers together are the smallest file that loads. The truncation test shows a file loads
// only at this size plus a whole number of records: kHeaders + 2 * kRecordSize gives two records,
// and one byte more is rejected.
constexpr size_t kHeaders = pclink::kFileHeaderSize + pclink::kDataHeaderSize;

// A unit with every field set and three records of different kinds.
CCardMaker FullUnit() {
  // Each AddRecord takes the data id, version, year, status, source path, destination path, unit
  // word and unit byte, in the order ExpectFullUnitFields reads them back. For example, the map
  // record's 0xDEADBEEF comes back from UnitWord() and 0xEE from UnitByte().
  CCardMaker maker;
  maker
      .DeviceNo("DIRU1234567890AB")  // all sixteen characters, no NUL
      .Pairing(0xA1B2C3D4)
      .CcidHead(0x00C0FFEE)
      .Model(0x58)
      .FormatVersion(0x02010000)
      .AddRecord(pclink::kDataIdProgram, 0x01000203, 0x2009, 1, "\\PC\\PROGRAM", "\\UPDATE", 7, 9)
      .AddRecord(pclink::kDataIdMap, 0x02000010, 0x2010, 3, "\\PC\\MAP\\表示", "\\NAVIDATA",
                 0xDEADBEEF, 0xEE)
      .AddRecord(pclink::kDataIdMap, 0x02000020, 0x2011, 4, "\\PC\\SEARCH1", "", 0, 0);
  // Bytes the PC never interprets, to see them pass through.
  for (size_t i = 0; i < 8; ++i) maker.FileHeaderBytes()[i] = static_cast<uint8_t>(0x10 + i);
  // Offsets 20 and 31 fall inside the file-header ranges the write test compares before and after
  // (20 to 27, and 30 onward). A writer that rebuilt these bytes instead of carrying them through
  // would fail there.
  maker.FileHeaderBytes()[20] = 0x77;
  maker.FileHeaderBytes()[31] = 0x88;
  // Data header bytes 32 and 59 lie in the compared range 32 to 59, and byte 63 lies after the CRC
  // at 60 and 61. Together they show unread bytes survive on both sides of the CRC.
  maker.DataHeaderBytes()[32] = 0x99;
  maker.DataHeaderBytes()[59] = 0xAA;
  maker.DataHeaderBytes()[63] = 0xBB;
  // Record bytes 155 and 167 sit just before and just after the record CRC at 160, in the map
  // record that ExpectFullUnitFields inspects.
  maker.Records()[1].bytes[155] = 0xCC;
  maker.Records()[1].bytes[167] = 0xDD;
  return maker;
}

// The plain form of a file, deciphered here rather than by the reader.
struct PlainFile {
  // The file header is kept as stored, because the reader takes it, and the vector inside it,
  // without deciphering.
  std::string file_header;
  // Deciphered with the stored vector and the cipher key.
  std::string data_header;
  // One entry for each whole record, each deciphered on its own.
  std::vector<std::string> records;
};

// Every part restarts CBC from the same stored vector. A record's plain form therefore depends
// only on its own bytes and the vector. This is why records written under different vectors can be
// compared once deciphered.
PlainFile Decipher(const std::string& bytes) {
  PlainFile plain;
  uint8_t key[16] = {};
  BuildCipherKey(key);
  // The vector is read straight from the stored bytes, since the file header holding it is not
  // enciphered.
  const auto* iv = reinterpret_cast<const uint8_t*>(bytes.data() + pclink::kIvOffset);
  plain.file_header = bytes.substr(0, pclink::kFileHeaderSize);
  std::string part = bytes.substr(pclink::kFileHeaderSize, pclink::kDataHeaderSize);
  DesCbc(reinterpret_cast<uint8_t*>(&part[0]), key, iv, 8, kDesDecrypt);
  plain.data_header = part;
  // Trailing bytes short of a whole record are dropped. For example, kHeaders + 2 * kRecordSize +
  // 5 bytes yields two records.
  for (size_t offset = kHeaders; offset + pclink::kRecordSize <= bytes.size();
       offset += pclink::kRecordSize) {
    part = bytes.substr(offset, pclink::kRecordSize);
    DesCbc(reinterpret_cast<uint8_t*>(&part[0]), key, iv, 21, kDesDecrypt);
    plain.records.push_back(part);
  }
  return plain;
}

// Reads the 16-bit little-endian value stored at the offset.
uint16_t StoredCrc(const std::string& part, size_t offset) {
  return LoadLe16(reinterpret_cast<const uint8_t*>(part.data() + offset));
}

// The CRC runs over the first size bytes. The checks below compare it with the value stored right
// after those bytes (28, 60, 160), so each CRC covers everything in its part before it.
uint16_t CrcOf(const std::string& part, size_t size) { return NPCrcCalc::Of(part.data(), size); }

class PcLinkFileTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp stops the test before its body runs, so no test runs against a
  // missing card.
  void SetUp() override { ASSERT_TRUE(_card.IsValid()) << "no removable test drive"; }

  // The link file sits at the card's root, and the unit information file sits in its PC folder.
  std::string LinkPath() const { return _card.Path("PCLINK.DAT"); }
  std::string UnitPath() const { return _card.Path("PC\\NAVIINFO.DAT"); }
  char Letter() const { return _card.Letter(); }

  ovtest::CTestCard _card;
  // Collects the log lines that the Contains checks search.
  ovtest::CLogCapture _log;
};

// A helper rather than a test, so that the unit information file, the rewritten link file and the
// fresh-vector case can all be checked against what FullUnit set.
void ExpectFullUnitFields(const CPcLinkFile& file) {
  ASSERT_TRUE(file.IsLoaded());
  EXPECT_EQ("DIRU1234567890AB", file.GetDeviceNo());
  EXPECT_EQ(0xA1B2C3D4u, file.GetPairingId());
  EXPECT_EQ(0x00C0FFEEu, file.GetCcidHead());
  EXPECT_EQ(0x58, file.GetModel());
  EXPECT_EQ(0x02010000u, file.GetFormatVersion());
  // The format version 0x02010000 is at or above 0x02000000, so the kind is 2 (see
  // FileKindFollowsTheFormatVersion).
  EXPECT_EQ(2, file.GetFileKind());
  ASSERT_EQ(3u, file.GetRecords().size());
  // Record 1 is the map record carrying the planted bytes 155 and 167.
  const CPcLinkRecord& map = file.GetRecords()[1];
  EXPECT_TRUE(map.HasMagic());
  EXPECT_EQ(pclink::kDataIdMap, map.DataId());
  EXPECT_EQ(0x02000010u, map.Version());
  EXPECT_EQ(0x2010, map.Year());
  EXPECT_EQ(3, map.Status());
  // A path with a multibyte character comes back unchanged.
  EXPECT_EQ("\\PC\\MAP\\表示", map.SrcPath());
  EXPECT_EQ("\\NAVIDATA", map.DstPath());
  EXPECT_EQ(0xDEADBEEFu, map.UnitWord());
  EXPECT_EQ(0xEE, map.UnitByte());
  EXPECT_EQ(0xCC, map.bytes[155]);
  EXPECT_EQ(0xDD, map.bytes[167]);
  // Lookups by data id answer from the program record, the only one of its kind here.
  EXPECT_EQ(0x01000203u, file.GetVersion(pclink::kDataIdProgram));
  EXPECT_EQ(0x2009, file.GetYear(pclink::kDataIdProgram));
  EXPECT_EQ(1, file.GetStatus(pclink::kDataIdProgram));
}

TEST_F(PcLinkFileTest, UnitInformationFileReadsEveryField) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, Letter());
  ExpectFullUnitFields(unit);
  EXPECT_EQ(UnitPath(), unit.GetPath());
}

TEST_F(PcLinkFileTest, WriteKeepsEveryFieldAndPassesUnknownBytesThrough) {
  CCardMaker maker = FullUnit();
  // With true, the maker also puts a link file on the card, which the next line reads.
  ASSERT_TRUE(maker.WriteCard(Letter(), true));
  const PlainFile before = Decipher(ovtest::ReadFileOrEmpty(LinkPath()));
  {
    // The object lives in its own block and is gone before the file is read back. SetPairingId's
    // true result already means the file was written; it returns false when the temporary file
    // cannot be made.
    CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
    ASSERT_TRUE(link.IsLoaded());
    EXPECT_TRUE(link.SetPairingId(0x11223344));
  }
  const std::string bytes = ovtest::ReadFileOrEmpty(LinkPath());
  // The rewrite keeps the size: both headers and the same three records.
  ASSERT_EQ(kHeaders + 3 * pclink::kRecordSize, bytes.size());
  const CPcLinkFile again(CPcLinkFile::kLinkFile, Letter());
  EXPECT_EQ(0x11223344u, again.GetPairingId());
  EXPECT_EQ("DIRU1234567890AB", again.GetDeviceNo());
  EXPECT_EQ(0x00C0FFEEu, again.GetCcidHead());

  const PlainFile after = Decipher(bytes);
  // Everything but the vector, the pairing value and the CRCs is as before.
  EXPECT_EQ(before.file_header.substr(0, 12), after.file_header.substr(0, 12));
  // The skipped gaps are the file header's bytes 12 to 19 and 28 to 29, and the data header's
  // bytes 28 to 31 and 60 to 61. The changed parts lie there, and the CRCs are checked below.
  EXPECT_EQ(before.file_header.substr(20, 8), after.file_header.substr(20, 8));
  EXPECT_EQ(before.file_header.substr(30), after.file_header.substr(30));
  EXPECT_EQ(before.data_header.substr(0, 28), after.data_header.substr(0, 28));
  EXPECT_EQ(before.data_header.substr(32, 28), after.data_header.substr(32, 28));
  EXPECT_EQ(before.data_header.substr(62), after.data_header.substr(62));
  ASSERT_EQ(3u, after.records.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(before.records[i], after.records[i]) << i;

  // Each CRC is recomputed over every byte in front of it: 28 in the file header, 60 in the data
  // header, 160 in a record.
  EXPECT_EQ(CrcOf(after.file_header, 28), StoredCrc(after.file_header, 28));
  EXPECT_EQ(CrcOf(after.data_header, 60), StoredCrc(after.data_header, 60));
  // The data header stores the record count as a little-endian 32-bit value at offset 8.
  EXPECT_EQ(3u, LoadLe32(reinterpret_cast<const uint8_t*>(after.data_header.data() + 8)));
  for (const std::string& record : after.records) {
    EXPECT_EQ(CrcOf(record, 160), StoredCrc(record, 160));
  }
}

// Two writes with no change in between must still differ, because each takes a new vector.
TEST_F(PcLinkFileTest, EachWriteTakesAFreshVector) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter(), true));
  CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  ASSERT_TRUE(link.Write());
  const std::string first = ovtest::ReadFileOrEmpty(LinkPath());
  ASSERT_TRUE(link.Write());
  const std::string second = ovtest::ReadFileOrEmpty(LinkPath());
  EXPECT_NE(first.substr(pclink::kIvOffset, 8), second.substr(pclink::kIvOffset, 8));
  EXPECT_NE(first, second);
  // The enciphered files differ, but deciphering each with its own vector gives equal records.
  EXPECT_EQ(Decipher(first).records, Decipher(second).records);
  ExpectFullUnitFields(CPcLinkFile(CPcLinkFile::kLinkFile, Letter()));
}

TEST_F(PcLinkFileTest, RecordWithBadMagicIsKeptAndWrittenBack) {
  CPcLinkRecord odd;
  // This copies seven letters and their NUL over the magic, so HasMagic fails for this record.
  memcpy(odd.bytes, "GARBAGE", 8);
  odd.SetDataId(0x40000000);
  ASSERT_TRUE(FullUnit().AddRawRecord(odd).WriteCard(Letter(), true));
  CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  ASSERT_TRUE(link.IsLoaded());
  // A record with a bad magic is logged but kept in place as the fourth entry, not dropped.
  ASSERT_EQ(4u, link.GetRecords().size());
  EXPECT_FALSE(link.GetRecords()[3].HasMagic());
  EXPECT_TRUE(_log.Contains("お出かけ管理ファイルデータレコード復号化不正"));
  ASSERT_TRUE(link.Write());
  const PlainFile after = Decipher(ovtest::ReadFileOrEmpty(LinkPath()));
  ASSERT_EQ(4u, after.records.size());
  // The writer puts the unrecognised record back with its bytes intact.
  EXPECT_EQ("GARBAGE", after.records[3].substr(0, 7));
}

TEST_F(PcLinkFileTest, UnitInformationFileIsNeverWritten) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  const std::string before = ovtest::ReadFileOrEmpty(UnitPath());
  CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, Letter());
  ASSERT_TRUE(unit.IsLoaded());
  // The unit information file refuses both Write and SetPairingId, logs the attempt and keeps
  // every byte.
  EXPECT_FALSE(unit.Write());
  EXPECT_FALSE(unit.SetPairingId(5));
  EXPECT_TRUE(_log.Contains("ナビ情報ファイルへの書込み"));
  EXPECT_EQ(before, ovtest::ReadFileOrEmpty(UnitPath()));
}

TEST_F(PcLinkFileTest, WriteDoesNotCreateAMissingLinkFile) {
  // Only the link file on the card: no other program's card search copies
  // a unit information file in here.
  ASSERT_TRUE(FullUnit().WriteFile(LinkPath()));
  CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  ASSERT_TRUE(link.IsLoaded());
  ASSERT_TRUE(DeleteFileA(LinkPath().c_str()));
  // A write needs the link file to exist; it never creates one, even from a loaded object.
  EXPECT_FALSE(link.Write());
  EXPECT_FALSE(PathFileExistsA(LinkPath().c_str()));
}

TEST_F(PcLinkFileTest, FailedWriteLeavesTheOldFileWhole) {
  ASSERT_TRUE(FullUnit().WriteFile(LinkPath()));
  const std::string before = ovtest::ReadFileOrEmpty(LinkPath());
  CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  ASSERT_TRUE(link.IsLoaded());
  // A folder where the writer's temporary file would go.
  ASSERT_TRUE(CreateDirectoryA((LinkPath() + ".new").c_str(), nullptr));
  EXPECT_FALSE(link.SetPairingId(1));
  EXPECT_EQ(before, ovtest::ReadFileOrEmpty(LinkPath()));
}

TEST_F(PcLinkFileTest, UnloadedObjectAnswersAsEmptyAndRefusesToWrite) {
  // The length is right for zero records, yet the data header does not decipher properly, so
  // nothing loads.
  ASSERT_TRUE(ovtest::WriteFileBytes(LinkPath(), std::string(kHeaders, 'x')));
  CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  EXPECT_FALSE(link.IsLoaded());
  EXPECT_TRUE(_log.Contains("お出かけ管理ファイルデータヘッダ復号化不正"));
  EXPECT_EQ("", link.GetDeviceNo());
  EXPECT_EQ(0u, link.GetPairingId());
  EXPECT_TRUE(link.GetRecords().empty());
  // Getters on an unloaded object give empty, zero or -1 rather than failing. Status uses -1 for
  // "none".
  EXPECT_EQ(-1, link.GetStatus(pclink::kDataIdProgram));
  EXPECT_FALSE(link.Write());
  EXPECT_TRUE(_log.Contains("お出かけ管理ファイルへの書込み時の未読み込み"));
  // Refusing to write leaves the bad file exactly as it was.
  EXPECT_EQ(std::string(kHeaders, 'x'), ovtest::ReadFileOrEmpty(LinkPath()));
}

// The link file first: while the card holds no unit information file, no
// card search of another test process copies one over it.
constexpr int kBothKinds[] = {CPcLinkFile::kLinkFile, CPcLinkFile::kUnitInfoFile};

// Every length from 0 to one byte short of the whole file is tried for both kinds.
TEST_F(PcLinkFileTest, EveryTruncationIsRejectedUnlessItEndsOnARecord) {
  const std::string whole = FullUnit().Bytes();
  // UnitPath lies in the PC folder, so the folder is made before any unit file is written there.
  ASSERT_TRUE(CreateDirectoryA(_card.Path("PC").c_str(), nullptr));
  for (const int kind : kBothKinds) {
    const std::string path = kind == CPcLinkFile::kLinkFile ? LinkPath() : UnitPath();
    for (size_t length = 0; length < whole.size(); ++length) {
      ASSERT_TRUE(ovtest::WriteFileBytes(path, whole.substr(0, length)));
      const CPcLinkFile file(kind, Letter());
      // For example, length == kHeaders loads with zero records, while kHeaders + 1 is rejected.
      const bool on_record = length >= kHeaders && (length - kHeaders) % pclink::kRecordSize == 0;
      EXPECT_EQ(on_record, file.IsLoaded()) << "kind " << kind << " length " << length;
      if (on_record) {
        EXPECT_EQ((length - kHeaders) / pclink::kRecordSize, file.GetRecords().size());
      }
    }
  }
  // Each of the three parts logs its own short-read message with the same code.
  EXPECT_TRUE(_log.Contains("お出かけ管理ファイルファイルヘッダ読込失敗 0x00000026"));
  EXPECT_TRUE(_log.Contains("お出かけ管理ファイルデータヘッダ読込失敗 0x00000026"));
  EXPECT_TRUE(_log.Contains("お出かけ管理ファイルデータレコード読込失敗 0x00000026"));
}

// Every single byte of the file is flipped in turn, for both kinds.
TEST_F(PcLinkFileTest, FlippedByteInEachPartIsReadAsTheFormatSays) {
  CCardMaker maker = FullUnit();
  const std::string whole = maker.Bytes();
  ASSERT_TRUE(CreateDirectoryA(_card.Path("PC").c_str(), nullptr));
  for (const int kind : kBothKinds) {
    const std::string path = kind == CPcLinkFile::kLinkFile ? LinkPath() : UnitPath();
    for (size_t offset = 0; offset < whole.size(); ++offset) {
      std::string bytes = whole;
      // XOR with 0x40 changes exactly one bit of the chosen byte.
      bytes[offset] = static_cast<char>(bytes[offset] ^ 0x40);
      ASSERT_TRUE(ovtest::WriteFileBytes(path, bytes));
      const CPcLinkFile file(kind, Letter());
      // The vector's last byte only touches the NUL behind the seven letters
      // of the magic, which are all that is compared.
      const bool in_vector = offset >= pclink::kIvOffset && offset < pclink::kIvOffset + 7;
      // Under CBC, a changed enciphered byte garbles its whole block and flips one bit in the next
      // block. Only flips from kFileHeaderSize up to 40 reach the data header's magic, and loading
      // fails only on them. A flip in the vector flips the same byte of every part's first block.
      const bool in_magic_block = offset >= pclink::kFileHeaderSize && offset < 40;
      SCOPED_TRACE(FormatString("kind %d offset %u", kind, static_cast<unsigned>(offset)));
      if (in_vector || in_magic_block) {
        EXPECT_FALSE(file.IsLoaded());
        continue;
      }
      // Every other flip, including one in a CRC, still loads all three records.
      ASSERT_TRUE(file.IsLoaded());
      ASSERT_EQ(3u, file.GetRecords().size());
      for (size_t r = 0; r < 3; ++r) {
        const size_t first = kHeaders + r * pclink::kRecordSize;
        // A flip in a record's first eight bytes garbles its magic. The record stays in the list
        // but is marked by HasMagic.
        const bool broken_magic = offset >= first && offset < first + 8;
        EXPECT_EQ(!broken_magic, file.GetRecords()[r].HasMagic()) << "record " << r;
      }
    }
  }
}

TEST_F(PcLinkFileTest, FileKindFollowsTheFormatVersion) {
  struct Case {
    uint32_t version;
    int kind;
  };
  for (const Case& c :
       {Case{0x00000001, 1}, Case{0x01FFFFFF, 1}, Case{0x02000000, 2}, Case{0xFF000000, 2}}) {
    ASSERT_TRUE(CCardMaker().FormatVersion(c.version).WriteCard(Letter()));
    EXPECT_EQ(c.kind, CPcLinkFile(CPcLinkFile::kUnitInfoFile, Letter()).GetFileKind())
        << std::hex << c.version;
  }
}

TEST_F(PcLinkFileTest, MapRecordLookups) {
  CCardMaker maker;
  maker.AddRecord(pclink::kDataIdWeather, 0x09000000, 0, 1, "\\PC\\MAP\\A")
      .AddRecord(pclink::kDataIdMap, 0x02000030, 0, 5, "\\PC\\MAP\\AB")
      .AddRecord(pclink::kDataIdMap, 0x02000050, 0, 6, "\\PC\\MAP\\A")
      .AddRecord(pclink::kDataIdMap, 0x02000040, 0, 7, "\\PC\\表");
  ASSERT_TRUE(maker.WriteCard(Letter()));
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, Letter());
  // An empty path does not take the first map record. It yields 0x02000050, the greatest of the
  // three map versions.
  EXPECT_EQ(0x02000050u, unit.GetVersionByPath(""));
  // Only map records are searched, so the earlier weather record with this exact path is skipped.
  // The query is a prefix of "\\PC\\MAP\\AB", the first map record in file order.
  EXPECT_EQ(0x02000030u, unit.GetVersionByPath("\\PC\\MAP\\A")) << "first in file order";
  EXPECT_EQ(0x02000040u, unit.GetVersionByPath("\\PC\\表"));
  // Half a character is no prefix: "\x95" is the lead byte of 表.
  EXPECT_EQ(0u, unit.GetVersionByPath("\\PC\\\x95"));
  // The query matches no record's path, so the answer is 0.
  EXPECT_EQ(0u, unit.GetVersionByPath("\\PC\\SEARCH"));
  EXPECT_EQ(6, unit.GetStatusByVersion(0x02000050));
  // Status lookup by version also looks only at map records.
  EXPECT_EQ(-1, unit.GetStatusByVersion(0x09000000)) << "not a map record";
  EXPECT_EQ(-1, unit.GetStatusByVersion(0));
  EXPECT_TRUE(unit.HasVersion(0x02000040));
  EXPECT_FALSE(unit.HasVersion(0));
  // With no record of the kind, the version and year both come back as 0.
  EXPECT_EQ(0u, unit.GetVersion(pclink::kDataIdTraffic));
  EXPECT_EQ(0, unit.GetYear(pclink::kDataIdTraffic));
  // Lookup by data id, unlike lookup by path, finds the weather record.
  EXPECT_EQ(0x09000000u, unit.GetVersion(pclink::kDataIdWeather));
}

TEST(PcLinkFileFormat, VersionTexts) {
  // The top byte is written in hex without leading zeros, then a dot and the low 24 bits as six
  // hex digits.
  EXPECT_EQ("2.000010", CPcLinkFile::FormatVersion6(0x02000010));
  EXPECT_EQ("1A.ABCDEF", CPcLinkFile::FormatVersion6(0x1AABCDEF));
  EXPECT_EQ("0.000000", CPcLinkFile::FormatVersion6(0));
  // Zero gives "-" for the two-digit form but "0.000" for the three-digit form. Otherwise both
  // forms cut the low 24 bits to their leading two or three hex digits: 0x02ABCDEF gives "2.AB"
  // and "2.ABC".
  EXPECT_EQ("-", CPcLinkFile::FormatVersion2(0));
  EXPECT_EQ("2.AB", CPcLinkFile::FormatVersion2(0x02ABCDEF));
  EXPECT_EQ("2.ABC", CPcLinkFile::FormatVersion3(0x02ABCDEF));
  EXPECT_EQ("0.000", CPcLinkFile::FormatVersion3(0));
}

TEST(PcLinkFileRead, NoDriveOrNoCard) {
  ovtest::CLogCapture log;
  EXPECT_FALSE(CPcLinkFile(CPcLinkFile::kLinkFile, 0).IsLoaded());
  const DWORD drives = GetLogicalDrives();
  char missing = 0;
  // GetLogicalDrives sets bit 0 for A. The search takes the highest letter from Z down to D that
  // has no drive.
  for (char c = 'Z'; c >= 'D' && !missing; --c) {
    if (!(drives & (1u << (c - 'A')))) missing = c;
  }
  ASSERT_NE(0, missing);
  EXPECT_FALSE(CPcLinkFile(CPcLinkFile::kLinkFile, missing).IsLoaded());
  EXPECT_FALSE(CPcLinkFile(CPcLinkFile::kUnitInfoFile, missing).IsLoaded());
  EXPECT_TRUE(log.Contains("PCLINKファイル読み込み時のSD無し"));
  EXPECT_TRUE(log.Contains("NAVIINFOファイル読み込み時のSD無し"));
}

TEST_F(PcLinkFileTest, CopyOutingFileCreatesTheLinkFileFromTheUnitFile) {
  // Before the unit information file exists, the copy fails and logs.
  EXPECT_FALSE(CopyOutingFile(Letter(), false));
  EXPECT_TRUE(_log.Contains("DIRU情報非存在"));
  EXPECT_FALSE(CopyOutingFile(0, false));
  EXPECT_TRUE(_log.Contains("お出かけ管理ファイルコピー時のターゲットドライブ未指定"));

  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  EXPECT_TRUE(CopyOutingFile(Letter(), false));
  EXPECT_TRUE(_log.Contains("お出かけ管理コピー完了"));
  // With no link file yet, the copy makes the link file byte for byte the same as the unit
  // information file.
  EXPECT_EQ(ovtest::ReadFileOrEmpty(UnitPath()), ovtest::ReadFileOrEmpty(LinkPath()));
}

TEST_F(PcLinkFileTest, CopyOutingFileCarriesThePairingIntoAnExistingLinkFile) {
  CCardMaker maker = FullUnit();
  // The same maker writes the link file with pairing 1 and then the unit information file with
  // pairing 2. Without true, WriteCard leaves the existing link file alone.
  ASSERT_TRUE(maker.Pairing(1).WriteFile(LinkPath()));
  ASSERT_TRUE(maker.Pairing(2).WriteCard(Letter()));
  EXPECT_TRUE(CopyOutingFile(Letter(), false));
  const CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  // The existing link file is kept and only the unit's pairing is carried into it.
  EXPECT_EQ(2u, link.GetPairingId());
  EXPECT_EQ(3u, link.GetRecords().size());
  EXPECT_TRUE(_log.Contains("ペアリング情報セット成功"));
  EXPECT_TRUE(_log.Contains("お出かけ管理存在時のコピー要求->終了"));
}

TEST_F(PcLinkFileTest, CopyOutingFileLeavesADamagedLinkFileAlone) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  ASSERT_TRUE(ovtest::WriteFileBytes(LinkPath(), "damaged"));
  // Without force, a link file that fails to read is left alone, and the call still returns true.
  EXPECT_TRUE(CopyOutingFile(Letter(), false));
  EXPECT_TRUE(_log.Contains("ペアリング情報チェック時のファイル読み込み失敗"));
  EXPECT_EQ("damaged", ovtest::ReadFileOrEmpty(LinkPath()));

  // With true, the link file is replaced by a fresh copy.
  EXPECT_TRUE(CopyOutingFile(Letter(), true));
  EXPECT_EQ(ovtest::ReadFileOrEmpty(UnitPath()), ovtest::ReadFileOrEmpty(LinkPath()));
}

// Each new version of the link file, a fresh copy of the unit's file or a
// rewrite of its fields, is written out to the card before it takes the
// link file's name: a card with write-behind caching pulled out after the
// rename must not hold a cut link file, which every later map charge would
// stop at.
TEST_F(PcLinkFileTest, EveryNewLinkFileIsOnTheCardBeforeItsName) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  ASSERT_TRUE(ovtest::WriteFileBytes(LinkPath(), "the old link file"));
  const std::string unit = ovtest::ReadFileOrEmpty(UnitPath());
  {
    // The recorder lives in its own block, so the second recorder below starts empty.
    const ovtest::CFlushRecorder flushes;
    ASSERT_TRUE(CopyOutingFile(Letter(), true));
    // The one recorded flush is of the .new temporary file holding the unit's bytes, while the
    // target still holds the old text. The data reached the card before the rename.
    EXPECT_EQ(flushes.Of("\\PCLINK.DAT"),
              std::vector<std::string>{"flushed .new temp=" + unit + " target=the old link file"});
    EXPECT_EQ(ovtest::ReadFileOrEmpty(LinkPath()), unit);
  }
  const ovtest::CFlushRecorder flushes;
  CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  ASSERT_TRUE(link.SetPairingId(0x55667788));
  const std::string written = ovtest::ReadFileOrEmpty(LinkPath());
  // A field rewrite follows the same order. The temporary file holds the bytes finally written,
  // and the target still holds the copy made above.
  EXPECT_EQ(flushes.Of("\\PCLINK.DAT"),
            std::vector<std::string>{"flushed .new temp=" + written + " target=" + unit});
  EXPECT_EQ(CPcLinkFile(CPcLinkFile::kLinkFile, Letter()).GetPairingId(), 0x55667788u);
}

// A flush the card refuses leaves the link file as it was, and no copy
// beside it.
TEST_F(PcLinkFileTest, ALinkFileWhoseFlushIsRefusedIsNotRemade) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  ASSERT_TRUE(ovtest::WriteFileBytes(LinkPath(), "the old link file"));
  const ovtest::CPauseRecorder pauses;
  const ovtest::CFlushRecorder flushes(
      [](const std::string&) { return static_cast<DWORD>(ERROR_WRITE_FAULT); });
  EXPECT_FALSE(CopyOutingFile(Letter(), true));
  EXPECT_FALSE(flushes.Paths().empty());
  EXPECT_TRUE(_log.Contains("お出かけ管理コピー失敗 ERR:0x0000001D"));
  EXPECT_EQ(ovtest::ReadFileOrEmpty(LinkPath()), "the old link file");
  // The temporary file is removed after the refused flush.
  EXPECT_EQ(GetFileAttributesA((LinkPath() + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PcLinkFileTest, FindDiruSDCardsFindsThisCardAndCreatesItsLinkFile) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  // The '?' goes away, so the search replaces the vector's contents instead of appending.
  std::vector<char> letters = {'?'};
  const int count = FindDiruSDCards(letters);
  EXPECT_EQ(static_cast<int>(letters.size()), count);
  EXPECT_NE(letters.end(), std::find(letters.begin(), letters.end(), Letter()));
  EXPECT_EQ(letters.end(), std::find(letters.begin(), letters.end(), '?'));
  // Finding the card also makes its link file as a copy of the unit information file.
  EXPECT_EQ(ovtest::ReadFileOrEmpty(UnitPath()), ovtest::ReadFileOrEmpty(LinkPath()));
}

TEST_F(PcLinkFileTest, FindDiruSDCardsLooksOnlyAtTheNamedDrives) {
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  std::vector<char> letters;
  // OV_CARD_DRIVES limits the search to the letters it names.
  SetEnvironmentVariableA("OV_CARD_DRIVES", "Z");
  EXPECT_EQ(0, FindDiruSDCards(letters));
  EXPECT_FALSE(PathFileExistsA(LinkPath().c_str()));
  SetEnvironmentVariableA("OV_CARD_DRIVES", std::string(1, Letter()).c_str());
  EXPECT_EQ(1, FindDiruSDCards(letters)) << "the test card alone is searched";
  EXPECT_TRUE(PathFileExistsA(LinkPath().c_str()));
}

TEST_F(PcLinkFileTest, FindDiruSDCardsPassesOverACardWhoseUnitFileDoesNotLoad) {
  ASSERT_TRUE(CreateDirectoryA(_card.Path("PC").c_str(), nullptr));
  // A file of the right name that does not load does not mark the card.
  ASSERT_TRUE(ovtest::WriteFileBytes(UnitPath(), std::string(200, '\x5A')));
  std::vector<char> letters;
  FindDiruSDCards(letters);
  EXPECT_EQ(letters.end(), std::find(letters.begin(), letters.end(), Letter()));
  EXPECT_FALSE(PathFileExistsA(LinkPath().c_str()));
  EXPECT_FALSE(IsDiruSDCard(Letter()));
}

// The core takes a drive from any program with this test: the drive's byte
// is never trusted to be a letter.
TEST_F(PcLinkFileTest, IsDiruSDCardWantsALetterOfARemovableDriveWithTheUnitsFile) {
  EXPECT_FALSE(IsDiruSDCard(Letter())) << "no unit information file yet";
  ASSERT_TRUE(FullUnit().WriteCard(Letter()));
  EXPECT_TRUE(IsDiruSDCard(Letter()));
  // A lower-case letter is accepted as well.
  EXPECT_TRUE(IsDiruSDCard(static_cast<char>(Letter() - 'A' + 'a')));
  EXPECT_FALSE(IsDiruSDCard('C')) << "a folder of the prefix, not removable";
  // Bytes that are no letter are rejected, including the card's own letter with the high bit set.
  // A check that masked the top bit would wrongly accept that one.
  for (const char other : {'\0', '1', '\xDC', static_cast<char>(Letter() + 0x80)}) {
    EXPECT_FALSE(IsDiruSDCard(other)) << static_cast<int>(other);
  }
}

TEST_F(PcLinkFileTest, CardMakerProgramWritesWhatTheReaderFinds) {
  // The card-making program is run from a fixed place two folders above the test executable's
  // folder.
  const std::string tool = ovtest::ExecutableFolder() + "..\\..\\tools\\cardmaker\\OvCardMaker.exe";
  const std::string command = FormatString(
      "\"%s\" %c: --device DIRU42 --pairing 2A --ccid 1F --model 58 --format 01000000 --link "
      "--record 30010002:02000010:2010:3:\\PC\\MAP:\\NAVIDATA",
      tool.c_str(), Letter());
  // The run is allowed up to 60000 ms.
  const ovtest::ProcessResult result = ovtest::RunProcess(command, 60000);
  ASSERT_TRUE(result.finished);
  ASSERT_EQ(0u, result.exit_code);
  const CPcLinkFile link(CPcLinkFile::kLinkFile, Letter());
  ASSERT_TRUE(link.IsLoaded());
  EXPECT_EQ("DIRU42", link.GetDeviceNo());
  // The program reads its numbers as hex: "2A" becomes 0x2A, "58" becomes 0x58 and year "2010"
  // becomes 0x2010.
  EXPECT_EQ(0x2Au, link.GetPairingId());
  EXPECT_EQ(0x1Fu, link.GetCcidHead());
  EXPECT_EQ(0x58, link.GetModel());
  // The format 01000000 is below 0x02000000, so the kind is 1.
  EXPECT_EQ(1, link.GetFileKind());
  EXPECT_EQ(0x02000010u, link.GetVersionByPath("\\PC\\MAP"));
  ASSERT_EQ(1u, link.GetRecords().size());
  EXPECT_EQ("\\NAVIDATA", link.GetRecords()[0].DstPath());
  EXPECT_EQ(0x2010, link.GetRecords()[0].Year());
}

}  // namespace
