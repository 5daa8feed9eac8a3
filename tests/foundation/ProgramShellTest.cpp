// The program shell: the loop's filters in order before dispatch, the
// accelerator filter's target, the version box on a copy of the program's
// loop (the filters still see the messages, the owner is disabled, a quit
// ends it and is kept for the outer loop) and the hidden start-up window's
// commands. Real windows and real messages on the test's thread.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "OvWindows.h"
#include "ScreenLock.h"
#include "TestSupport.h"
#include "shell/AboutBox.h"
#include "shell/MessageLoop.h"
#include "shell/StartupWindow.h"

namespace {

constexpr int kTestAboutDialog = 2001;
constexpr UINT kStep = WM_APP + 1;
constexpr UINT kOther = WM_APP + 2;
const char kRecorderClass[] = "ProgramShellTestRecorder";

// What reached the recorder windows' procedure, in order.
std::vector<std::string> g_dispatched;

std::string Describe(HWND window, UINT message, WPARAM wparam) {
  char name[64] = "";
  GetWindowTextA(window, name, sizeof(name));
  return std::string(name) + ":" + std::to_string(message) + ":" + std::to_string(wparam);
}

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_APP || message == WM_COMMAND || message == WM_KEYDOWN) {
    g_dispatched.push_back(Describe(window, message, wparam));
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// A plain top-level window named `name` whose messages are recorded.
class CRecorder final {
 public:
  explicit CRecorder(const char* name) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &RecorderProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kRecorderClass;
    RegisterClassA(&wc);
    _window = CreateWindowExA(0, kRecorderClass, name, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~CRecorder() { DestroyWindow(_window); }
  CRecorder(const CRecorder&) = delete;
  CRecorder& operator=(const CRecorder&) = delete;
  HWND Get() const { return _window; }

 private:
  HWND _window = nullptr;
};

struct BoxSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<BoxSearch*>(data);
  char name[16] = "";
  GetClassNameA(window, name, sizeof(name));
  if (lstrcmpA(name, "#32770") != 0 || GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  search->found = window;
  return FALSE;
}

// The dialog box of this thread owned by `owner`, or null.
HWND BoxOf(HWND owner) {
  BoxSearch search = {owner, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), &MatchBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Leaves no message of a case for the next one.
void DropQueue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  g_dispatched.clear();
}

TEST(ProgramShellTest, FiltersSeeEachMessageInOrderAndATakenOneIsNotDispatched) {
  DropQueue();
  const CRecorder window("w");
  ASSERT_NE(nullptr, window.Get());
  std::vector<std::string> first, second;
  shell::CMessageLoop loop;
  loop.AddFilter([&](MSG& msg) {
    first.push_back(Describe(msg.hwnd, msg.message, msg.wParam));
    return msg.message == kStep;
  });
  loop.AddFilter([&](MSG& msg) {
    second.push_back(Describe(msg.hwnd, msg.message, msg.wParam));
    return false;
  });
  PostMessageA(window.Get(), kStep, 1, 0);
  PostMessageA(window.Get(), kOther, 2, 0);
  PostQuitMessage(7);
  EXPECT_EQ(7, loop.Run());
  const std::string step = "w:" + std::to_string(kStep) + ":1";
  const std::string other = "w:" + std::to_string(kOther) + ":2";
  EXPECT_EQ((std::vector<std::string>{step, other}), first);
  EXPECT_EQ((std::vector<std::string>{other}), second);
  EXPECT_EQ((std::vector<std::string>{other}), g_dispatched);
}

HWND g_target = nullptr;
HWND Target() { return g_target; }

TEST(ProgramShellTest, TheAcceleratorFilterSendsTheCommandToItsTarget) {
  const CRecorder own("own");
  const CRecorder other("other");
  ACCEL entry = {FVIRTKEY, 'A', 42};
  const HACCEL table = CreateAcceleratorTableA(&entry, 1);
  ASSERT_NE(nullptr, table);
  const std::string command = ":" + std::to_string(WM_COMMAND) + ":" + std::to_string(0x10000 | 42);
  const std::string key = ":" + std::to_string(WM_KEYDOWN) + ":" + std::to_string('A');
  struct Case {
    const char* name;
    bool with_target;
    HWND target;
    HWND posted_to;  // null: a message of the thread
    std::vector<std::string> dispatched;
  };
  const Case cases[] = {
      {"the message's own window", false, nullptr, own.Get(), {"own" + command}},
      {"the given target", true, other.Get(), own.Get(), {"other" + command}},
      {"a given target that is gone", true, nullptr, own.Get(), {"own" + key}},
      {"a thread message", false, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    DropQueue();
    g_target = c.target;
    shell::CMessageLoop loop;
    loop.AddFilter(shell::AcceleratorFilter(table, c.with_target ? &Target : nullptr));
    if (c.posted_to) {
      PostMessageA(c.posted_to, WM_KEYDOWN, 'A', 1);
    } else {
      PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 'A', 1);
    }
    PostQuitMessage(0);
    loop.Run();
    // TranslateMessage may add a character message; only keys and commands count.
    EXPECT_EQ(c.dispatched, g_dispatched) << c.name;
  }
  DestroyAcceleratorTable(table);
}

// What the program's filter saw of the box while it was up.
struct BoxSeen {
  bool stepped = false;
  bool box_visible = false;
  bool owner_disabled = false;
};

TEST(ProgramShellTest, TheVersionBoxRunsOnTheProgramsFiltersUntilItEnds) {
  const ovtest::CScreenLock screen_lock;  // the box is shown and activated
  struct Case {
    const char* name;
    bool quit;  // else Escape ends the box
  };
  for (const Case c : {Case{"escape", false}, Case{"quit", true}}) {
    DropQueue();
    const CRecorder owner("owner");
    BoxSeen seen;
    shell::CMessageLoop loop;
    loop.AddFilter([&](MSG& msg) {
      if (msg.message != kStep) return false;
      const HWND box = BoxOf(owner.Get());
      seen.stepped = true;
      seen.box_visible = box && IsWindowVisible(box);
      seen.owner_disabled = !IsWindowEnabled(owner.Get());
      // Without a box a quit ends the loop, so that the case fails rather than hangs.
      if (c.quit || !box) {
        PostQuitMessage(5);
      } else {
        PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 1);
      }
      return true;
    });
    PostMessageA(owner.Get(), kStep, 0, 0);
    ASSERT_TRUE(shell::ShowAboutBox(GetModuleHandleA(nullptr), kTestAboutDialog, owner.Get(), loop))
        << c.name;
    EXPECT_TRUE(seen.stepped) << c.name;
    EXPECT_TRUE(seen.box_visible) << c.name;
    EXPECT_TRUE(seen.owner_disabled) << c.name;
    EXPECT_TRUE(IsWindowEnabled(owner.Get())) << c.name;
    EXPECT_EQ(nullptr, BoxOf(owner.Get())) << c.name;
    // A taken message is not dispatched to the owner.
    EXPECT_TRUE(g_dispatched.empty()) << c.name;
    MSG quit;
    EXPECT_EQ(c.quit, PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE) << c.name;
    if (c.quit) {
      EXPECT_EQ(5u, quit.wParam) << c.name;
    }
  }
}

TEST(ProgramShellTest, AMissingBoxIsRefused) {
  DropQueue();
  const CRecorder owner("owner");
  EXPECT_FALSE(shell::ShowAboutBox(GetModuleHandleA(nullptr), 2999, owner.Get()));
  EXPECT_TRUE(IsWindowEnabled(owner.Get()));
}

constexpr int kAbout = 104;
constexpr int kExit = 105;

shell::StartupWindowArgs TestStartupArgs() {
  shell::StartupWindowArgs args;
  args.instance = GetModuleHandleA(nullptr);
  args.class_name = "ProgramShellTestStartup";
  args.title = "ProgramShellTest ";
  args.about_command = kAbout;
  args.about_dialog = kTestAboutDialog;
  args.exit_command = kExit;
  return args;
}

HWND g_startup = nullptr;
bool g_box_was_up = false;

// Runs in the box's loop: the box is owned by the start-up window.
void CALLBACK CloseTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  const HWND box = BoxOf(g_startup);
  g_box_was_up = box && IsWindowVisible(box);
  if (box) {
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  } else {
    PostQuitMessage(0);  // fails the case rather than hanging it
  }
}

TEST(ProgramShellTest, TheStartupWindowShowsTheBoxAndItsExitEndsTheLoop) {
  const ovtest::CScreenLock screen_lock;  // the box is shown and activated
  DropQueue();
  shell::CStartupWindow startup(TestStartupArgs());
  ASSERT_TRUE(startup.Create());
  g_startup = startup.Get();
  EXPECT_FALSE(IsWindowVisible(startup.Get()));
  g_box_was_up = false;
  ASSERT_NE(0u, SetTimer(nullptr, 0, 1, &CloseTheBox));
  SendMessageA(startup.Get(), WM_COMMAND, kAbout, 0);
  EXPECT_TRUE(g_box_was_up);
  EXPECT_TRUE(IsWindow(startup.Get()));

  SendMessageA(startup.Get(), WM_COMMAND, kExit, 0);
  EXPECT_EQ(nullptr, startup.Get());
  shell::CMessageLoop loop;
  EXPECT_EQ(0, loop.Run());
}

TEST(ProgramShellTest, TheStartupWindowsOwnerEndsItWithoutAQuit) {
  DropQueue();
  HWND window = nullptr;
  {
    shell::CStartupWindow startup(TestStartupArgs());
    ASSERT_TRUE(startup.Create());
    window = startup.Get();
  }
  EXPECT_FALSE(IsWindow(window));
  MSG quit;
  EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// What escapes the start-up window's handling is caught at its procedure
// and logged with its own text; the message then answers 0.
TEST(ProgramShellTest, TheStartupWindowLogsWhatEscapesItsHandling) {
  DropQueue();
  ovtest::CLogCapture log;
  shell::StartupWindowArgs args = TestStartupArgs();
  args.on_message = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) -> bool {
    if (message != kOther) return false;
    SetLastError(ERROR_FILE_NOT_FOUND);
    throw std::runtime_error("the handler's own failure");
  };
  shell::CStartupWindow startup(args);
  ASSERT_TRUE(startup.Create());
  EXPECT_EQ(0, SendMessageA(startup.Get(), kOther, 0, 0));
  EXPECT_TRUE(IsWindow(startup.Get()));
  EXPECT_TRUE(
      log.Contains("ウィンドウプロシージャ コールバック致命的エラー the handler's own failure"))
      << log.Text();
}

}  // namespace
