// The map charge's data download against the stand-in: images, nested
// images and pieces into the data folder, the resume rule, the retries on
// CRC failures and HTTP errors, truncated and stalled replies, an abort in
// the middle of a piece, the server's names that would leave the folder,
// and what the download reports (percentages, the block, the
// download-management record, the completion notice).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>

#include "CompleteNotifyFile.h"
#include "CoreMessages.h"
#include "Folders.h"
#include "Handle.h"
#include "MapDataTestSupport.h"
#include "OstrovelleLite/DownloadManageFile.h"
#include "OstrovelleLite/NPCrcCalc.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "map/DownloadDataFromList.h"
#include "map/MapCharge.h"

namespace {

using mapdata::CDataImage;
using mapdata::CMapDataFixture;

// Path of the request for the image's address; each record asks it once, before its image.
constexpr char kConfUrl[] = "/pcapp/GetConfUrlLiteAPI";
// Passed with SetHttpTuning in the cases where a reply stops or is cut short.
const HttpTimeouts kShortTimeouts = {0, 5000, 5000, 1500};

class DownloadDataTest : public CMapDataFixture {
 protected:
  // A data set of two images: DATA.CNF with a split file and a gzip file
  // under "MAP\", and SUB.CNF (named relative to the pieces) with one file
  // under "SUB\".
  void ServeDefault(const CDownloadListData& record) {
    // main_image yields pieces map.dat.000 to .002 followed by road.dat's pieces; Pieces()[3] is
    // road.dat.000. "points of interest" with 8 gives poi.dat.000 "points o", .001 "f intere" and
    // .002 "st", the bytes the CRC and stall cases serve.
    main_image.File("map.dat", mapdata::Pattern(10000), 4096)
        .File("road.dat", std::string(5000, 'r'), 3000, 0x2000)
        .Nested("SUB.CNF");
    sub_image.File("poi.dat", "points of interest", 8);
    // An ASSERT here returns only from this helper, so the calling test goes on and fails on its
    // own checks.
    ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record), main_image));
    // Nested names are fetched below the image's folder and path entry.
    ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record, "MAP/SUB.CNF"), sub_image));
  }
  // Copies the records and parameters back after the run, so a test sees what the download kept; a
  // failed record is dropped while earlier ones stay.
  bool Run(CDownloadDataFromList& download, const std::vector<CDownloadListData>& records) {
    Plan(records, &list, &parameters);
    const bool done =
        download.StartDownload(maptest::CChargeAccess::DownloadSetting(charge), list, parameters);
    list = download.Records();
    parameters = download.Parameters();
    return done;
  }
  std::string SetFolder(const CDownloadListData& record) const {
    return mapdata::SetFolder(data_folder, record.data_kind, record.detail, record.version);
  }
  std::vector<ovtest::StandInRequest> PieceRequests() const {
    std::vector<ovtest::StandInRequest> pieces;
    for (const auto& request : RequestsUnder("/mapdata/")) {
      // Image requests (.CNF) are left out, so only piece fetches are counted.
      if (request.path.find(".CNF") == std::string::npos) pieces.push_back(request);
    }
    return pieces;
  }
  std::vector<uint32_t> Percentages() const {
    // Drains first so the posted progress messages have reached the recorder window. Each
    // message's lparam must be 2.
    Drain();
    std::vector<uint32_t> out;
    for (const auto& message : window.Of(coretest::Msg(kMsgNotifyProgress))) {
      out.push_back(static_cast<uint32_t>(message.wparam));
      EXPECT_EQ(message.lparam, 2);
    }
    return out;
  }
  DLManageRecord ManageRecord(const CDownloadListData& record) const {
    // Read back from the data folder, as a later run would find it.
    CDownloadManageFile manage(data_folder);
    EXPECT_TRUE(manage.GetDLManage(record.data_kind, record.detail, record.version));
    return manage.DLManageData();
  }
  std::vector<CompleteNotifyRecord> Notices() const {
    CCompleteNotifyFile notices;
    CompleteNotifyMap map;
    notices.GetDownloadNotifyData(&map);
    std::vector<CompleteNotifyRecord> all;
    // Flattens the notice groups into one list in map order.
    for (const auto& group : map) all.insert(all.end(), group.second.begin(), group.second.end());
    return all;
  }

  CDataImage main_image{"MAP\\"};
  CDataImage sub_image{"SUB\\"};
  CDownloadList list;
  std::vector<core::CChargeRequestParameters> parameters;
};

TEST_F(DownloadDataTest, FetchesImagesAndPiecesAndReportsThem) {
  // The list's analysis gives the total the percentages go by.
  ASSERT_TRUE(
      standin.Set("/pcapp/DownloadListLiteAPI",
                  "list_hex=" + maptest::Hex("00,02,01,1.000010,2012,40000,0,0,0,0,,\r\n")));
  // Fetches and analyzes the list, so that the charge's estimate (40000 here) is the total that
  // the percentages are taken against.
  ASSERT_TRUE(maptest::CChargeAccess::GetDownloadList(charge, data_folder + "DL.LST"));
  maptest::CChargeAccess::AnalyzeDownloadList(charge);
  ASSERT_EQ(charge.GetChosenList().GetCount(), 1u);
  ASSERT_EQ(charge.GetEstimateTotal(), 40000u);
  const CDownloadListData record = charge.GetChosenList().GetRecords()[0];
  ServeDefault(record);
  // The arguments are the pause between tries in seconds and the number of retries;
  // TheRetriesFollowTheSettings shows RetryInterval 2 and RetryMax 1 giving one 2000 ms pause and
  // two requests.
  CDownloadDataFromList download(5, 6);
  ASSERT_TRUE(Run(download, {record}));
  EXPECT_EQ(download.Error().code, 0u);

  const std::string folder = SetFolder(record);
  EXPECT_EQ(ovtest::ReadFileOrEmpty(folder + "DATA.CNF"), main_image.Build());
  EXPECT_EQ(ovtest::ReadFileOrEmpty(folder + "SUB.CNF"), sub_image.Build());
  for (const CDataImage* image : {&main_image, &sub_image}) {
    for (const auto& piece : image->Pieces()) {
      EXPECT_EQ(ovtest::ReadFileOrEmpty(folder + piece.first), piece.second) << piece.first;
    }
  }
  // The configuration request names the record and the unit.
  const auto asked = RequestsUnder(kConfUrl);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].form.at("type01"), "02");
  EXPECT_EQ(asked[0].form.at("type02"), "01");
  EXPECT_EQ(asked[0].form.at("ver"), "1.000010");
  EXPECT_EQ(asked[0].form.at("deviceno"), charge.GetUnitDeviceNo());
  EXPECT_FALSE(asked[0].Header("User-Agent").empty());

  // Sizes of the pieces of both images, which replace the list's 40000 as the total.
  const uint64_t total = main_image.PiecesSize() + sub_image.PiecesSize();
  EXPECT_EQ(download.GetBytesDone(), total);
  // The image's sizes replace the list's in the grand total.
  EXPECT_EQ(download.GetDownloadTotal(), total);
  const MapProgressWords block = ReadBlock(kMapProgressDownload);
  EXPECT_EQ(block.words[0], 1u);
  EXPECT_EQ(block.Done(), total);
  EXPECT_EQ(block.Total(), total);

  const DLManageRecord managed = ManageRecord(record);
  EXPECT_EQ(managed.Progress(), 100);
  EXPECT_EQ(managed.LocalPath(), ".\\02\\01\\1.000010\\DATA.CNF");

  ASSERT_EQ(download.GetDownloaded().size(), 1u);
  // One downloaded entry for the record, holding one piece per piece request.
  EXPECT_TRUE(download.GetDownloaded()[0].pieces.size() == PieceRequests().size());
  ASSERT_EQ(list.GetCount(), 1u);
  ASSERT_EQ(parameters.size(), 1u);

  const std::vector<CompleteNotifyRecord> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].values[kNoticeCode], 1u);
  EXPECT_EQ(notices[0].values[kNoticeDataKind], 2u);
  EXPECT_EQ(notices[0].values[kNoticeDetail], 1u);
  EXPECT_EQ(notices[0].values[kNoticeCcidHead], charge.GetCcidHead());
  EXPECT_EQ(notices[0].text, "1.000010");
  EXPECT_EQ(notices[0].device_no, charge.GetUnitDeviceNo());

  const std::vector<uint32_t> percentages = Percentages();
  ASSERT_FALSE(percentages.empty());
  // Percentages never go back, and the last one is taken from the image total against the list's
  // 40000.
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
  EXPECT_EQ(percentages.back(), CDownloadDataFromList::Percentage(total, 40000));
  Drain();
  // One map-progress message for each fetched piece.
  EXPECT_EQ(window.Count(coretest::Msg(kMsgMapProgress)), PieceRequests().size());
}

TEST_F(DownloadDataTest, AResumedDownloadFetchesOnlyMissingOrBrokenPieces) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string folder = SetFolder(record);
  ASSERT_TRUE(mapdata::LayOut(folder, "DATA.CNF", main_image));
  ASSERT_TRUE(mapdata::LayOut(folder, "SUB.CNF", sub_image));
  // map.dat.001: a cut piece; map.dat.002: right size, a flipped byte;
  // road.dat.000: gone.
  const std::string cut = folder + "MAP\\map.dat.001";
  // Cutting map.dat.001 to 100 bytes makes its size wrong; the flip at 486 keeps the size the
  // same, so that piece can only be caught by its CRC.
  ASSERT_TRUE(ovtest::WriteFileBytes(cut, ovtest::ReadFileOrEmpty(cut).substr(0, 100)));
  std::string flipped = ovtest::ReadFileOrEmpty(folder + "MAP\\map.dat.002");
  flipped[10] ^= 0x55;
  ASSERT_TRUE(ovtest::WriteFileBytes(folder + "MAP\\map.dat.002", flipped));
  ASSERT_TRUE(DeleteFileA((folder + "MAP\\road.dat.000").c_str()));

  CDownloadDataFromList download(5, 6);
  ASSERT_TRUE(Run(download, {record}));
  std::vector<std::string> fetched;
  for (const auto& request : PieceRequests()) fetched.push_back(request.path);
  std::sort(fetched.begin(), fetched.end());
  const std::string base = "/mapdata/02/01/1.000010/MAP/";
  // The intact pieces map.dat.000, road's later pieces and all of SUB are not asked for again.
  EXPECT_EQ(fetched, (std::vector<std::string>{base + "map.dat.001", base + "map.dat.002",
                                               base + "road.dat.000"}));
  for (const auto& piece : main_image.Pieces()) {
    EXPECT_EQ(ovtest::ReadFileOrEmpty(folder + piece.first), piece.second) << piece.first;
  }
  // Pieces found intact count like fetched ones, in the block too.
  const uint64_t total = main_image.PiecesSize() + sub_image.PiecesSize();
  EXPECT_EQ(download.GetBytesDone(), total);
  EXPECT_EQ(ReadBlock(kMapProgressDownload).Done(), total);
  Drain();
  const size_t pieces = main_image.Pieces().size() + sub_image.Pieces().size();
  // Pieces found intact still post one map-progress message each.
  EXPECT_EQ(window.Count(coretest::Msg(kMsgMapProgress)), pieces);
  EXPECT_TRUE(log.Contains("前回ダウンロード中断ファイルの削除"));
}

TEST_F(DownloadDataTest, ADataSetWhosePiecesAllLieThereNeedsNoPieceRequest) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string folder = SetFolder(record);
  ASSERT_TRUE(mapdata::LayOut(folder, "DATA.CNF", main_image));
  ASSERT_TRUE(mapdata::LayOut(folder, "SUB.CNF", sub_image));
  CDownloadDataFromList download(5, 6);
  ASSERT_TRUE(Run(download, {record}));
  EXPECT_TRUE(PieceRequests().empty());
  EXPECT_EQ(ManageRecord(record).Progress(), 100);
  // Even with nothing fetched, the percentages are still reported.
  EXPECT_FALSE(Percentages().empty());
}

TEST_F(DownloadDataTest, ACrcFailureThatStaysExhaustsItsRetries) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string broken = "/mapdata/02/01/1.000010/MAP/SUB/poi.dat.001";
  // flip_all breaks every answer for this piece. With (7, 2), that means one try plus two retries,
  // three requests in all, and two pauses of 7000 ms.
  ASSERT_TRUE(standin.Set(broken, "hex=" + maptest::Hex("f intere") + "&flip_all=1"));
  CDownloadDataFromList download(7, 2);
  EXPECT_FALSE(Run(download, {record, Record(3, 0, "1.000002", 10)}));
  EXPECT_EQ(download.Error().code, 0x40107u);
  EXPECT_EQ(CountRequests(broken), 3u);
  EXPECT_EQ(pauses.Pauses(), (std::vector<DWORD>{7000, 7000}));
  // The piece that kept failing is removed from disk.
  EXPECT_EQ(GetFileAttributesA((SetFolder(record) + "SUB\\poi.dat.001").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(log.Contains("CRCチェック時リトライ2回目"));
  // Nothing downloaded, nothing noticed, and the second record never asked.
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(parameters.empty());
  EXPECT_TRUE(Notices().empty());
  // The run stops at the first record, so the second record's address is never asked.
  EXPECT_EQ(CountRequests(kConfUrl), 1u);
  EXPECT_EQ(ManageRecord(record).Progress(), 0);
}

// The check of a fetched piece uses the sum taken while it was written. A
// piece file that another program holds (so that it cannot be removed before
// the request) gets the new bytes behind its old ones; the sum of what was
// written would match, so the file is read whole, and fails.
TEST_F(DownloadDataTest, APieceWrittenBehindOldBytesIsReadWholeAndRefused) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string path = SetFolder(record) + "SUB\\poi.dat.001";
  ASSERT_TRUE(CreateDirectories(SetFolder(record) + "SUB\\"));
  ASSERT_TRUE(ovtest::WriteFileBytes(path, "old"));
  // Shares read and write but not delete, so the download cannot remove the file before the
  // request but can still write into it.
  const CFileHandle held(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  CDownloadDataFromList download(5, 1);
  EXPECT_FALSE(Run(download, {record}));
  EXPECT_EQ(download.Error().code, 0x40107u);
  // With one retry allowed, the piece is asked for twice and fails both times.
  EXPECT_EQ(CountRequests("/mapdata/02/01/1.000010/MAP/SUB/poi.dat.001"), 2u);
  EXPECT_TRUE(log.Contains("ダウンロードデータCRCエラー！"));
  EXPECT_TRUE(log.Contains("CRCチェック時リトライ1回目"));
  // The old bytes still lead the file, which is why a check of the whole file fails.
  EXPECT_EQ(ovtest::ReadFileOrEmpty(path).compare(0, 3, "old"), 0);
}

TEST_F(DownloadDataTest, ACrcFailureOnceIsFetchedAgain) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string piece = "/mapdata/02/01/1.000010/MAP/map.dat.000";
  // flip_first breaks only the first answer, so the second try passes after one pause.
  ASSERT_TRUE(standin.Set(piece, "pattern=4096&flip_first=1"));
  CDownloadDataFromList download(5, 6);
  ASSERT_TRUE(Run(download, {record}));
  EXPECT_EQ(CountRequests(piece), 2u);
  EXPECT_EQ(pauses.Pauses().size(), 1u);
  // The byte counts take the piece once.
  EXPECT_EQ(download.GetBytesDone(), main_image.PiecesSize() + sub_image.PiecesSize());
}

// Per case: the expected return of the run, the error code, the number of requests to the chosen
// path and the number of pauses.
struct HttpCase {
  const char* name;
  const char* where;  // "piece", "image" or "conf"
  const char* scenario;
  bool result;
  uint32_t code;
  size_t requests;
  size_t pauses;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const HttpCase& c) { return out << c.name; }

class DownloadHttpTest : public DownloadDataTest, public ::testing::WithParamInterface<HttpCase> {};

TEST_P(DownloadHttpTest, RetriesOnlyWhatMayPass) {
  const HttpCase& c = GetParam();
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  std::string path = kConfUrl;
  std::string scenario = c.scenario;
  // The image and piece cases serve their right bytes, so a try that passes the scenario succeeds.
  if (std::string(c.where) == "image") {
    path = ImageUrlPath(record);
    scenario += "&hex=" + maptest::Hex(main_image.Build());
  } else if (std::string(c.where) == "piece") {
    path = "/mapdata/02/01/1.000010/MAP/road.dat.000";
    scenario += "&hex=" + maptest::Hex(main_image.Pieces()[3].second);
  }
  ASSERT_TRUE(standin.Set(path, scenario));
  // Allows two retries: at most three requests and two pauses.
  CDownloadDataFromList download(3, 2);
  EXPECT_EQ(Run(download, {record}), c.result);
  EXPECT_EQ(download.Error().code, c.code);
  EXPECT_EQ(CountRequests(path), c.requests);
  EXPECT_EQ(pauses.Pauses().size(), c.pauses);
}

// 404 and 403 are not retried (one request, no pause); 500 and 502 that stay exhaust all three
// requests. In the error codes the low 16 bits carry the status (0x194 is 404, 0x1F4 is 500), with
// 0x14 above them for pieces and 0x12 for the image and the address.
const HttpCase kHttpCases[] = {
    {"PieceServiceUnavailableTwice", "piece", "fail_first=2", true, 0, 3, 2},
    {"PieceNotFound", "piece", "status=404", false, 0x140194, 1, 0},
    {"PieceServerErrorStays", "piece", "status=500", false, 0x1401F4, 3, 2},
    {"PieceGatewayTimeoutOnce", "piece", "fail_first=1&fail_status=504", true, 0, 2, 1},
    {"ImageNotFound", "image", "status=404", false, 0x120194, 1, 0},
    {"ImageBadGatewayStays", "image", "status=502", false, 0x1201F6, 3, 2},
    {"ConfUrlForbidden", "conf", "status=403", false, 0x120193, 1, 0},
    {"ConfUrlServiceUnavailableOnce", "conf", "fail_first=1", true, 0, 2, 1},
};
INSTANTIATE_TEST_SUITE_P(Statuses, DownloadHttpTest, ::testing::ValuesIn(kHttpCases),
                         ovtest::CaseName());

TEST_F(DownloadDataTest, ATruncatedPieceIsFetchedAgainFromItsFirstByte) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string path = "/mapdata/02/01/1.000010/MAP/map.dat.001";
  const std::string whole = main_image.Pieces()[1].second;
  // The first reply stops after 1000 bytes of the piece.
  ASSERT_TRUE(standin.Set(path, "hex=" + maptest::Hex(whole) + "&truncate=1000"));
  // The pause after the failed try mends the server.
  ovtest::CPauseRecorder mend([&](int) { standin.Set(path, "hex=" + maptest::Hex(whole)); });
  CDownloadDataFromList download(5, 6);
  download.SetHttpTuning(kShortTimeouts, 1);
  ASSERT_TRUE(Run(download, {record}));
  EXPECT_EQ(CountRequests(path), 2u);
  // The file equals the whole piece, with no leftover bytes of the cut try in front.
  EXPECT_EQ(ovtest::ReadFileOrEmpty(SetFolder(record) + "MAP\\map.dat.001"), whole);
}

TEST_F(DownloadDataTest, AStalledPieceTimesOutAndIsRetried) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string path = "/mapdata/02/01/1.000010/MAP/SUB/poi.dat.000";
  ASSERT_TRUE(standin.Set(
      path, "hex=" + maptest::Hex("points o") + "&stall=body&truncate=3&stall_ms=5000"));
  CDownloadDataFromList download(5, 1);
  download.SetHttpTuning(kShortTimeouts, 1);
  EXPECT_FALSE(Run(download, {record}));
  // The piece's error class 0x14 stays in the high word, and the low word is a code that
  // IsRetryable accepts.
  EXPECT_EQ(download.Error().code & 0xFFFF0000u, 0x140000u);
  EXPECT_TRUE(CDownloadDataFromList::IsRetryable(download.Error().code & 0xFFFF));
  EXPECT_EQ(CountRequests(path), 2u);
  // The part-written piece is removed.
  EXPECT_EQ(GetFileAttributesA((SetFolder(record) + "SUB\\poi.dat.000").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST_F(DownloadDataTest, AnAbortInTheMiddleOfAPieceEndsTheRun) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string path = "/mapdata/02/01/1.000010/MAP/map.dat.000";
  // Paces the piece at 64 bytes per 50 ms, so it is still coming when the abort is set.
  ASSERT_TRUE(standin.Set(path, "pattern=4096&pace_bytes=64&pace_ms=50"));
  std::atomic<bool> finished{false};
  std::thread aborter([&] {
    // Each round waits for one more request, until the piece's has come.
    size_t n = 1;
    while (!finished && CountRequests(path) == 0) n += standin.WaitForRequests(n, 200) ? 1 : 0;
    SetEvent(abort_event.Get());
  });
  CDownloadDataFromList download(5, 6);
  const bool result = Run(download, {record, Record(3, 0, "1.000002", 10)});
  finished = true;
  aborter.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(download.Error().code & 0xFFFF, 0xFF00u);
  EXPECT_EQ(CountRequests(path), 1u);
  // The abort ends the whole run, so the second record is never started.
  EXPECT_EQ(CountRequests(kConfUrl), 1u);
  EXPECT_EQ(GetFileAttributesA((SetFolder(record) + "MAP\\map.dat.000").c_str()),
            INVALID_FILE_ATTRIBUTES);
  const std::vector<CompleteNotifyRecord> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  // The aborted run still leaves one notice, with code 2 where a finished download has 1.
  EXPECT_EQ(notices[0].values[kNoticeCode], 2u);
}

// The pieces share one client and its session: an abort while a later
// piece comes still ends the run at once, and the pieces before it stay,
// counted and recorded (a piece is counted while the next one comes).
TEST_F(DownloadDataTest, AnAbortInALaterPieceEndsTheRunAndKeepsThePiecesBefore) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const auto& pieces = main_image.Pieces();
  ASSERT_GE(pieces.size(), 3u);
  const std::string path = "/mapdata/02/01/1.000010/MAP/map.dat.002";
  // About 30 s for the whole piece.
  ASSERT_TRUE(
      standin.Set(path, "hex=" + maptest::Hex(pieces[2].second) + "&pace_bytes=64&pace_ms=1000"));
  const ovtest::CStopwatch clock;
  std::atomic<bool> finished{false};
  std::atomic<uint64_t> aborted_at{0};
  std::thread aborter([&] {
    size_t n = 1;
    while (!finished && CountRequests(path) == 0) n += standin.WaitForRequests(n, 200) ? 1 : 0;
    aborted_at = clock.Ms();
    SetEvent(abort_event.Get());
  });
  CDownloadDataFromList download(5, 6);
  const bool result = Run(download, {record});
  const uint64_t ended_at = clock.Ms();
  finished = true;
  aborter.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(download.Error().code & 0xFFFF, 0xFF00u);
  // The run ends within 5 s of the abort, far below the roughly 30 s that the paced piece would
  // take.
  EXPECT_LT(ended_at - aborted_at.load(), 5000u);
  EXPECT_EQ(CountRequests(path), 1u);
  const std::string folder = SetFolder(record);
  EXPECT_EQ(ovtest::ReadFileOrEmpty(folder + pieces[0].first), pieces[0].second);
  EXPECT_EQ(ovtest::ReadFileOrEmpty(folder + pieces[1].first), pieces[1].second);
  EXPECT_EQ(GetFileAttributesA((folder + pieces[2].first).c_str()), INVALID_FILE_ATTRIBUTES);
  // The nested image's piece comes first.
  const uint64_t kept = sub_image.PiecesSize() + pieces[0].second.size() + pieces[1].second.size();
  EXPECT_EQ(download.GetBytesDone(), kept);
  EXPECT_EQ(ReadBlock(kMapProgressDownload).Done(), kept);
  const uint64_t total = main_image.PiecesSize() + sub_image.PiecesSize();
  // The manage record's progress is the integer share of bytes kept against the image total.
  EXPECT_EQ(ManageRecord(record).Progress(), kept * 100 / total);
  Drain();
  // Every piece request but the aborted one posted a map-progress message.
  EXPECT_EQ(window.Count(coretest::Msg(kMsgMapProgress)), PieceRequests().size() - 1);
}

TEST_F(DownloadDataTest, AnAbortDuringATrickledBodyOfKnownLengthEndsTheRunAtOnce) {
  // 400000 bytes with their length, 256 bytes every 100 ms: the whole body
  // would take minutes, each piece comes well within the receive time-out.
  const CDownloadListData record = Record(2, 1, "1.000010", 400000);
  CDataImage image("MAP\\");
  // 400000 bytes at 256 bytes per 100 ms makes 1563 rounds, about 156 s.
  image.File("big.dat", mapdata::Pattern(400000), 400000);
  ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record), image));
  const std::string path = "/mapdata/02/01/1.000010/MAP/big.dat.000";
  ASSERT_TRUE(standin.Set(path, "pattern=400000&pace_bytes=256&pace_ms=100"));
  std::atomic<bool> finished{false};
  std::atomic<bool> aborted{false};
  std::atomic<DWORD> aborted_at{0};
  std::thread aborter([&] {
    size_t n = 1;
    while (!finished && CountRequests(path) == 0) n += standin.WaitForRequests(n, 200) ? 1 : 0;
    // Taken just before the abort; the unsigned difference at 759 stays right even if the tick
    // count wraps in between.
    aborted_at = GetTickCount();
    aborted = true;
    SetEvent(abort_event.Get());
  });
  CDownloadDataFromList download(5, 6);
  const bool result = Run(download, {record});
  const DWORD ended_at = GetTickCount();
  finished = true;
  aborter.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(download.Error().code & 0xFFFF, 0xFF00u);
  ASSERT_TRUE(aborted.load());
  // About one piece's pause; far below the 30 s receive time-out and the
  // minutes the body would take.
  EXPECT_LT(ended_at - aborted_at.load(), 5000u);
  EXPECT_EQ(GetFileAttributesA((SetFolder(record) + "MAP\\big.dat.000").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST_F(DownloadDataTest, ServerRepliesThatNameNoImage) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  // The reply scenarios for the address request and the code each one must give; 0x22FFFF is the
  // code for a reply that yields no address.
  const struct {
    const char* scenario;
    uint32_t code;
  } cases[] = {
      {"error_code=9", 0x220009},
      {"reply_hex=", 0x22FFFF},
      // Neither key: no address, which is no success.
      {"reply_hex="
       "48454C4C4F0D0A",
       0x22FFFF},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(standin.Set(kConfUrl, c.scenario));
    CDownloadDataFromList download(5, 6);
    EXPECT_FALSE(Run(download, {record})) << c.scenario;
    EXPECT_EQ(download.Error().code, c.code) << c.scenario;
  }
  // None of these replies led to a request for an image.
  EXPECT_TRUE(RequestsUnder("/mapdata/").empty());

  // An address whose image is empty.
  ASSERT_TRUE(standin.Set(kConfUrl, ""));
  // The address is served, but the image at it has no bytes.
  ASSERT_TRUE(standin.Set(ImageUrlPath(record), "hex="));
  CDownloadDataFromList download(5, 6);
  EXPECT_FALSE(Run(download, {record}));
  EXPECT_EQ(download.Error().code, 0x22FFFFu);
  EXPECT_EQ(CountRequests(ImageUrlPath(record)), 1u);
}

TEST(DownloadConfUrlReply, Analysis) {
  const struct {
    const char* reply;
    uint32_t result;
    const char* url;
  } cases[] = {
      {"ErrorCode=9\r\n", 0x10000009, ""},
      {"ErrorCode=123", 0x1000007B, ""},
      {"CONF-URL=http://h/x/DATA.CNF\r\nmore", 0, "http://h/x/DATA.CNF"},
      {"CONF-URL=http://h/a.CNF", 0, "http://h/a.CNF"},
      // A bare CR or LF ends the line as CR LF does: the address never
      // carries the next line's bytes.
      {"CONF-URL=http://h/x/DATA.CNF\nmore", 0, "http://h/x/DATA.CNF"},
      {"CONF-URL=http://h/x/DATA.CNF\rmore", 0, "http://h/x/DATA.CNF"},
      {"ErrorCode=9\n", 0x10000009, ""},
      {"hello", 0, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    // Preset so that each case shows the output being overwritten, emptied when the reply gives no
    // address.
    std::string url = "left over";
    EXPECT_EQ(maptest::CDownloadAccess::AnalyzeConfUrl(strlen(c.reply), c.reply, &url), c.result)
        << c.reply;
    EXPECT_EQ(url, c.url) << c.reply;
  }
}

// IsTaken is checked against each pair of kind and order, with and without update.
TEST(DownloadRules, RecordFilterAndPercentage) {
  CDownloadListData record;
  const struct {
    uint8_t kind;
    uint8_t order;
    bool update;
    bool taken;
  } cases[] = {
      {2, 0, false, true}, {2, 1, false, false}, {2, 2, false, true}, {0, 1, false, false},
      {0, 0, true, true},  {1, 1, true, true},   {2, 0, true, false}, {5, 3, true, true},
  };
  for (const auto& c : cases) {
    record.data_kind = c.kind;
    record.order = c.order;
    EXPECT_EQ(CDownloadDataFromList::IsTaken(record, c.update), c.taken)
        << int(c.kind) << "/" << int(c.order) << "/" << c.update;
  }
  // With a zero total on either side the phase stays at 10. Half of the list gives 32, all of it
  // gives 55, and five times the list is still held to 55.
  EXPECT_EQ(CDownloadDataFromList::Percentage(500, 0), 10u);
  EXPECT_EQ(CDownloadDataFromList::Percentage(0, 1000), 10u);
  EXPECT_EQ(CDownloadDataFromList::Percentage(500, 1000), 32u);
  EXPECT_EQ(CDownloadDataFromList::Percentage(1000, 1000), 55u);
  // Images that give more than the list never carry the phase past 55.
  EXPECT_EQ(CDownloadDataFromList::Percentage(5000, 1000), 55u);
  for (DWORD code : {12002ul, 12030ul, 500ul, 503ul, 504ul}) {
    EXPECT_TRUE(CDownloadDataFromList::IsRetryable(code)) << code;
  }
  // Codes that are never retried: 404, 403, 501 and two local error codes.
  for (DWORD code : {404ul, 403ul, 12157ul, 1235ul, 501ul}) {
    EXPECT_FALSE(CDownloadDataFromList::IsRetryable(code)) << code;
  }
}

TEST_F(DownloadDataTest, AListTotalOfZeroKeepsThePercentageAtTen) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  CDownloadDataFromList download(5, 6);
  // The list was never analyzed here, so the charge's estimate is 0.
  ASSERT_EQ(charge.GetEstimateTotal(), 0u);
  ASSERT_TRUE(Run(download, {record}));
  const std::vector<uint32_t> percentages = Percentages();
  ASSERT_FALSE(percentages.empty());
  // Every percentage stays at 10, the value for a zero total.
  for (uint32_t percent : percentages) EXPECT_EQ(percent, 10u);
}

// The image's path entry, a file entry, an optional nested image (empty for none), and the image
// name that the address reply gives.
struct UnsafeCase {
  const char* name;
  const char* path_entry;
  const char* file;
  const char* nested;
  const char* image;  // the image's name in the address
};

std::ostream& operator<<(std::ostream& out, const UnsafeCase& c) { return out << c.name; }

class DownloadUnsafeNameTest : public DownloadDataTest,
                               public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(DownloadUnsafeNameTest, NamesThatLeaveTheFolderAreRefused) {
  const UnsafeCase& c = GetParam();
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  CDataImage image(c.path_entry);
  image.File(c.file, "escaped bytes", 8);
  if (*c.nested) image.Nested(c.nested);
  // The address reply names c.image, so an unsafe image name reaches the download the same way a
  // server would send it.
  ASSERT_TRUE(standin.Set(kConfUrl, std::string("conf=") + c.image));
  ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record, c.image), image));
  CDownloadDataFromList download(5, 6);
  EXPECT_FALSE(Run(download, {record}));
  // Every bad name fails the same way, with kConfUnusable, before any piece is requested.
  EXPECT_EQ(download.Error().code, CDownloadDataFromList::kConfUnusable);
  EXPECT_TRUE(PieceRequests().empty());
  // Nothing lies above the data set's folder.
  EXPECT_EQ(GetFileAttributesA((data_folder + "escaped.bin.000").c_str()), INVALID_FILE_ATTRIBUTES);
  // Checks both the data folder and the test root, the places a name that climbs out would land.
  EXPECT_EQ(GetFileAttributesA((root.Root() + "escaped.bin.000").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(log.Contains("サーバ指定のパス名を拒否"));
}

// Names that climb out, lie on a drive, a root or a share, name a device, or end in a dot or
// blank; the last two show that the entry's own name is checked, not the names of its pieces.
const UnsafeCase kUnsafeCases[] = {
    {"PieceClimbsOut", "MAP\\", "..\\..\\..\\..\\escaped.bin", "", "DATA.CNF"},
    {"PathEntryClimbsOut", "..\\..\\..\\..\\", "escaped.bin", "", "DATA.CNF"},
    {"PathEntryOnADrive", "C:\\", "escaped.bin", "", "DATA.CNF"},
    {"DeviceName", "MAP\\", "CON", "", "DATA.CNF"},
    {"NestedClimbsOut", "MAP\\", "a.bin", "../../../../escaped.bin", "DATA.CNF"},
    {"ImageNamedLikeADevice", "MAP\\", "a.bin", "", "NUL"},
    // Path entries are relative to the image: from a root or on a share
    // they are refused, not made relative.
    {"PathEntryFromTheRoot", "\\MAP\\", "a.bin", "", "DATA.CNF"},
    {"PathEntryFromTheRootWithSlashes", "/MAP/", "a.bin", "", "DATA.CNF"},
    {"PathEntryOnAShare", "\\\\server\\share\\", "a.bin", "", "DATA.CNF"},
    // The entry's own name, not its pieces' ("a.bin..000"), is checked.
    {"EntryNameEndsInADot", "MAP\\", "a.bin.", "", "DATA.CNF"},
    {"EntryNameEndsInABlank", "MAP\\", "a.bin ", "", "DATA.CNF"},
};
INSTANTIATE_TEST_SUITE_P(Names, DownloadUnsafeNameTest, ::testing::ValuesIn(kUnsafeCases),
                         ovtest::CaseName());

TEST_F(DownloadDataTest, NestedImagesWithoutEndAreRefused) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  // DATA.CNF names N1.CNF, which names N2.CNF, and so on.
  const size_t count = CConfImageChain::kMaxDepth + 4;
  // Serves count + 1 images, each naming the next one, so the chain goes on past kMaxDepth.
  for (size_t i = 0; i <= count; ++i) {
    CDataImage image("");
    image.Nested(FormatString("N%u.CNF", static_cast<unsigned>(i + 1)));
    const std::string name =
        i == 0 ? "DATA.CNF" : FormatString("N%u.CNF", static_cast<unsigned>(i));
    ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record, name), image));
  }
  CDownloadDataFromList download(5, 6);
  EXPECT_FALSE(Run(download, {record}));
  EXPECT_EQ(download.Error().code, CDownloadDataFromList::kConfUnusable);
  // Reading stops after kMaxDepth images, and no piece is asked for.
  EXPECT_EQ(RequestsUnder("/mapdata/").size(), CConfImageChain::kMaxDepth);
}

TEST_F(DownloadDataTest, AnImageThatNamesItselfIsRefused) {
  // The transfer refuses such a data set: the download does not fetch it
  // to no end.
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  CDataImage image("");
  image.File("a.bin", "abc", 2).Nested("DATA.CNF");
  ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record), image));
  CDownloadDataFromList download(5, 6);
  EXPECT_FALSE(Run(download, {record}));
  EXPECT_EQ(download.Error().code, CDownloadDataFromList::kConfUnusable);
  // The image is read only once before the loop is found, and no piece is fetched.
  EXPECT_EQ(CountRequests(ImageUrlPath(record)), 1u);
  EXPECT_TRUE(PieceRequests().empty());
  EXPECT_TRUE(log.Contains("Conf循環参照"));
}

TEST_F(DownloadDataTest, AnImageNamedTwiceBelowIsReadOnce) {
  // DATA.CNF names A.CNF and B.CNF, and both name C.CNF: no loop.
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  CDataImage top("");
  // The chain is top → A and B, with both naming C; reaching C twice is not a loop.
  top.File("t.bin", "top", 2).Nested("A.CNF").Nested("B.CNF");
  CDataImage a("");
  a.Nested("C.CNF");
  CDataImage b("");
  b.Nested("C.CNF");
  CDataImage c("");
  c.File("c.bin", "bottom", 4);
  ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record), top));
  ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record, "A.CNF"), a));
  ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record, "B.CNF"), b));
  ASSERT_TRUE(mapdata::Serve(standin, ImageUrlPath(record, "C.CNF"), c));
  CDownloadDataFromList download(5, 6);
  EXPECT_TRUE(Run(download, {record}));
  EXPECT_EQ(CountRequests(ImageUrlPath(record, "C.CNF")), 1u);
  // Each file is counted once: "top" (3 bytes) plus "bottom" (6 bytes) makes 9, so C's piece was
  // not fetched twice.
  EXPECT_EQ(download.GetBytesDone(), 9u);
}

TEST_F(DownloadDataTest, AFailedSecondRecordKeepsTheFirstInTheLists) {
  const CDownloadListData first = Record(2, 1, "1.000010", 40000);
  const CDownloadListData second = Record(3, 0, "1.000002", 10);
  ServeDefault(first);
  ASSERT_TRUE(standin.Set(ImageUrlPath(second), "status=404"));
  CDownloadDataFromList download(5, 6);
  EXPECT_FALSE(Run(download, {first, second}));
  // The second record's image answers 404 (0x194) under the image class 0x12.
  EXPECT_EQ(download.Error().code, 0x120194u);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetRecords()[0].version, "1.000010");
  EXPECT_EQ(parameters.size(), 1u);
}

TEST_F(DownloadDataTest, TheMapChargesDownloadStepTakesItsPlan) {
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  // The charge is given a planned list and parameters, as its own step would set them.
  Plan({record}, &list, &parameters);
  maptest::CChargeAccess::SetDownloadPlan(charge, list, parameters);
  EXPECT_TRUE(maptest::CChargeAccess::StartDownloadData(charge));
  EXPECT_EQ(charge.GetErrorCode(), 0u);
  EXPECT_EQ(charge.GetDownloadPlan().GetCount(), 1u);

  // The address reply error 4 comes back as 0x220004, and the failed run leaves the charge's plan
  // empty.
  ASSERT_TRUE(standin.Set(kConfUrl, "error_code=4"));
  maptest::CChargeAccess::SetDownloadPlan(charge, list, parameters);
  EXPECT_FALSE(maptest::CChargeAccess::StartDownloadData(charge));
  EXPECT_EQ(charge.GetErrorCode(), 0x220004u);
  EXPECT_TRUE(charge.GetDownloadPlan().IsEmpty());
}

TEST_F(DownloadDataTest, TheRetriesFollowTheSettings) {
  const COstrovelleConfig config;
  // RetryMax 1 and RetryInterval 2 written to the settings file; Init makes the charge read them.
  ASSERT_TRUE(WritePrivateProfileStringA("Map", "RetryMax", "1", config.GetIniPath().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Map", "RetryInterval", "2", config.GetIniPath().c_str()));
  maptest::CChargeAccess::Init(charge);
  const CDownloadListData record = Record(2, 1, "1.000010", 40000);
  ServeDefault(record);
  const std::string piece = "/mapdata/02/01/1.000010/MAP/map.dat.000";
  ASSERT_TRUE(standin.Set(piece, "status=503"));
  Plan({record}, &list, &parameters);
  maptest::CChargeAccess::SetDownloadPlan(charge, list, parameters);
  EXPECT_FALSE(maptest::CChargeAccess::StartDownloadData(charge));
  // A 503 that stays gives 0x1F7 under the piece class 0x14, after two requests and one 2000 ms
  // pause.
  EXPECT_EQ(charge.GetErrorCode(), 0x1401F7u);
  EXPECT_EQ(CountRequests(piece), 2u);
  EXPECT_EQ(pauses.Pauses(), std::vector<DWORD>{2000});
}

}  // namespace
