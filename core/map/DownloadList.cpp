// Download-list records and lists; see DownloadList.h.
#include "map/DownloadList.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "Log.h"
#include "StringUtil.h"
#include "files/CardFileText.h"
#include "xString.h"

namespace {

// The number at the start of the text in the given base; 0 for none.
uint64_t ReadNumber(const std::string& text, int base) {
  return strtoull(text.c_str(), nullptr, base);
}

bool IsDigitOf(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

// Digits of the base and nothing else: no blank, sign or "0x", which the
// C library would pass over or read as a 0.
bool IsNumberText(const std::string& text, int base) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsDigitOf(c, base)) return false;
  }
  return true;
}

// A number field of a line into its record field: false when the field is
// not a number of the base or the number does not fit the field (it would
// read as 0 or wrap to another value, naming another kind or size). An
// empty field keeps the field's default, as a missing one does.
template <typename Field>
bool ReadField(const std::string& text, int base, Field* out) {
  if (text.empty()) return true;
  if (!IsNumberText(text, base)) return false;
  errno = 0;
  const unsigned long long value = strtoull(text.c_str(), nullptr, base);
  if (errno == ERANGE || value > std::numeric_limits<Field>::max()) return false;
  *out = static_cast<Field>(value);
  return true;
}

// A version text: empty, hexadecimal digits alone (a number of 0), or
// "M.N" with M within a byte and N within 24 bits. Anything more would be
// cut or read as the newest version of all.
bool IsVersionText(const std::string& version) {
  if (version.empty()) return true;
  const size_t point = version.find('.');
  if (point == std::string::npos) return IsNumberText(version, 16);
  const std::string major = version.substr(0, point);
  const std::string minor = version.substr(point + 1);
  uint8_t major_value = 0;
  uint32_t minor_value = 0;
  return !major.empty() && !minor.empty() && ReadField(major, 16, &major_value) &&
         ReadField(minor, 16, &minor_value) && minor_value <= 0xFFFFFFu;
}

// The line without its "//" comment. The "//" of the first "://" belongs to
// a URL; the cut is made at the first "//" behind it, and the blanks and
// tabs before the cut go with the comment.
std::string CutComment(const std::string& line) {
  const size_t scheme = line.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  size_t cut = line.find("//", from);
  if (cut == std::string::npos) return line;
  while (cut > 0 && (line[cut - 1] == ' ' || line[cut - 1] == '\t')) --cut;
  return line.substr(0, cut);
}

bool ReadYear(const std::string& field, uint32_t* year) {
  const size_t mark = field.find("年度版");
  return ReadField(mark == std::string::npos ? field : field.substr(0, mark), 10, year);
}

// The reply's lines, empty ones left out. The server ends them with CR LF;
// a bare CR or LF (line ends rewritten on the way) ends a line just as
// well. No field holds a line end: read as part of one, it would join two
// records into one line, the second's fields in the first's last, or a
// line that is refused and a list read as empty.
std::vector<std::string> ReplyLines(const std::string& reply) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find_first_of("\r\n", start);
    if (end == std::string::npos) end = reply.size();
    if (end > start) lines.push_back(reply.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The reply's result field: the first field of its first line, which must
// be a number as every line's first field must (an empty one is 0). False
// for any other text, which the C library would read as 0 or, with a sign,
// as a code of its own.
bool ReadReplyResult(const std::string& reply, std::string* field) {
  field->clear();
  SplitQuotedField(CutComment(reply.substr(0, reply.find_first_of("\r\n"))), 0, ',', field);
  return field->empty() || IsNumberText(*field, 16);
}

uint64_t VersionDigits(const std::string& version) {
  return ReadNumber(RemoveChar(version, '.'), 10);
}

}  // namespace

bool CDownloadListData::SetData(const char* line, CDownloadListData* record) {
  OV_LOG(kLogTrace, "CDownloadListData::SetData - Start");
  if (!line || !record) return false;
  const std::string text = CutComment(line);
  // A line that is only a comment holds no record at all.
  if (text.empty()) return false;
  std::string field;
  for (int index = 0; index <= 11 && SplitQuotedField(text, index, ',', &field); ++index) {
    bool fits = true;
    switch (index) {
      case 0:
        fits = ReadField(field, 16, &record->result);
        if (fits && record->result != 0) {
          OV_LOG(kLogError, "CDownloadListData::SetData - ダウンロードリストデータ 結果NG %02X",
                 record->result);
          return false;
        }
        break;
      case 1:
        fits = ReadField(field, 16, &record->data_kind);
        break;
      case 2:
        fits = ReadField(field, 16, &record->detail);
        break;
      case 3:
        fits = IsVersionText(field);
        if (fits) record->version = field;
        break;
      case 4:
        fits = ReadYear(field, &record->year);
        break;
      case 5:
        fits = ReadField(field, 10, &record->size);
        break;
      case 6:
        fits = ReadField(field, 10, &record->update_mark);
        break;
      case 7:
        fits = ReadField(field, 10, &record->field7);
        break;
      case 8:
        fits = ReadField(field, 10, &record->order);
        break;
      case 9:
        fits = ReadField(field, 10, &record->field9);
        break;
      case 10:
        record->text_a = field;
        break;
      case 11:
        record->text_b = field;
        break;
    }
    if (!fits) {
      // A number that would wrap names another kind or size: the line is
      // not taken.
      OV_LOG(kLogError, "CDownloadListData::SetData - ダウンロードリストデータ 数値不正[%d] %s",
             index, field.c_str());
      return false;
    }
  }
  OV_LOG(kLogTrace, "CDownloadListData::SetData - End");
  return record->result == 0;
}

uint32_t CDownloadListData::GetVersionNumber(const std::string& version) {
  return VersionFromText(version);
}

bool CDownloadList::SetDownloadList(const char* reply, uint32_t* server_code, CDownloadList* list,
                                    size_t size) {
  OV_LOG(kLogTrace, "CDownloadList::SetDownloadList - Start");
  if (!reply || size == 0 || !list) return true;
  const std::string whole(reply, size);
  std::string result;
  if (!ReadReplyResult(whole, &result)) {
    if (server_code) *server_code = 0;
    OV_LOG(kLogError, "CDownloadList::SetDownloadList - ダウンロードリスト解析NG[結果不正:%s]",
           result.substr(0, 16).c_str());
    return false;
  }
  // The result is read from its first two characters.
  const std::string head = result.substr(0, 2);
  if (ReadNumber(head, 16) != 0) {
    if (server_code) *server_code = static_cast<uint32_t>(ReadNumber(head, 10));
    OV_LOG(kLogError, "CDownloadList::SetDownloadList - ダウンロードリスト解析NG[SVRSERR:0x%02X]",
           static_cast<unsigned>(ReadNumber(head, 10)));
    return false;
  }
  list->Clear();
  for (const std::string& line : ReplyLines(whole)) {
    CDownloadListData record;
    if (CDownloadListData::SetData(line.c_str(), &record)) list->Append(record);
  }
  OV_LOG(kLogTrace, "CDownloadList::SetDownloadList - End");
  return true;
}

bool CDownloadList::GetDownloadList(CDownloadList* destination, const CDownloadList& source) {
  if (destination != &source) destination->_records = source._records;
  return true;
}

bool CDownloadList::AddDownloadList(const CDownloadListData& record, CDownloadList* list) {
  for (CDownloadListData& existing : list->_records) {
    if (existing.data_kind == record.data_kind && existing.detail == record.detail &&
        ToUpper(existing.version) == ToUpper(record.version)) {
      existing = record;
      return true;
    }
  }
  list->_records.push_back(record);
  return true;
}

bool CDownloadList::IsBefore(const CDownloadListData& a, const CDownloadListData& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.data_kind != b.data_kind) return a.data_kind > b.data_kind;
  if (a.detail != b.detail) return a.detail > b.detail;
  if (a.order != b.order) return a.order < b.order;
  return VersionDigits(a.version) > VersionDigits(b.version);
}

void CDownloadList::Sort() { std::stable_sort(_records.begin(), _records.end(), IsBefore); }
