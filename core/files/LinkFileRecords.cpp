// The core's side of the link file; see LinkFileRecords.h.
#include "files/LinkFileRecords.h"

#include "Log.h"
#include "files/CardFileText.h"

namespace core {

namespace {

// An absent path passes, since the record keeps its own. A given path must be shorter than
// kPathSize, so one of exactly kPathSize characters is refused.
bool FitsPath(const std::optional<std::string>& path) {
  return !path || path->size() < CPcLinkRecord::kPathSize;
}

}  // namespace

bool CLinkFileRecords::IsExistDataID(uint32_t data_id) const {
  return FindRecord(data_id) != nullptr;
}

int64_t CLinkFileRecords::GetRecordWord1(uint32_t data_id) const {
  const CPcLinkRecord* record = FindRecord(data_id);
  // The word is widened to 64 bits so that the -1 for a missing record lies outside the range of
  // the stored word.
  return record ? int64_t{record->UnitWord()} : -1;
}

int CLinkFileRecords::GetRecordWord2(uint32_t data_id) const {
  const CPcLinkRecord* record = FindRecord(data_id);
  return record ? record->UnitByte() : 255;
}

std::string CLinkFileRecords::GetSrcPath(uint32_t data_id) const {
  const CPcLinkRecord* record = FindRecord(data_id);
  return record ? record->SrcPath() : std::string();
}

std::string CLinkFileRecords::GetDstPath(uint32_t data_id) const {
  const CPcLinkRecord* record = FindRecord(data_id);
  return record ? record->DstPath() : std::string();
}

uint16_t CLinkFileRecords::GetYearByPath(const std::string& path) const {
  const CPcLinkRecord* record = FindMapRecordByPath(path);
  // The year comes back as stored, in binary-coded decimal: a record set with 2009 returns 0x2009.
  return record ? record->Year() : 0;
}

int CLinkFileRecords::GetStatusByPath(const std::string& path) const {
  const CPcLinkRecord* record = FindMapRecordByPath(path);
  return record ? record->Status() : -1;
}

int64_t CLinkFileRecords::GetRecordWord1ByPath(const std::string& path) const {
  const CPcLinkRecord* record = FindMapRecordByPath(path);
  return record ? int64_t{record->UnitWord()} : -1;
}

int CLinkFileRecords::GetRecordWord2ByPath(const std::string& path) const {
  const CPcLinkRecord* record = FindMapRecordByPath(path);
  return record ? record->UnitByte() : 255;
}

std::string CLinkFileRecords::GetDstPathBySrcPath(const std::string& path) const {
  const CPcLinkRecord* record = FindMapRecordByPath(path);
  return record ? record->DstPath() : std::string();
}

bool CLinkFileRecords::SetDataRecord(const LinkRecordValues& values) {
  // Only a file of kind kLinkFile takes changes; any other kind returns false without writing.
  if (_kind != kLinkFile) return false;
  if (!IsLoaded()) {
    OV_LOG(kLogError, "CPcLinkFile::SetDataRecord - データ設定時の未読み込み");
    return false;
  }
  // A map record must be named by match_path, and no other record may be. A map id with an empty
  // name, or another id with a name, is refused below.
  const bool map = values.data_id == pclink::kDataIdMap;
  // A path that does not fit the record would be stored cut: refuse it.
  if (map == values.match_path.empty() || !FitsPath(values.src_path) ||
      !FitsPath(values.dst_path)) {
    OV_LOG(kLogError, "CPcLinkFile::SetDataRecord - パラメータ不正");
    return false;
  }
  // Map records are matched by their whole name here, while the ByPath getters take the first
  // record whose path begins with theirs.
  const CPcLinkRecord* found =
      map ? FindMapRecordByName(values.match_path) : FindRecord(values.data_id);
  if (!found) return Write();

  // The copy keeps whatever the record holds beyond the fields set below.
  CPcLinkRecord record = *found;
  record.SetMagic();
  record.SetDataId(values.data_id);
  record.SetVersion(values.version);
  record.SetYear(IntToBcd(values.year));
  record.SetStatus(values.status);
  if (values.src_path) record.SetSrcPath(*values.src_path);
  if (values.dst_path) record.SetDstPath(*values.dst_path);
  record.SetUnitWord(values.unit_word);
  record.SetUnitByte(values.unit_value);
  // found points into _records, so the pointer difference is its index. The changed copy replaces
  // the record before the whole file is written.
  _records[static_cast<size_t>(found - _records.data())] = record;
  return Write();
}

void CLinkFileRecords::DumpRecord() const {
  if (!IsLoaded()) return;
  OV_LOG(kLogInfo, "%s 読み込み結果", GetPath().c_str());
  for (const CPcLinkRecord& r : GetRecords()) {
    OV_LOG(kLogInfo, "\tDATAID:%X, VERSION:%08X, YEAR:%X, STATUS:%X, SRCPATH:%s, DSTPATH:%s",
           static_cast<unsigned>(r.DataId()), static_cast<unsigned>(r.Version()),
           static_cast<unsigned>(r.Year()), static_cast<unsigned>(r.Status()), r.SrcPath().c_str(),
           r.DstPath().c_str());
  }
}

}  // namespace core
