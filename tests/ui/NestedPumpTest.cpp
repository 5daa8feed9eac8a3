// The pumps that run inside the program's loop (a modal window's loop, the
// wait for a window to go at the session's end) hand each message to the
// program's filters first, as the program's own loop does: a filter added to
// the running loop sees a message that the nested pump dispatches.
#include <gtest/gtest.h>

#include "EndSessionWaitingWindow.h"
#include "OvWindows.h"
#include "Placement.h"
#include "TestSupport.h"
#include "shell/MessageLoop.h"

namespace {

constexpr UINT kStartPump = WM_APP + 11;
constexpr UINT kMarker = WM_APP + 12;
const char kPumpWindowClass[] = "NestedPumpTestWindow";

struct PumpCase {
  const char* name;
  // Runs the nested pump over `window` until the marker's dispatch ends it.
  void (*run)(HWND window, HWND owner, const volatile bool* done);
  // What the marker's dispatch does to end the pump.
  bool destroys;
};

void RunModal(HWND window, HWND owner, const volatile bool* done) {
  lib::wfc::RunModalLoop(window, owner, done);
}
void RunEndSessionWait(HWND window, HWND, const volatile bool*) { ui::PumpUntilDestroyed(window); }

// What the window's procedure and the filter saw.
struct PumpState {
  const PumpCase* pump = nullptr;
  HWND owner = nullptr;
  volatile bool done = false;
  bool nested = false;
  bool marker_dispatched_nested = false;
  bool pump_returned = false;
};
PumpState g_state;

LRESULT CALLBACK PumpWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kStartPump) {
    g_state.nested = true;
    PostMessageA(window, kMarker, 0, 0);
    g_state.pump->run(window, g_state.owner, &g_state.done);
    g_state.nested = false;
    g_state.pump_returned = true;
    PostQuitMessage(0);
    return 0;
  }
  if (message == kMarker) {
    g_state.marker_dispatched_nested = g_state.nested;
    g_state.done = true;
    if (g_state.pump->destroys) DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

HWND CreatePumpWindow(HWND owner) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &PumpWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kPumpWindowClass;
  RegisterClassA(&wc);
  return CreateWindowExA(0, kPumpWindowClass, "nested pump", WS_POPUP, 0, 0, 40, 30, owner, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

class NestedPumpTest : public ::testing::TestWithParam<PumpCase> {};

TEST_P(NestedPumpTest, TheProgramsFiltersSeeWhatTheNestedPumpDispatches) {
  const HWND owner = CreatePumpWindow(nullptr);
  ASSERT_NE(nullptr, owner);
  const HWND window = CreatePumpWindow(owner);
  ASSERT_NE(nullptr, window);
  g_state = PumpState();
  g_state.pump = &GetParam();
  g_state.owner = owner;

  bool filter_saw_marker = false;
  shell::CMessageLoop loop;
  loop.AddFilter([&](MSG& msg) {
    if (msg.message == kMarker && g_state.nested) filter_saw_marker = true;
    return false;
  });
  PostMessageA(window, kStartPump, 0, 0);
  EXPECT_EQ(0, loop.Run());

  EXPECT_TRUE(g_state.pump_returned);
  EXPECT_TRUE(g_state.marker_dispatched_nested) << "the nested pump dispatched the marker";
  EXPECT_TRUE(filter_saw_marker) << "the program's filter saw it first";
  if (IsWindow(window)) DestroyWindow(window);
  DestroyWindow(owner);
}

INSTANTIATE_TEST_SUITE_P(Table, NestedPumpTest,
                         ::testing::Values(PumpCase{"ModalLoop", &RunModal, false},
                                           PumpCase{"EndSessionWait", &RunEndSessionWait, true}),
                         ovtest::CaseName());

}  // namespace
