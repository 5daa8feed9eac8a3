// Threads run their bodies inside the framework's per-thread record and log
// whatever escapes; the tooltip activator nudges once per pointer rest on an
// injected clock; window utilities on real windows.
#include <gtest/gtest.h>

#include <stdexcept>

#include "FrameworkEnvironment.h"
#include "MessagePump.h"
#include "Placement.h"
#include "TestSupport.h"
#include "Thread.h"
#include "Lock.h"
#include "TooltipActivator.h"
#include "Monitors.h"
#include "ChildWindows.h"
#include "Folders.h"
#include "Window.h"

namespace {

// Registering at static initialization lets gtest set the framework environment up before any test
// here runs; the pointer is kept only so the call is made.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new wfctest::CFrameworkEnvironment);

// The thread body's outcome is picked by kind: 0 returns 7, 1 throws a std::exception, and 2
// throws an int.
class CBodyThread final : public lib::wfc::CThread {
 public:
  explicit CBodyThread(int kind) : _kind(kind) {}
  bool had_record = false;

 protected:
  int Run() override {
    // This is read before any throw, so every case records whether the framework gave the body a
    // per-thread record.
    had_record = lib::wfc::GetThreadRecord() != nullptr;
    if (_kind == 1) throw std::runtime_error("body failed");
    if (_kind == 2) throw 5;
    return 7;
  }

 private:
  int _kind;
};

TEST(ThreadTest, BodyRunsWithARecordAndEscapesAreLogged) {
  struct Case {
    const char* name;
    int kind;
    DWORD exit_code;
    bool logged;
  };
  // For both throwing kinds the expected exit code is -1 seen as a DWORD (0xFFFFFFFF), and the log
  // must hold the fatal-error line; a plain return passes 7 through and logs nothing.
  for (const Case& c : {Case{"returns", 0, 7, false}, Case{"std", 1, static_cast<DWORD>(-1), true},
                        Case{"other", 2, static_cast<DWORD>(-1), true}}) {
    SCOPED_TRACE(c.name);
    // The capture is scoped to one case, so a line logged by an earlier case cannot satisfy a
    // later check.
    ovtest::CLogCapture log;
    CBodyThread thread(c.kind);
    ASSERT_TRUE(thread.Start());
    // had_record is read only after this wait, so the thread has finished writing it.
    ASSERT_EQ(thread.Wait(10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread.Handle(), &code);
    EXPECT_EQ(code, c.exit_code);
    EXPECT_TRUE(thread.had_record);
    EXPECT_EQ(log.Contains("ウィンドウプロシージャ コールバック致命的エラー"), c.logged);
  }
}

class CLockHolder final : public lib::wfc::CThread {
 public:
  explicit CLockHolder(lib::wfc::CCriticalSection* cs) : _cs(cs) {}
  bool entered = false;

 protected:
  int Run() override {
    lib::wfc::CLock lock(_cs);
    entered = true;
    return 0;
  }

 private:
  lib::wfc::CCriticalSection* _cs;
};

TEST(LockTest, ScopedLockHoldsOthersOutUntilItEnds) {
  lib::wfc::CCriticalSection cs;
  CLockHolder other(&cs);
  {
    // While this scope holds cs, the other thread must block inside its own CLock; a 200 ms
    // timeout with entered still false shows it is waiting.
    lib::wfc::CLock lock(&cs);
    ASSERT_TRUE(other.Start());
    EXPECT_EQ(other.Wait(200), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(other.entered);
  }
  // Leaving the scope released cs, so the other thread can now enter, finish and signal.
  EXPECT_EQ(other.Wait(10000), WAIT_OBJECT_0);
  EXPECT_TRUE(other.entered);
  // Not locked now: constructing without entering leaves nothing to leave.
  { lib::wfc::CLock idle(&cs, false); }
  // A fresh thread that gets in within the wait shows that cs was left unowned after the idle lock
  // ended.
  CLockHolder again(&cs);
  ASSERT_TRUE(again.Start());
  EXPECT_EQ(again.Wait(10000), WAIT_OBJECT_0);
}

// g_now is the activator's only time source through TestClock, so the test chooses every instant
// the activator sees.
DWORD g_now = 0;
DWORD TestClock() { return g_now; }

// Counts TTM_UPDATE posted to the tooltip.
class CTooltipSpy final : public lib::wfc::CWindow {
 public:
  int updates = 0;
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    // It counts before forwarding, so the tooltip still handles the message.
    if (message == TTM_UPDATE) ++updates;
    return CWindow::WindowProc(message, wp, lp);
  }
};

TEST(TooltipActivatorTest, OneNudgePerRest) {
  const HWND tip =
      lib::wfc::CreatePlainWindowA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, 0);
  // The initial delay is 300 ms, so a rest started at 1000 is due only past 1300: 1300 gives
  // nothing and 1301 gives one nudge.
  SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
  CTooltipSpy spy;
  spy.Attach(tip);
  g_now = 1000;
  lib::wfc::CTooltipActivator activator(&TestClock);
  activator.Attach(tip, false);
  activator.PointerMoved(10, 10);
  g_now = 1300;  // not more than the delay yet
  activator.Check();
  // Pumping delivers the posted TTM_UPDATE to the spy before it is counted.
  ovtest::Pump(ovtest::kPumpPointer);
  EXPECT_EQ(spy.updates, 0);
  g_now = 1301;
  activator.Check();
  // A second check after the nudge adds nothing, so the activator disarms once it has nudged.
  activator.Check();
  ovtest::Pump(ovtest::kPumpPointer);
  EXPECT_EQ(spy.updates, 1);
  activator.PointerMoved(10, 10);  // no move: stays disarmed
  g_now = 5000;
  activator.Check();
  ovtest::Pump(ovtest::kPumpPointer);
  EXPECT_EQ(spy.updates, 1);
  // A real move (x 10 to 11) at 5000 re-arms it; at 5400 the rest is 400 ms, which is more than
  // 300, so a second update follows.
  activator.PointerMoved(11, 10);
  g_now = 5400;
  activator.Check();
  ovtest::Pump(ovtest::kPumpPointer);
  EXPECT_EQ(spy.updates, 2);
  // Stop comes before the spy lets go and the tooltip is destroyed.
  activator.Stop();
  spy.Detach();
  DestroyWindow(tip);
}

TEST(WindowUtilityTest, WindowOffEveryMonitorComesBack) {
  lib::wfc::CWindow w;
  // At -5000,-5000 the window lies off every monitor; BringOntoWorkArea moves it to the work
  // area's top-left and reports true, and a second call finds nothing to move and reports false.
  w.Create(0, nullptr, "lost", WS_POPUP, -5000, -5000, 200, 100);
  EXPECT_TRUE(lib::wfc::BringOntoWorkArea(w.Handle()));
  RECT r, work;
  w.GetWindowRect(&r);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.left, work.left);
  EXPECT_EQ(r.top, work.top);
  EXPECT_FALSE(lib::wfc::BringOntoWorkArea(w.Handle()));
  w.DestroyWindow();
}

TEST(WindowUtilityTest, ChildrenAndModuleFolder) {
  lib::wfc::CWindow parent;
  parent.Create(0, nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
  const HWND a =
      lib::wfc::CreatePlainWindowA(0, "STATIC", "a", WS_CHILD, 0, 0, 10, 10, parent.Handle(), 1);
  const HWND b =
      lib::wfc::CreatePlainWindowW(0, L"STATIC", L"b", WS_CHILD, 0, 0, 10, 10, parent.Handle(), 2);
  // The children come back in creation order, one made through the ANSI function and one through
  // the wide one.
  EXPECT_EQ(lib::wfc::CollectChildWindows(parent.Handle()), (std::vector<HWND>{a, b}));
  parent.DestroyWindow();

  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string folder = GetModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  // The folder must be a prefix of the module path, and no backslash may follow it, so it is the
  // file's immediate folder with its trailing separator.
  EXPECT_EQ(std::string(path).rfind(folder, 0), 0u);
  EXPECT_EQ(std::string(path).find('\\', folder.size()), std::string::npos);
}

TEST(WindowUtilityTest, StandardCursorLoadsOrThrows) {
  EXPECT_NE(lib::wfc::LoadStandardCursor(IDC_ARROW), nullptr);
  // The test expects id 1 to fail to load, and the function reports that failure as
  // lib::wfc::bad_alloc rather than returning null.
  EXPECT_THROW(lib::wfc::LoadStandardCursor(MAKEINTRESOURCEA(1)), lib::wfc::bad_alloc);
}

}  // namespace
