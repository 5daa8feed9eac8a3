// A frame window under Xvfb driven by its own registered message: the
// overlay shown and hidden (read back from the back buffer), the window
// hidden and shown again, and the overlay following a resize.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "FrameOverlayWindow.h"
#include "MemoryImageSource.h"
#include "MessagePump.h"
#include "SkinWindowItem.h"
#include "ScreenLock.h"
#include "XvfbScreenshot.h"

namespace {

using lib::wfc::CDIB;
using ovtest::Pump;

constexpr COLORREF kBase = RGB(40, 80, 120);
constexpr COLORREF kDim = RGB(0, 0, 0);

// Puts both pictures into the installed in-memory image source once per process, guarded by a
// static flag, because every test's SetUp calls this; each is a 30 by 30 solid fill, so any pixel
// drawn from it has one known colour.
void MakePictures() {
  static bool made = false;
  if (made) return;
  made = true;
  CDIB base;
  base.Create(30, 30);
  base.Fill(kBase);
  uitest::CMemoryImageSource::Installed().Put("FrmBase.png", std::move(base));
  CDIB dim;
  dim.Create(30, 30);
  dim.Fill(kDim);
  uitest::CMemoryImageSource::Installed().Put("FrmDim.png", std::move(dim));
}

// Registered once and cached; the same string always yields the same message value, so the frame
// and the test's sends agree on it.
UINT OwnMessage() {
  static const UINT message = RegisterWindowMessageA("OvFrameOverlayTestMessage");
  return message;
}

// FindItem locates the overlay by this id, and its name matches the skin section that Build fills
// in.
const ui::SkinItemDescriptor kOverlay = {"Overlay", 2500};

class CTestFrame final
    : public ui::CFrameOverlayWindowBase<ui::CEndSessionWaitingWindow<ui::CResizableSkinWindow>> {
 public:
  // The descriptor is passed by address; kOverlay has static lifetime, so it outlasts every
  // window.
  CTestFrame() : CFrameOverlayWindowBase(&kOverlay) {}
  UINT GetWindowMessage() const override { return OwnMessage(); }
  // Setting shows to false makes a show request leave the overlay hidden, while a hide request
  // still hides it.
  bool ShowsOverlay() const override { return shows; }
  bool shows = true;
};

class FrameOverlayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { MakePictures(); }
  void TearDown() override {
    if (window.Handle()) window.DestroyWindow();
    Pump();
  }

  // Everything, the overlay included, is configured before Create so the window is made with it. A
  // child sits at 0,0 in its parent and a popup at 50,50, both 160 by 120. The pump after
  // UpdateWindow lets painting finish before a test reads the back buffer.
  void Build(bool with_overlay, HWND parent = nullptr) {
    window.SetBaseImage("FrmBase.png", RECT{0, 0, 30, 30});
    window.SetGrid(10, 10, 20, 20, SIZE{0, 0});
    window.SetBorderWidth(4);
    window.SetLayoutSize(SIZE{160, 120});
    if (with_overlay) {
      ui::SkinDefinition definition;
      definition.Section("Overlay").Set(
          "Image", {"FrmDim.png", "0", "10", "20", "30", "0", "10", "20", "30"});
      window.CreateFrameOverlay(definition);
    }
    const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
    window.Create(0, nullptr, "frame test", style, parent ? 0 : 50, parent ? 0 : 50, 160, 120,
                  parent);
    window.UpdateWindow();
    Pump();
  }

  // SendMessageA is synchronous, so the message's effects are in place when this returns.
  void Own(WPARAM wp, LPARAM lp) { SendMessageA(window.Handle(), OwnMessage(), wp, lp); }
  ui::CSkinWindowItem* Overlay() { return window.FindItem(kOverlay.id); }
  // 80,60 is the middle of the 160 by 120 client.
  COLORREF Centre() { return window.BackBuffer()->GetPixel(80, 60); }

  ovtest::CScreenLock screen_lock;  // taken before the window is made
  CTestFrame window;
};

TEST_F(FrameOverlayWindowTest, OwnMessageShowsAndHidesTheOverlayOverTheWholeClient) {
  Build(true);
  EXPECT_EQ(ui::RegisteredOverlayMessage(window.Handle()), OwnMessage());
  ASSERT_NE(Overlay(), nullptr);
  EXPECT_FALSE(Overlay()->IsVisible());
  EXPECT_EQ(Centre(), kBase);
  // A wparam of 0 with an lparam of 1 asks for the overlay; the same wparam with an lparam of 0
  // hides it.
  Own(0, 1);
  EXPECT_TRUE(Overlay()->IsVisible());
  EXPECT_NE(Centre(), kBase);
  std::string error;
  if (!ovtest::SaveXvfbScreenshot("frame_window_overlay", &error)) std::cerr << error << "\n";
  // After the resize to 260 by 200, the overlay's rect must span the whole new client.
  SetWindowPos(window.Handle(), nullptr, 50, 50, 260, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  const RECT r = Overlay()->Rect();
  EXPECT_EQ(r.right - r.left, 260);
  EXPECT_EQ(r.bottom - r.top, 200);
  Own(0, 0);
  EXPECT_FALSE(Overlay()->IsVisible());
  EXPECT_EQ(Centre(), kBase);
  // The handle is kept before DestroyWindow so the lookup can still be asked about it afterwards.
  const HWND hwnd = window.Handle();
  window.DestroyWindow();
  EXPECT_EQ(ui::RegisteredOverlayMessage(hwnd), 0u);
}

TEST_F(FrameOverlayWindowTest, WithoutTheOverlayShowingItDoesNothing) {
  Build(false);
  Own(0, 1);
  EXPECT_EQ(Overlay(), nullptr);
  EXPECT_EQ(ui::RegisteredOverlayMessage(window.Handle()), 0u);
  EXPECT_EQ(Centre(), kBase);
}

TEST_F(FrameOverlayWindowTest, AWindowThatRefusesTheOverlayStillHidesIt) {
  Build(true);
  window.shows = false;
  Own(0, 1);
  EXPECT_FALSE(Overlay()->IsVisible());
  Overlay()->SetVisible(true);
  Own(0, 0);
  EXPECT_FALSE(Overlay()->IsVisible());
}

TEST_F(FrameOverlayWindowTest, HidesAndShowsTheWindowOnlyWhenItHidItItself) {
  Build(true);
  // A wparam of 1 hides the window and 2 shows it again, but the show works only after the window
  // hid itself.
  Own(2, 0);
  EXPECT_TRUE(IsWindowVisible(window.Handle()));
  Own(1, 0);
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
  Own(2, 0);
  EXPECT_TRUE(IsWindowVisible(window.Handle()));
  // The user hid it: a show request leaves it hidden.
  ShowWindow(window.Handle(), SW_HIDE);
  Own(2, 0);
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
  // A wparam of 7 changes nothing either.
  Own(7, 0);
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
}

TEST_F(FrameOverlayWindowTest, AChildWindowIsNeverHidden) {
  // A plain STATIC popup serves as the parent; the frame is destroyed before it.
  const HWND parent =
      CreateWindowExA(0, "STATIC", "frame parent", WS_POPUP | WS_VISIBLE, 40, 40, 200, 160, nullptr,
                      nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  Build(true, parent);
  ASSERT_NE(window.Handle(), nullptr);
  Own(1, 0);
  EXPECT_TRUE(IsWindowVisible(window.Handle()));
  // Its overlay still follows the message.
  Own(0, 1);
  EXPECT_TRUE(Overlay()->IsVisible());
  window.DestroyWindow();
  DestroyWindow(parent);
}

}  // namespace
