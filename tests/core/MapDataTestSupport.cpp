// Data sets for the map charge's tests; see MapDataTestSupport.h.
#include "MapDataTestSupport.h"

#include <cstring>
#include <iostream>

#include "ConfImageBuilder.h"
#include "Folders.h"
#include "MapChargeTestSupport.h"
#include "OstrovelleLite/NPCrcCalc.h"
#include "ProbeFixture.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "files/DownloadManageWriter.h"

namespace mapdata {
namespace {

// Piece names use backslashes; URL paths need forward slashes.
std::string Slashed(std::string path) {
  ReplaceAll(path, "\\", "/");
  return path;
}

std::string PieceName(const std::string& name, size_t index) {
  // The index is zero-padded to three digits: "map.dat" and 2 give "map.dat.002".
  return name + FormatString(".%03d", static_cast<int>(index));
}

// The pieces of one file as the server keeps them.
std::vector<std::string> PiecesOf(const DataFile& file) {
  // Only bits 0x2000 and 0x4000 choose the cut: 0x2000 gzips the whole content and cuts the
  // result, 0x4000 cuts the plain content and gzips each piece, and any other value, 0x6000
  // included, keeps plain pieces.
  const uint16_t mode = file.flags & 0x6000;
  if (mode == 0x2000) return ovtest::CutIntoPieces(Gzip(file.content), file.piece_size);
  std::vector<std::string> pieces = ovtest::CutIntoPieces(file.content, file.piece_size);
  if (mode == 0x4000) {
    for (std::string& piece : pieces) piece = Gzip(piece);
  }
  return pieces;
}

}  // namespace

std::string Pattern(size_t size) {
  std::string out(size, '\0');
  // Each byte depends only on its index, so one size always gives the same string, which Serve
  // relies on.
  for (size_t i = 0; i < size; ++i) out[i] = ovtest::StandInPatternByte(i);
  return out;
}

std::string Gzip(const std::string& bytes) { return probetest::Gzip(bytes); }

CDataImage& CDataImage::File(const std::string& name, const std::string& content, size_t piece_size,
                             uint16_t flags) {
  DataFile file;
  file.name = name;
  file.content = content;
  file.piece_size = piece_size;
  file.flags = flags;
  return File(file);
}

std::string CDataImage::Build() const {
  ovtest::CConfImageBuilder builder;
  builder.Title("test data set").Path(_path);
  for (const DataFile& file : _files) {
    ovtest::ConfFileSpec spec;
    spec.name = file.name;
    spec.size = static_cast<uint32_t>(file.content.size());
    spec.flags = file.flags;
    // Size and CRC come from the plain content whatever the flags; a nonzero crc_xor leaves a CRC
    // that differs from the content's.
    spec.value16 = static_cast<uint16_t>(NPCrcCalc::Of(file.content.data(), file.content.size()) ^
                                         file.crc_xor);
    // The unqualified PiecesOf is this file's own, so the entries follow the same cut as Pieces().
    spec.pieces = ovtest::PiecesOf(PiecesOf(file));
    builder.File(spec);
  }
  for (const std::string& name : _removals) builder.WholeFile(name, 0);
  for (const std::string& name : _nested) builder.String(name);
  return builder.Build();
}

NamedBytes CDataImage::Pieces() const {
  NamedBytes out;
  for (const DataFile& file : _files) {
    const std::vector<std::string> pieces = PiecesOf(file);
    for (size_t i = 0; i < pieces.size(); ++i) {
      // Names join the image path, file name and index, such as "MAP\map.dat.000", so each piece
      // sits under its image's folder.
      out.emplace_back(_path + PieceName(file.name, i), pieces[i]);
    }
  }
  return out;
}

NamedBytes CDataImage::CardFiles() const {
  NamedBytes out;
  for (const DataFile& file : _files) {
    // Files with bit 0x400 set are left out; the rest are listed with their plain content.
    if (!(file.flags & 0x400)) out.emplace_back(_path + file.name, file.content);
  }
  return out;
}

uint64_t CDataImage::PiecesSize() const {
  uint64_t total = 0;
  // Counts bytes as stored, so gzipped files add their compressed size.
  for (const auto& piece : Pieces()) total += piece.second.size();
  return total;
}

std::string PieceUrlPath(const std::string& image_url_path, const std::string& piece) {
  // Keeps everything up to the last slash: "/mapdata/02/01/1.000010/DATA.CNF" with
  // "MAP\map.dat.000" gives "/mapdata/02/01/1.000010/MAP/map.dat.000"; with no slash, npos+1 wraps
  // to 0 and the folder is empty.
  const std::string folder = image_url_path.substr(0, image_url_path.rfind('/') + 1);
  return folder + Slashed(piece);
}

bool Serve(const ovtest::CStandIn& standin, const std::string& url_path, const CDataImage& image) {
  bool ok = standin.Set(url_path, "hex=" + maptest::Hex(image.Build()));
  for (const auto& piece : image.Pieces()) {
    const std::string path = PieceUrlPath(url_path, piece.first);
    // Big pieces of the pattern travel as their size.
    const std::string scenario =
        piece.second.size() > 16384 && piece.second == Pattern(piece.second.size())
            ? FormatString("pattern=%u", static_cast<unsigned>(piece.second.size()))
            : "hex=" + maptest::Hex(piece.second);
    // Set comes before && so one failed piece does not stop the rest being served, while ok still
    // ends false.
    ok = standin.Set(path, scenario) && ok;
  }
  return ok;
}

std::string SetFolder(const std::string& data_folder, uint8_t kind, uint8_t detail,
                      const std::string& name) {
  // Lower-case hex here but upper case in ImageUrlPath, so kind 10 gives "0a" here and "0A" there;
  // data_folder is joined as is and must end with a separator.
  return data_folder + FormatString("%02x\\%02x\\%s\\", kind, detail, name.c_str());
}

bool LayOut(const std::string& set_folder, const std::string& image_name, const CDataImage& image) {
  if (!CreateDirectories(set_folder)) return false;
  bool ok = ovtest::WriteFileBytes(set_folder + image_name, image.Build());
  for (const auto& piece : image.Pieces()) {
    // Names that climb out are for the gate to refuse, not to be laid out.
    if (piece.first.find("..") != std::string::npos) continue;
    const std::string path = set_folder + piece.first;
    // Each piece's own subfolder, up to its last backslash, is made before the write.
    ok = CreateDirectories(path.substr(0, path.rfind('\\') + 1)) && ok;
    ok = ovtest::WriteFileBytes(path, piece.second) && ok;
  }
  return ok;
}

bool Register(const std::string& data_folder, uint8_t kind, uint8_t detail, const std::string& name,
              const std::string& image_name, uint8_t percent) {
  // The entry points at the image in SetFolder's folder, so Register and LayOut must get the same
  // kind, detail and name.
  core::CDownloadManageWriter manage(data_folder);
  return manage.SetDLManage(kind, detail, name, percent, 0,
                            SetFolder(data_folder, kind, detail, name) + image_name);
}

}  // namespace mapdata

namespace mapdata {

void CMapDataFixture::SetUp() {
  CMapChargeFixture::SetUp();
  // The base SetUp may have skipped the test or failed fatally; nothing further runs then.
  if (IsSkipped() || HasFatalFailure()) return;
  mapprogresstest::SetBlockNameTag(standin.Namespace());
  ASSERT_EQ(download_block.Open(MapProgressBlockName(kMapProgressDownload).c_str(), true, 32, true),
            0u);
  ASSERT_EQ(transfer_block.Open(MapProgressBlockName(kMapProgressTransfer).c_str(), true, 32, true),
            0u);
  // Manual-reset and unsignalled: once a test signals it, it stays signalled until the test resets
  // it.
  abort_event.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  charge.SetAbortEventForTest(abort_event.Get());
  charge.SetTargetWindow(window.Get());
  data_folder = maptest::CChargeAccess::DataFolder(charge);
}

void CMapDataFixture::TearDown() {
  if (HasFailure()) std::cout << "---- log ----\n" << log.Text() << "---- end of log ----\n";
  CMapChargeFixture::TearDown();
}

CDownloadListData CMapDataFixture::Record(uint8_t kind, uint8_t detail, const std::string& version,
                                          uint64_t size, uint8_t order) {
  CDownloadListData record;
  record.data_kind = kind;
  record.detail = detail;
  record.version = version;
  record.year = 2012;
  record.size = size;
  record.order = order;
  return record;
}

std::string CMapDataFixture::ImageUrlPath(const CDownloadListData& record,
                                          const std::string& image) {
  // Kind 2, detail 1, "1.000010" and "DATA.CNF" give "/mapdata/02/01/1.000010/DATA.CNF".
  return FormatString("/mapdata/%02X/%02X/%s/%s", record.data_kind, record.detail,
                      record.version.c_str(), image.c_str());
}

void CMapDataFixture::Plan(const std::vector<CDownloadListData>& records, CDownloadList* list,
                           std::vector<core::CChargeRequestParameters>* parameters) const {
  // Both outputs are cleared first, so a call replaces an earlier plan; each record gets one
  // parameter set, in the same order, built from the charge's CCID head and unit device number.
  list->Clear();
  parameters->clear();
  for (const CDownloadListData& record : records) {
    list->Append(record);
    core::CChargeRequestParameters one;
    one.SetConfUrlParameter(charge.GetCcidHead(), charge.GetUnitDeviceNo().c_str(),
                            record.data_kind, record.detail, record.version.c_str());
    parameters->push_back(one);
  }
}

MapProgressWords CMapDataFixture::ReadBlock(uint32_t phase) const {
  MapProgressWords words;
  ::CBlockShareMem reader;
  // EXPECT rather than ASSERT lets the test go on; a block that does not open gives back words
  // never filled from it.
  EXPECT_EQ(reader.Open(MapProgressBlockName(phase).c_str()), 0u);
  if (!reader.GetView()) return words;
  // The block's mutex, waited for up to 5000 ms, is held while the words are copied.
  EXPECT_EQ(WaitForSingleObject(reader.GetMutex(), 5000), WAIT_OBJECT_0);
  memcpy(words.words, reader.GetView(), sizeof(words.words));
  ReleaseMutex(reader.GetMutex());
  return words;
}

// Tests call this before counting the window's messages.
void CMapDataFixture::Drain() const { ovtest::Pump(coretest::kCorePump); }

std::vector<ovtest::StandInRequest> CMapDataFixture::RequestsUnder(
    const std::string& prefix) const {
  std::vector<ovtest::StandInRequest> out;
  for (const ovtest::StandInRequest& request : standin.Requests()) {
    // Prefix match from the start of the path; an empty prefix matches every request.
    if (request.path.compare(0, prefix.size(), prefix) == 0) out.push_back(request);
  }
  return out;
}

size_t CMapDataFixture::CountRequests(const std::string& path) const {
  size_t count = 0;
  for (const ovtest::StandInRequest& request : standin.Requests()) count += request.path == path;
  return count;
}

}  // namespace mapdata
