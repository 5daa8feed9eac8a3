// Device contexts, fonts and the state saver on real GDI objects, and a
// shaped window on Xvfb: pixels are read back, never only return values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DC.h"
#include "DIB.h"
#include "FrameworkEnvironment.h"
#include "GdiObject.h"
#include "Region.h"
#include "ScreenLock.h"
#include "Window.h"
#include "XvfbScreenshot.h"

namespace {

// AddGlobalTestEnvironment takes ownership of the environment and runs its SetUp before the first
// test; the pointer is kept only so the call happens during static initialisation.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new wfctest::CFrameworkEnvironment);

using lib::wfc::CDIB;

// Only exact matches count, so anti-aliased edge pixels of another shade are left out.
int CountPixels(const CDIB& dib, COLORREF colour) {
  int count = 0;
  for (int y = 0; y < dib.Height(); ++y) {
    for (int x = 0; x < dib.Width(); ++x) count += dib.GetPixel(x, y) == colour;
  }
  return count;
}

// DefaultLogFont fills the fields checked here and copies the face name; called without an
// argument, it leaves the name empty.
TEST(FontTest, DefaultLogicalFont) {
  const LOGFONTA font = lib::wfc::DefaultLogFont("MS UI Gothic");
  EXPECT_EQ(font.lfHeight, 10);
  EXPECT_EQ(font.lfWeight, 0);
  EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(font.lfQuality, ANTIALIASED_QUALITY);
  EXPECT_STREQ(font.lfFaceName, "MS UI Gothic");
  EXPECT_STREQ(lib::wfc::DefaultLogFont().lfFaceName, "");
  // A long name is cut to the field, never through a double-byte character.
  std::string long_name = "A";
  std::string whole_pairs = "A";
  // With each ゴ taking two bytes, A and 15 of them fill 31 of the 32 bytes of lfFaceName and the
  // terminator takes the last one; a 16th character would be split.
  for (int i = 0; i < 20; ++i) long_name += "ゴ";
  for (int i = 0; i < 15; ++i) whole_pairs += "ゴ";
  EXPECT_EQ(std::string(lib::wfc::DefaultLogFont(long_name.c_str()).lfFaceName), whole_pairs);

  lib::wfc::CFont made(font);
  ASSERT_TRUE(made);
  LOGFONTA back = {};
  // GetObjectA returns the number of bytes written, and that is a whole LOGFONTA only for a font
  // handle, so this also shows that CFont holds a real font.
  ASSERT_EQ(GetObjectA(made.Get(), sizeof(back), &back), static_cast<int>(sizeof(back)));
  EXPECT_EQ(back.lfHeight, 10);
  EXPECT_STREQ(back.lfFaceName, "MS UI Gothic");
}

TEST(DCTest, TextDrawnThroughAMemoryDCLandsInTheBitmap) {
  CDIB dib;
  dib.Create(120, 30);
  dib.Fill(RGB(255, 255, 255));
  LOGFONTA logfont = lib::wfc::DefaultLogFont("MS UI Gothic");
  // A negative height asks GDI for a character height of 16 pixels, large enough to blacken more
  // than 20 pixels.
  logfont.lfHeight = -16;
  lib::wfc::CFont font(logfont);
  lib::wfc::CMemDC dc;
  {
    // The saver's scope ends before the bitmap is read, so the DIB is no longer selected into the
    // DC when its pixels are counted.
    lib::wfc::CDCStateSaver saver(dc);
    saver.SelectObject(0, font.Get());
    saver.SelectObject(1, dib.Get());
    saver.SetBkMode(TRANSPARENT);
    saver.SetTextColor(RGB(0, 0, 0));
    RECT r = {0, 0, 120, 30};
    // "&" is drawn as it is: DT_NOPREFIX is always added.
    EXPECT_GT(dc.DrawTextA("A&B 表", &r, DT_SINGLELINE), 0);
    // GDI may batch drawing calls, so flushing makes the text reach the DIB's bits before they are
    // read.
    GdiFlush();
  }
  EXPECT_GT(CountPixels(dib, RGB(0, 0, 0)), 20);
  // The right half stays white: the text is short.
  int right_half_dark = 0;
  for (int y = 0; y < 30; ++y) {
    // Columns 80 to 119 of the 120-pixel bitmap must hold nothing but white.
    for (int x = 80; x < 120; ++x) right_half_dark += dib.GetPixel(x, y) != RGB(255, 255, 255);
  }
  EXPECT_EQ(right_half_dark, 0);
}

TEST(DCTest, StateSaverPutsBackWhatItChanged) {
  lib::wfc::CMemDC dc;
  const HGDIOBJ first_font = GetCurrentObject(dc, OBJ_FONT);
  const HGDIOBJ first_bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  const int first_mode = GetBkMode(dc);
  const COLORREF first_colour = GetTextColor(dc);
  lib::wfc::CFont font(lib::wfc::DefaultLogFont());
  CDIB dib;
  dib.Create(4, 4);
  CDIB other;
  other.Create(4, 4);
  {
    lib::wfc::CDCStateSaver saver(dc);
    saver.SelectObject(0, font.Get());
    saver.SelectObject(1, dib.Get());
    saver.SelectObject(1, other.Get());  // the slot keeps the first object replaced
    // Whatever the default mode is, this first call changes it, so the restore below has something
    // to undo.
    saver.SetBkMode(first_mode == TRANSPARENT ? OPAQUE : TRANSPARENT);
    // The second mode and colour calls check that the saver puts back the first value it saw, not
    // the one before its last call.
    saver.SetBkMode(TRANSPARENT);
    saver.SetTextColor(RGB(1, 2, 3));
    saver.SetTextColor(RGB(4, 5, 6));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), other.Get());
    EXPECT_EQ(GetTextColor(dc), RGB(4, 5, 6));
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), first_font);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), first_bitmap);
  EXPECT_EQ(GetBkMode(dc), first_mode);
  EXPECT_EQ(GetTextColor(dc), first_colour);
}

TEST(DCTest, SavedDCPutsBackWhatAnyoneChangedSinceAndNests) {
  lib::wfc::CMemDC dc;
  const HGDIOBJ first_bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  const COLORREF first_colour = GetTextColor(dc);
  CDIB dib;
  dib.Create(8, 8);
  CDIB other;
  other.Create(8, 8);
  // A raw region used only as the out-parameter of GetClipRgn, which copies the clip into it; it
  // is deleted by hand at the end.
  HRGN clip = CreateRectRgn(0, 0, 1, 1);
  {
    lib::wfc::CSavedDC outer(dc);
    ASSERT_TRUE(outer.Saved());
    SelectObject(dc, dib.Get());
    // These changes are made directly on the DC, not through a saver, yet the restore below still
    // covers them.
    IntersectClipRect(dc, 1, 1, 5, 5);
    SetTextColor(dc, RGB(1, 2, 3));
    {
      lib::wfc::CSavedDC inner(dc);
      SelectObject(dc, other.Get());
      SetTextColor(dc, RGB(4, 5, 6));
    }
    // The inner saver put back only what came after it.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), dib.Get());
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    // GetClipRgn returns 1 when the DC has a clip region and 0 when it has none.
    ASSERT_EQ(GetClipRgn(dc, clip), 1);
    RECT box = {};
    GetRgnBox(clip, &box);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 5);
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), first_bitmap);
  EXPECT_EQ(GetTextColor(dc), first_colour);
  EXPECT_EQ(GetClipRgn(dc, clip), 0);  // no clip region any more
  DeleteObject(clip);
}

TEST(DCTest, WindowDCStartsAtTheFrameAndTakesTheStateSaver) {
  // The caption and thick frame give the window a non-client area, so the window DC's origin
  // differs from the client DC's.
  const HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_CAPTION | WS_THICKFRAME, 40,
                                      50, 200, 120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT frame = {};
  GetWindowRect(window, &frame);
  POINT client = {0, 0};
  ClientToScreen(window, &client);
  {
    lib::wfc::CWindowDC whole(window);
    lib::wfc::CClientDC inside(window);
    ASSERT_NE(whole.Get(), nullptr);
    POINT whole_origin = {};
    POINT inside_origin = {};
    ASSERT_TRUE(GetDCOrgEx(whole, &whole_origin));
    ASSERT_TRUE(GetDCOrgEx(inside, &inside_origin));
    EXPECT_EQ(whole_origin.x, frame.left);
    EXPECT_EQ(whole_origin.y, frame.top);
    EXPECT_EQ(inside_origin.x, client.x);
    EXPECT_EQ(inside_origin.y, client.y);
    EXPECT_LT(whole_origin.y, inside_origin.y);  // the caption lies between
    const COLORREF first_colour = GetTextColor(whole);
    {
      lib::wfc::CDCStateSaver saver(whole);
      saver.SetTextColor(RGB(7, 8, 9));
      EXPECT_EQ(GetTextColor(whole), RGB(7, 8, 9));
    }
    EXPECT_EQ(GetTextColor(whole), first_colour);
  }
  DestroyWindow(window);
}

TEST(DCTest, SelectingNothingThrows) {
  lib::wfc::CMemDC dc;
  EXPECT_THROW(dc.SelectObject(nullptr), lib::wfc::bad_alloc);
  // A bitmap cannot be selected into two DCs at once.
  CDIB dib;
  dib.Create(2, 2);
  lib::wfc::CMemDC other;
  // The other DC holds the bitmap first, so selecting it into dc fails and throws the same
  // exception as selecting a null object.
  other.SelectObject(dib.Get());
  EXPECT_THROW(dc.SelectObject(dib.Get()), lib::wfc::bad_alloc);
}

// A window that paints its back buffer through CPaintDC and takes the shape
// of its magenta-keyed picture.
class CShapedWindow final : public lib::wfc::CRegionWindow {
 public:
  CDIB picture;
  // Counts OnPaint calls, showing that UpdateWindow reached the painting code.
  int paints = 0;

  void OnPaint() override {
    lib::wfc::CPaintDC paint(Handle());
    lib::wfc::CMemDC source(paint);
    // The previous bitmap is put back before source goes out of scope, so the picture is not left
    // selected in a DC that is being destroyed.
    const HGDIOBJ previous = source.SelectObject(picture.Get());
    BitBlt(paint, 0, 0, picture.Width(), picture.Height(), source, 0, 0, SRCCOPY);
    source.SelectObject(previous);
    ++paints;
  }
  // Returning true tells the system the background is handled, so nothing is painted under the
  // picture before OnPaint copies it.
  bool OnEraseBkgnd(HDC) override { return true; }
};

TEST(DCTest, ShapedWindowPaintsAndCutsItsKeyColour) {
  ovtest::CScreenLock screen_lock;  // taken before the window is made
  CShapedWindow window;
  window.picture.Create(80, 60);
  window.picture.Fill(RGB(20, 140, 60));
  // A magenta band across the middle and a magenta corner.
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      // Rows 25 to 34 across the whole width, plus the 10 by 10 corner at the top left.
      if ((y >= 25 && y < 35) || (x < 10 && y < 10))
        window.picture.SetPixel(x, y, lib::wfc::kMagenta);
    }
  }
  window.Create(0, nullptr, "shaped", WS_POPUP, 200, 150, 80, 60);
  lib::wfc::CRegion region = lib::wfc::CreateRegionFromDIB(window.picture, 0, 0, 80, 60);
  window.ApplyRegion(region.Get());
  // The caller keeps its own region.
  EXPECT_TRUE(PtInRegion(region.Get(), 50, 5));
  window.ShowWindow(SW_SHOWNOACTIVATE);
  window.UpdateWindow();
  // UpdateWindow sends the paint message directly when part of the window needs painting, so
  // OnPaint has run by this line.
  EXPECT_GE(window.paints, 1);

  // An empty region that GetWindowRgn fills with a copy of the window's region.
  lib::wfc::CRegion applied(CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(GetWindowRgn(window.Handle(), applied.Get()), ERROR);
  // (50, 5) is green, (50, 30) lies in the magenta band and (5, 5) in the magenta corner, so only
  // the first is inside.
  EXPECT_TRUE(PtInRegion(applied.Get(), 50, 5));
  EXPECT_FALSE(PtInRegion(applied.Get(), 50, 30));
  EXPECT_FALSE(PtInRegion(applied.Get(), 5, 5));

  // What the window shows, read back through its client DC.
  lib::wfc::CClientDC client(window.Handle());
  // Both points lie outside the band, one above it and one below, and show the picture's green.
  EXPECT_EQ(GetPixel(client, 50, 5), RGB(20, 140, 60));
  EXPECT_EQ(GetPixel(client, 50, 45), RGB(20, 140, 60));
  std::string error;
  EXPECT_TRUE(ovtest::SaveXvfbScreenshot("wfc_shaped_window", &error)) << error;
  window.DestroyWindow();
}

}  // namespace
