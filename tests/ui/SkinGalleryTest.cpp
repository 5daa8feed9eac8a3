// Items read from skin sections, and the gallery: a window of every item kind
// built from the test skin, with Japanese captions, kept as a screenshot.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "MessagePump.h"
#include "ScreenLock.h"
#include "SkinDefinition.h"
#include "SkinFailureCapture.h"
#include "SkinWindow.h"
#include "SkinWindowItemAnimation.h"
#include "SkinWindowItemButton.h"
#include "SkinWindowItemDigitImage.h"
#include "SkinWindowItemOverlay.h"
#include "SkinWindowItemStatic.h"
#include "SkinWindowItemStaticImage.h"
#include "XvfbScreenshot.h"

namespace {

using ovtest::Pump;
using Keys = std::initializer_list<std::pair<const char*, ui::SkinValues>>;

// Builds a section from key and value-list pairs, set in the order given.
ui::SkinSection Section(const char* name, Keys keys) {
  ui::SkinSection section(name);
  for (const auto& key : keys) section.Set(key.first, key.second);
  return section;
}

// Four state pictures of a 40 x 20 button; the -1 coordinates exercise the fallbacks.
ui::SkinSection ButtonSection(Keys extra) {
  ui::SkinSection section = Section("Button", {{"Position", {"10", "20"}},
                                               {"Size", {"40", "20"}},
                                               {"NormalImage", {"P.png", "5", "100"}},
                                               {"HotNormalImage", {"P.png", "-1", "7"}},
                                               {"PushImage", {"P.png", "-1", "-1"}},
                                               {"HotPushImage", {"P.png", "60", "-1"}},
                                               {"PushImageShift", {"1", "2"}},
                                               {"ToolTipText", {"tip"}}});
  // Extra keys are set after the base ones.
  for (const auto& key : extra) section.Set(key.first, key.second);
  return section;
}

// RECT has no ==, so its fields are compared one by one.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SkinSectionTest, ButtonStatePicturesStackUnderTheNormalOne) {
  const ui::ButtonLook look = ui::ReadButtonLook(ButtonSection({}));
  EXPECT_TRUE(Same(look.pictures[0].rect, RECT{5, 100, 45, 120}));
  EXPECT_TRUE(Same(look.pictures[1].rect, RECT{5, 7, 45, 27}));     // x -1: the normal x
  EXPECT_TRUE(Same(look.pictures[2].rect, RECT{5, 140, 45, 160}));  // both -1: two heights down
  // Only y is -1 here, giving 100 + 3 x 20 = 160. A -1 y steps by the picture's index, not by a
  // single height.
  EXPECT_TRUE(Same(look.pictures[3].rect, RECT{60, 160, 100, 180}));
  EXPECT_EQ(look.tooltip_selected, "tip");  // ToolTipTextP falls back
  EXPECT_EQ(look.push_shift.x, 1);
  EXPECT_EQ(look.push_shift.y, 2);
  EXPECT_FALSE(look.divided);
  EXPECT_FALSE(look.auto_disable);
  // There is no Image key, so no icon picture is set.
  EXPECT_FALSE(look.pictures[ui::kPictureIcon].IsSet());
}

// Image and DisableImage give origins sized by ImageSize 16 x 8. With no selected icon key the
// icon is reused, while the disabled selected picture stays unset. Width 0 falls back to the Size
// width.
TEST(SkinSectionTest, ButtonOptionalKeys) {
  const ui::ButtonLook look =
      ui::ReadButtonLook(ButtonSection({{"Image", {"I.png", "1", "2"}},
                                        {"ImageSize", {"16", "8"}},
                                        {"DisableImage", {"I.png", "30", "2"}},
                                        {"Width", {"0"}},
                                        {"Divide", {"6", "28", "6"}},
                                        {"Text", {"caption"}},
                                        {"TextP", {"selected"}},
                                        {"Font", {"MS UI Gothic", "12", "700"}},
                                        {"TextColor", {"1", "2", "3"}},
                                        {"TextIndent", {"4"}},
                                        {"AutoDisable", {"1"}}}));
  EXPECT_TRUE(Same(look.pictures[ui::kPictureIcon].rect, RECT{1, 2, 17, 10}));
  EXPECT_TRUE(Same(look.pictures[ui::kPictureIconSelected].rect, RECT{1, 2, 17, 10}));
  EXPECT_TRUE(Same(look.pictures[ui::kPictureDisabled].rect, RECT{30, 2, 46, 10}));
  EXPECT_FALSE(look.pictures[ui::kPictureDisabledSelected].IsSet());
  EXPECT_TRUE(look.divided);
  EXPECT_EQ(look.layout_width, 40);  // 0: the Size width
  // Divide 6, 28, 6 gives caps of 6 on each side.
  EXPECT_EQ(look.left_cap, 6);
  EXPECT_EQ(look.right_cap, 6);
  EXPECT_EQ(look.text, "caption");
  EXPECT_EQ(look.text_selected, "selected");
  EXPECT_EQ(look.text_colour, RGB(1, 2, 3));
  EXPECT_EQ(look.font.lfWeight, 700);
  EXPECT_EQ(look.text_indent, 4);
  EXPECT_TRUE(look.auto_disable);

  // A button built without a window: Width 150 sets its width, and the height still comes from
  // Size.
  ui::CSkinWindowItemButton wide(
      nullptr, 1, ButtonSection({{"Width", {"150"}}, {"Divide", {"6", "28", "6"}}}), nullptr);
  EXPECT_EQ(wide.Width(), 150);
  EXPECT_EQ(wide.Height(), 20);
}

TEST(SkinSectionTest, ImageItems) {
  const ui::NineGridLook overlay = ui::ReadOverlayLook(Section(
      "Frame",
      {{"Image", {"F.png", "0", "4", "8", "12", "1", "5", "9", "13"}}, {"Alpha", {"300"}}}));
  // Alpha 300 is clamped to 255. Image lists four x values and then four y values.
  EXPECT_EQ(overlay.alpha, 255);
  EXPECT_EQ(overlay.xs[2], 8);
  EXPECT_EQ(overlay.ys[3], 13);

  const ui::SkinSection digits = Section("Digits", {{"Position", {"1", "2"}},
                                                    {"Size", {"50", "10"}},
                                                    {"Image", {"D.png", "0", "0", "100", "10"}},
                                                    {"ImageTilde", {"X.png", "0", "0", "0", "0"}}});
  // An empty tilde rectangle leaves the tilde off; a real one turns it on.
  ui::CSkinWindowItemDigitImage no_tilde(nullptr, 1, digits, nullptr);
  EXPECT_FALSE(no_tilde.show_tilde);
  ui::SkinSection with = digits;
  with.Set("ImageTilde", {"X.png", "100", "0", "110", "10"});
  ui::CSkinWindowItemDigitImage tilde(nullptr, 1, with, nullptr);
  EXPECT_TRUE(tilde.show_tilde);
  EXPECT_EQ(tilde.Width(), 50);

  const ui::AnimationLook animation =
      ui::ReadAnimationLook(Section("Anim", {{"Position", {"0", "0"}},
                                             {"Size", {"16", "16"}},
                                             {"Image", {"A.png", "0", "1000", "10", "3"}},
                                             {"Time", {"45"}}}));
  // Image gives origin 0, 1000 and a grid of 10 x 3 frames.
  EXPECT_EQ(animation.origin.y, 1000);
  EXPECT_EQ(animation.columns * animation.rows, 30);
  EXPECT_EQ(animation.time, 45);
  EXPECT_TRUE(animation.text.text.empty());

  const ui::StaticImageLook tiled =
      ui::ReadStaticImageLook(Section("Tiled", {{"Position", {"0", "0"}},
                                                {"Size", {"16", "16"}},
                                                {"Image", {"S.png", "0", "0", "4", "4"}},
                                                {"Tile", {"1"}}}));
  EXPECT_TRUE(tiled.tile);

  const ui::StaticLook text =
      ui::ReadStaticLook(Section("Text", {{"Position", {"3", "4"}},
                                          {"Size", {"50", "20"}},
                                          {"Font", {"MS UI Gothic", "12", "400"}},
                                          {"Antialias", {"1"}},
                                          {"Text", {"a\\r\\nb"}}}));
  ui::CSkinWindowItemStatic item(nullptr, 1, text);
  // The escaped backslash-r backslash-n in the key becomes a real CR LF.
  EXPECT_EQ(item.Text(), "a\r\nb");
  EXPECT_TRUE(item.Antialias());
  // For this section the item's format is exactly DT_WORDBREAK.
  EXPECT_EQ(item.Format(), static_cast<UINT>(DT_WORDBREAK));
}

// Every item kind of the test skin on one window.
class CGalleryWindow final : public ui::CSkinWindow {
 public:
  // Items get ids 2000 upwards in creation order: 2002 GreyText, 2004 HotButton, 2007
  // DisabledButton, 2008 ToggleButton, 2009 Spinner and 2010 Counter, up to Frame at 2014, fifteen
  // in all. The gallery case looks items up by these ids, so reordering breaks it.
  void Build() {
    const ui::SkinDefinition skin = ui::SkinDefinition::Load("Gallery.txt");
    LoadBase(skin.GetSection("Base"));
    SetUseRegion(true);
    int id = 2000;
    // Captures id by reference, so each call takes the next id.
    const auto next = [&](const char* name) {
      return ui::SkinItemDescriptor{name, static_cast<uint16_t>(id++)};
    };
    for (const char* name : {"GalleryTitle", "TwoLines", "GreyText"})
      ui::CreateStaticItem(skin, next(name), this);
    for (const char* name : {"OkButton", "HotButton", "WideButton", "IconButton", "DisabledButton"})
      ui::CreateButtonItem(skin, next(name), this);
    const ui::SkinItemDescriptor toggle = next("ToggleButton");
    CreateToggleButton(toggle.id, skin.GetSection(toggle));
    ui::CreateAnimationItem(skin, next("Spinner"), this);
    ui::CreateDigitImageItem(skin, next("Counter"), this);
    ui::CreateStaticImageItem(skin, next("Centred"), this);
    ui::CreateStaticImageItem(skin, next("Tiled"), this);
    ui::CreateResizableStaticImageItem(skin, next("Panel"), this);
    const ui::SkinItemDescriptor frame = next("Frame");
    // The frame overlay is created last and stretched over 0, 0 .. 480, 320.
    CreateOverlay(frame.id, skin.GetSection(frame))->SetRect(0, 0, 480, 320);
  }
};

// The failure capture exists before Build and Create, so any skin failure while loading or
// creating is seen.
TEST(SkinGalleryTest, EveryItemKindFromTheTestSkin) {
  ovtest::CScreenLock screen_lock;
  ovtest::CSkinFailureCapture failures;
  CGalleryWindow window;
  window.Build();
  // The window is created at the client size the skin gives.
  const RECT client = window.GetDefaultClientRect();
  window.Create(0, nullptr, window.Title().c_str(), WS_POPUP | WS_VISIBLE, 40, 40, client.right,
                client.bottom);
  EXPECT_TRUE(failures.Logged().empty());
  EXPECT_TRUE(failures.Boxes().empty());
  EXPECT_EQ(window.GetWindowTextA(), "部品ギャラリー");
  ASSERT_EQ(window.Items().size(), 15u);

  window.FindItem(2002)->SetEnabled(false);  // the grey text
  window.FindItem(2007)->SetEnabled(false);  // the disabled button
  // Selects the toggle button.
  window.FindItem(2008)->OnNotify(ui::kItemSetSelected, 1, 0);
  auto* digits = static_cast<ui::CSkinWindowItemDigitImage*>(window.FindItem(2010));
  // Six digits minimum and maximum, then 9402 is shown.
  digits->maximum_digits = 6;
  digits->minimum_digits = 6;
  digits->SetValue(9402);
  auto* spinner = static_cast<ui::CSkinWindowItemAnimation*>(window.FindItem(2009));
  spinner->Start();
  // The first tick starts the timing. 600 ms later the spinner is expected at frame 5, one frame
  // per 120 ms.
  spinner->OnTick(1000);
  spinner->OnTick(1000 + 120 * 5);
  EXPECT_EQ(spinner->Frame(), 5);
  // The pointer rests on the second button: drawn hot.
  SendMessageA(window.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(130, 50));
  auto* hot = static_cast<ui::CSkinWindowItemButton*>(window.FindItem(2004));
  EXPECT_TRUE(hot->IsHot());
  // Paint and pump before reading the back buffer.
  window.UpdateWindow();
  Pump();

  // The corners are cut away; the frame overlay lets the window show
  // through its magenta centre.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies the window's region into the empty one and returns ERROR if the window has
  // none.
  ASSERT_NE(GetWindowRgn(window.Handle(), region), ERROR);
  EXPECT_FALSE(PtInRegion(region, 1, 1));
  EXPECT_TRUE(PtInRegion(region, 240, 160));
  DeleteObject(region);

  // The Japanese captions are drawn with ink of their colour: white on the
  // title, grey (102) on the disabled black text.
  int white = 0;
  // Counts exact white pixels in the title band. More than 40 means glyphs were drawn, not just
  // background.
  for (int y = 6; y < 26; ++y)
    for (int x = 16; x < 200; ++x)
      white += window.BackBuffer()->GetPixel(x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 40);
  int grey = 0;
  // Grey 102 is counted in the band of the disabled text.
  for (int y = 250; y < 270; ++y)
    for (int x = 16; x < 216; ++x)
      grey += window.BackBuffer()->GetPixel(x, y) == RGB(102, 102, 102);
  EXPECT_GT(grey, 20);

  std::string error;
  EXPECT_TRUE(ovtest::SaveXvfbScreenshot("gallery", &error)) << error;
  // Destroy and pump so the window is gone before the screen lock is released.
  window.DestroyWindow();
  Pump();
}

}  // namespace
