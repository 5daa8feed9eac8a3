// The map charge in the core as a real process, against the stand-in, with
// this test playing the main window: it starts the core with "/p map",
// answers the questions on the named events, follows the progress blocks,
// and checks the card afterwards (the data sets in their folders, the link
// file, "\PC\DL.LST", the history), the completion notices the stand-in
// received, that a second run has nothing to do, and that a core ended
// during the download or the transfer leaves a card that the next run
// completes without fetching verified pieces again; and the card's hard
// cases: a card that fills during a copy (a small tmpfs card, where
// tools/test could mount one), a card too small even when emptied, and an
// unreadable link file. One core runs in the Wine session at a time: these
// tests take the core tests' lock.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ChargeFactory.h"
#include "ChargeKind.h"
#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "CoreProcessSupport.h"
#include "CoreTestSupport.h"
#include "Folders.h"
#include "MapChargeTestSupport.h"
#include "MapDataTestSupport.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/SDInfoFile.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "map/MapChargeProgress.h"

namespace {

using coretest::Msg;

constexpr DWORD kTimeoutMs = 120000;

// One data set of the list: its record line, its image and where its files
// go on the card.
struct DataSet {
  uint8_t kind;
  const char* version;
  uint32_t data_id;
  std::string line;
  mapdata::CDataImage image;
  std::string card_folder;  // below the card's root
};

std::vector<DataSet> DataSets() {
  using mapdata::CDataImage;
  using mapdata::Pattern;
  std::vector<DataSet> sets;
  // The map update, taken only with the user's yes.
  sets.push_back({0, "1.000004", pclink::kDataIdMapSet,
                  "00,00,00,1.000004,2012,300000,1,0,0,0,,\r\n",
                  CDataImage("NAVIDATA\\").File("MAP.DAT", Pattern(300000), 65536), "NAVIDATA\\"});
  sets.push_back(
      {5, "2.000002", pclink::kDataIdProgram, "00,05,00,2.000002,2012,50000,0,0,1,0,,\r\n",
       CDataImage("PC\\PROGRAM\\").File("APP.BIN", Pattern(50000), 16384), "PC\\PROGRAM\\"});
  sets.push_back({3, "1.000006", pclink::kDataIdMapData,
                  "00,03,00,1.000006,2012,40000,0,0,1,0,,\r\n",
                  CDataImage("PC\\MAP\\").File("ROAD.DAT", Pattern(40000), 16384), "PC\\MAP\\"});
  // Search data goes to the card's search folder of its turn.
  sets.push_back({4, "1.000002", pclink::kDataIdMap, "00,04,00,1.000002,2012,30000,0,0,1,0,,\r\n",
                  CDataImage("PC\\SEARCH\\").File("INDEX.DAT", Pattern(30000), 16384),
                  "PC\\SEARCH1\\"});
  return sets;
}

std::string ListOf(const std::vector<DataSet>& sets) {
  std::string list;
  for (const DataSet& set : sets) list += set.line;
  return list;
}

std::string ImagePath(const DataSet& set) {
  return FormatString("/mapdata/%02X/00/%s/DATA.CNF", set.kind, set.version);
}

// The unit before the charge: every data set one version behind.
ovtest::CCardMaker Unit(bool taken_over) {
  ovtest::CCardMaker unit;
  unit.CcidHead(0x00012345).Model(9).FormatVersion(0x02000000);
  const uint16_t status = taken_over ? 1 : 0;
  unit.AddRecord(pclink::kDataIdProgram, taken_over ? 0x02000002 : 0x02000001, 0x2011, status,
                 "PROGRAM", "PROGRAM");
  unit.AddRecord(pclink::kDataIdMapSet, taken_over ? 0x01000004 : 0x01000003, 0x2011, status,
                 "NAVIDATA", "NAVIDATA");
  unit.AddRecord(pclink::kDataIdMapData, taken_over ? 0x01000006 : 0x01000005, 0x2011, status,
                 "MAP", "MAP");
  unit.AddRecord(pclink::kDataIdMap, taken_over ? 0x01000002 : 0x01000001, 0x2011, status,
                 "SEARCH1", "SEARCH1");
  return unit;
}

class MapChargeCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!standin.IsRunning()) GTEST_SKIP() << "the stand-in service is not running";
    ASSERT_TRUE(lock.IsHeld());
    ASSERT_TRUE(card.IsValid());
    // The core inherits the connection file, the data root and the card.
    const std::string info = dir.File("Connection.info");
    ASSERT_TRUE(ovtest::WriteFileBytes(info, standin.ConnectionInfo()));
    SetEnvironmentVariableA("OV_CONNECTION_INFO", info.c_str());
    // A card of 16 GB with 8 GB free, whatever the disk under the card
    // folder holds (a map card must have 7.2 GB).
    SetEnvironmentVariableA("OV_TEST_CARD_SPACE", "16000000000,8000000000");
    maptest::SaveSpeedOfLine("5000000");
    ASSERT_TRUE(Unit(false).WriteCard(card.Letter(), true));
    const std::string probe = card.Path("PROBE\\trip1\\ProbeData.dat");
    ASSERT_TRUE(CreateDirectories(GetParentFolder(probe)));
    ASSERT_TRUE(ovtest::WriteFileBytes(probe, "probe"));
    sets = DataSets();
    list = ListOf(sets);
    ASSERT_TRUE(standin.Set("/pcapp/DownloadListLiteAPI", "list_hex=" + maptest::Hex(list)));
    for (const DataSet& set : sets) ASSERT_TRUE(mapdata::Serve(standin, ImagePath(set), set.image));
  }
  void TearDown() override {
    SetEnvironmentVariableA("OV_CONNECTION_INFO", nullptr);
    SetEnvironmentVariableA("OV_TEST_CARD_SPACE", nullptr);
  }

  bool Finished() const {
    for (const coretest::RecordedMessage& m : window.Of(Msg(kMsgNotifyError))) {
      if ((m.wparam >> 24) == CHARGE_KIND_MAP) return true;
    }
    return false;
  }
  // Answers yes to every question and reads each progress block it is
  // told of, until the charge has reported its result (or stop() holds).
  bool PlayMainWindow(const std::function<bool()>& stop = nullptr) {
    size_t answered = 0;
    size_t blocks_read = 0;
    return ovtest::PumpUntil(
        [&] {
          const std::vector<coretest::RecordedMessage>& all = window.All();
          for (; answered < all.size(); ++answered) Answer(all[answered]);
          const std::vector<coretest::RecordedMessage> told = window.Of(Msg(kMsgMapProgress));
          for (; blocks_read < told.size(); ++blocks_read) ReadBlock(told[blocks_read].wparam);
          return Finished() || (stop && stop());
        },
        kTimeoutMs, coretest::kCorePump);
  }
  void Answer(const coretest::RecordedMessage& m) {
    const char* name = nullptr;
    if (m.id == Msg(kMsgMapLicense) && m.wparam == 3) name = kMapDownloadEvent;
    if (m.id == Msg(kMsgMapLicense) && m.wparam == 239) name = kMapLicenseEvent;
    if (m.id == Msg(kMsgNoSendProbe)) name = kMapProbeEvent;
    if (!name) return;
    const CHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, name));
    EXPECT_TRUE(event && SetEvent(event.Get())) << name;
    answers.push_back(name);
  }
  void ReadBlock(WPARAM phase) {
    MapProgressWords words;
    if (ReadMapProgressBlock(static_cast<uint32_t>(phase), &words) != 0) return;
    EXPECT_EQ(words.words[0], phase);
    if (phase == kMapProgressDownload) {
      // Bytes done never run ahead of the total the block names.
      EXPECT_LE(words.Done(), words.Total());
      last_download = words;
    }
  }
  bool RunCore() {
    window.Clear();
    answers.clear();
    return core.Start(card.Letter(), window.Get(), "map") && PlayMainWindow();
  }
  WPARAM Result() const {
    for (const coretest::RecordedMessage& m : window.Of(Msg(kMsgNotifyError))) {
      if ((m.wparam >> 24) == CHARGE_KIND_MAP) return m.wparam;
    }
    return 0;
  }
  bool SetOnCard(const DataSet& set) const {
    for (const auto& file : set.image.CardFiles()) {
      const std::string name = file.first.substr(file.first.rfind('\\') + 1);
      if (ovtest::ReadFileOrEmpty(card.Path(set.card_folder + name)) != file.second) return false;
    }
    return true;
  }
  uint32_t LinkVersion(uint32_t data_id, const std::string& path = "") const {
    const CPcLinkFile link(CPcLinkFile::kLinkFile, card.Letter());
    for (const CPcLinkRecord& r : link.GetRecords()) {
      if (r.DataId() == data_id && r.SrcPath().compare(0, path.size(), path) == 0) {
        return r.Version();
      }
    }
    return 0;
  }
  // Pieces the stand-in served, by path.
  std::map<std::string, int> PieceRequests() const {
    std::map<std::string, int> pieces;
    for (const ovtest::StandInRequest& r : standin.Requests()) {
      if (r.path.compare(0, 9, "/mapdata/") == 0 && r.path.find("DATA.CNF") == std::string::npos) {
        ++pieces[r.path];
      }
    }
    return pieces;
  }
  std::string CoreLog() const {
    return ovtest::ReadFileOrEmpty(root.Root() + "Log\\Ostrovelle_Core.log");
  }

  // Everything a finished run leaves, checked against the data sets.
  void ExpectCardComplete() {
    for (const DataSet& set : sets) {
      EXPECT_TRUE(SetOnCard(set)) << set.version;
      const std::string path = set.data_id == pclink::kDataIdMap ? "SEARCH1" : "";
      EXPECT_EQ(LinkVersion(set.data_id, path), CDownloadListData::GetVersionNumber(set.version))
          << set.version;
    }
    EXPECT_EQ(ovtest::ReadFileOrEmpty(card.Path("PC\\DL.LST")), list);
  }

  ovtest::CScopedDataRoot root;
  ovtest::CTempDir dir;
  ovtest::CStandIn standin;
  // A card first, then the lock, in the order of the other core tests.
  ovtest::CTestCard card;
  ovtest::CCoreProcessLock lock;
  coretest::CRecorderWindow window;
  coretest::CCoreProcess core;
  std::vector<DataSet> sets;
  std::string list;
  std::vector<std::string> answers;
  MapProgressWords last_download;
};

TEST(CardSpaceOfEnvironment, ReadsSizeAndRoomOrAsksTheDisk) {
  ovtest::CTempDir dir;
  ULARGE_INTEGER disk_free = {};
  ULARGE_INTEGER disk_total = {};
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.Path().c_str(), &disk_free, &disk_total, nullptr));
  struct Case {
    const char* value;
    bool overridden;
  };
  for (const Case& c : {Case{"16000000000,8000000000", true}, Case{nullptr, false}, Case{"", false},
                        Case{"16000000000", false}, Case{"1,-2", false}, Case{"x,1", false},
                        Case{"99999999999999999999,1", false}}) {
    SetEnvironmentVariableA("OV_TEST_CARD_SPACE", c.value);
    ULARGE_INTEGER free = {};
    ULARGE_INTEGER total = {};
    ULARGE_INTEGER total_free = {};
    ASSERT_TRUE(CardSpaceOfEnvironment(dir.Path().c_str(), &free, &total, &total_free));
    if (c.overridden) {
      EXPECT_EQ(total.QuadPart, 16000000000ull);
      EXPECT_EQ(free.QuadPart, 8000000000ull);
      EXPECT_EQ(total_free.QuadPart, 8000000000ull);
    } else {
      EXPECT_EQ(total.QuadPart, disk_total.QuadPart) << (c.value ? c.value : "(unset)");
    }
  }
  SetEnvironmentVariableA("OV_TEST_CARD_SPACE", nullptr);
}

TEST_F(MapChargeCoreTest, TheCardSpaceComesFromTheEnvironment) {
  // A 1 GB card is too small for a map, whatever disk holds the card folder.
  SetEnvironmentVariableA("OV_TEST_CARD_SPACE", "1000000000,900000000");
  ASSERT_TRUE(RunCore());
  EXPECT_EQ(Result(), ChargeErrorWord(CHARGE_KIND_MAP, 0x35EEEE));
  EXPECT_FALSE(SetOnCard(sets[0]));
}

TEST_F(MapChargeCoreTest, AMapUpdateFromTheListToTheCard) {
  ASSERT_TRUE(RunCore());
  EXPECT_EQ(Result(), ChargeErrorWord(CHARGE_KIND_MAP, 0));
  EXPECT_EQ(answers, (std::vector<std::string>{"Global\\EVOVMapDownload", "Global\\EVOVMapProbe"}));
  ExpectCardComplete();

  // The download block ends with every piece counted.
  uint64_t pieces = 0;
  for (const DataSet& set : sets) pieces += set.image.PiecesSize();
  EXPECT_EQ(last_download.Done(), pieces);
  EXPECT_EQ(last_download.Total(), pieces);

  // Phases and the percentages' frame.
  std::vector<WPARAM> percents;
  for (const auto& m : window.Of(Msg(kMsgNotifyProgress))) percents.push_back(m.wparam);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.front(), 0u);
  EXPECT_EQ(percents.back(), 100u);
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_GE(percents[i], percents[i - 1]) << i;

  // One data set per history record, each with its new version.
  const CSDInfoFile history(card.Letter());
  for (const DataSet& set : sets) {
    SYSTEMTIME date;
    int stage = 0;
    int result = 0;
    int version = 0;
    std::string text;
    ASSERT_TRUE(history.GetRecord(set.data_id, &date, &stage, &text, &result, &version))
        << set.version;
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(static_cast<uint32_t>(version), CDownloadListData::GetVersionNumber(set.version));
  }

  // The completion notices: one request for the unit, one entry per data set.
  std::vector<ovtest::StandInRequest> notices;
  for (const ovtest::StandInRequest& r : standin.Requests()) {
    if (r.path == "/pcapp/ReceiverLiteAPI") notices.push_back(r);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].form.at("count_data"), "4");
  EXPECT_EQ(notices[0].form.at("cl_00"), "1");

  // The map update ends the reservations it makes stale.
  const std::string log = CoreLog();
  for (const unsigned kind : {4u, 8u, 16u}) {
    EXPECT_NE(log.find(FormatString("OnRequestAbort - w[0x00000000] l[0x%08X]", kind)),
              std::string::npos)
        << kind;
  }
  ASSERT_TRUE(core.End(kTimeoutMs));

  // Once the unit has taken everything over, a second run has nothing to do.
  ASSERT_TRUE(Unit(true).WriteCard(card.Letter(), false));
  const size_t requests = standin.Requests().size();
  ASSERT_TRUE(RunCore());
  EXPECT_EQ(Result(), ChargeErrorWord(CHARGE_KIND_MAP, CHARGE_RESULT_NODATA));
  EXPECT_TRUE(answers.empty());
  for (size_t i = requests; i < standin.Requests().size(); ++i) {
    const std::string& path = standin.Requests()[i].path;
    EXPECT_NE(path.compare(0, 9, "/mapdata/"), 0) << path;
    EXPECT_NE(path, "/pcapp/ReceiverLiteAPI");
  }
  ASSERT_TRUE(core.End(kTimeoutMs));
}

TEST_F(MapChargeCoreTest, ACardThatFillsDuringACopyKeepsTheOldFileWhole) {
  char small[MAX_PATH] = {};
  if (GetEnvironmentVariableA("OV_TEST_SMALL_CARD", small, MAX_PATH) == 0) {
    GTEST_SKIP() << "no small card: tools/test mounts a 4 MB tmpfs for this case (and names it "
                    "in OV_TEST_SMALL_CARD) only where it runs as root and may mount";
  }
  std::string small_card = small;
  AppendBackslash(small_card);
  ASSERT_TRUE(PathIsDirectory(small_card)) << small_card;
  const auto empty_small_card = [&] {
    for (const char* name : {"MAP.DAT", "MAP.DAT.new"}) DeleteFileA((small_card + name).c_str());
  };
  empty_small_card();
  // The map set's folder lies on the small card, with the old map in it;
  // the new map is larger than the whole small card.
  ASSERT_TRUE(ovtest::MakeFolderLink(card.Path("NAVIDATA"), small_card));
  const std::string old_map = mapdata::Pattern(1 << 20) + "old";
  ASSERT_TRUE(ovtest::WriteFileBytes(card.Path("NAVIDATA\\MAP.DAT"), old_map));
  const size_t new_size = 5 << 20;
  DataSet map_set = {
      0,
      "1.000004",
      pclink::kDataIdMapSet,
      FormatString("00,00,00,1.000004,2012,%u,1,0,0,0,,\r\n", static_cast<unsigned>(new_size)),
      mapdata::CDataImage("NAVIDATA\\").File("MAP.DAT", mapdata::Pattern(new_size), 1 << 20),
      "NAVIDATA\\"};
  ASSERT_TRUE(standin.Set("/pcapp/DownloadListLiteAPI", "list_hex=" + maptest::Hex(map_set.line)));
  ASSERT_TRUE(mapdata::Serve(standin, ImagePath(map_set), map_set.image));

  ASSERT_TRUE(RunCore());
  EXPECT_EQ(Result(), ChargeErrorWord(CHARGE_KIND_MAP, 0x350220));
  // The old map is whole under its name, and no cut copy is left.
  EXPECT_TRUE(ovtest::ReadFileOrEmpty(card.Path("NAVIDATA\\MAP.DAT")) == old_map);
  EXPECT_EQ(GetFileAttributesA(card.Path("NAVIDATA\\MAP.DAT.new").c_str()),
            INVALID_FILE_ATTRIBUTES);
  // The link file does not name the new map.
  EXPECT_NE(LinkVersion(pclink::kDataIdMapSet),
            CDownloadListData::GetVersionNumber(map_set.version));
  ASSERT_TRUE(core.End(kTimeoutMs));
  ASSERT_TRUE(ovtest::RemoveFolderLink(card.Path("NAVIDATA")));
  empty_small_card();
}

TEST_F(MapChargeCoreTest, ACardTooSmallEvenWhenEmptiedIsNotClearedNorAsked) {
  // Without the map set (which needs a 7.2 GB card before anything else),
  // the others taken without it: the program set comes first, 50,000 bytes.
  std::vector<DataSet> rest(sets.begin() + 1, sets.end());
  for (DataSet& set : rest) {
    const size_t order = set.line.find(",0,0,1,0,,");
    ASSERT_NE(order, std::string::npos) << set.line;
    set.line.replace(order, 10, ",0,0,0,0,,");
  }
  ASSERT_TRUE(standin.Set("/pcapp/DownloadListLiteAPI", "list_hex=" + maptest::Hex(ListOf(rest))));
  struct Case {
    const char* space;  // the card's size and room
    bool asked;
    uint32_t code;
  };
  // 40,000 bytes could not hold the program set even emptied; 60,000 could,
  // so the user is asked (and the room, which the test does not make,
  // then fails the copy).
  const Case cases[] = {{"40000,10000", false, 0x35EEEE}, {"60000,10000", true, 0x350109}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    SetEnvironmentVariableA("OV_TEST_CARD_SPACE", c.space);
    const std::vector<std::string> users_files = {"MUSIC\\song.mp3", "PC\\PROGRAM\\OLD.BIN",
                                                  "NOTES.TXT"};
    for (const std::string& path : users_files) {
      ASSERT_TRUE(CreateDirectories(GetParentFolder(card.Path(path))));
      ASSERT_TRUE(ovtest::WriteFileBytes(card.Path(path), path));
    }
    ASSERT_TRUE(RunCore());
    EXPECT_EQ(Result(), ChargeErrorWord(CHARGE_KIND_MAP, c.code));
    bool asked = false;
    for (const coretest::RecordedMessage& m : window.Of(Msg(kMsgMapLicense))) {
      asked = asked || m.wparam == 239;
    }
    EXPECT_EQ(asked, c.asked);
    for (const std::string& path : users_files) {
      EXPECT_EQ(ovtest::ReadFileOrEmpty(card.Path(path)) == path, !c.asked) << path;
    }
    if (!c.asked) {
      EXPECT_NE(CoreLog().find("SDカードサイズ過小"), std::string::npos);
    }
    ASSERT_TRUE(core.End(kTimeoutMs));
  }
}

TEST_F(MapChargeCoreTest, AnUnreadableLinkFileStopsTheRunBeforeTheDownload) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& path)> spoil;
  };
  const Case cases[] = {
      {"missing", [](const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }},
      {"data header damaged",
       [](const std::string& path) {
         std::string bytes = ovtest::ReadFileOrEmpty(path);
         if (bytes.size() < 40) return false;
         bytes[36] = static_cast<char>(bytes[36] ^ 0x5A);
         return ovtest::WriteFileBytes(path, bytes);
       }},
      {"cut inside a record",
       [](const std::string& path) {
         const std::string bytes = ovtest::ReadFileOrEmpty(path);
         return bytes.size() > 200 && ovtest::WriteFileBytes(path, bytes.substr(0, 200));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Unit(false).WriteCard(card.Letter(), true));
    ASSERT_TRUE(c.spoil(CPcLinkFile::LinkPath(card.Letter())));
    const size_t requests = standin.Requests().size();
    ASSERT_TRUE(RunCore());
    EXPECT_EQ(Result(), ChargeErrorWord(CHARGE_KIND_MAP, 0x30FF03));
    for (size_t i = requests; i < standin.Requests().size(); ++i) {
      const std::string& path = standin.Requests()[i].path;
      EXPECT_NE(path.compare(0, 9, "/mapdata/"), 0) << path;
      EXPECT_NE(path, "/pcapp/DownloadListLiteAPI");
    }
    EXPECT_NE(CoreLog().find("PCLINK.DAT読み込み失敗"), std::string::npos);
    ASSERT_TRUE(core.End(kTimeoutMs));
  }
}

// A core ended at some point of a charge (the card stays as it was left),
// then a second, undisturbed run.
class MapChargeCoreKillTest : public MapChargeCoreTest {
 protected:
  void KillAndRunAgain(const std::function<bool()>& when, const std::string& may_fetch_again) {
    // The pause after the transfer keeps the run from ending before the kill.
    core.KeepPhasePauses(true);
    ASSERT_TRUE(core.Start(card.Letter(), window.Get(), "map"));
    core.KeepPhasePauses(false);
    ASSERT_TRUE(PlayMainWindow(when));
    ASSERT_FALSE(Finished()) << "the run ended before the kill";
    core.Kill();
    // Nothing the link file names as new lies on the card incomplete.
    for (const DataSet& set : sets) {
      const std::string path = set.data_id == pclink::kDataIdMap ? "SEARCH1" : "";
      if (LinkVersion(set.data_id, path) == CDownloadListData::GetVersionNumber(set.version)) {
        EXPECT_TRUE(SetOnCard(set)) << set.version;
      }
    }
    const std::map<std::string, int> first = PieceRequests();

    ASSERT_TRUE(RunCore());
    EXPECT_EQ(Result(), ChargeErrorWord(CHARGE_KIND_MAP, 0));
    ExpectCardComplete();
    // A piece that was verified before the kill is not fetched again; one
    // that was never asked for is fetched once.
    for (const auto& piece : PieceRequests()) {
      if (piece.first == may_fetch_again) continue;
      const auto before = first.find(piece.first);
      EXPECT_EQ(piece.second, before == first.end() ? 1 : before->second) << piece.first;
    }
    ASSERT_TRUE(core.End(kTimeoutMs));
  }
  bool Told(const char* message, WPARAM wparam, LPARAM lparam) const {
    for (const coretest::RecordedMessage& m : window.Of(Msg(message))) {
      if (m.wparam == wparam && m.lparam == lparam) return true;
    }
    return false;
  }
};

TEST_F(MapChargeCoreKillTest, DuringTheDownload) {
  // The map set comes last; its third piece crawls.
  const DataSet& map_set = sets[0];
  const std::string piece =
      mapdata::PieceUrlPath(ImagePath(map_set), map_set.image.Pieces()[2].first);
  ASSERT_TRUE(standin.Set(piece, "pattern=65536&pace_bytes=4096&pace_ms=200"));
  KillAndRunAgain([&] { return PieceRequests().count(piece) > 0; }, piece);
}

TEST_F(MapChargeCoreKillTest, AtTheStartOfTheTransfer) {
  KillAndRunAgain([&] { return Told(kMsgMapProgressStart, kMapProgressTransfer, 0); }, "");
}

TEST_F(MapChargeCoreKillTest, AfterTheFirstDataSetWasCopied) {
  KillAndRunAgain([&] { return Told(kMsgMapProgress, kMapProgressTransfer, 1); }, "");
}

}  // namespace
