// A platform call of the toolkit that fails, or a value it has no place
// for, reaches the log by name: the failure escapes a real window's
// procedure or a framework thread's body, and the barrier's line says which
// call failed and with what error, not that memory ran out. Callers that take
// the framework's failures as bad_alloc still take it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "DC.h"
#include "DIB.h"
#include "FrameworkEnvironment.h"
#include "Placement.h"
#include "Region.h"
#include "TestSupport.h"
#include "Thread.h"
#include "Window.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new wfctest::CFrameworkEnvironment);

constexpr UINT kRunCase = WM_APP + 1;

// A window handle that names no window any more.
HWND GoneWindow() {
  const HWND window = CreateWindowExA(0, "STATIC", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
  DestroyWindow(window);
  return window;
}

struct FailedCall {
  const char* name;
  std::function<void()> call;
  const char* logged;  // what the barrier's line must say
};

void PrintTo(const FailedCall& c, std::ostream* os) { *os << c.name; }

const FailedCall kCases[] = {
    {"NothingSelected", [] { lib::wfc::CMemDC().SelectObject(nullptr); }, "::SelectObjectエラー"},
    {"SaverSlotBeyondTheFour",
     [] {
       lib::wfc::CMemDC dc;
       lib::wfc::CDCStateSaver saver(dc);
       saver.SelectObject(4, GetStockObject(DEFAULT_GUI_FONT));
     },
     "CDCStateSaver::SelectObject slot 範囲外の値 4"},
    {"NegativeSaverSlot",
     [] {
       lib::wfc::CMemDC dc;
       lib::wfc::CDCStateSaver saver(dc);
       saver.SelectObject(-1, GetStockObject(DEFAULT_GUI_FONT));
     },
     "CDCStateSaver::SelectObject slot 範囲外の値 -1"},
    {"CursorThatDoesNotExist", [] { lib::wfc::LoadStandardCursor(MAKEINTRESOURCEA(1)); },
     "::LoadCursorAエラー 0x00000"},
    {"BitmapOf8Bits", [] { lib::wfc::CDIB().Create(4, 4, 8); },
     "CDIB::Create bits per pixel 範囲外の値 8"},
    {"BitmapOfNegativeWidth", [] { lib::wfc::CDIB().Create(-4, 4); },
     "::CreateDIBSectionエラー 0x"},
    {"DCOfAGoneWindow", [] { lib::wfc::CClientDC dc(GoneWindow()); }, "::GetDCエラー 0x00000578"},
    {"PaintingAGoneWindow", [] { lib::wfc::CPaintDC dc(GoneWindow()); },
     "::BeginPaintエラー 0x00000578"},
    {"CopyOfNoRegion", [] { lib::wfc::CopyRegion(nullptr); }, "::CombineRgnエラー 0x"},
    {"ChildOfAnUnknownClass",
     [] {
       lib::wfc::CreatePlainWindowA(0, "NoSuchClassOfOurs", "", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
     },
     "::CreateWindowExAエラー 0x00000583"},
    {"WideChildOfAnUnknownClass",
     [] {
       lib::wfc::CreatePlainWindowW(0, L"NoSuchClassOfOurs", L"", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
     },
     "::CreateWindowExWエラー 0x00000583"},
};

class CCaseWindow final : public lib::wfc::CWindow {
 public:
  const FailedCall* current = nullptr;

  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message != kRunCase) return CWindow::WindowProc(message, wp, lp);
    current->call();
    return 1;
  }
};

class CCaseThread final : public lib::wfc::CThread {
 public:
  explicit CCaseThread(const FailedCall& c) : _case(c) {}
  ~CCaseThread() override { Wait(INFINITE); }

 protected:
  int Run() override {
    _case.call();
    return 0;
  }

 private:
  const FailedCall& _case;
};

class FailedCallTest : public ::testing::TestWithParam<FailedCall> {};

std::string Quoted(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return all;
}

TEST_P(FailedCallTest, TheCallIsNamed) {
  const FailedCall& c = GetParam();
  // Callers that take the framework's failures still take this one, and
  // what it says names the call.
  try {
    c.call();
    ADD_FAILURE() << "nothing was thrown";
  } catch (const lib::wfc::bad_alloc& e) {
    EXPECT_NE(std::string(e.what()).find(c.logged), std::string::npos) << e.what();
  }
}

TEST_P(FailedCallTest, TheWindowProceduresLineNamesTheCall) {
  const FailedCall& c = GetParam();
  CCaseWindow window;
  window.current = &c;
  window.Create(0, nullptr, "failed call", WS_POPUP, 0, 0, 50, 50);
  ovtest::CLogCapture log;
  EXPECT_EQ(0, window.SendMessageA(kRunCase));  // the barrier returns 0
  const std::vector<std::string> errors = log.Errors();
  ASSERT_EQ(1u, errors.size()) << Quoted(errors);
  EXPECT_NE(
      errors[0].find(std::string("ウィンドウプロシージャ コールバック致命的エラー ") + c.logged),
      std::string::npos)
      << errors[0];
  window.DestroyWindow();
}

TEST_P(FailedCallTest, TheThreadsLineNamesTheCall) {
  const FailedCall& c = GetParam();
  ovtest::CLogCapture log;
  {
    CCaseThread thread(c);
    ASSERT_TRUE(thread.Start());
    ASSERT_EQ(WAIT_OBJECT_0, thread.Wait(10000));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.Handle(), &code));
    EXPECT_EQ(static_cast<DWORD>(-1), code);
  }
  const std::vector<std::string> errors = log.Errors();
  ASSERT_EQ(1u, errors.size()) << Quoted(errors);
  EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(Toolkit, FailedCallTest, ::testing::ValuesIn(kCases), ovtest::CaseName());

}  // namespace
