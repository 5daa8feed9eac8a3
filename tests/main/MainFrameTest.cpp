// The main program's frame (CMainFrame) on a real hidden window: the card
// change decoded once with the shared rule, the workers' ends as typed calls
// and the keys passed on to the owner. The windows built on the frame are
// tested with their skins in their own files.
#include <gtest/gtest.h>

#include "OvWindows.h"

#include <string>
#include <vector>

#include "CoreMessages.h"
#include "MainFrame.h"
#include "MainWindowTestSupport.h"

namespace {

// Kept at namespace scope because the frame holds this look by address, as the last test checks,
// so it has to outlive every frame.
const ui::FrameLook kLook = {{"Base", 2600}, {"CloseButton", 2601}, {}, {}, {"FrameOverlay", 2602}};

// Each of the four handlers records one line in calls, so a test compares the whole sequence,
// order included, against a vector.
class CRecordingFrame final : public mainwin::CMainFrame {
 public:
  CRecordingFrame() : CMainFrame(kLook) {}
  using CMainFrame::SetOwner;

  std::vector<std::string> calls;

 protected:
  void OnCardChange(char drive) override {
    // A zero drive is written as the character 0, so the line still shows it.
    calls.push_back(std::string("card ") + (drive ? drive : '0'));
  }
  void OnBadCardChange(WPARAM value) override {
    calls.push_back("bad " + std::to_string(static_cast<unsigned long long>(value)));
  }
  void OnWorkerDone(uint32_t result, uint32_t detail) override {
    calls.push_back("worker " + std::to_string(result) + " " + std::to_string(detail));
  }
  void OnUploadDone(uint32_t result, uint32_t detail) override {
    calls.push_back("upload " + std::to_string(result) + " " + std::to_string(detail));
  }
};

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A message-only window never shows, but it has a queue that the key test reads back.
    _owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, _owner);
    _frame.SetOwner(_owner);
    _frame.Create(0, nullptr, "main frame test", WS_POPUP, 0, 0, 40, 30, nullptr);
    ASSERT_NE(nullptr, _frame.Handle());
  }
  void TearDown() override {
    // The frame is destroyed before its owner, and Pump then runs whatever is still queued so
    // nothing reaches the next case.
    if (_frame.Handle()) _frame.DestroyWindow();
    if (_owner) DestroyWindow(_owner);
    ovtest::Pump();
  }

  HWND _owner = nullptr;
  CRecordingFrame _frame;
};

// Zero and capital letters reach OnCardChange, and every other value reaches OnBadCardChange in
// decimal: 'e' is 101, and 0x145, beyond one byte, is 325.
TEST_F(MainFrameTest, TheCardChangeIsDecodedOnceWithTheSharedRule) {
  const struct {
    WPARAM value;
    const char* call;
  } kCases[] = {
      {0, "card 0"},    {'E', "card E"}, {'Z', "card Z"},
      {'e', "bad 101"}, {'@', "bad 64"}, {0x145, "bad 325"},
  };
  const UINT sd_change = RegisterOvMessage(kMsgSDChange);
  for (const auto& c : kCases) {
    _frame.calls.clear();
    EXPECT_EQ(0, SendMessageA(_frame.Handle(), sd_change, c.value, 0));
    EXPECT_EQ(std::vector<std::string>{c.call}, _frame.calls) << c.value;
  }
}

TEST_F(MainFrameTest, AWorkersEndArrivesAsItsTypedCall) {
  // These are posted, not sent, so the calls run only during Pump and in posting order; 0x12
  // prints as 18.
  PostMessageA(_frame.Handle(), mainwin::kWorkerDone, 7, 0x12);
  PostMessageA(_frame.Handle(), mainwin::kUploadDone, 0, 3);
  ovtest::Pump();
  EXPECT_EQ((std::vector<std::string>{"worker 7 18", "upload 0 3"}), _frame.calls);
}

TEST_F(MainFrameTest, AKeyAlsoGoesToTheOwner) {
  SendMessageA(_frame.Handle(), WM_KEYDOWN, 'R', 0x130001);
  MSG msg = {};
  // PeekMessageA sees only queued messages, so finding the key here means the frame posted it to
  // the owner with both parameters unchanged.
  ASSERT_TRUE(PeekMessageA(&msg, _owner, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(static_cast<WPARAM>('R'), msg.wParam);
  EXPECT_EQ(static_cast<LPARAM>(0x130001), msg.lParam);
  EXPECT_EQ(_owner, _frame.Owner());
  EXPECT_EQ(mainwin::kFrameMessage, _frame.GetWindowMessage());
  // The addresses are compared, not the values: Look returns the very object given to the
  // constructor.
  EXPECT_EQ(&kLook, &_frame.Look());
}

}  // namespace
