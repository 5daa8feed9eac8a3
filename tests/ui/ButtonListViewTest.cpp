// The button list view in a real window under Xvfb, fed by a fake table and
// heard by a recording listener: hits at computed points, clicks only on the
// same cell, header clicks, sub-buttons, column fitting and resizing, the
// drag threshold and the drop, scrolling through the scroll bar item, what
// the back buffer shows, and what a paint asks of the table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ButtonListView.h"
#include "MemoryImageSource.h"
#include "MessagePump.h"
#include "ScreenLock.h"
#include "SkinItemResources.h"
#include "SkinWindow.h"
#include "SkinWindowItemScrollBar.h"
#include "StringUtil.h"
#include "XvfbScreenshot.h"

namespace {

using lib::wfc::CDIB;
using ovtest::Pump;
using Events = std::vector<std::string>;

// Every picture of the look and the bar is cut from this one image.
constexpr char kParts[] = "LvParts.png";
// Each colour fills one part of the picture, and no two parts share a colour, so reading one
// back-buffer pixel tells which part drew it.
constexpr COLORREF kBase = RGB(20, 40, 60);
// Faces in the order normal, hot, pushed and pushed hot; the hover and press probes read kFace[1]
// and kFace[2].
constexpr COLORREF kFace[4] = {RGB(10, 20, 200), RGB(70, 80, 210), RGB(40, 50, 220),
                               RGB(100, 110, 230)};
// Left, middle and right slices, as for the pushed header and the active row.
constexpr COLORREF kHeader[3] = {RGB(200, 10, 10), RGB(210, 60, 60), RGB(220, 110, 110)};
constexpr COLORREF kHeaderPushed[3] = {RGB(10, 200, 10), RGB(60, 210, 60), RGB(110, 220, 110)};
constexpr COLORREF kActive[3] = {RGB(250, 250, 0), RGB(240, 240, 20), RGB(230, 230, 40)};
constexpr COLORREF kRow0 = RGB(180, 180, 180);
constexpr COLORREF kRow1 = RGB(150, 150, 150);
constexpr COLORREF kOn = RGB(255, 128, 0);
constexpr COLORREF kOff = RGB(0, 128, 255);
constexpr COLORREF kOnDisabled = RGB(128, 64, 0);
constexpr COLORREF kOffDisabled = RGB(0, 64, 128);
constexpr COLORREF kIcon = RGB(0, 255, 128);
constexpr COLORREF kInk = RGB(0, 0, 96);
constexpr COLORREF kTrack = RGB(90, 90, 90);
constexpr COLORREF kArrow = RGB(60, 0, 60);

// Right and bottom are excluded, as RECT edges are elsewhere in these tests.
void FillRect(CDIB& dib, const RECT& r, COLORREF colour) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) dib.SetPixel(x, y, colour);
}

// Faces at y 0 (16 x 16, x 0..63); header slices at y 16..36 (x 0-4-26-30),
// pushed at 36..56; the active row 56..72, two normal rows 72..88 and
// 88..104 (x 0-4-26-30); labels 8 x 8 at x 64, 72, 80, 88; an icon 10 x 10
// at x 96; scroll bar parts at y 104.
void MakePictures() {
  // The image source is shared across tests, so the pictures are put only on the first call and
  // reused after that.
  static bool made = false;
  if (made) return;
  made = true;
  CDIB base;
  // The window's base image is plain, so any window pixel that no item covers reads kBase.
  base.Create(360, 280);
  base.Fill(kBase);
  uitest::CMemoryImageSource::Installed().Put("LvBase.png", std::move(base));
  CDIB p;
  p.Create(128, 128);
  // Magenta stays under every area not filled below.
  p.Fill(lib::wfc::kMagenta);
  for (int s = 0; s < 4; ++s) FillRect(p, RECT{16 * s, 0, 16 * s + 16, 16}, kFace[s]);
  // Slice edges at 0, 4, 26 and 30 make the three slices 4, 22 and 4 wide.
  const int xs[4] = {0, 4, 26, 30};
  for (int k = 0; k < 3; ++k) {
    FillRect(p, RECT{xs[k], 16, xs[k + 1], 36}, kHeader[k]);
    FillRect(p, RECT{xs[k], 36, xs[k + 1], 56}, kHeaderPushed[k]);
    FillRect(p, RECT{xs[k], 56, xs[k + 1], 72}, kActive[k]);
  }
  FillRect(p, RECT{0, 72, 30, 88}, kRow0);
  FillRect(p, RECT{0, 88, 30, 104}, kRow1);
  FillRect(p, RECT{64, 0, 72, 8}, kOn);
  FillRect(p, RECT{72, 0, 80, 8}, kOff);
  FillRect(p, RECT{80, 0, 88, 8}, kOnDisabled);
  FillRect(p, RECT{88, 0, 96, 8}, kOffDisabled);
  FillRect(p, RECT{96, 0, 106, 10}, kIcon);
  FillRect(p, RECT{0, 104, 16, 120}, kTrack);
  FillRect(p, RECT{16, 104, 32, 120}, kArrow);
  uitest::CMemoryImageSource::Installed().Put(kParts, std::move(p));
}

// Width and height become a right- and bottom-exclusive rect.
ui::SkinItemPicture Part(int x, int y, int w, int h) {
  return ui::SkinItemPicture{kParts, RECT{x, y, x + w, y + h}};
}

// A 30-wide slice picture split at 4 and 26, matching the xs edges in MakePictures.
ui::ListSlices Slices(int y, int h) { return ui::ListSlices{Part(0, y, 30, h), 4, 26}; }

// An item at 10, 30 of 300 x 200: rows 16 high, buttons 16 wide, a header
// 20 high; two normal row pictures, one label, one icon.
ui::ButtonListLook Look() {
  ui::ButtonListLook look;
  // 300 x 200 with its top-left at 10,30 in the window.
  look.rect = RECT{10, 30, 310, 230};
  look.font = lib::wfc::DefaultLogFont();
  // A negative lfHeight asks for a 12-pixel character height.
  look.font.lfHeight = -12;
  for (int s = 0; s < 4; ++s) look.buttons[s] = Part(16 * s, 0, 16, 16);
  look.normal_header = Slices(16, 20);
  look.pushed_header = Slices(36, 20);
  look.active_row = Slices(56, 16);
  // Two row pictures; the probes show row positions alternating between them.
  look.rows = {Slices(72, 16), Slices(88, 16)};
  ui::ListLabel label;
  label.on = Part(64, 0, 8, 8);
  label.off = Part(72, 0, 8, 8);
  label.on_disabled = Part(80, 0, 8, 8);
  label.off_disabled = Part(88, 0, 8, 8);
  // The tip is used while the button is off and tip_on while it is on; the table then appends "
  // row/id" to whichever is chosen.
  label.tip = "off tip";
  label.tip_on = "on tip";
  look.labels = {label};
  // The icon sits 2 right and 3 down from its cell's top-left, as the probes read it.
  look.icons = {ui::ListIcon{Part(96, 0, 10, 10), POINT{2, 3}}};
  return look;
}

ui::ScrollBarLook BarLook() {
  ui::ScrollBarLook look;
  // The bar sits to the right of the list with the same top and height, so its lower arrow ends at
  // y 230.
  look.x = 310;
  look.y = 30;
  look.width = 16;
  look.height = 200;
  look.button = SIZE{16, 16};
  look.thumb = SIZE{16, 16};
  look.track = Part(0, 104, 16, 16);
  for (int s = 0; s < 4; ++s) {
    // Both arrows in every state use one picture, and the thumb uses the first face.
    look.first[s] = look.second[s] = Part(16, 104, 16, 16);
    look.thumb_pictures[s] = Part(0, 0, 16, 16);
  }
  return look;
}

// The defaults give an inactive, enabled, off row with no icon and label 0.
struct FakeRow {
  std::string text[3];
  bool active = false;
  int icon = -1;
  bool on = false;
  bool enabled = true;
  int label = 0;
};

class CFakeTable final : public ui::CButtonListViewTable {
 public:
  int GetRowCount(ui::CButtonListView*) override { return static_cast<int>(rows.size()); }
  bool IsActiveRow(ui::CButtonListView*, int row) override { return At(row).active; }
  bool IsButtonEnabled(ui::CButtonListView*, int row, int) override { return At(row).enabled; }
  bool IsButtonOn(ui::CButtonListView*, int row, int) override { return At(row).on; }
  int GetButtonLabel(ui::CButtonListView*, int row, int) override { return At(row).label; }
  std::string GetCellText(ui::CButtonListView*, int row, int column) override {
    // Counted so tests can see how many cells a paint asks for.
    ++text_calls;
    // column % 3 keeps any column index inside the array.
    return At(row).text[column % 3];
  }
  COLORREF GetCellTextColor(ui::CButtonListView*, int, int) override { return kInk; }
  int GetHeaderIcon(ui::CButtonListView*, int column) override {
    // Only header_icon_column gets icon 0; -1 means no icon.
    return column == header_icon_column ? 0 : -1;
  }
  int GetCellIcon(ui::CButtonListView*, int row, int column) override {
    return column == 0 ? At(row).icon : -1;
  }
  std::string GetHeaderToolTip(ui::CButtonListView*, int column) override {
    return FormatString("header %d", column);
  }
  // Appends " row/id", so a tooltip shows the row and id the button was asked with, for example
  // "off tip 0/701".
  void AdjustButtonToolTip(ui::CButtonListView*, int row, int id, std::string* text) override {
    *text += FormatString(" %d/%d", row, id);
  }
  std::string GetCellToolTip(ui::CButtonListView*, int row, int column) override {
    return FormatString("cell %d,%d", row, column);
  }
  int GetMinColumnWidth(ui::CButtonListView*) override { return 30; }

  FakeRow& At(int row) {
    // The view must never ask beyond the rows it was told of.
    EXPECT_TRUE(row >= 0 && row < static_cast<int>(rows.size())) << row;
    // After the failed expectation a static empty row is answered, so the test goes on without
    // indexing past the vector.
    static FakeRow none;
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : none;
  }

  std::vector<FakeRow> rows;
  int text_calls = 0;
  int header_icon_column = -1;
};

class CRecorder final : public ui::CButtonListViewListener {
 public:
  void OnLayoutChanged(ui::CButtonListView*) override { ++layouts; }
  void OnMouseDown(ui::CButtonListView*, int row, int kind, int index, bool icon) override {
    // Each event is one string of numbers, so a test compares a whole sequence at once; the icon
    // flag prints as 0 or 1.
    events.push_back(FormatString("down %d %d %d %d", row, kind, index, icon));
  }
  void OnClick(ui::CButtonListView*, int row, int kind, int index, bool icon) override {
    events.push_back(FormatString("click %d %d %d %d", row, kind, index, icon));
  }
  void OnDoubleClick(ui::CButtonListView*, int row, int kind, int index, bool icon) override {
    events.push_back(FormatString("double %d %d %d %d", row, kind, index, icon));
  }
  void OnRightClick(ui::CButtonListView*, int row, int kind, int index, bool icon) override {
    events.push_back(FormatString("right %d %d %d %d", row, kind, index, icon));
  }
  void OnHeaderClick(ui::CButtonListView*, int column) override {
    events.push_back(FormatString("header %d", column));
  }
  void OnButtonClick(ui::CButtonListView*, int row, int id) override {
    events.push_back(FormatString("button %d %d", row, id));
  }
  void OnBeginDrag(ui::CButtonListView*, int x, int y, int row, int column) override {
    events.push_back(FormatString("drag %d %d %d %d", x, y, row, column));
  }
  void OnDrop(ui::CButtonListView*, int x, int y, int row) override {
    events.push_back(FormatString("drop %d %d %d", x, y, row));
  }

  bool OnDrawCell(ui::CButtonListView*, int row, int column, HDC, lib::wfc::CDIB*, int, int, int,
                  int, const RECT*) override {
    // Answering true claims column 0 of owner_drawn_row; the owner-drawn test then finds no text
    // or icon there.
    return row == owner_drawn_row && column == 0;
  }

  Events events;
  int layouts = 0;
  int owner_drawn_row = -1;
};

// A view whose extension hook draws a 20-pixel marker before column 0's
// content.
class CMarkedView final : public ui::CButtonListView {
 public:
  using CButtonListView::CButtonListView;

 protected:
  // Paints a strip 20 wide and the height of the row in RGB(1, 2, 3), and answers 20, the width it
  // used; the icon is then drawn 20 pixels further right.
  int DrawExtraCellContent(lib::wfc::CDIB* dib, int, int, int left, int top, int,
                           int bottom) override {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < left + 20; ++x) dib->SetPixel(x, y, RGB(1, 2, 3));
    return 20;
  }
  // Answering false keeps the strip out of column 1.
  bool DrawExtraInColumnOne() override { return false; }
};

// Passes the bar's scroll messages on to the view, as an owner window does.
class CListWindow final : public ui::CSkinWindow {
 public:
  ui::CButtonListView* view = nullptr;

  // The owner passes the wheel on to its one list.
  void OnMouseWheelNotch(UINT, int steps, int, int) override {
    // The steps are passed on as they come; the wheel test sees 3 rows move per notch.
    if (view) view->ScrollByWheel(steps);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_VSCROLL && view) {
      view->OnNotify(WM_VSCROLL, static_cast<INT_PTR>(wparam), lparam);
      return 0;
    }
    return CSkinWindow::WindowProc(message, wparam, lparam);
  }
};

// Window coordinates of the item's geometry: the item is at 10, 30, the
// header 20 high, rows 16 high, the left button 10..26, columns 26..154,
// 154..234 and 234..294 (fitted), the right button 294..310.
constexpr int kItemX = 10;
constexpr int kItemY = 30;
// The middle of row position p in window coordinates: item top 30, header 20, 16 per row, then 8
// into the row. RowY(0) is 58 and row 0 spans 50..65.
int RowY(int position) { return kItemY + 20 + 16 * position + 8; }

class ButtonListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakePictures();
    // Forty rows, more than the 12 positions shown, so scrolling has a range.
    for (int i = 0; i < 40; ++i) {
      FakeRow row;
      row.text[0] = FormatString("name %d", i);
      row.text[1] = FormatString("%d KB", i * 10);
      row.text[2] = "x";
      table.rows.push_back(row);
    }
    // Row roles the probes depend on: row 1 active, row 2 with icon 0, row 3 toggled on, row 4
    // disabled.
    table.rows[1].active = true;
    table.rows[2].icon = 0;
    table.rows[3].on = true;
    table.rows[4].enabled = false;
  }
  void TearDown() override {
    // Handle is null when a test never called Create.
    if (window.Handle()) window.DestroyWindow();
    Pump();
  }

  void Create(bool with_table = true) {
    // The bar is made first because the view takes its pointer.
    auto bar = std::make_unique<ui::CSkinWindowItemScrollBar>(&window, 3999, BarLook());
    scroll = bar.get();
    std::unique_ptr<ui::CButtonListView> item;
    if (marked)
      item = std::make_unique<CMarkedView>(&window, 3000, look, window.GetItemResourceObject(),
                                           scroll, &recorder);
    else
      item = std::make_unique<ui::CButtonListView>(
          &window, 3000, look, window.GetItemResourceObject(), scroll, &recorder);
    // Raw pointers are taken before the unique_ptrs are moved into the window.
    view = item.get();
    window.view = view;
    window.AddItem(std::move(item));
    window.AddItem(std::move(bar));
    // Left sub-button id 701 and right sub-button id 702, the ids that button events and tooltips
    // report.
    view->AddSubButton(ui::ListSubButton{0, 701, ui::CButtonListView::kLeft, true, true});
    view->AddSubButton(ui::ListSubButton{-1, 702, ui::CButtonListView::kRight, false, true});
    // Kind's fourth flag is true: its border takes no press and its width never moves. Size's
    // fifth flag is false: its header gives no click.
    view->AddColumn(ui::ListColumn{"Name", 100, DT_LEFT, false, true});
    view->AddColumn(ui::ListColumn{"Size", 80, DT_RIGHT, false, false});
    view->AddColumn(ui::ListColumn{"Kind", 60, DT_CENTER, true, true});
    view->ShowHeader(true);
    if (with_table) view->SetTable(&table);
    // Columns are laid out after the table is set, because the minimum width comes from the table
    // (50 without one).
    view->LayoutColumns();
    window.SetBaseImage("LvBase.png", RECT{0, 0, 340, 260});
    // Window at 100,100, 340 x 260; probes read the back buffer in window coordinates.
    hwnd = window.Create(0, nullptr, "list view", WS_POPUP | WS_VISIBLE, 100, 100, 340, 260);
    window.UpdateWindow();
    // The first paint is handled before any probe reads the back buffer.
    Pump();
  }

  COLORREF Pixel(int x, int y) { return window.BackBuffer()->GetPixel(x, y); }
  int Count(const RECT& r, COLORREF colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Pixel(x, y) == colour;
    return n;
  }
  void Send(UINT message, WPARAM wp, int x, int y) {
    SendMessageA(hwnd, message, wp, MAKELPARAM(x, y));
    Pump();
  }
  void Click(int x, int y) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Send(WM_LBUTTONUP, 0, x, y);
  }
  int Kind(int x, int y, int* row = nullptr, int* index = nullptr) {
    // HitTest takes item coordinates, so the item's origin is subtracted.
    return view->HitTest(POINT{x - kItemX, y - kItemY}, row, index);
  }

  // Members are destroyed in reverse order, so the lock is also released only after the window
  // member is gone.
  ovtest::CScreenLock screen_lock;  // taken before the window is made
  // A test may change look before it calls Create.
  ui::ButtonListLook look = Look();
  bool marked = false;
  CListWindow window;
  CFakeTable table;
  CRecorder recorder;
  ui::CButtonListView* view = nullptr;
  ui::CSkinWindowItemScrollBar* scroll = nullptr;
  HWND hwnd = nullptr;
};

// 300 wide less two 16-pixel button blocks leaves 268 for columns that ask for 100 + 80 + 60 =
// 240. The 28 left over go to column 0: 100 + 28 = 128.
TEST_F(ButtonListViewTest, ColumnsFitTheWidthAndTheFirstTakesTheSlack) {
  Create();
  ASSERT_EQ(view->Columns().size(), 3u);
  EXPECT_EQ(view->GetFixedColumnWidth(ui::CButtonListView::kLeft), 16);
  EXPECT_EQ(view->GetFixedColumnWidth(ui::CButtonListView::kRight), 16);
  EXPECT_EQ(view->Columns()[0].width, 128);  // 268 available, 240 asked
  // Item coordinates: 16 + 128 = 144, and ColumnRight(2) = 144 + 80 + 60 = 284, the right block's
  // left edge.
  EXPECT_EQ(view->ColumnLeft(1), 144);
  EXPECT_EQ(view->ColumnRight(2), 284);  // the last ends at the right block
  const RECT h0 = view->HeaderCellRect(0);
  const RECT h2 = view->HeaderCellRect(2);
  EXPECT_EQ(h0.left, 0);
  EXPECT_EQ(h2.right, 300);  // the last header cell runs to the edge
  // (200 - 20) / 16 = 11.25, so 12 row positions are at least partly shown and 11 whole ones make
  // a page.
  EXPECT_EQ(view->GetVisibleRowCount(), 12);
  EXPECT_EQ(view->GetPageRowCount(), 11);

  // Widening the item widens only the first column and tells the owner.
  view->SetRect(10, 30, 350, 230);
  // 340 wide leaves 308 for columns, and 308 - 80 - 60 = 168 goes to column 0, with one layout
  // notice to the owner.
  EXPECT_EQ(view->Columns()[0].width, 168);
  EXPECT_EQ(view->Columns()[1].width, 80);
  EXPECT_EQ(view->Columns()[2].width, 60);
  EXPECT_EQ(recorder.layouts, 1);
  // Narrowing past the minimum takes from the first column, then the next.
  view->SetRect(10, 30, 200, 230);
  // 190 wide leaves 158. Column 0 drops to the minimum of 30, column 1 gets 158 - 30 - 60 = 68,
  // and the fixed column keeps 60.
  EXPECT_EQ(view->Columns()[0].width, 30);
  EXPECT_EQ(view->Columns()[1].width, 68);
  EXPECT_EQ(view->Columns()[2].width, 60);
}

TEST_F(ButtonListViewTest, HitsAtComputedPoints) {
  Create();
  struct Case {
    const char* what;
    int x, y;
    int kind, row, index;
  };
  // Column 0's right border is at window x 154, and both 153 and 154 count as that border, in the
  // header (row -1) and in the rows. x 26 is the first pixel past the left block yet still hits
  // the button. The last case is position 11, which shows only 200 - 20 - 176 = 4 pixels.
  const Case cases[] = {
      {"header cell 0 over the left block", 12, 40, ui::kListHitHeader, 0, 0},
      {"header cell 1", 200, 40, ui::kListHitHeader, 0, 1},
      {"header cell 2 past the right block", 305, 40, ui::kListHitHeader, 0, 2},
      {"border of column 0 in the header", 153, 40, ui::kListHitBorder, -1, 0},
      {"border of column 0, its last pixel", 153, RowY(0), ui::kListHitBorder, 0, 0},
      {"border of column 0, next column's first", 154, RowY(0), ui::kListHitBorder, 0, 0},
      {"cell 0 just inside", 152, RowY(0), ui::kListHitCell, 0, 0},
      {"cell 1", 200, RowY(1), ui::kListHitCell, 1, 1},
      {"cell 2", 260, RowY(5), ui::kListHitCell, 5, 2},
      {"left sub-button", 18, RowY(0), ui::kListHitButton, 0, 0},
      {"left sub-button's far end", 26, RowY(0), ui::kListHitButton, 0, 0},
      {"right sub-button", 300, RowY(0), ui::kListHitButton, 0, 1},
      {"disabled sub-button", 18, RowY(4), ui::kListHitNothing, 4, -1},
      {"partly visible last row", 60, kItemY + 20 + 16 * 11 + 2, ui::kListHitCell, 11, 0},
  };
  for (const Case& c : cases) {
    // -2 is neither a row nor an index, so an output the hit test leaves unset shows up.
    int row = -2, index = -2;
    EXPECT_EQ(Kind(c.x, c.y, &row, &index), c.kind) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
  }
  // Below the last row no row is found and no cell is hit.
  table.rows.resize(3);
  view->InvalidateRow(-1);
  int row = 0;
  EXPECT_EQ(Kind(60, RowY(5), &row), ui::kListHitNothing);
  EXPECT_EQ(row, -1);
  // Below the last row even the sub-button hits nothing.
  EXPECT_EQ(Kind(18, RowY(5)), ui::kListHitNothing);
}

TEST_F(ButtonListViewTest, DrawsHeaderRowsButtonsIconsAndText) {
  Create();
  struct Probe {
    const char* what;
    int x, y;
    COLORREF colour;
  };
  // Probes at RowY - 7 read one line below a row's top, and x 11 and 309 are the item's second and
  // last pixels. Rows 0 and 2 read kRow0 and row 3 reads kRow1, so positions alternate; row 1
  // reads the active picture. The icon probe is 16 past the item's left for the block, plus
  // offsets 2 and 3, plus 1.
  const Probe probes[] = {
      {"header left slice", 11, 31, kHeader[0]},
      {"header middle", 60, 31, kHeader[1]},
      {"header right slice of the last cell", 309, 31, kHeader[2]},
      {"row 0 background", 100, RowY(0) - 7, kRow0},
      {"row 1 is active", 100, RowY(1) - 7, kActive[1]},
      {"row 2 background", 100, RowY(2) - 7, kRow0},
      {"row 3 background", 100, RowY(3) - 7, kRow1},
      {"row 2 icon at its offsets", kItemX + 16 + 2 + 1, RowY(2) - 8 + 3 + 1, kIcon},
      {"left button face", 11, RowY(0) - 7, kFace[0]},
      {"left label off", 18, RowY(0), kOff},
      {"toggle on: pushed face", 11, RowY(3) - 7, kFace[2]},
      {"toggle on: on label", 18, RowY(3), kOn},
      {"disabled row: off-disabled label", 18, RowY(4), kOffDisabled},
      {"right button", 305, RowY(0) - 7, kFace[0]},
      {"scroll bar", 318, 100, kTrack},
      {"window", 335, 250, kBase},
  };
  for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.what;
  // The cell texts are drawn in the table's colour, the titles in black.
  EXPECT_GT(Count(RECT{26, RowY(0) - 8, 154, RowY(0) + 8}, kInk), 10);
  // Row 0's column 0 is counted for the table's ink, and the header cell above it for black title
  // pixels.
  EXPECT_GT(Count(RECT{26, 30, 154, 50}, RGB(0, 0, 0)), 10);
  std::string error;
  EXPECT_TRUE(ovtest::SaveXvfbScreenshot("button_list_view_parts", &error)) << error;
}

TEST_F(ButtonListViewTest, LabelAndIconIndicesBeyondTheListsDrawNothing) {
  // Label 7 and icon 5 lie past the one label and one icon the look has, and label -3 lies below
  // them.
  table.rows[0].label = 7;
  table.rows[0].icon = 5;
  table.rows[1].label = -3;
  Create();
  // The right button's face is drawn, but no label on it.
  EXPECT_EQ(Pixel(305, RowY(0) - 7), kFace[0]);
  // x 302 falls inside the right button where its label would be drawn; only the face is there.
  EXPECT_EQ(Pixel(302, RowY(0)), kFace[0]);
  EXPECT_EQ(Pixel(302, RowY(1)), kFace[0]);
  // Row 0's icon index 5 draws nothing in column 0.
  EXPECT_EQ(Count(RECT{26, RowY(0) - 8, 154, RowY(0) + 8}, kIcon), 0);
}

TEST_F(ButtonListViewTest, NoRowPicturesLeaveTheWindowUnderTheRows) {
  // With no row pictures the window's base shows through the rows, while the active row still uses
  // its own picture and the text is still drawn.
  look.rows.clear();
  Create();
  EXPECT_EQ(Pixel(100, RowY(0) - 7), kBase);
  EXPECT_EQ(Pixel(100, RowY(1) - 7), kActive[1]);
  EXPECT_EQ(Pixel(100, RowY(11) - 7), kBase);
  EXPECT_GT(Count(RECT{26, RowY(0) - 8, 154, RowY(0) + 8}, kInk), 10);
}

TEST_F(ButtonListViewTest, AnOwnerDrawnCellGetsNoTextOrIcon) {
  recorder.owner_drawn_row = 2;
  Create();
  EXPECT_EQ(Pixel(100, RowY(2) - 7), kRow0);  // the background still comes first
  // Neither icon nor ink appears in column 0 of row 2, yet column 1 of the same row still has its
  // text.
  EXPECT_EQ(Count(RECT{26, RowY(2) - 8, 154, RowY(2) + 8}, kIcon), 0);
  EXPECT_EQ(Count(RECT{26, RowY(2) - 8, 154, RowY(2) + 8}, kInk), 0);
  EXPECT_GT(Count(RECT{154, RowY(2) - 8, 234, RowY(2) + 8}, kInk), 10);
}

TEST_F(ButtonListViewTest, TheExtraDrawingHookComesFirstInColumnZeroWhenSwitchedOn) {
  marked = true;
  Create();
  // The hook is off by default, so no marker is drawn.
  EXPECT_EQ(Count(RECT{26, RowY(2) - 8, 154, RowY(2) + 8}, RGB(1, 2, 3)), 0);
  view->SetExtraCellDrawing(true);
  view->InvalidateRow(-1);
  // 20 x 16 is the strip's width times the row height, found in column 0 only.
  EXPECT_EQ(Count(RECT{26, RowY(2) - 8, 154, RowY(2) + 8}, RGB(1, 2, 3)), 20 * 16);
  EXPECT_EQ(Count(RECT{154, RowY(2) - 8, 234, RowY(2) + 8}, RGB(1, 2, 3)), 0);
  // The icon moves past the marker.
  EXPECT_EQ(Pixel(kItemX + 16 + 20 + 2, RowY(2) - 8 + 3), kIcon);
}

TEST_F(ButtonListViewTest, HeaderIconsInBothPlacements) {
  // Only column 0's header asks for icon 0.
  table.header_icon_column = 0;
  Create();
  // Mode 0: at the cell's left after the button block, with its offsets.
  EXPECT_EQ(Pixel(kItemX + 16 + 2, kItemY + 3), kIcon);
  // The icon is placed 16 for the button block plus offset 2 from the left and 3 down from the
  // top, and all 100 pixels of the 10 x 10 icon lie in cell 0.
  EXPECT_EQ(Count(RECT{10, 30, 154, 50}, kIcon), 100);
  // Mode 2, a left-aligned title: the icon follows the title.
  view->SetHeaderIconMode(2);
  view->SetHeaderIconMode(1);  // ignored
  view->InvalidateRow(-1);
  // The icon has left its mode-0 place and is found from x 40 onward, after the title.
  EXPECT_NE(Pixel(kItemX + 16 + 2, kItemY + 3), kIcon);
  EXPECT_EQ(Count(RECT{40, 30, 154, 50}, kIcon), 100);
  // Mode 2, a right-aligned column: the icon at the right end.
  table.header_icon_column = 1;
  view->InvalidateRow(-1);
  EXPECT_EQ(Count(RECT{10, 30, 154, 50}, kIcon), 0);
  // Column 1 ends at item x 144 + 80 = 224. The icon keeps 2 pixels from that edge, so its left is
  // at 224 - 2 - 10.
  EXPECT_EQ(Pixel(kItemX + 224 - 2 - 10, kItemY + 3), kIcon);
  EXPECT_EQ(Count(RECT{154, 30, 234, 50}, kIcon), 100);
}

TEST_F(ButtonListViewTest, PositionsPastTheLastRowShowBackgroundsAndDisabledButtons) {
  // Two rows only, so positions 2 and up have no row.
  table.rows.resize(2);
  Create();
  // Backgrounds keep alternating past the last row.
  EXPECT_EQ(Pixel(150, RowY(2) - 7), kRow0);
  EXPECT_EQ(Pixel(150, RowY(3) - 7), kRow1);
  // Without a row the left button is drawn disabled and off.
  EXPECT_EQ(Pixel(18, RowY(3)), kOffDisabled);
  // The right button takes its label from the table: none without a row.
  EXPECT_EQ(Pixel(302, RowY(3)), kFace[0]);
  // No text is drawn anywhere in an empty position.
  EXPECT_EQ(Count(RECT{26, RowY(3) - 8, 294, RowY(3) + 8}, kInk), 0);
}

TEST_F(ButtonListViewTest, ClicksReachTheOwnerOnlyOnTheSameCell) {
  Create();
  struct Case {
    const char* what;
    int down_x, down_y, up_x, up_y;
    Events events;
  };
  // Kinds and indices print as numbers: a cell down reads kind 3 with its column, a sub-button
  // down kind 2 with index -1. A click needs the up on the same cell, same row and column. A
  // sub-button gives a button event with its id instead of a click, and a disabled one gives not
  // even a down. A header gives one event, on the up in the same cell, and only for columns 0 and
  // 2.
  const Case cases[] = {
      {"cell", 60, RowY(0), 61, RowY(0), {"down 0 3 0 0", "click 0 3 0 0"}},
      {"icon of a cell", 30, RowY(2), 30, RowY(2), {"down 2 3 0 1", "click 2 3 0 1"}},
      {"released on another cell", 60, RowY(0), 200, RowY(0), {"down 0 3 0 0"}},
      {"released on another row", 60, RowY(0), 60, RowY(1), {"down 0 3 0 0"}},
      {"sub-button", 18, RowY(5), 19, RowY(5), {"down 5 2 -1 0", "button 5 701"}},
      {"right sub-button", 300, RowY(6), 300, RowY(6), {"down 6 2 -1 0", "button 6 702"}},
      {"sub-button released off it", 18, RowY(5), 60, RowY(5), {"down 5 2 -1 0"}},
      {"disabled sub-button", 18, RowY(4), 18, RowY(4), {}},
      {"header button", 60, 40, 61, 41, {"header 0"}},
      {"header without a button", 200, 40, 200, 40, {}},
      {"header released on the next cell", 60, 40, 200, 40, {}},
      {"fixed column's header", 260, 40, 260, 40, {"header 2"}},
  };
  for (const Case& c : cases) {
    recorder.events.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, c.down_x, c.down_y);
    Send(WM_LBUTTONUP, 0, c.up_x, c.up_y);
    EXPECT_EQ(recorder.events, c.events) << c.what;
    // Capture is released after every up, whatever the case.
    EXPECT_NE(GetCapture(), hwnd) << c.what;
  }
}

TEST_F(ButtonListViewTest, DoubleAndRightClicks) {
  Create();
  // The click comes before the double-click message, the order Windows sends them in. The double
  // click then adds only a double event, with no second down or click.
  Click(60, RowY(2));
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 60, RowY(2));
  Send(WM_LBUTTONUP, 0, 60, RowY(2));
  EXPECT_EQ(recorder.events, (Events{"down 2 3 0 0", "click 2 3 0 0", "double 2 3 0 0"}));
  recorder.events.clear();
  // Released on the same cell (column 1) gives a right event; the second press, released on column
  // 0, gives nothing.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 200, RowY(3));
  Send(WM_RBUTTONUP, 0, 201, RowY(3));
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 200, RowY(3));
  Send(WM_RBUTTONUP, 0, 60, RowY(3));
  EXPECT_EQ(recorder.events, (Events{"right 3 3 1 0"}));
  // A double click on the header presses it, as a press does.
  recorder.events.clear();
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 60, 40);
  Send(WM_LBUTTONUP, 0, 60, 40);
  EXPECT_EQ(recorder.events, (Events{"header 0"}));
}

TEST_F(ButtonListViewTest, PressedLooksFollowThePointerWhileHeld) {
  Create();
  // Pressing header cell 0 pushes only its middle slice; cell 1 stays normal.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, 40);
  EXPECT_EQ(Pixel(60, 31), kHeaderPushed[1]);
  EXPECT_EQ(Pixel(200, 31), kHeader[1]);  // only the pressed cell
  Send(WM_MOUSEMOVE, MK_LBUTTON, 200, 40);
  EXPECT_EQ(Pixel(60, 31), kHeader[1]);
  // Moving back onto the pressed cell while still held pushes it again.
  Send(WM_MOUSEMOVE, MK_LBUTTON, 61, 40);
  EXPECT_EQ(Pixel(60, 31), kHeaderPushed[1]);
  Send(WM_LBUTTONUP, 0, 61, 40);
  EXPECT_EQ(Pixel(60, 31), kHeader[1]);

  // A hover with no button held shows the hot face.
  Send(WM_MOUSEMOVE, 0, 18, RowY(0));
  EXPECT_EQ(Pixel(11, RowY(0) - 7), kFace[1]);  // hot
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 18, RowY(0));
  EXPECT_EQ(Pixel(11, RowY(0) - 7), kFace[2]);  // pushed
  // Dragging a pressed sub-button off it takes the pushed look away.
  Send(WM_MOUSEMOVE, MK_LBUTTON, 60, RowY(0));
  EXPECT_NE(Pixel(11, RowY(0) - 7), kFace[2]);
  Send(WM_LBUTTONUP, 0, 60, RowY(0));
  Send(WM_MOUSEMOVE, 0, 60, RowY(0));
  EXPECT_EQ(Pixel(11, RowY(0) - 7), kFace[0]);

  // Leaving the window takes the hot look away.
  Send(WM_MOUSEMOVE, 0, 18, RowY(1));
  EXPECT_EQ(Pixel(11, RowY(1) - 7), kFace[1]);
  // WM_MOUSELEAVE is sent directly; the hot face and the tooltip text are both cleared.
  SendMessageA(hwnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Pixel(11, RowY(1) - 7), kFace[0]);
  EXPECT_EQ(view->GetText(), "");
}

TEST_F(ButtonListViewTest, ALostCaptureDropsThePressWithoutAClick) {
  Create();
  // A cell, the left sub-button, and header cell 0.
  for (const POINT at : {POINT{60, RowY(0)}, POINT{18, RowY(0)}, POINT{60, 40}}) {
    recorder.events.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, at.x, at.y);
    ASSERT_EQ(GetCapture(), hwnd);
    // Taking the capture away stands for any loss of capture during a press; the pump lets the
    // view handle the notice.
    ReleaseCapture();
    Pump();
    Send(WM_LBUTTONUP, 0, at.x, at.y);
    // At most the down the press made; a header press makes none.
    EXPECT_TRUE(recorder.events.size() <= 1) << at.x;  // the press alone
    // Every pushed look is back to normal.
    EXPECT_EQ(Pixel(60, 31), kHeader[1]);
    EXPECT_EQ(Pixel(11, RowY(0) - 7), kFace[0]);
  }
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 60, RowY(0));
  ReleaseCapture();
  Pump();
  Send(WM_RBUTTONUP, 0, 60, RowY(0));
  // A right press reports nothing until its up, and the lost capture drops it.
  EXPECT_EQ(recorder.events, Events{});
}

TEST_F(ButtonListViewTest, DragStartsOnePixelPastTheThresholdAndDropFollows) {
  Create();
  // Reads the drag distance from the profile; 2 when the key is unset.
  const int d = static_cast<int>(GetProfileIntA("windows", "DragMinDist", 2));
  struct Case {
    const char* what;
    int dx, dy;
    bool drags;
  };
  // Exactly d on one axis does not drag and d + 1 does. d across and 1 down drags, though neither
  // axis alone passes d.
  const Case cases[] = {
      {"exactly the distance across", d, 0, false},
      {"exactly the distance down", 0, -d, false},
      {"one pixel more", d + 1, 0, true},
      {"one pixel more upwards", 0, -(d + 1), true},
      {"diagonal past it", d, 1, true},
  };
  for (const Case& c : cases) {
    recorder.events.clear();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, RowY(1));
    Send(WM_MOUSEMOVE, MK_LBUTTON, 60 + c.dx, RowY(1) + c.dy);
    // A second move to the same point checks that the drag begins only once.
    Send(WM_MOUSEMOVE, MK_LBUTTON, 60 + c.dx, RowY(1) + c.dy);
    EXPECT_EQ(view->Dragging(), c.drags) << c.what;
    Send(WM_LBUTTONUP, 0, 60 + c.dx, RowY(1) + c.dy);
    Events expected = {"down 1 3 0 0"};
    // Released on the same cell after a drag, the events come as the drag in item coordinates,
    // then the click, then the drop in window coordinates with the row under it.
    if (c.drags) {
      // Once, at the current point in item coordinates.
      expected.push_back(
          FormatString("drag %d %d 1 0", 60 + c.dx - kItemX, RowY(1) + c.dy - kItemY));
      expected.push_back("click 1 3 0 0");
      expected.push_back(FormatString("drop %d %d 1", 60 + c.dx, RowY(1) + c.dy));
    } else {
      expected.push_back("click 1 3 0 0");
    }
    EXPECT_EQ(recorder.events, expected) << c.what;
    EXPECT_FALSE(view->Dragging()) << c.what;
  }
  // A drop on another row still comes, with no click.
  recorder.events.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, RowY(1));
  // The drag is reported at item x 60 - 10 = 50; the drop carries row 6, and there is no click
  // because the up is on another row.
  Send(WM_MOUSEMOVE, MK_LBUTTON, 60, RowY(6));
  Send(WM_LBUTTONUP, 0, 60, RowY(6));
  EXPECT_EQ(recorder.events,
            (Events{"down 1 3 0 0", FormatString("drag 50 %d 1 0", RowY(6) - kItemY),
                    FormatString("drop 60 %d 6", RowY(6))}));
}

TEST_F(ButtonListViewTest, ColumnResizingKeepsTheMinimumAndFixedColumnsStay) {
  table.rows.clear();  // resizing needs no rows
  Create();
  // Column 1 (154..234 in the window) dragged by its right border.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 234, 40);
  // Column 1's right border is at window x 154 + 80 = 234, and a press there takes the capture.
  EXPECT_EQ(GetCapture(), hwnd);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 244, 40);
  // 10 wider; the first column gives the room back.
  EXPECT_EQ(view->Columns()[1].width, 90);
  // 118 = 128 - 10, so the total width stays the same.
  EXPECT_EQ(view->Columns()[0].width, 118);
  EXPECT_GE(recorder.layouts, 1);
  // At x 100 the width would fall below zero; it stops at the minimum of 30.
  Send(WM_MOUSEMOVE, MK_LBUTTON, 100, 40);
  EXPECT_EQ(view->Columns()[1].width, 30);  // never below the minimum
  Send(WM_LBUTTONUP, 0, 100, 40);
  // Resizing a column sends no events to the listener.
  EXPECT_EQ(recorder.events, Events{});
  EXPECT_NE(GetCapture(), hwnd);

  // The fixed column's border takes no press.
  const int fixed_right = kItemX + view->ColumnRight(2);
  // ColumnRight is in item coordinates, so the item's x was added for the window press.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, fixed_right, 40);
  EXPECT_NE(GetCapture(), hwnd);
  Send(WM_MOUSEMOVE, MK_LBUTTON, fixed_right - 20, 40);
  Send(WM_LBUTTONUP, 0, fixed_right - 20, 40);
  EXPECT_EQ(view->Columns()[2].width, 60);

  // SetColumnWidth clamps to the edges a drag keeps to; the last column
  // is left alone.
  view->SetColumnWidth(0, 5);
  // Lower bound: the 16-pixel block plus the 30 minimum gives 46. Upper bound for 1000: 300 - 30 =
  // 270. Column 2, the last column, is not changed.
  EXPECT_EQ(view->Columns()[0].width, 16 + 30);
  view->SetColumnWidth(0, 1000);
  EXPECT_EQ(view->Columns()[0].width, 300 - 30);
  view->SetColumnWidth(2, 10);
  EXPECT_EQ(view->Columns()[2].width, 60);
}

TEST_F(ButtonListViewTest, NarrowItemClampsToTheLowerBound) {
  Create();
  // 50 wide: the lower bound of 46 is above the upper bound of 50 - 30 = 20, and both requests
  // land on 46, so the lower bound wins.
  view->SetRect(10, 30, 60, 230);  // narrower than twice the minimum
  view->SetColumnWidth(0, 500);
  EXPECT_EQ(view->Columns()[0].width, 16 + 30);
  view->SetColumnWidth(0, -500);
  EXPECT_EQ(view->Columns()[0].width, 16 + 30);
}

TEST_F(ButtonListViewTest, ZeroRowsNoRowEventsButHeaderAndResizingWork) {
  table.rows.clear();
  Create();
  // With no rows the bar has maximum 0 and is disabled.
  EXPECT_EQ(scroll->GetMaximum(), 0);
  EXPECT_FALSE(scroll->IsEnabled());
  // Empty backgrounds alternate down to the last position, 11.
  EXPECT_EQ(Pixel(150, RowY(0) - 7), kRow0);  // empty backgrounds fill the item
  EXPECT_EQ(Pixel(150, RowY(11) - 7), kRow1);
  // Left, sub-button, double and right clicks on rows give no events when there are no rows.
  Click(60, RowY(0));
  Click(18, RowY(0));
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 60, RowY(0));
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 60, RowY(0));
  Send(WM_RBUTTONUP, 0, 60, RowY(0));
  EXPECT_EQ(recorder.events, Events{});
  Click(60, 40);
  EXPECT_EQ(recorder.events, Events{"header 0"});
  // Without the slack flag the excess comes from the last resizable column.
  view->SetFirstColumnTakesSlack(false);
  // A press at x 153 in the row area grabs column 0's border, as it does in the header, and the
  // drag moves it 10 pixels.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 153, RowY(3));
  Send(WM_MOUSEMOVE, MK_LBUTTON, 163, RowY(3));
  Send(WM_LBUTTONUP, 0, 163, RowY(3));
  // Column 0 gains 10 (138) and column 1 gives 10 (70): column 2 is fixed, so column 1 is the last
  // resizable column.
  EXPECT_EQ(view->Columns()[0].width, 138);
  EXPECT_EQ(view->Columns()[1].width, 70);
  EXPECT_EQ(view->Columns()[2].width, 60);
}

TEST_F(ButtonListViewTest, WithoutATableTheMinimumIs50AndNothingIsAsked) {
  Create(false);
  // Without a table the minimum is 50, no events come, and the backgrounds are still drawn.
  EXPECT_EQ(view->GetMinColumnWidth(), 50);
  Click(60, RowY(0));
  EXPECT_EQ(recorder.events, Events{});
  EXPECT_EQ(Pixel(150, RowY(0) - 7), kRow0);
}

TEST_F(ButtonListViewTest, DisabledViewTakesNoPressAndGreysItsButtons) {
  Create();
  // UpdateWindow repaints so the disabled looks are in the back buffer.
  view->SetEnabled(false);
  window.UpdateWindow();
  Click(60, RowY(0));
  Click(18, RowY(0));
  Click(60, 40);
  EXPECT_EQ(recorder.events, Events{});
  // Row 0's off button shows off-disabled, and row 3's on button shows on-disabled.
  EXPECT_EQ(Pixel(18, RowY(0)), kOffDisabled);
  EXPECT_EQ(Pixel(18, RowY(3)), kOnDisabled);
}

TEST_F(ButtonListViewTest, ScrollingThroughTheBarAndTheCodes) {
  Create();
  // 40 rows less 11 page rows gives 29.
  EXPECT_EQ(scroll->GetMaximum(), 40 - 11);
  EXPECT_EQ(scroll->GetPage(), 11);
  // The bar's lower arrow: the window passes WM_VSCROLL on to the view.
  Click(318, 225);
  // The bar spans y 30..230, so y 225 is inside its bottom 16-pixel arrow.
  EXPECT_EQ(view->GetScrollPos(), 1);
  EXPECT_EQ(scroll->GetPos(), 1);
  EXPECT_EQ(Pixel(100, RowY(0) - 7), kActive[1]);  // row 1 at the top now
  int row = 0;
  EXPECT_EQ(Kind(60, RowY(0), &row), ui::kListHitCell);
  EXPECT_EQ(row, 1);

  struct Case {
    const char* what;
    int code, position, expected;
  };
  // Each case starts from the last one's position: 1, line down 2, page down 13, line up 12, page
  // up 1, past the top 0. Thumb track 99 is clamped to 29, and end scroll leaves 29 as it is. Bit
  // 16 set in the code still reads SB_TOP.
  const Case cases[] = {
      {"line down", SB_LINEDOWN, 0, 2},
      {"page down", SB_PAGEDOWN, 0, 13},
      {"line up", SB_LINEUP, 0, 12},
      {"page up", SB_PAGEUP, 0, 1},
      {"page up past the top", SB_PAGEUP, 0, 0},
      {"thumb position", SB_THUMBPOSITION, 17, 17},
      {"thumb track beyond", SB_THUMBTRACK, 99, 29},
      {"top", SB_TOP, 0, 0},
      {"bottom", SB_BOTTOM, 0, 29},
      {"end scroll leaves it", SB_ENDSCROLL, 3, 29},
      {"only the low word counts", 0x10000 | SB_TOP, 0, 0},
  };
  for (const Case& c : cases) {
    // The position travels in lparam, which WindowProc hands on to OnNotify.
    SendMessageA(hwnd, WM_VSCROLL, static_cast<WPARAM>(c.code), c.position);
    EXPECT_EQ(view->GetScrollPos(), c.expected) << c.what;
    EXPECT_EQ(scroll->GetPos(), c.expected) << c.what;
  }
  // A hovered sub-button does not stay hot on the row scrolled under it.
  SendMessageA(hwnd, WM_VSCROLL, SB_TOP, 0);
  Send(WM_MOUSEMOVE, 0, 18, RowY(0));
  EXPECT_EQ(Pixel(11, RowY(0) - 7), kFace[1]);
  // The off tip of label 0 with " 0/701" appended by the table.
  EXPECT_EQ(view->GetText(), "off tip 0/701");
  SendMessageA(hwnd, WM_VSCROLL, SB_LINEDOWN, 0);
  // After a line down, row 1 lies under the pointer. The hot face and the tooltip are cleared
  // although the pointer never moved.
  EXPECT_EQ(Pixel(11, RowY(0) - 7), kFace[0]);
  EXPECT_EQ(view->GetText(), "");

  // Fewer rows pull the position back within the range.
  SendMessageA(hwnd, WM_VSCROLL, SB_BOTTOM, 0);
  // From the bottom, 29: 15 rows give a maximum of 15 - 11 = 4, and the position is pulled back to
  // 4.
  table.rows.resize(15);
  view->InvalidateRow(-1);
  EXPECT_EQ(view->GetScrollPos(), 4);
  EXPECT_EQ(scroll->GetMaximum(), 4);
}

TEST_F(ButtonListViewTest, TheWheelScrollsThreeRowsANotchWithinTheRange) {
  Create();
  struct Case {
    const char* what;
    int delta;  // WM_MOUSEWHEEL's; negative turns the wheel towards the user
    int expected;
  };
  // Whole notches only: a remainder would depend on the time between the
  // messages.
  const Case cases[] = {
      {"a notch towards the user", -WHEEL_DELTA, 3},
      {"two notches in one message", -2 * WHEEL_DELTA, 9},
      {"a notch away", WHEEL_DELTA, 6},
      {"past the top stops at the first row", 4 * WHEEL_DELTA, 0},
      {"past the bottom stops at the maximum", -20 * WHEEL_DELTA, 29},
  };
  // From 0: one notch towards the user gives 3, two give 9, one away gives 6, four away would give
  // -6 and stop at 0, and twenty towards would give 60 and stop at 29.
  for (const Case& c : cases) {
    SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), MAKELPARAM(150, 150));
    EXPECT_EQ(view->GetScrollPos(), c.expected) << c.what;
    EXPECT_EQ(scroll->GetPos(), c.expected) << c.what;
  }
  // The back buffer follows: the third row at the top, then the active
  // second row back in its place.
  SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 9 * WHEEL_DELTA), MAKELPARAM(150, 150));
  // Nine notches away from 29: 29 - 27 = 2.
  EXPECT_EQ(view->GetScrollPos(), 2);
  int row = 0;
  EXPECT_EQ(Kind(60, RowY(0), &row), ui::kListHitCell);
  EXPECT_EQ(row, 2);
  EXPECT_NE(Pixel(100, RowY(0) - 7), kActive[1]);
  // One more notch away would give -1; it stops at 0, and active row 1 is back at position 1.
  SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(150, 150));
  EXPECT_EQ(view->GetScrollPos(), 0);
  EXPECT_EQ(Pixel(100, RowY(1) - 7), kActive[1]);

  // A disabled view stays where it is.
  view->SetEnabled(false);
  // A disabled view does not move on a wheel turn.
  SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(view->GetScrollPos(), 0);
}

TEST_F(ButtonListViewTest, HeaderToggleMovesRowsAndTheRange) {
  Create();
  // Without a header, 200 / 16 = 12.5 gives a page of 12, and the rows start at the item's top.
  view->ShowHeader(false);
  EXPECT_EQ(scroll->GetPage(), 12);
  EXPECT_EQ(Pixel(150, kItemY + 1), kRow0);
  int row = -1;
  EXPECT_EQ(Kind(60, kItemY + 2, &row), ui::kListHitCell);
  EXPECT_EQ(row, 0);
}

TEST_F(ButtonListViewTest, TooltipsFollowTheHover) {
  Create();
  struct Case {
    const char* what;
    int x, y;
    const char* tip;
  };
  // Cell tips come from the table as "cell row,column" and header tips as "header column". Button
  // tips follow the on state, with " row/id" appended. A border has no tip.
  const Case cases[] = {
      {"cell", 60, RowY(2), "cell 2,0"},
      {"header", 200, 40, "header 1"},
      {"button off", 18, RowY(0), "off tip 0/701"},
      {"button on", 18, RowY(3), "on tip 3/701"},
      {"border", 153, RowY(0), ""},
  };
  for (const Case& c : cases) {
    Send(WM_MOUSEMOVE, 0, c.x, c.y);
    EXPECT_EQ(view->GetText(), c.tip) << c.what;
  }
  // A hover on a row that went away is dropped.
  Send(WM_MOUSEMOVE, 0, 60, RowY(8));
  // The hover was on row 8, and only 5 rows remain.
  table.rows.resize(5);
  view->InvalidateRow(-1);
  EXPECT_EQ(view->GetText(), "");
}

TEST_F(ButtonListViewTest, CursorOverBordersAndButtons) {
  Create();
  // Item coordinates: x 143 is column 0's border (window 153) and y 28 is row 0 (window 58); x 8
  // is the left button. y 90 is row 4 (window 120, (120 - 50) / 16 = 4), which is disabled. Only
  // the border and the enabled button answer true.
  EXPECT_TRUE(view->OnSetCursor(POINT{143, 28}));  // border
  EXPECT_TRUE(view->OnSetCursor(POINT{8, 28}));    // enabled button
  EXPECT_FALSE(view->OnSetCursor(POINT{8, 90}));   // disabled button (row 4)
  EXPECT_FALSE(view->OnSetCursor(POINT{60, 28}));  // cell
}

TEST_F(ButtonListViewTest, APaintAsksForTheVisibleCellsOnlyWhateverTheRowCount) {
  // 5000 rows, far more than the 12 positions shown.
  table.rows.resize(5000);
  Create();
  table.text_calls = 0;
  view->InvalidateRow(-1);
  // Twelve row positions of three columns.
  EXPECT_EQ(table.text_calls, 12 * 3);
  table.text_calls = 0;
  // The bottom is 5000 - 11 = 4989. Positions cover rows 4989..5000, and the 12th, row 5000, is
  // past the end, so 11 * 3 texts are asked.
  SendMessageA(hwnd, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(view->GetScrollPos(), 5000 - 11);
  EXPECT_EQ(table.text_calls, 11 * 3);  // the last position is past the end
  // A hover moving between cells changes no look: nothing is redrawn.
  Send(WM_MOUSEMOVE, 0, 60, RowY(2));
  table.text_calls = 0;
  Send(WM_MOUSEMOVE, 0, 200, RowY(3));
  EXPECT_EQ(table.text_calls, 0);
  // Pressing a header cell redraws that cell alone.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, 40);
  Send(WM_LBUTTONUP, 0, 60, 40);
  // Redrawing a header cell asks the table for no cell texts.
  EXPECT_EQ(table.text_calls, 0);
  // Redrawing one row asks for its cells alone.
  table.text_calls = 0;
  // Row 4989 + 4 is visible, so its three cells are asked for.
  view->InvalidateRow(5000 - 11 + 4);
  EXPECT_EQ(table.text_calls, 3);
  view->InvalidateRow(3);  // not visible
  EXPECT_EQ(table.text_calls, 3);
}

}  // namespace
