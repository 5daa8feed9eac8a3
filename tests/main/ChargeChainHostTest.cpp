// The charge chain against a small fake launcher (IChargeChainHost): what
// the chain asks of its host for each typed report, without a skinned
// window, a card or the stand-in service. The host's window is a
// message-only window, so the chain's posts and timers are real and the
// test reads them from the queue.
#include <gtest/gtest.h>

#include "OvWindows.h"

#include <map>
#include <string>
#include <vector>

#include "launcher/ChargeChain.h"
#include "ChargeKind.h"
#include "launcher/ChargeStatus.h"
#include "CoreMessages.h"
#include "Handle.h"
#include "MainWindowTestSupport.h"
#include "MessageBoxCapture.h"

namespace {

using mainwin::CChargeChain;

struct CoreStart {
  char drive;
  uint32_t kinds;
};
std::vector<CoreStart> g_starts;
bool RecordStart(HWND, char drive, uint32_t kinds, CHandle* process) {
  g_starts.push_back({drive, kinds});
  *process = maintest::RunningProcess();
  return true;
}

class CFakeHost final : public mainwin::IChargeChainHost {
 public:
  CFakeHost()
      : _window(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr)) {}
  ~CFakeHost() override {
    if (_window) DestroyWindow(_window);
  }
  CFakeHost(const CFakeHost&) = delete;
  CFakeHost& operator=(const CFakeHost&) = delete;

  HWND ChainWindow() const override { return _window; }
  char CurrentDrive() const override { return drive; }
  bool IsEnding() const override { return false; }
  void ReleaseMenu(bool enable) override { menu_releases.push_back(enable); }
  void CancelRefreshQuestion() override { ++refresh_cancels; }
  void WatchCore(CHandle process) override { watched += process ? 1 : 0; }
  void EjectNow() override { ++ejects; }
  void ShowCharging(bool on) override { charging = on; }
  int KindFrame(int slot) override { return frames[slot]; }
  void SetKindFrame(int slot, int frame) override { frames[slot] = frame; }
  void ShowStatusLine(const std::string& text) override { line = text; }
  std::string CardStatusText() const override { return "card line"; }

  // Takes the chain's posts to the host window off the queue, in order.
  std::vector<MSG> TakePosts() {
    std::vector<MSG> posts;
    MSG msg;
    while (PeekMessageA(&msg, _window, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_TIMER) posts.push_back(msg);
    }
    return posts;
  }

  char drive = 0;
  std::vector<bool> menu_releases;
  int refresh_cancels = 0;
  int watched = 0;
  int ejects = 0;
  bool charging = false;
  std::map<int, int> frames;
  std::string line;

 private:
  HWND _window;  // message-only; destroyed with the host
};

class ChargeChainHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, _host.ChainWindow());
    g_starts.clear();
    _chain.SetCoreStarter(&RecordStart);
  }
  void TearDown() override { _chain.OnDestroy(); }

  bool TimerSet(UINT_PTR id) {
    // A timer killed here is set again when it was set.
    const bool set = KillTimer(_host.ChainWindow(), id) != FALSE;
    if (set) SetTimer(_host.ChainWindow(), id, USER_TIMER_MAXIMUM, nullptr);
    return set;
  }

  ovtest::CMessageBoxCapture _boxes;
  CFakeHost _host;
  CChargeChain _chain{&_host};
};

TEST_F(ChargeChainHostTest, AKindsProgressAndResultReachTheHostsImagesAndAnimation) {
  const int slot = mainwin::charge::KindSlot(CHARGE_KIND_MUSIC);
  _chain.OnProgress(40, CHARGE_KIND_MUSIC);
  EXPECT_TRUE(_host.charging);
  EXPECT_TRUE(_chain.IsStateTicking());
  EXPECT_TRUE(TimerSet(CChargeChain::kStateTimer));
  EXPECT_TRUE(_chain.OnTimer(CChargeChain::kStateTimer));
  EXPECT_EQ(mainwin::charge::RunningFrame(40, 0), _host.frames[slot]);

  _chain.OnResult(CHARGE_KIND_MUSIC << 24, 0);
  EXPECT_FALSE(_host.charging);
  EXPECT_FALSE(_chain.IsStateTicking());
  EXPECT_FALSE(TimerSet(CChargeChain::kStateTimer));
  EXPECT_EQ(mainwin::charge::OutcomeOf(CHARGE_KIND_MUSIC << 24).frame, _host.frames[slot]);
  EXPECT_TRUE(_boxes.Boxes().empty());
}

TEST_F(ChargeChainHostTest, TheStatusLineShowsTheCardWhenNothingRunsElseTheRunningKind) {
  _chain.OnStatus(mainwin::charge::kStatusNone);
  EXPECT_EQ("card line", _host.line);
  _chain.OnProgress(10, CHARGE_KIND_MUSIC);
  _chain.OnStatus(mainwin::charge::kStatusNone);
  const std::string running =
      mainwin::charge::StatusTypeText(mainwin::charge::RunningStatusType(CHARGE_KIND_MUSIC));
  EXPECT_EQ(0u, _host.line.find(running)) << _host.line;
  // A refresh asks the host window for the line of what runs.
  _host.TakePosts();
  _chain.RefreshStatusLine();
  const std::vector<MSG> posts = _host.TakePosts();
  ASSERT_EQ(1u, posts.size());
  EXPECT_EQ(CChargeChain::kStatusMessage, posts[0].message);
  EXPECT_EQ(static_cast<WPARAM>(_chain.CurrentType()), posts[0].wParam);
}

TEST_F(ChargeChainHostTest, TheChargesStartOnlyForACardWithTheKindsTheVersionAllows) {
  // Before the update window exists the version result is 0, a failure:
  // the music charge only.
  _chain.StartChargesByVersion();
  EXPECT_TRUE(g_starts.empty());
  _host.drive = 'E';
  _chain.StartChargesByVersion();
  ASSERT_EQ(1u, g_starts.size());
  EXPECT_EQ('E', g_starts[0].drive);
  EXPECT_EQ(static_cast<uint32_t>(CHARGE_KIND_MUSIC), g_starts[0].kinds);
  EXPECT_EQ(1, _host.watched);
  EXPECT_EQ(0, _host.refresh_cancels);
}

TEST_F(ChargeChainHostTest, TheAutomaticUpdateStepReleasesTheMenuOnce) {
  _chain.OnAutoUpdateRequest();
  EXPECT_EQ(std::vector<bool>{true}, _host.menu_releases);
  // The update notice closed without an inquiry: the step has run, the
  // charge start is asked for.
  _host.TakePosts();
  _chain.OnServerChecked();
  _chain.OnAutoUpdateDone();
  EXPECT_EQ(std::vector<bool>{true}, _host.menu_releases);
  const UINT start = RegisterOvMessage(CChargeChain::kRequestStartCharge);
  bool start_posted = false;
  for (const MSG& msg : _host.TakePosts()) start_posted |= msg.message == start;
  EXPECT_TRUE(start_posted);
}

TEST_F(ChargeChainHostTest, TheAfterTrafficStepEjectsOrClosesThroughTheHost) {
  // Without a card no traffic charge starts: the eject is due at once.
  _chain.StartAfterTraffic(CChargeChain::kAfterTrafficEject);
  EXPECT_EQ(1, _host.ejects);
  EXPECT_EQ(CChargeChain::kAfterTrafficNone, _chain.AfterTrafficMode());
  EXPECT_TRUE(g_starts.empty());

  // With one the close waits for the traffic result, then a second.
  _host.drive = 'E';
  _chain.StartAfterTraffic(CChargeChain::kAfterTrafficClose);
  ASSERT_EQ(1u, g_starts.size());
  EXPECT_EQ(static_cast<uint32_t>(CHARGE_KIND_TIDEWHEEL), g_starts[0].kinds);
  EXPECT_FALSE(TimerSet(CChargeChain::kAfterTrafficCloseTimer));
  _chain.OnResult(CHARGE_KIND_TIDEWHEEL << 24, 0);
  EXPECT_TRUE(TimerSet(CChargeChain::kAfterTrafficCloseTimer));
  _host.TakePosts();
  EXPECT_TRUE(_chain.OnTimer(CChargeChain::kAfterTrafficCloseTimer));
  const std::vector<MSG> posts = _host.TakePosts();
  ASSERT_EQ(1u, posts.size());
  EXPECT_EQ(static_cast<UINT>(WM_CLOSE), posts[0].message);
  EXPECT_EQ(1, _host.ejects);
}

TEST_F(ChargeChainHostTest, ACoreThatEndsMidChargeFailsTheKindOnTheHost) {
  _chain.OnProgress(30, CHARGE_KIND_WEATHER);
  EXPECT_TRUE(_chain.OnCoreEnded(7));
  const uint32_t word = (CHARGE_KIND_WEATHER << 24) | 0xFFFF;
  EXPECT_EQ(mainwin::charge::OutcomeOf(word).frame,
            _host.frames[mainwin::charge::KindSlot(CHARGE_KIND_WEATHER)]);
  EXPECT_FALSE(_host.charging);
  EXPECT_FALSE(_chain.IsCharging());
  // Nothing runs now: a second end is nobody's.
  EXPECT_FALSE(_chain.OnCoreEnded(7));
}

}  // namespace
