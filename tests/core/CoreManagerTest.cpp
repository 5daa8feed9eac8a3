// The charge manager in this process: a window of the test's own stands for
// the core window, another for the notify window; the charges are the
// script's (see CoreTestSupport.h).
#include "ChargeKind.h"
#include "CoreManager.h"
#include "CoreMessages.h"
#include "CoreTestSupport.h"
#include "StringUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using coretest::CChargeScript;
using coretest::CRecorderWindow;
using coretest::Msg;
using Kinds = std::vector<uint32_t>;

// Upper bound in milliseconds for each Pump wait. A condition not met in time makes Pump return
// false, so the ASSERT fails instead of the test hanging.
constexpr DWORD kTimeoutMs = 10000;

// Builds a CCoreManager whose two windows are recorder windows, whose charges come from the script
// and whose clock is the field now. Tests post messages, pump them, and move time by adding to now
// and calling Tick.
class CoreManagerTest : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so the window handles and the script factory are ready
  // here.
  void SetUp() override {
    CoreManagerArgs args;
    args.own_window = own.Get();
    args.notify_window = notify.Get();
    args.drive = 'C';
    // Looks the letter up in cards at each call, through this. A test that reassigns cards later
    // changes the answer for every later check without rebuilding the manager.
    args.is_card_drive = [this](char drive) { return cards.find(drive) != std::string::npos; };
    args.create_charge = script.Factory();
    // The manager reads time only through this. Only the tests change now, so repeat timing is
    // fixed and needs no real waiting.
    args.tick = [this] { return now; };
    args.is_launcher_window = LauncherWindowCheck();
    manager = std::make_unique<CCoreManager>(args);
  }
  // Every window but the strangers' passes.
  std::function<bool(HWND, std::string*)> LauncherWindowCheck() {
    // A window not listed in strangers passes. A listed one fails with a fixed reason string,
    // which the refusal test expects verbatim in the log line.
    return [this](HWND window, std::string* why) {
      if (std::find(strangers.begin(), strangers.end(), window) == strangers.end()) return true;
      *why = "PID:1 [stranger.exe]";
      return false;
    };
  }
  // True if any message captured under mark contains text. Unlike log.Contains, it also checks the
  // level mark the line was logged with.
  bool Logged(const std::string& mark, const std::string& text) const {
    for (const std::string& message : log.Messages(mark)) {
      if (message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Posts rather than sends, so the message takes effect only when Pump dispatches it; tests must
  // pump before checking state. The request messages carry their argument in lparam, so wparam
  // defaults to 0.
  void Post(const char* message, LPARAM lparam, WPARAM wparam = 0) {
    PostMessageA(own.Get(), Msg(message), wparam, lparam);
  }
  // The kind travels in lparam.
  void Request(uint32_t kind) { Post(kMsgRequestCharge, kind); }
  // Dispatches the manager's messages until done returns true or kTimeoutMs passes, and returns
  // whether done became true.
  bool Pump(const std::function<bool()>& done) {
    return ovtest::PumpUntil(done, kTimeoutMs, coretest::ManagerPump(manager.get(), own.Get()));
  }
  // Kinds in the order their charges reported their start.
  Kinds Started() const {
    Kinds kinds;
    // Only progress reports with wparam 0 count as a start, and lparam holds the kind. For
    // example, the forwarded reports in ReportsArePassedOnUnchanged carry wparam 7 and are not
    // counted.
    for (const auto& m : notify.Of(Msg(kMsgNotifyProgress))) {
      if (m.wparam == 0) kinds.push_back(static_cast<uint32_t>(m.lparam));
    }
    return kinds;
  }
  // Compares the whole sequence. An extra start or a start out of order keeps the wait false until
  // it times out.
  bool WaitStarted(const Kinds& expected) {
    return Pump([&] { return Started() == expected; });
  }
  // Idle means no reservation is left, running or waiting. Repeat kinds may still be registered
  // and the repeat timer may still run.
  bool Idle() const { return manager->ReservedKinds().empty(); }
  // Idle, and every report passed on has reached the notify window.
  bool WaitIdle() {
    return Pump([&] {
      MSG pending;
      // PM_NOREMOVE with a null window looks at anything still queued for this thread without
      // taking it. Idle alone could pass while forwarded reports are still on their way to the
      // notify window.
      return Idle() && !PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE);
    });
  }
  // Lets the timer's check run as the loop would.
  void Tick() {
    // Posts the manager's own repeat timer id, so the due check runs against the fake clock at
    // once instead of after a real timer period.
    PostMessageA(own.Get(), WM_TIMER, CCoreManager::kRepeatTimerId, 0);
    Pump([&] { return true; });
  }
  // Counts WM_CLOSE messages recorded on the own window; that is how the manager ends the core.
  size_t Closes() const { return own.Count(WM_CLOSE); }
  // The wparam of each error report, in arrival order; lparam is not compared.
  std::vector<WPARAM> ErrorWords() const {
    std::vector<WPARAM> words;
    for (const auto& m : notify.Of(Msg(kMsgNotifyError))) words.push_back(m.wparam);
    return words;
  }

  // Declared first, so it exists before the manager's constructor logs anything in SetUp.
  ovtest::CLogCapture log;
  CRecorderWindow own;
  CRecorderWindow notify;
  CChargeScript script;
  // Starting tick value. The repeat tests count intervals from here.
  DWORD now = 1000;
  // The drives that hold a card of the unit (the real check looks at the
  // drive; "C" stands for the card here, its root exists).
  std::string cards = "CF";
  // Windows of no program that starts the core.
  std::vector<HWND> strangers;
  // Declared last, so it is destroyed first, before the windows, the script and the log it was
  // given.
  std::unique_ptr<CCoreManager> manager;
};

// The first request starts at once because nothing runs. MAP is requested last yet runs before
// WEATHER, so waiting charges are ordered by priority, not by arrival.
TEST_F(CoreManagerTest, RunsWaitingChargesInPriorityOrder) {
  Request(CHARGE_KIND_MUSIC);
  Request(CHARGE_KIND_WEATHER);
  Request(CHARGE_KIND_MAP);
  // Waits for three reservations but only one start, which shows the later two wait instead of
  // starting alongside MUSIC.
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 3 && Started().size() == 1; }));
  EXPECT_EQ(Kinds({CHARGE_KIND_MUSIC}), Started());
  // The running kind stays at the head of the reserved list while the others wait behind it.
  EXPECT_EQ(Kinds({CHARGE_KIND_MUSIC, CHARGE_KIND_WEATHER, CHARGE_KIND_MAP}),
            manager->ReservedKinds());
  EXPECT_EQ(CHARGE_KIND_MUSIC, manager->ActiveKind());

  // Lets the scripted MUSIC charge finish; the manager then starts the next waiting kind.
  script.Release(CHARGE_KIND_MUSIC);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MUSIC, CHARGE_KIND_MAP}));
  script.Release(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MUSIC, CHARGE_KIND_MAP, CHARGE_KIND_WEATHER}));
  script.Release(CHARGE_KIND_WEATHER);
  // Each finished charge leaves one error report, so three finishes give three words in finish
  // order.
  ASSERT_TRUE(Pump([&] { return Idle() && ErrorWords().size() == 3; }));
  EXPECT_EQ(std::vector<WPARAM>({0x10000000, 0x02000000, 0x08000000}), ErrorWords());
  // Running out of work does not close the core; only an end request does.
  EXPECT_EQ(0u, Closes());
}

TEST_F(CoreManagerTest, ARequestWhileRunningIsAppendedThenSorted) {
  Request(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  Request(CHARGE_KIND_PROBE);
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 2; }));
  EXPECT_EQ(Kinds({CHARGE_KIND_MAP, CHARGE_KIND_PROBE}), manager->ReservedKinds());
  // The value is built from the kinds still reserved; the next test checks it for another pair.
  EXPECT_EQ(0x3u, manager->ReconfirmChargeReserve());
  script.Release(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP, CHARGE_KIND_PROBE}));
  script.Release(CHARGE_KIND_PROBE);
  ASSERT_TRUE(WaitIdle());
}

TEST_F(CoreManagerTest, ReconfirmAnswersTheReservedKinds) {
  // With nothing reserved the answer is 0.
  EXPECT_EQ(0u, manager->ReconfirmChargeReserve());
  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MUSIC);
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 2; }));
  // MAP was requested first and found the manager idle, so it runs; MUSIC waits.
  EXPECT_EQ(CHARGE_KIND_MAP, manager->ActiveKind());
  EXPECT_EQ(0x12u, manager->ReconfirmChargeReserve());
  // The log line shows the same value as eight hex digits.
  EXPECT_TRUE(log.Contains("CCoreManager::ReconfirmChargeReserve チャージ予約確認 [0x00000012]"));
}

TEST_F(CoreManagerTest, TrafficTwiceGivesOneReservationAndOneRepeat) {
  // Released before the request, so the charge ends as soon as it starts.
  script.Release(CHARGE_KIND_TIDEWHEEL);
  Request(CHARGE_KIND_TIDEWHEEL);
  Request(CHARGE_KIND_TIDEWHEEL);
  // Waits until both request messages have been dispatched to the own window.
  ASSERT_TRUE(Pump([&] { return own.Count(Msg(kMsgRequestCharge)) == 2; }));
  ASSERT_TRUE(WaitIdle());
  // The second request is refused as a duplicate in both lists, so one repeat entry remains and
  // the charge ran once.
  EXPECT_EQ(Kinds({CHARGE_KIND_TIDEWHEEL}), manager->RepeatKinds());
  EXPECT_TRUE(manager->IsRepeatTimerRunning());
  const std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("CCoreManager::AddCharge 重複登録"));
  EXPECT_NE(std::string::npos, text.find("CCoreManager::AddRepeatCharge 重複登録"));
  EXPECT_EQ(Kinds({CHARGE_KIND_TIDEWHEEL}), Started());
}

TEST_F(CoreManagerTest, TrafficIsReservedAgainAfterTwentyMinutes) {
  Request(CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_TIDEWHEEL}));
  script.Release(CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(WaitIdle());
  // Each run takes a new charge object from the factory, so the count shows whether a run was set
  // up.
  const int made = script.Created(CHARGE_KIND_TIDEWHEEL);

  // Due only when the elapsed ticks are above the interval: 1000 + 1200000 is not due, one tick
  // more is.
  now += 1200000;  // exactly the interval: not yet
  Tick();
  EXPECT_TRUE(Idle());
  now += 1;
  Tick();
  ASSERT_TRUE(Pump([&] { return Started().size() == 2; }));
  // The due repeat created exactly one new charge.
  EXPECT_EQ(made + 1, script.Created(CHARGE_KIND_TIDEWHEEL));

  // The gate is still open: the second run ends at once.
  ASSERT_TRUE(WaitIdle());
  // The repeat stays registered after the repeated run, ready for the next interval.
  EXPECT_EQ(Kinds({CHARGE_KIND_TIDEWHEEL}), manager->RepeatKinds());
}

TEST_F(CoreManagerTest, ADueRepeatWhileTrafficIsReservedOnlyRefreshesTheTime) {
  // MAP runs, unreleased, so TIDEWHEEL stays waiting behind it for the whole test.
  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 2; }));
  const int made = script.Created(CHARGE_KIND_TIDEWHEEL);
  now += 1200001;
  Tick();
  // A due repeat of a kind already reserved adds no second reservation and creates no charge.
  EXPECT_EQ(Kinds({CHARGE_KIND_MAP, CHARGE_KIND_TIDEWHEEL}), manager->ReservedKinds());
  EXPECT_EQ(made, script.Created(CHARGE_KIND_TIDEWHEEL));
  // Refreshed: one more interval from now is not due.
  now += 1200000;
  // Had the time not been refreshed, this tick would be 2400001 ticks after the old time and due.
  Tick();
  EXPECT_EQ(made, script.Created(CHARGE_KIND_TIDEWHEEL));
}

// The charge is released before the request, so it ends at once and leaves only the repeat entry
// and its timer.
TEST_F(CoreManagerTest, AbortOfTrafficWithNothingReservedDropsTheRepeat) {
  script.Release(CHARGE_KIND_TIDEWHEEL);
  Request(CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(Pump([&] { return Started().size() == 1 && Idle(); }));
  ASSERT_TRUE(manager->IsRepeatTimerRunning());
  // The kind goes in lparam, as for a request.
  Post(kMsgRequestAbort, CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(Pump([&] { return manager->RepeatKinds().empty(); }));
  // Dropping the last repeat kind also stops the timer.
  EXPECT_FALSE(manager->IsRepeatTimerRunning());
  EXPECT_TRUE(log.Contains("CCoreManager::AbortCharge 予約リストなし"));
  now += 1200001;
  // Past the interval, but with no repeat left nothing starts.
  Tick();
  EXPECT_TRUE(Idle());
}

// Aborting a waiting reservation just removes it; aborting the running one stops it.
TEST_F(CoreManagerTest, AbortRemovesAWaitingReservationAndStopsTheRunningOne) {
  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_WEATHER);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  Post(kMsgRequestAbort, CHARGE_KIND_WEATHER);
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 1; }));
  Post(kMsgRequestAbort, CHARGE_KIND_MAP);
  // Only one error word arrives: removing the waiting WEATHER reservation reports nothing.
  ASSERT_TRUE(Pump([&] { return Idle() && ErrorWords().size() == 1; }));
  // The same word comes from the running charge stopped by an end in
  // EndWhileRunningAbortsAndClosesAfterTheFinish.
  EXPECT_EQ(std::vector<WPARAM>({0x0200FF00}), ErrorWords());
  EXPECT_EQ(Kinds({CHARGE_KIND_MAP}), Started());
}

TEST_F(CoreManagerTest, NotRegisteredDropsAllButMusic) {
  // MAP will finish with this result code when released.
  script.SetCode(CHARGE_KIND_MAP, 0x200203);
  Request(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  Request(CHARGE_KIND_PROBE);
  Request(CHARGE_KIND_WEATHER);
  Request(CHARGE_KIND_TIDEWHEEL);
  Request(CHARGE_KIND_MUSIC);
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 5; }));
  script.Release(CHARGE_KIND_MAP);
  // After that result, MUSIC starts next; the other waiting kinds are dropped.
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP, CHARGE_KIND_MUSIC}));
  EXPECT_EQ(Kinds({CHARGE_KIND_MUSIC}), manager->ReservedKinds());
  // The traffic repeat goes with them; it was added when TIDEWHEEL was reserved.
  EXPECT_TRUE(manager->RepeatKinds().empty());
  EXPECT_TRUE(log.Contains("エラー0x02200203 未登録終了のため、チャージ予約削除"));
}

TEST_F(CoreManagerTest, NoCardDropsEveryReservation) {
  // PROBE will finish with the no-card result when released.
  script.SetCode(CHARGE_KIND_PROBE, CHARGE_RESULT_NOSD);
  Request(CHARGE_KIND_PROBE);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_PROBE}));
  Request(CHARGE_KIND_MUSIC);
  Request(CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 3; }));
  script.Release(CHARGE_KIND_PROBE);
  ASSERT_TRUE(WaitIdle());
  // Unlike the result in the previous test, no-card drops MUSIC too, clears the repeat list and
  // stops its timer.
  EXPECT_TRUE(manager->RepeatKinds().empty());
  EXPECT_FALSE(manager->IsRepeatTimerRunning());
  EXPECT_EQ(Kinds({CHARGE_KIND_PROBE}), Started());
}

// A word left by an earlier charge must not keep a finished charge at the
// head of the list.
TEST_F(CoreManagerTest, AStaleWordLeavesNoFinishedChargeBehind) {
  script.SetCode(CHARGE_KIND_MAP, 0x200203);
  script.SetSilent(CHARGE_KIND_MUSIC);
  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MUSIC);
  script.Release(CHARGE_KIND_MAP);
  script.Release(CHARGE_KIND_MUSIC);
  // Both charges are released before any pumping, so both run and finish in the same wait.
  ASSERT_TRUE(Pump([&] { return Started().size() == 2 && Idle(); }));
  Request(CHARGE_KIND_WEATHER);
  // WEATHER starting proves the list head is free after the two finishes.
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP, CHARGE_KIND_MUSIC, CHARGE_KIND_WEATHER}));
}

TEST_F(CoreManagerTest, AChargeThatCannotStartDoesNotJamTheList) {
  // The scripted MAP charge fails to start.
  script.SetStartFails(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_WEATHER);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_WEATHER}));
  EXPECT_TRUE(log.Contains("CCoreManager::StartCharge チャージ開始失敗"));
  // The failed MAP is removed at once and WEATHER takes its place, so the list does not stay
  // blocked on it.
  EXPECT_EQ(Kinds({CHARGE_KIND_WEATHER}), manager->ReservedKinds());
  Post(kMsgRequestEnd, 0);
  // WEATHER is still running, so this end stops it and the close follows its finish.
  ASSERT_TRUE(Pump([&] { return Closes() == 1; }));
}

TEST_F(CoreManagerTest, AChargeThatCannotStartDoesNotKeepTheCoreFromClosing) {
  script.SetStartFails(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MAP);
  ASSERT_TRUE(Pump([&] { return own.Count(Msg(kMsgRequestCharge)) == 1; }));
  // With nothing else reserved, the failed start leaves the manager idle, so the end closes at
  // once.
  EXPECT_TRUE(Idle());
  Post(kMsgRequestEnd, 0);
  ASSERT_TRUE(Pump([&] { return Closes() == 1; }));
}

TEST_F(CoreManagerTest, KindsWithoutAChargeAreRefused) {
  // The factory makes no charge for MAP.
  script.SetMissing(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MAP);
  // 3 is refused by OnRequestCharge itself, as the log check below shows, before any charge is
  // asked for.
  Request(3);
  ASSERT_TRUE(Pump([&] { return own.Count(Msg(kMsgRequestCharge)) == 2; }));
  EXPECT_TRUE(Idle());
  const std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("CCoreManager::AddCharge 予約オブジェクト作成失敗"));
  EXPECT_NE(std::string::npos, text.find("CCoreManager::OnRequestCharge 想定外のパラメータ"));
}

TEST_F(CoreManagerTest, EndWhileIdleClosesAtOnce) {
  Post(kMsgRequestEnd, 0);
  // Nothing is reserved, so the close is posted without waiting for a finish.
  ASSERT_TRUE(Pump([&] { return Closes() == 1; }));
  EXPECT_TRUE(manager->IsEndRequested());
}

TEST_F(CoreManagerTest, EndWhileRunningAbortsAndClosesAfterTheFinish) {
  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MUSIC);
  Request(CHARGE_KIND_TIDEWHEEL);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  // All three are reserved with MAP running, so the end must deal with both a running and waiting
  // charges.
  ASSERT_TRUE(Pump([&] { return manager->ReservedKinds().size() == 3; }));
  Post(kMsgRequestEnd, 0);
  ASSERT_TRUE(Pump([&] { return Closes() == 1; }));
  EXPECT_TRUE(Idle());
  // The end also clears the traffic repeat registered by the TIDEWHEEL request.
  EXPECT_TRUE(manager->RepeatKinds().empty());
  EXPECT_EQ(std::vector<WPARAM>({0x0200FF00}), ErrorWords());
  // The waiting MUSIC and TIDEWHEEL never start after the end.
  EXPECT_EQ(Kinds({CHARGE_KIND_MAP}), Started());
}

// The close that an end posted is withdrawn by a request that follows it.
TEST_F(CoreManagerTest, ARequestAfterAnEndWhileIdleIsNotDropped) {
  // Called directly, so its close sits in the queue behind the request posted next.
  manager->EndCharge();
  Request(CHARGE_KIND_WEATHER);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_WEATHER}));
  // The request cancels the end, so the queued close does nothing and WEATHER can finish normally.
  EXPECT_FALSE(manager->IsEndRequested());
  script.Release(CHARGE_KIND_WEATHER);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(0u, Closes());
}

TEST_F(CoreManagerTest, ARequestAfterAnEndWhileRunningRunsNext) {
  Request(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  Post(kMsgRequestEnd, 0);
  // The end, posted while MAP runs, is cancelled by this request, so WEATHER still runs after MAP.
  Request(CHARGE_KIND_WEATHER);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP, CHARGE_KIND_WEATHER}));
  EXPECT_EQ(0u, Closes());
  // A second end, with no request after it, does close.
  Post(kMsgRequestEnd, 0);
  ASSERT_TRUE(Pump([&] { return Closes() == 1; }));
}

// An abort closes the worker's handle before the finish arrives; the
// finish's handle value may by then name another object, which must not
// be waited on.
TEST_F(CoreManagerTest, AFinishAfterAnAbortWaitsOnNoStaleHandle) {
  Request(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  // Called directly, so the finish it causes is still queued when the check below runs.
  manager->AbortCharge(CHARGE_KIND_MAP);
  MSG finish;
  ASSERT_TRUE(
      PeekMessageA(&finish, own.Get(), Msg(kMsgNotifyFinish), Msg(kMsgNotifyFinish), PM_NOREMOVE));
  // The finish's wParam carries a handle value; 0 would leave nothing to test.
  ASSERT_NE(0u, finish.wParam);
  std::vector<CHandle> events;
  HANDLE reused = nullptr;  // not owned
  // Creates events until the system hands back the value the finish names. The vector keeps every
  // event open to the end.
  for (int i = 0; i < 64 && !reused; ++i) {
    // Auto-reset and initially signalled: any successful wait by the manager would reset it, and
    // the check below would see that.
    events.emplace_back(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    const HANDLE e = events.back().Get();
    if (reinterpret_cast<WPARAM>(e) == finish.wParam) reused = e;
  }
  ASSERT_TRUE(WaitIdle());
  if (reused) {
    // Still signalled after the finish was handled, so the manager did not wait on the value.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reused, 0));
  }
  if (!reused) GTEST_SKIP() << "the system gave the freed handle value to none of 64 new events";
}

TEST_F(CoreManagerTest, AFinishOfAKindThatIsNotRunningChangesNothing) {
  // MAP does not finish by itself, so only Release below ends it.
  script.SetStubborn(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_MUSIC);
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  // A finish for MUSIC, which is reserved but waiting, not running.
  Post(kMsgNotifyFinish, CHARGE_KIND_MUSIC);
  ASSERT_TRUE(Pump([&] { return own.Count(Msg(kMsgNotifyFinish)) == 1; }));
  // The stray finish removed nothing.
  EXPECT_EQ(Kinds({CHARGE_KIND_MAP, CHARGE_KIND_MUSIC}), manager->ReservedKinds());
  // Nor does it close the core under the charge that is still running.
  manager->EndCharge();
  Post(kMsgNotifyFinish, CHARGE_KIND_MUSIC);
  ASSERT_TRUE(Pump([&] { return own.Count(Msg(kMsgNotifyFinish)) == 2; }));
  MSG pending;
  // The end was requested, but the stray finish must not let it close while MAP still runs.
  EXPECT_FALSE(PeekMessageA(&pending, own.Get(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
  script.Release(CHARGE_KIND_MAP);
  // MAP's real finish completes the pending end.
  ASSERT_TRUE(Pump([&] { return Closes() == 1; }));
  EXPECT_TRUE(Idle());
}

TEST_F(CoreManagerTest, ReportsArePassedOnUnchanged) {
  const char* const through[] = {kMsgNotifyProgress,   kMsgNotifyError,    kMsgMapLicense,
                                 kMsgMapDownload,      kMsgMapVerify,      kMsgNoSendProbe,
                                 kMsgMapProgressStart, kMsgMapProgressEnd, kMsgMapProgress};
  // Each report gets a distinct lparam, 100 to 108, so order and content can both be checked.
  LPARAM l = 100;
  for (const char* name : through) Post(name, l++, 7);
  // Nine reports were posted, one for each name.
  ASSERT_TRUE(Pump([&] { return notify.All().size() == 9; }));
  l = 100;
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(Msg(through[i]), notify.All()[i].id) << through[i];
    EXPECT_EQ(7u, notify.All()[i].wparam);
    EXPECT_EQ(l++, notify.All()[i].lparam);
  }
  // The manager keeps the wparam of the last error report it passed on, 7 here.
  EXPECT_EQ(7u, manager->GetLastErrorWord());
  // Finishes stay inside the core.
  Post(kMsgNotifyFinish, CHARGE_KIND_MAP);
  Post(kMsgRequestEnd, 0);
  ASSERT_TRUE(Pump([&] { return Closes() == 1; }));
  // Nothing but the nine reports reached the notify window; the finish went only to the manager.
  EXPECT_EQ(0u, notify.Count(Msg(kMsgNotifyFinish)));
}

TEST_F(CoreManagerTest, ReConstTakesTheNewDriveAndWindow) {
  // The same drive and window as at the start give 1.
  EXPECT_EQ(1, manager->OnReConstCoreManager('C', notify.Get()));
  CRecorderWindow other;
  // A new drive and window give 0, and both are taken.
  EXPECT_EQ(0, manager->OnReConstCoreManager('F', other.Get()));
  EXPECT_EQ('F', manager->GetDriveLetter());
  EXPECT_EQ(other.Get(), manager->GetNotifyWindow());
  EXPECT_TRUE(log.Contains("情報再設定時のドライブ変更 C -> F"));
  // At the default level: where the reports go is no detail.
  EXPECT_TRUE(
      Logged("..", FormatString("情報再設定時の通知先HWND変更 %08X -> %08X",
                                static_cast<unsigned>(reinterpret_cast<UINT_PTR>(notify.Get())),
                                static_cast<unsigned>(reinterpret_cast<UINT_PTR>(other.Get())))))
      << log.Text();
  // The next report goes to the new window only.
  Post(kMsgNotifyProgress, CHARGE_KIND_MAP, 5);
  ASSERT_TRUE(Pump([&] { return other.All().size() == 1; }));
  EXPECT_EQ(0u, notify.All().size());
}

// A window that fails the check refuses the whole message: the drive that
// came with it is no more trusted than the window.
TEST_F(CoreManagerTest, ReConstRefusesAWindowThatIsNotTheLaunchersMainWindow) {
  CRecorderWindow stranger;
  strangers.push_back(stranger.Get());
  // Refused as a whole: neither the window nor the drive changes.
  EXPECT_EQ(0, manager->OnReConstCoreManager('F', stranger.Get()));
  EXPECT_EQ(notify.Get(), manager->GetNotifyWindow());
  EXPECT_EQ('C', manager->GetDriveLetter());
  EXPECT_TRUE(
      Logged("!!", FormatString("情報再設定時の通知先HWND拒否 %08X -> %08X PID:1 [stranger.exe]",
                                static_cast<unsigned>(reinterpret_cast<UINT_PTR>(notify.Get())),
                                static_cast<unsigned>(reinterpret_cast<UINT_PTR>(stranger.Get())))))
      << log.Text();
  EXPECT_FALSE(log.Contains("情報再設定時の通知先HWND変更"));
  EXPECT_FALSE(log.Contains("情報再設定時のドライブ変更"));
  // The window already told of is not asked about again.
  EXPECT_EQ(1, manager->OnReConstCoreManager('C', notify.Get()));

  // Reports still go to the old window.
  Post(kMsgNotifyProgress, CHARGE_KIND_MAP, 5);
  ASSERT_TRUE(Pump([&] { return notify.All().size() == 1; }));
  EXPECT_EQ(0u, stranger.All().size());
}

}  // namespace

namespace {

// ---- The drive: a card of the unit, or refused ----

// A drive refused as posted: the reports still go to the window that came
// with it, and the next charge finds no card (0xFF06), which drops every
// reservation, as for a card that has gone.
struct RefusedDriveCase {
  const char* name;
  WPARAM drive;
};

// Gives gtest the case's name when it prints a parameter.
void PrintTo(const RefusedDriveCase& c, std::ostream* os) { *os << c.name; }

class CoreManagerDriveTest : public CoreManagerTest,
                             public ::testing::WithParamInterface<RefusedDriveCase> {};

TEST_P(CoreManagerDriveTest, ReConstRefusesADriveThatIsNoCardOfTheUnit) {
  CRecorderWindow other;
  // The window passes the check and is taken, even though the drive is refused.
  EXPECT_EQ(0, manager->OnReConstCoreManager(GetParam().drive, other.Get()));
  // The refused drive leaves no drive letter at all, not the old C.
  EXPECT_EQ(0, manager->GetDriveLetter());
  EXPECT_EQ(other.Get(), manager->GetNotifyWindow());
  EXPECT_TRUE(log.Contains(FormatString("情報再設定時のドライブ拒否(ナビSDではない) DRIVE:0x%llX",
                                        static_cast<unsigned long long>(GetParam().drive))))
      << log.Text();
  EXPECT_FALSE(log.Contains("情報再設定時のドライブ変更"));

  Request(CHARGE_KIND_MAP);
  Request(CHARGE_KIND_WEATHER);
  // MAP finds no card and, as for a card that has gone, WEATHER is dropped with it; so only one
  // error word arrives.
  ASSERT_TRUE(Pump([&] { return Idle() && other.Count(Msg(kMsgNotifyError)) == 1; }));
  EXPECT_EQ(ChargeErrorWord(CHARGE_KIND_MAP, CHARGE_RESULT_NOSD),
            other.Of(Msg(kMsgNotifyError))[0].wparam);
  EXPECT_TRUE(Started().empty());
  // The old notify window gets nothing after the change.
  EXPECT_EQ(0u, notify.All().size());

  // The unit's card, named again, is taken.
  EXPECT_EQ(0, manager->OnReConstCoreManager('f', other.Get()));
  EXPECT_EQ('F', manager->GetDriveLetter());
  EXPECT_TRUE(log.Contains("情報再設定時のドライブ変更 - -> F"));
}

// Each case also passes the window check, so only the drive is refused.
INSTANTIATE_TEST_SUITE_P(Cases, CoreManagerDriveTest,
                         ::testing::Values(RefusedDriveCase{"NoCardThere", 'X'},
                                           // Cut to a byte, these would name the cards F and C.
                                           RefusedDriveCase{"CardLetterPlus256", 0x100 + 'F'},
                                           RefusedDriveCase{"CardLetterPlus512", 0x200 + 'C'},
                                           RefusedDriveCase{"NotALetter", 0xDC},
                                           RefusedDriveCase{"Digit", '1'},
                                           RefusedDriveCase{"None", 0}),
                         ovtest::CaseName());

TEST_F(CoreManagerTest, ADriveGivenAtTheStartThatIsNoCardIsRefused) {
  // A second manager replaces the one from SetUp, which is destroyed here.
  CoreManagerArgs args;
  args.own_window = own.Get();
  args.notify_window = notify.Get();
  args.drive = 'X';
  args.is_card_drive = [this](char drive) { return cards.find(drive) != std::string::npos; };
  args.create_charge = script.Factory();
  args.is_launcher_window = LauncherWindowCheck();
  manager = std::make_unique<CCoreManager>(args);
  EXPECT_EQ(0, manager->GetDriveLetter());
  // 0x58 is the code of 'X'.
  EXPECT_TRUE(log.Contains("ターゲットドライブ拒否(ナビSDではない) DRIVE:0x58")) << log.Text();
  Request(CHARGE_KIND_MUSIC);
  ASSERT_TRUE(Pump([&] { return Idle() && ErrorWords().size() == 1; }));
  EXPECT_EQ(std::vector<WPARAM>({ChargeErrorWord(CHARGE_KIND_MUSIC, CHARGE_RESULT_NOSD)}),
            ErrorWords());
  // With no drive at all, MUSIC fails before a charge starts.
  EXPECT_TRUE(Started().empty());
}

// The card can be swapped while the core waits (the traffic charge repeats
// for hours): each start looks again.
TEST_F(CoreManagerTest, ADriveThatNoLongerHoldsTheCardIsNotGivenToACharge) {
  // C no longer holds the card, though the manager still has C as its drive.
  cards = "F";
  Request(CHARGE_KIND_MAP);
  ASSERT_TRUE(Pump([&] { return Idle() && ErrorWords().size() == 1; }));
  EXPECT_EQ(std::vector<WPARAM>({ChargeErrorWord(CHARGE_KIND_MAP, CHARGE_RESULT_NOSD)}),
            ErrorWords());
  EXPECT_TRUE(log.Contains("CCoreManager::StartCharge ナビSDではないドライブ C:"));
  // The failed check does not clear the drive, so putting the card back is enough.
  EXPECT_EQ('C', manager->GetDriveLetter());

  cards = "C";
  Request(CHARGE_KIND_MAP);
  // With the card back in C, the same drive is accepted at this start.
  ASSERT_TRUE(WaitStarted({CHARGE_KIND_MAP}));
  script.Release(CHARGE_KIND_MAP);
  ASSERT_TRUE(WaitIdle());
}

}  // namespace
