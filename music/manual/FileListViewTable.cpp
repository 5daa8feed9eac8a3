/*
 * Builds the file lists' cells and runs the row list's selection, focus and sorting. Each cell
 * carries its display text beside the value it sorts by, and SetSizeText and SetDateText set the
 * two together. CompareCells picks which value to compare from the cell's kind, and CompareRows
 * and Sort apply it to one column. Selection never marks a row that is not selectable. The range
 * anchor is kept as a first-column name rather than an index, so it still finds its row after Sort
 * reorders the vector.
 */
#include "manual/FileListViewTable.h"

#include <algorithm>
#include <cwchar>
#include <tuple>

namespace ovmusic {

// Groups thousands with commas by splitting the figure into millions, thousands and units: 1234567
// gives "1,234,567 KB", 1234 gives "1,234 KB", 999 gives "999 KB" and 0 gives "0 KB".
std::wstring FormatSizeKB(uint32_t kb) {
  wchar_t text[48];
  if (kb >= 1000000) {
    std::swprintf(text, 48, L"%u,%03u,%03u KB", kb / 1000000, (kb % 1000000) / 1000, kb % 1000);
  } else if ((kb % 1000000) / 1000 != 0) {
    std::swprintf(text, 48, L"%u,%03u KB", (kb % 1000000) / 1000, kb % 1000);
  } else {
    std::swprintf(text, 48, L"%u KB", kb % 1000);
  }
  return text;
}

std::wstring FormatDate(const SYSTEMTIME& t) {
  wchar_t text[48];
  std::swprintf(text, 48, L"%04d/%02d/%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute);
  return text;
}

void SetSizeText(uint32_t kb, CFileListViewColumn* cell) {
  cell->kind = kCellSize;
  cell->size_kb = kb;
  cell->text = FormatSizeKB(kb);
}

void SetDateText(const SYSTEMTIME& time, CFileListViewColumn* cell) {
  cell->kind = kCellDate;
  cell->time = time;
  cell->text = FormatDate(time);
}

CFileListViewColumn TextCell(const std::wstring& text) {
  CFileListViewColumn cell;
  cell.text = text;
  return cell;
}

// The result is zeroed first. The fallback through FileTimeToLocalFileTime is taken only when no
// zone was given, and it applies the current bias rather than the rules of the file's date.
bool FileTimeToLocalCalendar(const FILETIME& utc, SYSTEMTIME* local,
                             const TIME_ZONE_INFORMATION* zone) {
  *local = SYSTEMTIME{};
  SYSTEMTIME universal{};
  if (!FileTimeToSystemTime(&utc, &universal)) return false;
  // The time-zone rules of the file's own date, not of today.
  if (SystemTimeToTzSpecificLocalTime(const_cast<TIME_ZONE_INFORMATION*>(zone), &universal, local))
    return true;
  if (zone) return false;
  FILETIME converted{};
  return FileTimeToLocalFileTime(&utc, &converted) && FileTimeToSystemTime(&converted, local);
}

// Only a's kind picks the compared value, so both cells are read as one kind. Text compares by
// code unit, with case counting, and an unknown kind compares as equal.
bool CompareCells(const CFileListViewColumn& a, const CFileListViewColumn& b) {
  switch (a.kind) {
    case kCellText:
      return a.text < b.text;
    case kCellSize:
      return a.size_kb < b.size_kb;
    case kCellDate: {
      const auto key = [](const SYSTEMTIME& t) {
        return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                               t.wMilliseconds);
      };
      return key(a.time) < key(b.time);
    }
    default:
      return false;
  }
}

// A column missing from either row compares as equal, so under the stable sort such rows keep
// their place.
bool CompareRows(int column, const CFileListViewTable& a, const CFileListViewTable& b) {
  if (column < 0 || static_cast<size_t>(column) >= a.columns.size() ||
      static_cast<size_t>(column) >= b.columns.size()) {
    return false;
  }
  return CompareCells(a.columns[column], b.columns[column]);
}

const CFileListViewTable* CFileListViewTableList::Row(int index) const {
  return Valid(index) ? &_rows[index] : nullptr;
}

std::wstring CFileListViewTableList::GetColumnText(int row, int column) const {
  if (!Valid(row) || column < 0 || static_cast<size_t>(column) >= _rows[row].columns.size()) {
    return std::wstring();
  }
  return _rows[row].columns[column].text;
}

bool CFileListViewTableList::IsSelectable(int index) const {
  return Valid(index) && _rows[index].selectable;
}

bool CFileListViewTableList::IsSelected(int index) const {
  return Valid(index) && _rows[index].selected;
}

bool CFileListViewTableList::AnySelected() const {
  return std::any_of(_rows.begin(), _rows.end(), [](const auto& r) { return r.selected; });
}

int CFileListViewTableList::CountSelected() const {
  return static_cast<int>(
      std::count_if(_rows.begin(), _rows.end(), [](const auto& r) { return r.selected; }));
}

void CFileListViewTableList::ClearSelection() {
  for (auto& row : _rows) row.selected = false;
}

void CFileListViewTableList::SelectRow(int index) {
  if (Valid(index)) _rows[index].selected = _rows[index].selectable;
}

void CFileListViewTableList::ToggleRow(int index) {
  if (Valid(index)) _rows[index].selected = _rows[index].selectable && !_rows[index].selected;
}

void CFileListViewTableList::SelectAll() {
  for (auto& row : _rows) row.selected = row.selectable;
}

// The anchor is the row's first-column text, so a row without cells anchors on an empty name.
void CFileListViewTableList::SetAnchor(int index) {
  if (Valid(index)) _anchor = GetColumnText(index, 0);
}

void CFileListViewTableList::SelectOnly(int index) {
  ClearSelection();
  SelectRow(index);
  SetAnchor(index);
}

// Example: the anchor "b.mp3" is at row 2 and row 5 is clicked: rows 2 to 5 are selected where
// selectable and every other row is cleared. When a name occurs twice, the first row with it is
// the anchor.
void CFileListViewTableList::SelectRange(int index) {
  if (!Valid(index)) return;
  ClearSelection();
  const auto named = std::find_if(_rows.begin(), _rows.end(), [&](const auto& r) {
    return !r.columns.empty() && r.columns[0].text == _anchor;
  });
  // Without a row of the anchor's name the range runs from the row to the end.
  const int anchor = named == _rows.end() ? Count() - 1 : static_cast<int>(named - _rows.begin());
  const int first = std::min(anchor, index);
  const int last = std::max(anchor, index);
  for (int i = first; i <= last; ++i) _rows[i].selected = _rows[i].selectable;
}

// Focus is cleared on every row first, so at most one row holds it, and an invalid index leaves no
// row focused.
void CFileListViewTableList::SetFocusRow(int index) {
  for (auto& row : _rows) row.focus = false;
  if (Valid(index)) _rows[index].focus = true;
}

int CFileListViewTableList::FindFocusRow() const {
  const auto found =
      std::find_if(_rows.begin(), _rows.end(), [](const auto& r) { return r.focus; });
  return found == _rows.end() ? -1 : static_cast<int>(found - _rows.begin());
}

int CFileListViewTableList::GetSelectedNames(std::vector<std::wstring>* names) const {
  names->clear();
  for (int i = 0; i < Count(); ++i) {
    if (_rows[i].selected) names->push_back(GetColumnText(i, 0));
  }
  return static_cast<int>(names->size());
}

int CFileListViewTableList::GetSelectableNames(std::vector<std::wstring>* names) const {
  names->clear();
  for (int i = 0; i < Count(); ++i) {
    if (_rows[i].selectable) names->push_back(GetColumnText(i, 0));
  }
  return static_cast<int>(names->size());
}

void CFileListViewTableList::Clear() { _rows.clear(); }

// For descending order the arguments are swapped rather than the result negated, so equal rows
// keep their relative order in both directions.
void CFileListViewTableList::Sort(int column, bool descending) {
  std::stable_sort(_rows.begin(), _rows.end(), [&](const auto& a, const auto& b) {
    return descending ? CompareRows(column, b, a) : CompareRows(column, a, b);
  });
}

}  // namespace ovmusic
