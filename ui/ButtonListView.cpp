// The list view's geometry, hit testing, scrolling, mouse and tooltips.
// Every row, column and sub-button index the view reports or draws is
// checked against the table's row count and its own lists first.
#include "ButtonListView.h"

#include <algorithm>
#include <cmath>

#include "ButtonListLayout.h"
#include "SkinItemResources.h"
#include "SkinWindowItemScrollBar.h"

namespace ui {

namespace {

// Space between neighbouring columns. At zero, column edges touch, and a border's hit band in
// SpotAt is just the pixel left of the edge plus the edge itself.
constexpr int kGap = 0;
// Minimum column width used while no table is set; with a table, the table decides.
constexpr int kNoTableMinWidth = 50;

// Holds the window's redraw lock for a scope, so several small redraws reach
// the screen in one paint.
class CRedrawBatch final {
 public:
  // Takes the lock at once. The destructor passes back whatever SetRedrawLock(true) returned. With
  // no accessor, nothing is locked and nothing is restored.
  explicit CRedrawBatch(ISkinWindowItemAccessor* accessor)
      : _accessor(accessor), _previous(accessor && accessor->SetRedrawLock(true)) {}
  ~CRedrawBatch() {
    if (_accessor) _accessor->SetRedrawLock(_previous);
  }
  // Not copyable, so the lock is restored exactly once per batch.
  CRedrawBatch(const CRedrawBatch&) = delete;
  CRedrawBatch& operator=(const CRedrawBatch&) = delete;

 private:
  ISkinWindowItemAccessor* _accessor;  // not owned
  bool _previous;
};

// Half-open test: the right and bottom edges are outside. For {0,0,10,10}, (9,9) is inside and
// (10,5) is not.
bool Inside(const RECT& r, POINT pt) {
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// Pictures that are not set, or a view with no resources, acquire nothing.
void Acquire(CSkinItemResources* resources, const SkinItemPicture& picture) {
  if (resources && picture.IsSet()) resources->Acquire(picture.name);
}

}  // namespace

// Reads the look from the skin section, then builds the view as the look-taking constructor does.
CButtonListView::CButtonListView(ISkinWindowItemAccessor* accessor, int id,
                                 const SkinSection& section, CSkinItemResources* resources,
                                 CSkinWindowItemScrollBar* bar, CButtonListViewListener* listener)
    : CButtonListView(accessor, id, ReadButtonListLook(section), resources, bar, listener) {}

CButtonListView::CButtonListView(ISkinWindowItemAccessor* accessor, int id, ButtonListLook look,
                                 CSkinItemResources* resources, CSkinWindowItemScrollBar* bar,
                                 CButtonListViewListener* listener)
    : CSkinWindowItem(accessor, id), _look(std::move(look)), _bar(bar), _listener(listener) {
  SetBounds(_look.rect.left, _look.rect.top, _look.rect.right, _look.rect.bottom);
  Init(resources);
}

CButtonListView::~CButtonListView() = default;

// Acquires every picture the view may draw: sub-buttons, headers, active row, rows, labels in all
// four states, and icons. It then creates the font and derives the text margins from it.
void CButtonListView::Init(CSkinItemResources* resources) {
  for (const SkinItemPicture& picture : _look.buttons) Acquire(resources, picture);
  for (const ListSlices* slices : {&_look.normal_header, &_look.pushed_header, &_look.active_row})
    Acquire(resources, slices->picture);
  // Row pictures too: an unacquired picture is not in the cache when drawn.
  for (const ListSlices& slices : _look.rows) Acquire(resources, slices.picture);
  for (const ListLabel& label : _look.labels)
    for (const SkinItemPicture* p :
         {&label.on, &label.off, &label.on_disabled, &label.off_disabled})
      Acquire(resources, *p);
  for (const ListIcon& icon : _look.icons) Acquire(resources, icon.picture);

  // The font goes into the item's DC only if it was created; otherwise the metrics below come from
  // the DC's current font.
  _font.Create(_look.font);
  if (_font) _font_in_dc.SelectObject(0, _font.Get());
  SetBkMode(_dc, TRANSPARENT);
  TEXTMETRICA metrics{};
  GetTextMetricsA(_dc, &metrics);
  // The margins centre one text line in a row, and the odd spare pixel goes to the top. For
  // example, row 20 and text 13 give p 3 and q 4, so the top is 4 and the bottom 3. The sides are
  // 2.
  const int r = _look.RowHeight();
  const int h = metrics.tmHeight;
  const int p = (r - h) / 2;
  const int q = r - h - p;
  _margins = RECT{2, std::max(p, q), 2, std::min(p, q)};
}

// Table answers, checked

int CButtonListView::RowCount() const {
  // Without a table there are no rows. A negative count from the table is read as zero.
  if (!_table) return 0;
  return std::max(_table->GetRowCount(const_cast<CButtonListView*>(this)), 0);
}

// Every table call that takes a row goes through this check first, so the table never sees a row
// outside 0 to count minus 1.
bool CButtonListView::RowExists(int row) const { return row >= 0 && row < RowCount(); }

// A disabled view makes every sub-button disabled, whatever the table says.
bool CButtonListView::SubButtonEnabled(int row, const ListSubButton& button) const {
  return RowExists(row) && IsEnabled() &&
         _table->IsButtonEnabled(const_cast<CButtonListView*>(this), row, button.id);
}

bool CButtonListView::SubButtonOn(int row, const ListSubButton& button) const {
  return RowExists(row) && _table->IsButtonOn(const_cast<CButtonListView*>(this), row, button.id);
}

// A label fixed on the sub-button (0 or more) wins over the table. The table is asked only for an
// existing row, else the result is -1.
int CButtonListView::LabelOf(int row, const ListSubButton& button) const {
  if (button.label >= 0) return button.label;
  if (!RowExists(row)) return -1;
  return _table->GetButtonLabel(const_cast<CButtonListView*>(this), row, button.id);
}

// Public settings

void CButtonListView::SetTable(CButtonListViewTable* table) {
  // A table that also implements the wide interface is kept in _wide_table; otherwise that stays
  // null. InvalidateRow(-1) then reclamps the scroll position and redraws everything.
  _table = table;
  _wide_table = dynamic_cast<CButtonListViewTableW*>(table);
  InvalidateRow(-1);
}

// The header's height changes how many rows fit a page, so the scroll range is recomputed when a
// table is set.
void CButtonListView::ShowHeader(bool show) {
  if (show == _header_shown) return;
  _header_shown = show;
  if (_table) UpdateScrollRange();
  Redraw();
}

// A negative width is stored as 0.
void CButtonListView::AddColumn(const ListColumn& column) {
  _columns.push_back(column);
  _columns.back().width = std::max(column.width, 0);
}

void CButtonListView::AddSubButton(const ListSubButton& button) {
  _buttons.push_back(button);
  // Any side but the left one is the right one, as the blocks count them.
  if (button.side != kLeft) _buttons.back().side = kRight;
}

// Columns share the width left between the left and right sub-button blocks. For example, width
// 300 with two visible left buttons and one right, each 20 wide, leaves 240. FitListColumns
// adjusts the widths in place and then copies them back in column order.
void CButtonListView::LayoutColumns() {
  std::vector<ListColumnWidth> widths;
  for (const ListColumn& column : _columns) widths.push_back({column.width, column.fixed});
  const int available = Width() - GetFixedColumnWidth(kLeft) - GetFixedColumnWidth(kRight);
  FitListColumns(&widths, available, kGap, GetMinColumnWidth(), _first_takes_slack);
  for (size_t c = 0; c < _columns.size(); ++c) _columns[c].width = widths[c].width;
}

void CButtonListView::SetColumnWidth(int column, int width) {
  // The last column cannot be set: its right edge is always the start of the right block
  // (ColumnRight). Negative indices are ignored too.
  if (column < 0 || column + 1 >= static_cast<int>(_columns.size())) return;
  const int min_width = GetMinColumnWidth();
  _columns[static_cast<size_t>(column)].width =
      ClampColumnEdge(width, GetFixedColumnWidth(kLeft) + min_width, Width() - min_width);
  Redraw();
}

// Only modes 0 and 2 are taken; any other value leaves the mode unchanged.
void CButtonListView::SetHeaderIconMode(int mode) {
  if (mode == 0 || mode == 2) _header_icon_mode = mode;
}

// After new bounds, the columns are refitted to the new width, and the scroll range is redone
// because the page's row count may have changed. Then the view redraws and finally notifies the
// listener.
void CButtonListView::SetRect(int left, int top, int right, int bottom) {
  SetBounds(left, top, right, bottom);
  LayoutColumns();
  if (_table) UpdateScrollRange();
  Redraw();
  if (_listener) _listener->OnLayoutChanged(this);
}

// Metrics

int CButtonListView::GetScrollPos() const { return _first; }

// Counts a partly shown last row as well, by rounding up. For example, 50 pixels of room with
// 20-pixel rows gives 3. A row height under 1 gives 0.
int CButtonListView::GetVisibleRowCount() const {
  const int r = RowHeight();
  const int room = std::max(Height() - HeaderHeight(), 0);
  return r < 1 ? 0 : (room + r - 1) / r;
}

int CButtonListView::GetPageRowCount() const {
  return WholeVisibleRows(Height(), HeaderHeight(), RowHeight());
}

// For example, 10 rows with a page of 4 give 6. A page of 0 counts as 1, giving 9, and an empty
// table gives 0.
int CButtonListView::MaximumScroll() const {
  // As the bar counts it: a page of at least one row.
  return std::max(RowCount() - std::max(GetPageRowCount(), 1), 0);
}

int CButtonListView::GetMinColumnWidth() const {
  if (!_table) return kNoTableMinWidth;
  return _table->GetMinColumnWidth(const_cast<CButtonListView*>(this));
}

// Counts only visible sub-buttons on that side. A negative button width counts as 0.
int CButtonListView::GetFixedColumnWidth(int side) const {
  int visible = 0;
  for (const ListSubButton& b : _buttons) visible += b.visible && b.side == side;
  return visible * std::max(_look.ButtonWidth(), 0);
}

// Geometry, item coordinates

int CButtonListView::ColumnLeft(int column) const {
  // Sums the widths of the columns before `column` plus their gaps, starting after the left block.
  // The index is not checked, so callers pass existing columns.
  int x = GetFixedColumnWidth(kLeft);
  for (int c = 0; c < column; ++c) x += _columns[static_cast<size_t>(c)].width + kGap;
  return x;
}

int CButtonListView::ColumnRight(int column) const {
  const int block = Width() - GetFixedColumnWidth(kRight);
  // The last column, and any index past it, reaches to the start of the right block. Earlier
  // columns are capped there too.
  if (column + 1 >= static_cast<int>(_columns.size())) return block;
  return std::min(ColumnLeft(column) + _columns[static_cast<size_t>(column)].width, block);
}

RECT CButtonListView::RowRect(int row) const {
  // Relative to the scroll position: a row above _first gets a top above the header, or a negative
  // one.
  const int top = HeaderHeight() + RowHeight() * (row - _first);
  return RECT{0, top, Width(), top + RowHeight()};
}

RECT CButtonListView::CellRect(int row, int column) const {
  const RECT r = RowRect(row);
  return RECT{ColumnLeft(column), r.top, ColumnRight(column), r.bottom};
}

RECT CButtonListView::HeaderCellRect(int column) const {
  // With the header hidden, every header cell is empty. The first cell starts at 0 and the last
  // ends at Width(), so the header also spans the sub-button blocks.
  if (!_header_shown) return RECT{0, 0, 0, 0};
  const int left = column == 0 ? 0 : ColumnRight(column - 1);
  const bool last = column + 1 >= static_cast<int>(_columns.size());
  const int right = last ? Width() : ColumnRight(column);
  return RECT{left, 0, right, HeaderHeight()};
}

// A sub-button's slot is its place among the visible buttons on its own side before it. For
// example, with left buttons A visible, B hidden and C, C gets k 1 and x = w. Right-side slots
// start where the right block begins.
RECT CButtonListView::SubButtonRect(int row, int position) const {
  const RECT r = RowRect(row);
  const ListSubButton& button = _buttons[static_cast<size_t>(position)];
  int k = 0;
  for (int i = 0; i < position; ++i) {
    const ListSubButton& b = _buttons[static_cast<size_t>(i)];
    k += b.visible && b.side == button.side;
  }
  const int w = std::max(_look.ButtonWidth(), 0);
  const int x = button.side == kLeft ? k * w : Width() - GetFixedColumnWidth(kRight) + k * w;
  return RECT{x, r.top, x + w, r.bottom};
}

// Hit testing

int CButtonListView::HitTest(POINT pt, int* row_out, int* index_out) const {
  const Spot spot = SpotAt(pt);
  if (row_out) *row_out = spot.row;
  if (index_out) *index_out = spot.index;
  return spot.kind;
}

// Checks in a fixed order: the row under y (kept only if it exists), then the sub-buttons on that
// row, then column borders at any height (header included), then cells, then header cells. The
// first match wins.
CButtonListView::Spot CButtonListView::SpotAt(POINT pt) const {
  Spot spot;
  const int h = HeaderHeight();
  const int r = RowHeight();
  if (pt.y >= h && pt.y < Height() && r > 0) {
    const int row = _first + (pt.y - h) / r;
    if (RowExists(row)) spot.row = row;
  }
  if (spot.row != -1) {
    for (size_t k = 0; k < _buttons.size(); ++k) {
      const ListSubButton& button = _buttons[k];
      if (!button.visible) continue;
      const RECT b = SubButtonRect(spot.row, static_cast<int>(k));
      // Both edges count, so the pixel at b.right goes to this button before a neighbour starting
      // there is tried.
      if (pt.x < b.left || pt.x > b.right) continue;
      // A disabled sub-button takes the point and reports nothing, rather than the cell under it.
      if (!SubButtonEnabled(spot.row, button)) return Spot{spot.row, kListHitNothing, -1};
      return Spot{spot.row, kListHitButton, static_cast<int>(k)};
    }
  }
  for (int c = 0; c < static_cast<int>(_columns.size()); ++c) {
    const int right = ColumnRight(c);
    if (pt.x >= right - 1 && pt.x <= right + kGap && pt.y >= 0 && pt.y < Height())
      return Spot{spot.row, kListHitBorder, c};
    if (spot.row != -1 && pt.x >= ColumnLeft(c) && pt.x < right)
      return Spot{spot.row, kListHitCell, c};
  }
  for (int c = 0; c < static_cast<int>(_columns.size()); ++c)
    if (Inside(HeaderCellRect(c), pt)) return Spot{0, kListHitHeader, c};
  return Spot{spot.row, kListHitNothing, -1};
}

// The icon's area runs from the column's left edge to its offset plus picture width. A missing row
// or an icon index outside the look's list gives 0.
int CButtonListView::IconAreaWidth(int row, int column) const {
  if (!RowExists(row)) return 0;
  const int icon = _table->GetCellIcon(const_cast<CButtonListView*>(this), row, column);
  if (icon < 0 || icon >= static_cast<int>(_look.icons.size())) return 0;
  const ListIcon& i = _look.icons[static_cast<size_t>(icon)];
  return i.offset.x + i.picture.Width();
}

bool CButtonListView::OnIcon(const Spot& spot, POINT pt) const {
  if (spot.kind != kListHitCell) return false;
  const int width = IconAreaWidth(spot.row, spot.index);
  return width > 0 && pt.x < ColumnLeft(spot.index) + width;
}

// Scrolling

void CButtonListView::UpdateScrollRange() {
  // _first is clamped first, so a table that shrank cannot leave the view scrolled past its end.
  // The bar gets the last row index as its range along with the page size.
  _first = std::clamp(_first, 0, MaximumScroll());
  if (!_bar) return;
  _bar->SetRange(std::max(RowCount() - 1, 0), GetPageRowCount());
  _bar->SetPos(_first);
}

// The target comes from ListScrollTarget with a page of at least one row and the view's maximum.
// When it moves, the hover is cleared, the bar follows, and the view redraws and refreshes the
// tooltip.
void CButtonListView::Scroll(int code, int position) {
  const int target =
      ListScrollTarget(code, position, _first, std::max(GetPageRowCount(), 1), MaximumScroll());
  if (target == _first) return;
  _first = target;
  // The hovered row has moved away from under the pointer; the next move
  // finds what lies there now.
  _hover = Spot();
  if (_bar) _bar->SetPos(_first);
  Redraw();
  UpdateToolTip();
}

void CButtonListView::ScrollByWheel(int steps) {
  if (steps == 0 || !IsEnabled()) return;
  // Adds in long long so a huge step count cannot overflow, then clamps to 0 to MaximumScroll.
  const long long target =
      std::clamp<long long>(static_cast<long long>(_first) + steps, 0, MaximumScroll());
  Scroll(SB_THUMBPOSITION, static_cast<int>(target));
}

INT_PTR CButtonListView::OnNotify(int code, INT_PTR value, INT_PTR extra) {
  // For WM_VSCROLL from the bar, value carries the scroll code and extra the position.
  if (code == WM_VSCROLL) {
    Scroll(static_cast<int>(value), static_cast<int>(extra));
    return 0;
  }
  return CSkinWindowItem::OnNotify(code, value, extra);
}

// Redrawing

void CButtonListView::RedrawItemRect(const RECT& r) {
  // The rectangle is clipped to the item, then moved into window coordinates by the item's X() and
  // Y(). If nothing is left after clipping, nothing is invalidated.
  if (!Accessor()) return;
  RECT clipped;
  const RECT item = {0, 0, Width(), Height()};
  if (!IntersectRect(&clipped, &r, &item)) return;
  Accessor()->InvalidateItemRect(X() + clipped.left, Y() + clipped.top, X() + clipped.right,
                                 Y() + clipped.bottom, false);
}

void CButtonListView::RedrawSpot(const Spot& spot) {
  switch (spot.kind) {
    case kListHitHeader:
      RedrawItemRect(HeaderCellRect(spot.index));
      break;
    case kListHitButton:
      // Only sub-button spots index _buttons, so their index is checked here. Header and cell
      // rectangles are only computed and clipped.
      if (spot.index >= 0 && spot.index < static_cast<int>(_buttons.size()))
        RedrawItemRect(SubButtonRect(spot.row, spot.index));
      break;
    case kListHitCell:
      RedrawItemRect(CellRect(spot.row, spot.index));
      break;
    default:
      break;
  }
}

void CButtonListView::InvalidateRow(int row) {
  // -1 means the whole table changed: the scroll range is redone and everything redraws. Other
  // rows redraw only if they are within the visible range.
  if (row == -1) {
    UpdateScrollRange();
    Redraw();
  } else if (row >= _first && row < _first + GetVisibleRowCount()) {
    RedrawItemRect(RowRect(row));
  }
  if (!Accessor() || !Accessor()->IsCreated()) return;
  // A hovered row that no longer exists is dropped. A header hover is kept because it does not
  // depend on rows.
  if (_hover.row >= RowCount() && _hover.kind != kListHitHeader) _hover = Spot();
  UpdateToolTip();
}

// Tooltips

void CButtonListView::UpdateToolTip() {
  // The text and rectangle come from what the pointer is over. An unchanged pair does nothing.
  // Otherwise both are stored and the tooltip is re-added, if the window can draw.
  std::string text;
  RECT rect = {0, 0, 0, 0};
  auto* self = this;
  switch (_hover.kind) {
    case kListHitHeader:
      if (_table) text = _table->GetHeaderToolTip(self, _hover.index);
      rect = HeaderCellRect(_hover.index);
      break;
    case kListHitButton: {
      if (_hover.index < 0 || _hover.index >= static_cast<int>(_buttons.size())) break;
      const ListSubButton& button = _buttons[static_cast<size_t>(_hover.index)];
      const int label = LabelOf(_hover.row, button);
      if (label >= 0 && label < static_cast<int>(_look.labels.size())) {
        const ListLabel& l = _look.labels[static_cast<size_t>(label)];
        // The label's on-tip is used while the sub-button is on. For an existing row, the table
        // may then change the text.
        text = SubButtonOn(_hover.row, button) ? l.tip_on : l.tip;
      }
      if (RowExists(_hover.row)) _table->AdjustButtonToolTip(self, _hover.row, button.id, &text);
      rect = SubButtonRect(_hover.row, _hover.index);
      break;
    }
    case kListHitCell:
      if (RowExists(_hover.row)) text = _table->GetCellToolTip(self, _hover.row, _hover.index);
      rect = CellRect(_hover.row, _hover.index);
      break;
    default:
      break;
  }
  if (text == _tip && EqualRect(&rect, &_tip_rect)) return;
  _tip = text;
  _tip_rect = rect;
  if (Accessor() && Accessor()->IsDrawable()) Accessor()->AddToolTip(this);
}

// Mouse

void CButtonListView::UpdateHover(const Spot& spot) {
  // An unchanged spot does nothing, so plain moves within one cell cost only a hit test.
  if (spot == _hover) return;
  const Spot old = _hover;
  _hover = spot;
  {
    // Only sub-buttons look hot; cells, borders and the header look the
    // same hovered or not, and a hover must stay cheap.
    CRedrawBatch batch(Accessor());
    if (old.kind == kListHitButton) RedrawSpot(old);
    if (spot.kind == kListHitButton) RedrawSpot(spot);
  }
  UpdateToolTip();
}

// The old and new pressed spots redraw under one batch. RedrawSpot ignores spots of kinds that
// have no pressed look.
void CButtonListView::SetPressedLook(const Spot& spot) {
  if (spot == _pressed_look) return;
  const Spot old = _pressed_look;
  _pressed_look = spot;
  CRedrawBatch batch(Accessor());
  RedrawSpot(old);
  RedrawSpot(spot);
}

// Clears the press, the drag and the pressed look together.
void CButtonListView::DropPress() {
  _press = Press();
  _dragging = false;
  SetPressedLook(Spot());
}

// `taken` decides whether a press is held: a header only for a column with header_button, a border
// only of a non-fixed column, a cell only on a row. Sub-buttons, cells and borders on a row are
// reported to the listener even when not taken. A border press keeps the column's width for
// ResizeColumnTo.
bool CButtonListView::OnLButtonDown(POINT pt) {
  if (!IsEnabled()) return false;
  const Spot spot = SpotAt(pt);
  bool taken = false;
  int width = 0;
  const bool column = spot.index >= 0 && spot.index < static_cast<int>(_columns.size());
  switch (spot.kind) {
    case kListHitHeader:
      if (column && _columns[static_cast<size_t>(spot.index)].header_button) {
        SetPressedLook(spot);
        taken = true;
      }
      break;
    case kListHitButton:
      SetPressedLook(spot);
      taken = true;
      break;
    case kListHitBorder:
      if (column && !_columns[static_cast<size_t>(spot.index)].fixed) {
        width = _columns[static_cast<size_t>(spot.index)].width;
        taken = true;
      }
      break;
    case kListHitCell:
      taken = spot.row != -1 && column;
      break;
    default:
      break;
  }
  const bool reported =
      spot.kind == kListHitButton || spot.kind == kListHitCell || spot.kind == kListHitBorder;
  if (reported && spot.row != -1 && _listener) {
    const int index = spot.kind == kListHitCell ? spot.index : -1;
    _listener->OnMouseDown(this, spot.row, spot.kind, index, OnIcon(spot, pt));
  }
  if (!taken) return false;
  _press.held = true;
  _press.right = false;
  _press.spot = spot;
  _press.point = pt;
  _press.width = width;
  _dragging = false;
  return true;
}

bool CButtonListView::OnLButtonDblClk(POINT pt) {
  if (!IsEnabled()) return false;
  const Spot spot = SpotAt(pt);
  // On a header or sub-button, a double click acts as another press. Cells and borders go to the
  // listener. Those return false and hold no press.
  if (spot.kind == kListHitHeader || spot.kind == kListHitButton) return OnLButtonDown(pt);
  if ((spot.kind == kListHitCell || spot.kind == kListHitBorder) && spot.row != -1 && _listener)
    _listener->OnDoubleClick(this, spot.row, spot.kind, spot.index, OnIcon(spot, pt));
  return false;
}

void CButtonListView::ResizeColumnTo(POINT pt) {
  // The new width is the pressed width plus how far the clamped pointer moved. For example,
  // pressed at x 100 with width 80 and moved to 130, it becomes 110. LayoutColumns then refits all
  // columns.
  const int column = _press.spot.index;
  if (column < 0 || column >= static_cast<int>(_columns.size())) return;
  const int min_width = GetMinColumnWidth();
  const int x = ClampColumnEdge(pt.x, GetFixedColumnWidth(kLeft) + min_width, Width() - min_width);
  _columns[static_cast<size_t>(column)].width = _press.width + (x - _press.point.x);
  LayoutColumns();
  Redraw();
  if (_listener) _listener->OnLayoutChanged(this);
}

void CButtonListView::OnMouseMove(POINT pt) {
  // With no press held, the move only updates the hover. A right press ignores moves.
  if (!_press.held) {
    UpdateHover(SpotAt(pt));
    return;
  }
  if (_press.right) return;
  switch (_press.spot.kind) {
    case kListHitHeader:
    case kListHitButton:
      // A header or sub-button looks pressed only while the pointer stays on the spot where it
      // went down.
      SetPressedLook(SpotAt(pt) == _press.spot ? _press.spot : Spot());
      break;
    case kListHitCell:
      // Drag starts once the distance passes DragMinDist from the profile's "windows" section (2
      // if it is absent), and it starts only once per press.
      if (!_dragging && PastDragThreshold(pt.x - _press.point.x, pt.y - _press.point.y,
                                          GetProfileIntA("windows", "DragMinDist", 2))) {
        _dragging = true;
        if (_listener) _listener->OnBeginDrag(this, pt.x, pt.y, _press.spot.row, _press.spot.index);
      }
      break;
    case kListHitBorder:
      ResizeColumnTo(pt);
      break;
    default:
      break;
  }
}

void CButtonListView::OnLButtonUp(POINT pt) {
  if (!_press.held || _press.right) return;
  // The press is copied before DropPress clears it. A click is reported only when the button comes
  // up on the spot where it went down.
  const Press press = _press;
  const bool dragged = _dragging;
  DropPress();
  const Spot spot = SpotAt(pt);
  if (spot == press.spot) {
    switch (spot.kind) {
      case kListHitButton:
        OnSubButtonClicked(spot.row, spot.index);
        break;
      case kListHitHeader:
        if (_listener) _listener->OnHeaderClick(this, spot.index);
        break;
      default:
        // This covers cells and column borders.
        if (_listener) _listener->OnClick(this, spot.row, spot.kind, spot.index, OnIcon(spot, pt));
        break;
    }
  }
  // A drop is reported wherever the button comes up, in window coordinates, with the row under the
  // pointer (-1 for none).
  if (dragged && _listener) _listener->OnDrop(this, pt.x + X(), pt.y + Y(), spot.row);
}

void CButtonListView::OnSubButtonClicked(int row, int position) {
  if (position < 0 || position >= static_cast<int>(_buttons.size()) || !_listener) return;
  _listener->OnButtonClick(this, row, _buttons[static_cast<size_t>(position)].id);
}

void CButtonListView::OnLButtonCancel(POINT) {
  if (_press.held && !_press.right) DropPress();
}

bool CButtonListView::OnRButtonDown(POINT pt) {
  if (!IsEnabled()) return false;
  const Spot spot = SpotAt(pt);
  // A right press is taken only on a cell of an existing row. It gets no pressed look.
  if (spot.kind != kListHitCell || spot.row == -1) return false;
  _press = Press();
  _press.held = true;
  _press.right = true;
  _press.spot = spot;
  _press.point = pt;
  return true;
}

void CButtonListView::OnRButtonUp(POINT pt) {
  if (!_press.held || !_press.right) return;
  const Spot pressed = _press.spot;
  _press = Press();
  const Spot spot = SpotAt(pt);
  // A right click is reported only when the button comes up on the same cell, always as a cell
  // hit.
  if (spot == pressed && _listener)
    _listener->OnRightClick(this, spot.row, kListHitCell, spot.index, OnIcon(spot, pt));
}

void CButtonListView::OnRButtonCancel(POINT) {
  if (_press.held && _press.right) _press = Press();
}

void CButtonListView::OnMouseLeave() {
  // Leaving clears the hover and pressed look but not a held press, so OnMouseMove can show the
  // pressed look again when the pointer returns.
  UpdateHover(Spot());
  SetPressedLook(Spot());
}

bool CButtonListView::OnSetCursor(POINT pt) {
  const Spot spot = SpotAt(pt);
  // On a border, the method reports handled without setting a cursor itself. On a sub-button it
  // loads a system cursor by its resource number.
  if (spot.kind == kListHitBorder) return true;
  if (spot.kind == kListHitButton) {
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));
    return true;
  }
  return false;
}

}  // namespace ui
