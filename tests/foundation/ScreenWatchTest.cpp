// The screen watch (tests/support/ScreenLock.h) fails a case that shows or
// activates a window while it holds no screen lock: such a window takes the
// activation, and with it the focus, or the place under the pointer from a
// window case of another test process. These cases hold the screen by its
// mutex alone, which the watch does not know of, so that it looks on while
// their windows take nothing from anyone.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Handle.h"
#include "MessagePump.h"
#include "OvWindows.h"
#include "ScreenLock.h"

namespace {

constexpr DWORD kScreenWaitMs = 600000;
constexpr char kComplaint[] = "held no screen lock";

// The screen across test processes, held as CScreenLock holds it.
class CBareScreenHold final {
 public:
  CBareScreenHold() : _mutex(CreateMutexA(nullptr, FALSE, "OvTestScreen")) {
    const DWORD wait =
        _mutex.Get() ? WaitForSingleObject(_mutex.Get(), kScreenWaitMs) : WAIT_FAILED;
    _held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~CBareScreenHold() {
    if (_held) ReleaseMutex(_mutex.Get());
  }
  CBareScreenHold(const CBareScreenHold&) = delete;
  CBareScreenHold& operator=(const CBareScreenHold&) = delete;
  bool IsHeld() const { return _held; }

 private:
  CHandle _mutex;
  bool _held = false;
};

HWND MakeWindow(DWORD style, int x) {
  return CreateWindowExA(0, "STATIC", "watched", WS_POPUP | style, x, 40, 80, 40, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

class ScreenWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(_screen.IsHeld()); }
  void TearDown() override {
    for (const HWND window : _windows) DestroyWindow(window);
    ovtest::Pump();
  }
  HWND Make(DWORD style, int x = 40) {
    const HWND window = MakeWindow(style, x);
    if (window) _windows.push_back(window);
    return window;
  }

  CBareScreenHold _screen;
  std::vector<HWND> _windows;
};

struct WatchCase {
  const char* name;
  DWORD style;         // at creation
  void (*step)(HWND);  // then, if any
};

const WatchCase kWatchCases[] = {
    {"MadeVisible", WS_VISIBLE, nullptr},
    {"ShownWithoutTheActivation", 0, [](HWND w) { ShowWindow(w, SW_SHOWNA); }},
    {"PlacedVisibleWithoutTheActivation", 0,
     [](HWND w) {
       SetWindowPos(w, HWND_TOP, 0, 0, 0, 0,
                    SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
     }},
    {"HiddenButBroughtToTheFront", 0, [](HWND w) { SetForegroundWindow(w); }},
    {"HiddenButActivated", 0, [](HWND w) { SetActiveWindow(w); }},
};

class ScreenWatchCaseTest : public ScreenWatchTest,
                            public ::testing::WithParamInterface<WatchCase> {};

TEST_P(ScreenWatchCaseTest, AWindowReachingTheScreenWithoutTheLockFailsTheCase) {
  const WatchCase& c = GetParam();
  // One failure for the window, whether it was shown, activated or both.
  EXPECT_NONFATAL_FAILURE(
      {
        const HWND window = Make(c.style);
        if (window && c.step) c.step(window);
        ovtest::Pump();
      },
      kComplaint);
  ASSERT_EQ(1u, _windows.size());
}

INSTANTIATE_TEST_SUITE_P(Ways, ScreenWatchCaseTest, ::testing::ValuesIn(kWatchCases),
                         [](const ::testing::TestParamInfo<WatchCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(ScreenWatchTest, TheLockQuietsTheWatchUntilItIsGivenBack) {
  {
    ovtest::CScreenLock lock;
    const HWND first = Make(WS_VISIBLE, 40);
    const HWND second = Make(WS_VISIBLE, 140);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, GetForegroundWindow());
    ASSERT_TRUE(lock.MakeActive(first));
    EXPECT_EQ(first, GetForegroundWindow());
    EXPECT_EQ(first, GetActiveWindow());
    EXPECT_EQ(first, GetFocus());
    for (const HWND window : _windows) DestroyWindow(window);
    _windows.clear();
  }
  EXPECT_NONFATAL_FAILURE(
      {
        Make(WS_VISIBLE);
        ovtest::Pump();
      },
      kComplaint);
}

TEST_F(ScreenWatchTest, HiddenWindowsAndChildrenAreNotWatched) {
  const HWND hidden = Make(0);
  ASSERT_NE(nullptr, hidden);
  const HWND child = CreateWindowExA(0, "STATIC", "child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                     hidden, nullptr, GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(nullptr, child);
  ShowWindow(child, SW_SHOW);
  MoveWindow(hidden, 60, 60, 90, 50, TRUE);
  ovtest::Pump();
}

}  // namespace
