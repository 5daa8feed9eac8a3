// Real windows under Xvfb: messages reach one virtual operation each, the
// per-thread record follows nested dispatch, refused creation throws, escaped
// exceptions are logged, attached objects stack on one window, modal loops
// pass WM_QUIT on.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameworkEnvironment.h"
#include "Placement.h"
#include "ScreenLock.h"
#include "TestSupport.h"
#include "Window.h"

namespace {

// As in the other test file, the environment is registered before any test here runs.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new wfctest::CFrameworkEnvironment);

// These private message numbers start above WM_APP, and each one selects one branch of the probe's
// WindowProc: a nested send, two kinds of throw, and setting the done flag.
constexpr UINT kInner = WM_APP + 1;
constexpr UINT kThrowStd = WM_APP + 2;
constexpr UINT kThrowOther = WM_APP + 3;
constexpr UINT kSetDone = WM_APP + 4;

// The probe records what the framework hands it; the tests set refuse_create and throw_in_create
// before calling Create.
class CProbeWindow : public lib::wfc::CWindow {
 public:
  bool refuse_create = false;
  int throw_in_create = 0;  // 1: std::exception, 2: anything else
  std::vector<int> notches;
  UINT record_after_inner = 0;
  int depth_after_inner = 0;
  int depth_inside_inner = 0;
  // It is set only while kSetDone is handled; while it is null, kSetDone does nothing.
  volatile bool* done = nullptr;

  bool OnCreate(CREATESTRUCTA*) override {
    if (throw_in_create == 1) throw std::runtime_error("creation failed");
    if (throw_in_create == 2) throw 42;
    // Returning false refuses creation, and the tests expect Create to throw lib::wfc::bad_alloc
    // when that happens.
    return !refuse_create;
  }
  void OnMouseWheelNotch(UINT, int steps, int, int) override { notches.push_back(steps); }
  void OnCommand(UINT, UINT, HWND) override {
    // A nested send made while WM_COMMAND is still being handled; reading the record after it
    // returns shows whether the outer message and depth were restored.
    SendMessageA(kInner);
    const lib::wfc::ThreadRecord* record = lib::wfc::GetThreadRecord();
    record_after_inner = record->current.message;
    depth_after_inner = record->depth;
  }
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    switch (message) {
      case kInner:
        // Inside the nested send the depth counts both dispatches, so it is 2.
        depth_inside_inner = lib::wfc::GetThreadRecord()->depth;
        return 7;
      case kThrowStd:
        throw std::runtime_error("handler failed");
      case kThrowOther:
        throw 1;
      case kSetDone:
        if (done) *done = true;
        return 0;
      default:
        return CWindow::WindowProc(message, wp, lp);
    }
  }
};

HWND CreateProbe(CProbeWindow& w, HWND parent = nullptr) {
  return w.Create(0, nullptr, "probe", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, parent);
}

TEST(WindowTest, NestedDispatchRestoresTheOuterMessage) {
  CProbeWindow w;
  CreateProbe(w);
  w.SendMessageA(WM_COMMAND, MAKEWPARAM(5, 0), 0);
  EXPECT_EQ(w.depth_inside_inner, 2);
  EXPECT_EQ(w.record_after_inner, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(w.depth_after_inner, 1);
  // Once every dispatch has returned, the thread's depth is back at 0.
  EXPECT_EQ(lib::wfc::GetThreadRecord()->depth, 0);
  w.DestroyWindow();
  // DestroyWindow also clears the object's handle.
  EXPECT_EQ(w.Handle(), nullptr);
}

TEST(WindowTest, RefusedCreationThrowsAndLogsEscapedExceptions) {
  struct Case {
    const char* name;
    bool refuse;
    int throw_kind;
    bool logged;
  };
  // In the refused case nothing escapes, so nothing is logged; in both throw cases the exception
  // leaves OnCreate and is logged, yet all three cases end in the same bad_alloc from Create.
  for (const Case& c : {Case{"refused", true, 0, false}, Case{"std", false, 1, true},
                        Case{"other", false, 2, true}}) {
    SCOPED_TRACE(c.name);
    ovtest::CLogCapture log;
    CProbeWindow w;
    w.refuse_create = c.refuse;
    w.throw_in_create = c.throw_kind;
    EXPECT_THROW(CreateProbe(w), lib::wfc::bad_alloc);
    EXPECT_EQ(log.Contains("ウィンドウプロシージャ コールバック致命的エラー"), c.logged);
  }
}

TEST(WindowTest, ExceptionsFromHandlersAreLoggedAndReturnZero) {
  CProbeWindow w;
  CreateProbe(w);
  for (const UINT message : {kThrowStd, kThrowOther}) {
    ovtest::CLogCapture log;
    // An escaped exception yields 0 as the message result and exactly one error line, whether it
    // is a std::exception or not.
    EXPECT_EQ(w.SendMessageA(message), 0);
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ウィンドウプロシージャ コールバック致命的エラー"), std::string::npos);
  }
  EXPECT_EQ(lib::wfc::GetThreadRecord()->depth, 0);
  // Two escapes left the depth at 0, and the window still dispatches normally.
  EXPECT_EQ(w.SendMessageA(kInner), 7);  // still dispatching
  w.DestroyWindow();
}

// The object pointer lives in the pointer-sized slot: an object far above
// 4 GB still receives its messages.
TEST(WindowTest, ObjectAboveFourGigabytesIsReached) {
  // MEM_TOP_DOWN asks for the highest free range, and placement new builds the probe there instead
  // of on the heap or stack.
  void* memory = VirtualAlloc(nullptr, sizeof(CProbeWindow),
                              MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
  ASSERT_NE(memory, nullptr);
  auto* w = new (memory) CProbeWindow;
  CreateProbe(*w);
  EXPECT_EQ(w->SendMessageA(kInner), 7);
  w->DestroyWindow();
  // An object made with placement new needs an explicit destructor call before its pages are
  // freed.
  w->~CProbeWindow();
  VirtualFree(memory, 0, MEM_RELEASE);
}

TEST(WindowTest, WheelMessagesReachTheNotchOperation) {
  CProbeWindow w;
  CreateProbe(w);
  w.SendMessageA(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(150, 150));
  w.SendMessageA(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(150, 150));
  // A delta of +120 arrives as -3 and -120 as +3, so the notch operation gets three steps per 120
  // with the sign turned over.
  EXPECT_EQ(w.notches, (std::vector<int>{-3, 3}));
  w.DestroyWindow();
}

TEST(WindowTest, LinkedWindowsFollowEnabledState) {
  CProbeWindow main_window, linked;
  CreateProbe(main_window);
  CreateProbe(linked);
  // As this test uses it, wParam 1 of the internal message links the window in lParam to the main
  // window's enabled state, and wParam 2 unlinks it.
  main_window.SendMessageA(lib::wfc::InternalMessage(), 1,
                           reinterpret_cast<LPARAM>(linked.Handle()));
  EnableWindow(main_window.Handle(), FALSE);
  EXPECT_FALSE(IsWindowEnabled(linked.Handle()));
  EnableWindow(main_window.Handle(), TRUE);
  EXPECT_TRUE(IsWindowEnabled(linked.Handle()));
  main_window.SendMessageA(lib::wfc::InternalMessage(), 2,
                           reinterpret_cast<LPARAM>(linked.Handle()));
  EnableWindow(main_window.Handle(), FALSE);
  EXPECT_TRUE(IsWindowEnabled(linked.Handle()));
  linked.DestroyWindow();
  main_window.DestroyWindow();
}

TEST(WindowTest, ClassIsRegisteredOncePerProcess) {
  const int before = lib::wfc::RegisterClassCallCount();
  lib::wfc::RegisterWindowClass(lib::wfc::kDefaultWindowClass);
  // The count stays the same for the default class, so it was registered earlier; a new name costs
  // one call the first time and none the second.
  EXPECT_EQ(lib::wfc::RegisterClassCallCount(), before);
  lib::wfc::RegisterWindowClass("OvWfcTestClass");
  lib::wfc::RegisterWindowClass("OvWfcTestClass");
  EXPECT_EQ(lib::wfc::RegisterClassCallCount(), before + 1);
}

TEST(WindowTest, AttachSubclassesAndDetachGivesTheWindowBack) {
  const HWND edit =
      lib::wfc::CreatePlainWindowA(0, "EDIT", "", WS_OVERLAPPED, 0, 0, 100, 30, nullptr, 0);
  // The procedure is saved so the test can check that Detach restores it and clears the user-data
  // slot.
  const LONG_PTR own_proc = GetWindowLongPtrA(edit, GWLP_WNDPROC);
  {
    CProbeWindow w;
    w.Attach(edit);
    EXPECT_EQ(w.SendMessageA(kInner), 7);
    w.SetWindowTextA("abc");  // reaches the edit's own procedure through Default
    EXPECT_EQ(w.GetWindowTextA(), "abc");
    // Detach returns the handle it released.
    EXPECT_EQ(w.Detach(), edit);
  }
  EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_WNDPROC), own_proc);
  EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_USERDATA), 0);
  DestroyWindow(edit);
}

// A layer that marks the messages it sees and hands every one on.
class CLayer final : public lib::wfc::CWindow {
 public:
  CLayer(std::vector<std::string>* seen, const char* name) : _seen(seen), _name(name) {}
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    // Only kInner is recorded, but every message goes on to whatever was attached below, ending at
    // the edit's own procedure.
    if (message == kInner) _seen->push_back(_name);
    return CallPreviousProc(message, wp, lp);
  }

 private:
  std::vector<std::string>* _seen;
  std::string _name;
};

TEST(WindowTest, AttachedObjectsStackOnOneWindowAndLeaveInAnyOrder) {
  struct Case {
    const char* name;
    bool lower_leaves_first;
  };
  for (const Case c : {Case{"upper first", false}, Case{"lower first", true}}) {
    const HWND edit =
        lib::wfc::CreatePlainWindowA(0, "EDIT", "", WS_OVERLAPPED, 0, 0, 100, 30, nullptr, 0);
    const LONG_PTR own_proc = GetWindowLongPtrA(edit, GWLP_WNDPROC);
    std::vector<std::string> seen;
    CLayer lower(&seen, "lower"), upper(&seen, "upper");
    lower.Attach(edit);
    upper.Attach(edit);
    // FromHandle finds the most recently attached object, and Below links it to the one attached
    // before it.
    EXPECT_EQ(&upper, lib::wfc::CWindow::FromHandle(edit)) << c.name;
    EXPECT_EQ(&lower, upper.Below()) << c.name;
    SendMessageA(edit, kInner, 0, 0);
    // The upper object sees each message first and passes it down.
    EXPECT_EQ((std::vector<std::string>{"upper", "lower"}), seen) << c.name;
    // Both hand the text on to the edit's own procedure.
    upper.SetWindowTextA("abc");
    EXPECT_EQ("abc", lower.GetWindowTextA()) << c.name;

    seen.clear();
    CLayer& leaving = c.lower_leaves_first ? lower : upper;
    CLayer& staying = c.lower_leaves_first ? upper : lower;
    // Whether the leaving object is the top of the stack or the one below, the other becomes the
    // only object, with nothing below it.
    EXPECT_EQ(edit, leaving.Detach()) << c.name;
    EXPECT_EQ(&staying, lib::wfc::CWindow::FromHandle(edit)) << c.name;
    EXPECT_EQ(nullptr, staying.Below()) << c.name;
    SendMessageA(edit, kInner, 0, 0);
    EXPECT_EQ((std::vector<std::string>{c.lower_leaves_first ? "upper" : "lower"}), seen) << c.name;
    staying.SetWindowTextA("def");
    EXPECT_EQ("def", staying.GetWindowTextA()) << c.name;

    EXPECT_EQ(edit, staying.Detach()) << c.name;
    // The last Detach restores the original procedure, clears the user-data slot, and leaves
    // FromHandle with nothing to find.
    EXPECT_EQ(own_proc, GetWindowLongPtrA(edit, GWLP_WNDPROC)) << c.name;
    EXPECT_EQ(0, GetWindowLongPtrA(edit, GWLP_USERDATA)) << c.name;
    EXPECT_EQ(nullptr, lib::wfc::CWindow::FromHandle(edit)) << c.name;
    DestroyWindow(edit);
  }
}

TEST(WindowTest, AStackedWindowsEndDetachesEveryObject) {
  const HWND edit =
      lib::wfc::CreatePlainWindowA(0, "EDIT", "", WS_OVERLAPPED, 0, 0, 100, 30, nullptr, 0);
  std::vector<std::string> seen;
  CLayer lower(&seen, "lower"), upper(&seen, "upper");
  lower.AttachWide(edit);
  upper.AttachWide(edit);
  // Destroying a window that carries two wide-attached objects clears both handles and the link
  // between them.
  DestroyWindow(edit);
  EXPECT_EQ(nullptr, lower.Handle());
  EXPECT_EQ(nullptr, upper.Handle());
  EXPECT_EQ(nullptr, upper.Below());
}

struct ModalCase {
  const char* name;
  bool quit;  // WM_QUIT arrives, else the window sets the done flag
};

class ModalLoopTest : public ::testing::TestWithParam<ModalCase> {
 protected:
  // As a fixture member it is constructed before the test body, so the lock is held while the
  // windows are created and shown.
  ovtest::CScreenLock screen_lock;  // taken before the windows are made
};

TEST_P(ModalLoopTest, EndsAndGivesTheOwnerBack) {
  CProbeWindow owner, modal;
  CreateProbe(owner);
  CreateProbe(modal, owner.Handle());
  owner.ShowWindow(SW_SHOW);
  modal.ShowWindow(SW_SHOW);
  volatile bool done = false;
  modal.done = &done;
  // Either WM_QUIT (exit code 3) or kSetDone is queued before the loop starts, so the loop meets
  // it on its first messages.
  if (GetParam().quit)
    PostQuitMessage(3);
  else
    modal.PostMessageA(kSetDone);
  // Both endings return 1 and re-enable the owner; after a quit the loop puts WM_QUIT back on the
  // queue, so the peek finds it, while done stays false.
  EXPECT_EQ(lib::wfc::RunModalLoop(modal.Handle(), owner.Handle(), &done), 1);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  MSG msg;
  const bool quit_again = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  EXPECT_EQ(quit_again, GetParam().quit);
  EXPECT_EQ(done, !GetParam().quit);
  modal.DestroyWindow();
  owner.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Table, ModalLoopTest,
                         ::testing::Values(ModalCase{"Quit", true}, ModalCase{"DoneFlag", false}),
                         ovtest::CaseName());

TEST(ModalLoopTest, OwnerDestroyedDuringTheLoopGivesZero) {
  CProbeWindow owner, modal;
  const HWND owner_handle = CreateProbe(owner);
  CreateProbe(modal);
  volatile bool done = false;
  // The owner is destroyed while the loop runs, so the loop returns 0 even though the done flag is
  // also set.
  owner.PostMessageA(WM_CLOSE);  // the default closes by destroying
  modal.done = &done;
  modal.PostMessageA(kSetDone);
  EXPECT_EQ(lib::wfc::RunModalLoop(modal.Handle(), owner_handle, &done), 0);
  EXPECT_EQ(owner.Handle(), nullptr);
  modal.DestroyWindow();
}

}  // namespace
