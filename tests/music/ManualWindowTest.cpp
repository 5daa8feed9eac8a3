// The manual transfer window on the real skin under Xvfb, a simulated card
// and a PC folder of generated music: when it refuses to open, how its lists
// fill, sort and select, what its menus offer, the operation gate, copies and
// deletes through the real workers, card changes, posts no worker made,
// folder drags and the card tree's menu with real input, the wheel, the
// boxes of files and folders gone missing, and what closing (or the end of
// the session) keeps of the settings.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CardMaker.h"
#include "ChunkedCopy.h"
#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "CoreWindowProgram.h"
#include "ErrorMessage.h"
#include "manual/FileListViewTable.h"
#include "manual/ManualWindow.h"
#include "MessageBoxCapture.h"
#include "MessagePump.h"
#include "manual/MusicFileThreadRequest.h"
#include "MusicFileUtil.h"
#include "MusicTestSupport.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "RetryTestSupport.h"
#include "ScreenLock.h"
#include "SmallCardFolder.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "XvfbScreenshot.h"

namespace {

using musictest::MakeMp3;
using musictest::WriteFileW;
using ovmusic::CManualWindow;
using ovtest::CCoreWindowInstall;
using ovtest::CCoreWindowProgram;
using ovtest::Pump;
using ovtest::PumpUntil;

constexpr DWORD kWaitMs = 30000;
// The cases' pump: the pointer's input is dropped (the cases send what they
// mean), and a condition that holds already dispatches nothing.
constexpr unsigned kPumpCases = ovtest::kPumpCheckFirst;
// Every message, the pointer's included, goes to its window: the cases
// with real input.
constexpr unsigned kPumpAll = ovtest::kPumpPointer | ovtest::kPumpCheckFirst;

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

std::wstring BoxText(uint32_t code, uint32_t detail = 0) {
  uint32_t style = 0;
  return Widen(GetErrorMessage(code, &style, detail));
}

bool SamePathW(const std::wstring& a, const std::wstring& b) { return ovmusic::SamePath(a, b); }

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

std::wstring CodeText(uint32_t code) {
  wchar_t text[16];
  swprintf(text, 16, L"%08X", static_cast<unsigned>(code));
  return text;
}

// Posts a registered message to a window from a process of its own (the
// marker program); true once the post was made.
bool PostFromAnotherProcess(HWND window, const char* name, WPARAM wparam) {
  std::string line = FormatString(
      "\"%s%s\" --post-message %llx %s %llx", ovtest::ExecutableFolder().c_str(), OV_MARKER_EXE,
      static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), name,
      static_cast<unsigned long long>(wparam));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  DWORD code = 1;
  if (WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info.hProcess, &code);
  }
  CloseHandle(info.hProcess);
  return code == 0;
}

// The text of a tree item.
std::wstring TreeItemText(HWND tree, HTREEITEM item) {
  wchar_t text[MAX_PATH] = {};
  TVITEMW tv = {};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = MAX_PATH;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

// The shown item of a tree with that text; null when there is none.
HTREEITEM ShownTreeItem(HWND tree, const std::wstring& text) {
  for (HTREEITEM item = TreeView_GetFirstVisible(tree); item;
       item = TreeView_GetNextVisible(tree, item)) {
    if (TreeItemText(tree, item) == text) return item;
  }
  return nullptr;
}

// The screen point in the middle of a tree item's label.
POINT TreeItemPoint(HWND tree, HTREEITEM item) {
  RECT rect = {};
  TreeView_GetItemRect(tree, item, &rect, TRUE);
  POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(tree, &point);
  return point;
}

// What a scripted popup menu saw.
struct MenuSeen {
  std::vector<UINT> commands;  // in menu order, separators left out
  std::vector<bool> grayed;
};

MenuSeen ReadMenu(HMENU menu) {
  MenuSeen seen;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const UINT id = GetMenuItemID(menu, i);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;
    seen.commands.push_back(id);
    seen.grayed.push_back((GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) != 0);
  }
  return seen;
}

// The chunked copy's chunk size for one case; the default is put back after.
class CScopedChunkSize {
 public:
  explicit CScopedChunkSize(DWORD bytes) { copytest::SetChunkSize(bytes); }
  ~CScopedChunkSize() { copytest::SetChunkSize(0); }
  CScopedChunkSize(const CScopedChunkSize&) = delete;
  CScopedChunkSize& operator=(const CScopedChunkSize&) = delete;
};

// The one-core lock first: every window asks for the core, and the screen
// lock comes after it in every test program.
class CoreLockFirst {
 protected:
  ovtest::CCoreProcessLock core_lock;
};

class ManualWindowTest : public ::testing::Test, protected CoreLockFirst {
 protected:
  static void SetUpTestSuite() {
    lib::wfc::Initialize(GetModuleHandleA(nullptr), "OvMusicTest", nullptr, nullptr);
    lib::wfc::InitThread();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  static void TearDownTestSuite() {
    CoUninitialize();
    lib::wfc::TermThread();
    lib::wfc::Terminate();
  }

  void SetUp() override {
    ASSERT_TRUE(card.IsValid());
    ASSERT_TRUE(ovtest::CCardMaker().WriteCard(card.Letter(), true));
    letter = card.Letter();
    music = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(letter));
    pc = Widen(data.Root()) + L"パソコン\\音楽";
    ASSERT_TRUE(musictest::CreateFoldersW(pc));
    Store(1);
  }

  void TearDown() override {
    if (window && window->Handle()) {
      SendMessageA(window->Handle(), WM_CLOSE, 0, 0);
      Pump();
    }
    window.reset();
  }

  void Store(int type, const std::wstring& recent = std::wstring()) {
    COstrovelleConfig config;
    config.InitMusic(false);
    config.SetChargeType(type);
    config.SetMusicFolderW(pc);
    config.SetManualRecentFolderW(recent);
    ASSERT_TRUE(config.SaveMusic());
  }

  void PutPc(const std::wstring& name, const std::string& bytes = MakeMp3()) {
    ASSERT_TRUE(WriteFileW(pc + L"\\" + name, bytes));
  }
  void PutSd(const std::wstring& relative, const std::string& bytes = MakeMp3()) {
    ASSERT_TRUE(WriteFileW(music + L"\\" + relative, bytes));
  }

  ovmusic::ManualWindowHooks Hooks() {
    ovmusic::ManualWindowHooks hooks;
    hooks.play = [this](const std::wstring& file) {
      played.push_back(file);
      // As the shell fails for a type no program is registered for.
      if (no_player) SetLastError(ERROR_NO_ASSOCIATION);
      return !no_player;
    };
    hooks.properties = [this](const std::wstring& file) {
      shown.push_back(file);
      return true;
    };
    hooks.track_popup = [this](HMENU menu, POINT, HWND) {
      menus.push_back(ReadMenu(menu));
      const UINT choice = choices.empty() ? 0 : choices.front();
      if (!choices.empty()) choices.erase(choices.begin());
      return choice;
    };
    hooks.key_state = [this](int key) -> SHORT {
      return (key == VK_SHIFT && shift) || (key == VK_CONTROL && ctrl) ? SHORT(-32768) : 0;
    };
    hooks.async_key_state = [this](int key) -> SHORT {
      return key == VK_LBUTTON && left_down ? SHORT(-32768) : 0;
    };
    hooks.cursor_pos = [] { return POINT{300, 300}; };
    if (real_mouse) {
      hooks.async_key_state = nullptr;
      hooks.cursor_pos = nullptr;
    }
    hooks.core_timeout_ms = 500;
    return hooks;
  }

  // Creates the window; true when it opened.
  bool Open(char drive = 0) {
    window = std::make_unique<CManualWindow>(Hooks());
    window->SetTarget(drive ? drive : letter, nullptr);
    const bool opened = window->CreateMusicWindow();
    if (window->Handle()) {
      SetWindowPos(window->Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    return opened;
  }

  // Opens and waits until both lists are listed.
  void OpenListed() {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases))
        << window->Status();
    Pump();
  }

  int Rows(int target) { return window->Table(target).Count(); }
  std::vector<std::wstring> Names(int target) {
    const ovmusic::CFileListViewTableList table = window->Table(target);
    std::vector<std::wstring> names;
    for (int i = 0; i < table.Count(); ++i) names.push_back(table.GetColumnText(i, 0));
    return names;
  }
  int RowOf(int target, const std::wstring& name) {
    const std::vector<std::wstring> names = Names(target);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  std::vector<int> Selected(int target) {
    const ovmusic::CFileListViewTableList table = window->Table(target);
    std::vector<int> rows;
    for (int i = 0; i < table.Count(); ++i) {
      if (table.IsSelected(i)) rows.push_back(i);
    }
    return rows;
  }
  void Command(UINT id) {
    SendMessageA(window->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Pump();
  }
  void Key(UINT key) {
    SendMessageA(window->Handle(), WM_KEYDOWN, key, 0);
    Pump();
  }
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool BoxWithCode(uint32_t code) const {
    for (const auto& box : boxes.Boxes()) {
      if (Contains(box.text, CodeText(code)) || box.text == BoxText(code)) return true;
    }
    return false;
  }
  void Screenshot(const char* name) {
    RedrawWindow(window->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    std::string error;
    EXPECT_TRUE(ovtest::SaveXvfbScreenshot(name, &error)) << error;
  }

  // Moves the real pointer to a screen point with SendInput, pressing or
  // releasing the buttons named, and pumps until the input has arrived.
  static bool MouseTo(POINT at, DWORD buttons) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    if (SendInput(1, &input, sizeof input) != 1) return false;
    // The input has arrived once the pointer is there.
    if (!PumpUntil(
            [&] {
              POINT now = {};
              GetCursorPos(&now);
              return std::abs(now.x - at.x) <= 1 && std::abs(now.y - at.y) <= 1;
            },
            kWaitMs, kPumpAll))
      return false;
    return PumpUntil([] { return GetQueueStatus(QS_INPUT) == 0; }, kWaitMs, kPumpAll);
  }

  // A drag with real input: the button goes down on `from` and the pointer
  // leaves the drag threshold in the same input (a tree control waits for
  // that inside its button-down), then walks to `to`, where the button
  // comes up unless told otherwise.
  // A press where the last one was (the same item, or another the tree has
  // scrolled to the same place), within the double-click time, is a double
  // click, on which a tree control starts no drag: such a press goes a
  // little beside the last.
  static inline POINT last_press = {-1000, -1000};
  static bool RealDrag(POINT from, POINT to, bool release = true) {
    if (std::abs(from.x - last_press.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
        std::abs(from.y - last_press.y) <= GetSystemMetrics(SM_CYDOUBLECLK)) {
      from.x = last_press.x + GetSystemMetrics(SM_CXDOUBLECLK) + 1;
    }
    last_press = from;
    if (!MouseTo(from, 0)) return false;
    const POINT away = {from.x + 14, from.y + 10};
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dx = away.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    inputs[1].mi.dy = away.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    inputs[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    if (SendInput(2, inputs, sizeof(INPUT)) != 2) return false;
    if (!MouseTo(away, 0)) return false;
    for (int step = 1; step <= 6; ++step) {
      const POINT p = {away.x + (to.x - away.x) * step / 6, away.y + (to.y - away.y) * step / 6};
      if (!MouseTo(p, 0)) return false;
    }
    return !release || MouseTo(to, MOUSEEVENTF_LEFTUP);
  }
  // A key pressed and let go with real input.
  static bool RealKey(WORD key) {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    if (SendInput(2, inputs, sizeof(INPUT)) != 2) return false;
    return PumpUntil([] { return GetQueueStatus(QS_INPUT) == 0; }, kWaitMs, kPumpAll);
  }
  HWND TreeOf(int target) const { return window->GetTree(target)->Handle(); }
  // The screen point in the middle of an item of the window.
  POINT ItemCentre(int id) const {
    const RECT rect = window->ItemRect(id);
    POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(window->Handle(), &point);
    return point;
  }
  // Shows a folder on a side and waits until it is listed.
  void ShowFolder(int target, const std::wstring& folder) {
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
    window->OpenFolder(target, L"", folder);
    ASSERT_TRUE(PumpUntil(
        [&] {
          return window->Status() == 0 && SamePathW(window->GetCurrentFolder(target), folder);
        },
        kWaitMs, kPumpAll))
        << ToMultiByte(folder);
  }

  ovtest::CScreenLock screen;
  ovtest::CScopedDataRoot data;
  ovtest::CTestCard card;
  ovtest::CMessageBoxCapture boxes;
  char letter = 0;
  std::wstring music, pc;
  std::unique_ptr<CManualWindow> window;
  std::vector<std::wstring> played, shown;
  std::vector<MenuSeen> menus;
  std::vector<UINT> choices;
  bool shift = false, ctrl = false, left_down = false;
  bool no_player = false;   // playing fails as with no program for the type
  bool real_mouse = false;  // the button state and pointer are the system's
};

struct RefusalCase {
  const char* name;
  bool card;
  int core_bits;  // -1: no core window; -2: a core that never answers
  int charge_type;
  std::vector<int> answers;
  bool opens;
  uint32_t box;  // 0: none
  int saved_type;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class ManualWindowRefusalTest : public ManualWindowTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ManualWindowRefusalTest, OpensOrRefusesWithItsMessage) {
  const RefusalCase& c = GetParam();
  // The installed core, as the core-window program.
  std::optional<CCoreWindowInstall> install;
  std::optional<CCoreWindowProgram> core;
  if (c.core_bits != -1) {
    install.emplace();
    ASSERT_TRUE(install->IsValid());
    const uint32_t bits = c.core_bits < 0 ? 0 : static_cast<uint32_t>(c.core_bits);
    core.emplace(install->Core(), nullptr,
                 CCoreWindowProgram::Options{bits, false, c.core_bits == -2});
    ASSERT_NE(core->Window(), nullptr);
  }
  Store(c.charge_type);
  for (int answer : c.answers) boxes.Answer(answer);
  // A letter that is no card of the unit: the test card without its file.
  const bool opened = Open(c.card ? 0 : 'Q');
  EXPECT_EQ(opened, c.opens);
  const auto seen = boxes.Boxes();
  if (c.box == 0) {
    EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : ToMultiByte(seen.front().text));
  } else {
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().text, BoxText(c.box));
  }
  COstrovelleConfig config;
  config.LoadMusic();
  EXPECT_EQ(config.GetChargeType(), c.saved_type);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManualWindowRefusalTest,
    ::testing::Values(
        RefusalCase{"no card", false, -1, 1, {}, false, 0xFF00BB03, 1},
        RefusalCase{"no core, manual charge", true, -1, 1, {}, true, 0, 1},
        RefusalCase{"map charge bits 0x22", true, 0x22, 1, {}, false, 0xFF00BB01, 1},
        RefusalCase{"bit 0x20 alone", true, 0x20, 1, {}, false, 0xFF00BB01, 1},
        RefusalCase{"music charge while automatic", true, 0x10, 2, {IDYES}, false, 0xFF00BB00, 2},
        RefusalCase{"music charge while manual", true, 0x10, 1, {}, true, 0, 1},
        RefusalCase{"a hung core counts as busy", true, -2, 1, {}, false, 0xFF00BB01, 1},
        RefusalCase{"no charge, the user says No", true, 0, 0, {IDNO}, false, 0xFF00BB02, 0},
        RefusalCase{"no charge, the user says Yes", true, 0, 0, {IDYES}, true, 0xFF00BB02, 1},
        RefusalCase{
            "automatic, no charge running, Yes", true, 0, 2, {IDYES}, true, 0xFF00BB02, 1}));

// Another program showing a window of the core's class and title, in front
// of the installed core's or alone: only the installed core's charges lock
// the window.
struct ImpostorCase {
  const char* name;
  bool installed;  // the installed core runs behind the other program
  uint32_t installed_bits;
  uint32_t impostor_bits;
  bool opens;
  uint32_t box;  // the one box shown: the lock's, or the question to open as manual
};
void PrintTo(const ImpostorCase& c, std::ostream* os) { *os << c.name; }

const ImpostorCase kImpostorCases[] = {
    {"AMusicChargeOfAnotherProgram", false, 0, 0x10, true, 0xFF00BB02},
    {"AMapChargeOfAnotherProgram", false, 0, 0x22, true, 0xFF00BB02},
    {"TheIdleInstalledCoreBehindABusyOne", true, 0, 0x10, true, 0xFF00BB02},
    {"TheInstalledCoreChargingMusicBehindAnIdleOne", true, 0x10, 0, false, 0xFF00BB00},
    {"TheInstalledCoreChargingAMapBehindAnIdleOne", true, 0x22, 0, false, 0xFF00BB01},
};

class ManualWindowImpostorTest : public ManualWindowTest,
                                 public ::testing::WithParamInterface<ImpostorCase> {};

TEST_P(ManualWindowImpostorTest, OnlyTheInstalledCoreLocksTheWindow) {
  const ImpostorCase& c = GetParam();
  CCoreWindowInstall install;
  ASSERT_TRUE(install.IsValid());
  ovtest::CCoreBehindImpostor cores;
  ASSERT_NO_FATAL_FAILURE(cores.Start(c.installed ? install.Core() : std::string(), nullptr,
                                      {c.installed_bits}, {c.impostor_bits}));
  CCoreWindowProgram& impostor = cores.Impostor();
  CCoreWindowProgram* const core = cores.Core();
  ovtest::CLogCapture log;
  // Automatic: a music charge of the installed core locks the window too,
  // and an unlocked window asks (answered yes) to switch to manual.
  Store(2);
  boxes.Answer(IDYES);
  EXPECT_EQ(Open(), c.opens);
  const auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.front().text, BoxText(c.box));
  EXPECT_EQ(impostor.Asked(), 0);
  EXPECT_TRUE(log.Contains(
      FormatString("Coreプロセス照合失敗 PID:%u ", static_cast<unsigned>(impostor.Id()))));
  if (core) {
    EXPECT_EQ(core->Asked(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ManualWindowImpostorTest, ::testing::ValuesIn(kImpostorCases),
                         ovtest::CaseName());

TEST(ManualWindowMathTest, FreeSpaceBarAndItsShare) {
  const struct {
    const char* name;
    uint32_t total, used;
    int percent;
  } cases[] = {
      {"empty card still shows 3 %", 1000, 0, 3},
      {"half of a large card", 30000, 15000, 50},
      {"large card: used over whole hundredths of the total", 1050, 525, 52},
      {"a card of 100 MB: used x 100 / total", 100, 37, 37},
      {"a card of 50 MB", 50, 25, 50},
      {"full", 2000, 2000, 100},
      {"no card", 0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ovmusic::VolumePercent(c.total, c.used), c.percent) << c.name;
  EXPECT_EQ(ovmusic::BarWidth(352, 0), 0);
  EXPECT_EQ(ovmusic::BarWidth(352, 50), 176);
  EXPECT_EQ(ovmusic::BarWidth(352, 100), 352);
  EXPECT_EQ(ovmusic::BarWidth(352, 140), 352);
}

TEST(ManualWindowMathTest, FreeSpaceTexts) {
  const struct {
    const char* name;
    uint32_t free_mb, used_mb;
    const char *zero, *used, *free;
  } cases[] = {
      {"empty card", 0, 0, "0 MB", "0 M", "空き容量： 0 MB"},
      {"a 4 GB card", 3815, 0, "0 MB", "0 M", "空き容量： 3815 MB"},
      {"a large disk", 12000, 187373, "0 MB", "187373 M", "空き容量： 12000 MB"},
      {"beyond 31 bits", 0, 0x80000000u, "0 MB", "2147483648 M", "空き容量： 0 MB"},
  };
  for (const auto& c : cases) {
    const ovmusic::VolumeTexts texts = ovmusic::MakeVolumeTexts(c.free_mb, c.used_mb);
    EXPECT_EQ(texts.zero, c.zero) << c.name;
    EXPECT_EQ(texts.used, c.used) << c.name;
    EXPECT_EQ(texts.free, c.free) << c.name;
  }
}

TEST(ManualWindowMathTest, AMaximisedWindowStaysWithinItsMonitor) {
  const RECT monitor = {1280, 0, 2560, 1024};  // a second monitor on the right
  const struct {
    const char* name;
    SIZE size, clamped;
  } cases[] = {
      {"fits", {1280, 1024}, {1280, 1024}},
      {"smaller", {955, 600}, {955, 600}},
      {"wider and taller", {1296, 1040}, {1280, 1024}},
      {"taller only", {1000, 2048}, {1000, 1024}},
  };
  for (const auto& c : cases) {
    const SIZE got = ovmusic::ClampToMonitor(c.size, monitor);
    EXPECT_EQ(got.cx, c.clamped.cx) << c.name;
    EXPECT_EQ(got.cy, c.clamped.cy) << c.name;
  }
}

TEST(ManualWindowMathTest, OnlyWhatLiesBelowTheMusicFolderCanBeDeleted) {
  const struct {
    const char* name;
    const wchar_t* path;
    bool inside;
  } cases[] = {
      {"a folder below", L"E:\\AV\\MUSIC\\Rock", true},
      {"deeper, other case", L"e:\\av\\music\\rock\\live", true},
      {"the music folder itself", L"E:\\AV\\MUSIC", false},
      {"the music folder with a slash", L"e:\\av\\music\\", false},
      {"dot parts that climb out", L"E:\\AV\\MUSIC\\..\\MAP", false},
      {"a name that only begins alike", L"E:\\AV\\MUSICAL", false},
      {"another drive", L"F:\\AV\\MUSIC\\Rock", false},
      {"the PC", L"C:\\Users\\Music\\Rock", false},
      {"empty", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ovmusic::IsInsideCardMusicFolder(c.path, 'E'), c.inside) << c.name;
  }
}

TEST_F(ManualWindowTest, ListsFillWithSizesDatesAndTagsAndScreenshot) {
  PutPc(L"さくら.mp3", MakeMp3(L"春のアルバム", 1, 40));
  PutPc(L"あおぞら.mp3", MakeMp3(L"", -1, 8));
  PutPc(L"メモ.txt", "not music");
  PutSd(L"カード曲.mp3", MakeMp3(L"カードのアルバム", 2, 12));
  // A fixed write time: 2026-01-15 20:30 UTC.
  SYSTEMTIME utc = {2026, 1, 4, 15, 20, 30, 0, 0};
  FILETIME file{};
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &file));
  const uint64_t stamp = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  ASSERT_TRUE(musictest::SetWriteTime(pc + L"\\さくら.mp3", stamp));
  OpenListed();
  EXPECT_EQ(Names(ovmusic::kManualPC), (std::vector<std::wstring>{L"あおぞら.mp3", L"さくら.mp3"}));
  EXPECT_EQ(Names(ovmusic::kManualSD), (std::vector<std::wstring>{L"カード曲.mp3"}));
  const ovmusic::CFileListViewTableList table = window->Table(ovmusic::kManualPC);
  const int sakura = RowOf(ovmusic::kManualPC, L"さくら.mp3");
  EXPECT_EQ(table.GetColumnText(sakura, 2), L"MP3 形式サウンド");
  SYSTEMTIME local{};
  ASSERT_TRUE(ovmusic::FileTimeToLocalCalendar(file, &local));
  EXPECT_EQ(table.GetColumnText(sakura, 3), ovmusic::FormatDate(local)) << "shown in local time";
  EXPECT_EQ(window->Table(ovmusic::kManualSD).GetColumnText(0, 3), L"カードのアルバム");
  EXPECT_TRUE(window->IsCopyEnabled());
  EXPECT_GT(window->VolumeTotal(), 0u);
  EXPECT_TRUE(window->IsItemVisible(CManualWindow::kSDVolumeImage.id));
  EXPECT_NE(window->ItemText(CManualWindow::kSDVolumeVacantTextStatic.id).find("空き容量"),
            std::string::npos);
  EXPECT_TRUE(boxes.Boxes().empty());
  for (const ui::SkinItemDescriptor* d :
       {&CManualWindow::kBackGroundPCFrame, &CManualWindow::kPCFolderTreeHeader,
        &CManualWindow::kPCBackFolderButton, &CManualWindow::kCopyButtonFrame}) {
    const RECT r = window->ItemRect(d->id);
    EXPECT_TRUE(window->IsItemVisible(d->id)) << d->section;
    EXPECT_GT(r.right - r.left, 0) << d->section;
    EXPECT_GT(r.bottom - r.top, 0) << d->section;
  }
  Screenshot("music_manual_lists");
}

TEST_F(ManualWindowTest, ClicksHeadersAndRightClicksFollowTheRules) {
  for (const wchar_t* name : {L"a.mp3", L"b.mp3", L"c.mp3", L"d.mp3"}) PutPc(name);
  OpenListed();
  ui::CButtonListView* view = window->GetListView(ovmusic::kManualPC);
  ASSERT_EQ(Rows(ovmusic::kManualPC), 4);
  // A file the library cannot play, as a listing gives it.
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) {
    ovmusic::CFileListViewTable row;
    row.columns.push_back(ovmusic::TextCell(L"z.mp3"));
    row.selectable = false;
    t.Append(row);
  });
  const int broken = RowOf(ovmusic::kManualPC, L"z.mp3");
  const bool broken_playable = false;
  EXPECT_EQ(window->GetCellTextColor(view, broken, 0), 0xCC93A5u);
  EXPECT_EQ(window->GetCellIcon(view, broken, 0), broken % 2);

  window->OnClick(view, 1, ui::kListHitCell, 0, false);
  EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{1}));
  shift = true;
  window->OnClick(view, 3, ui::kListHitCell, 0, false);
  EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{1, 2, 3})) << "a range from the anchor";
  shift = false;
  ctrl = true;
  window->OnClick(view, 2, ui::kListHitCell, 0, false);
  EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{1, 3})) << "Ctrl takes one out";
  shift = true;
  window->OnClick(view, 0, ui::kListHitCell, 0, false);
  EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{0, 1, 2}))
      << "the anchor moved to row 2";
  shift = ctrl = false;
  if (!broken_playable) {
    for (bool with_ctrl : {false, true}) {
      ctrl = with_ctrl;
      window->OnClick(view, broken, ui::kListHitCell, 0, false);
      EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{0, 1, 2}))
          << "an unplayable row changes nothing";
    }
    ctrl = false;
  }

  // Header: a new column sorts ascending, the same column again reverses.
  window->OnHeaderClick(view, 0);
  EXPECT_EQ(window->GetHeaderIcon(view, 0), 4);
  EXPECT_EQ(Names(ovmusic::kManualPC).front(), L"z.mp3");
  window->OnHeaderClick(view, 0);
  EXPECT_EQ(window->GetHeaderIcon(view, 0), 3);
  EXPECT_EQ(Names(ovmusic::kManualPC).front(), L"a.mp3");
  EXPECT_EQ(window->GetHeaderIcon(view, 1), -1);

  // Right click on one of several selected rows: the selection stays, play
  // and properties are grayed, delete is grayed on the PC side.
  window->OnClick(view, 0, ui::kListHitCell, 0, false);
  ctrl = true;
  window->OnClick(view, 1, ui::kListHitCell, 0, false);
  ctrl = false;
  window->OnRightClick(view, 1, ui::kListHitCell, 0, false);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].commands, (std::vector<UINT>{ovmusic::kCmdSelectAll, ovmusic::kCmdPlay,
                                                  ovmusic::kCmdDelete, ovmusic::kCmdProperties}));
  EXPECT_EQ(menus[0].grayed, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{0, 1}));
  // An unselected row becomes the only one; play is offered and chosen.
  choices = {ovmusic::kCmdPlay};
  window->OnRightClick(view, 3, ui::kListHitCell, 0, false);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[1].grayed, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{3}));
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(Contains(played[0], L"\\d.mp3"));
  choices = {ovmusic::kCmdProperties};
  window->OnRightClick(view, 3, ui::kListHitCell, 0, false);
  ASSERT_EQ(shown.size(), 1u);
  // Select all takes every playable row; Delete does nothing on the PC.
  choices = {ovmusic::kCmdSelectAll};
  window->OnRightClick(view, 3, ui::kListHitCell, 0, false);
  EXPECT_EQ(static_cast<int>(Selected(ovmusic::kManualPC).size()), broken_playable ? 5 : 4);
  Key(VK_DELETE);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Keys: Down moves the focus and the selection.
  window->OnMouseDown(view, 0, ui::kListHitCell, 0, false);
  Key(VK_DOWN);
  EXPECT_EQ(Selected(ovmusic::kManualPC), (std::vector<int>{1}));
  shift = true;
  Key(VK_DOWN);
  shift = false;
  EXPECT_EQ(window->Table(ovmusic::kManualPC).FindFocusRow(), 2);
  // Double click plays the row.
  window->OnDoubleClick(view, 0, ui::kListHitCell, 0, false);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_TRUE(Contains(played[1], L"\\a.mp3"));
}

TEST_F(ManualWindowTest, TheCardMenuOffersDeleteOnlyWhenAllowed) {
  PutSd(L"x.mp3");
  OpenListed();
  ui::CButtonListView* view = window->GetListView(ovmusic::kManualSD);
  window->OnRightClick(view, 0, ui::kListHitCell, 0, false);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].grayed, (std::vector<bool>{false, false, false, false}));
  Screenshot("music_manual_menu_state");
}

struct GateCase {
  const char* name;
  uint32_t status;
  bool lists;    // a folder chosen in a tree is listed; Up and F5 reload
  bool changes;  // copies and deletes start
};

TEST_F(ManualWindowTest, TheStatusWordGatesEveryOperation) {
  PutPc(L"a.mp3");
  PutSd(L"b.mp3");
  ASSERT_TRUE(musictest::CreateFoldersW(music + L"\\Rock"));
  OpenListed();
  ovtest::CLogCapture log;
  const GateCase cases[] = {
      {"idle", 0, true, true},
      {"a copy runs", ovmusic::kOpCopy, false, false},
      {"a delete runs", ovmusic::kOpDelete, false, false},
      {"a copy and a listing run", ovmusic::kOpCopy | ovmusic::kOpListPC, true, false},
      {"a listing runs", ovmusic::kOpListSD, true, false},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
    window->OpenFolder(ovmusic::kManualPC, L"", pc);
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
    window->Operations().Start(c.status);
    log.Clear();
    window->ListFolder(ovmusic::kManualSD, music + L"\\Rock");
    EXPECT_EQ(log.Contains("InitializeFileList[Target:2]"), c.lists) << "listing";
    log.Clear();
    Key(VK_F5);
    // The PC tree is walked down again from the desktop on its lister's
    // thread: the listing starts once the walk is back.
    if (c.lists) {
      EXPECT_TRUE(PumpUntil([&] { return log.Contains("InitializeFileList[Target:1]"); }, kWaitMs,
                            kPumpCases))
          << "F5";
    } else {
      EXPECT_FALSE(log.Contains("InitializeFileList[Target:1]")) << "F5";
    }
    // The listings just started may still run; a listing that ended cleared
    // its bit, so the case's word is set again.
    ASSERT_TRUE(
        PumpUntil([&] { return (window->Status() & ~c.status) == 0; }, kWaitMs, kPumpCases));
    window->Operations().Start(c.status);
    window->WithTable(ovmusic::kManualSD,
                      [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
    const size_t before = boxes.Boxes().size();
    boxes.Answer(IDNO);
    window->DeleteFiles(ovmusic::kManualSD, window->GetCurrentFolder(ovmusic::kManualSD));
    EXPECT_EQ(boxes.Boxes().size() > before, c.changes) << "the delete question";
    log.Clear();
    window->CopyFiles(pc, music);
    EXPECT_EQ(log.Contains("ファイルコピー要求"), c.changes) << "copy";
    window->Operations().End(c.status);
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
    window->Operations().Start(c.status);
    log.Clear();
    Command(CManualWindow::kPCUpFolderButton.id);
    EXPECT_EQ(log.Contains("InitializeFileList[Target:1]"), c.lists) << "Up";
    ASSERT_TRUE(
        PumpUntil([&] { return (window->Status() & ~c.status) == 0; }, kWaitMs, kPumpCases));
    window->Operations().End(c.status);
  }
}

TEST_F(ManualWindowTest, CopiesWithAndWithoutASelection) {
  PutPc(L"一曲目.mp3");
  PutPc(L"二曲目.mp3");
  OpenListed();
  ovtest::CLogCapture log;
  // One file chosen: it goes into the card folder shown.
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectRow(0); });
  const std::wstring first = Names(ovmusic::kManualPC)[0];
  // Sent, not pumped: the state while the worker copies.
  SendMessageA(window->Handle(), WM_COMMAND, MAKEWPARAM(CManualWindow::kCopyButton.id, 0), 0);
  EXPECT_TRUE(window->Status() & ovmusic::kOpCopy);
  EXPECT_FALSE(window->IsCopyEnabled());
  EXPECT_FALSE(window->IsItemEnabled(CManualWindow::kPCFileListView.id)) << "both sides wait";
  EXPECT_FALSE(window->IsItemEnabled(CManualWindow::kSDFileListView.id));
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\" + first));
  EXPECT_EQ(Names(ovmusic::kManualSD), (std::vector<std::wstring>{first}))
      << "the card side reloaded";
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, BoxText(0xFF00BB0C));
  // Nothing chosen: the whole folder goes into a card folder of its name.
  window->WithTable(ovmusic::kManualPC,
                    [](ovmusic::CFileListViewTableList& t) { t.ClearSelection(); });
  Command(CManualWindow::kCopyButton.id);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\音楽\\一曲目.mp3"));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\音楽\\二曲目.mp3"));
  EXPECT_TRUE(SamePathW(window->GetCurrentFolder(ovmusic::kManualSD), music + L"\\音楽"));
  EXPECT_TRUE(window->IsCopyEnabled());
  // A file gone since it was listed stops the copy before anything is made.
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
  ASSERT_TRUE(DeleteFileW((pc + L"\\二曲目.mp3").c_str()));
  log.Clear();
  Command(CManualWindow::kCopyButton.id);
  EXPECT_EQ(window->Status(), 0u);
  EXPECT_FALSE(log.Contains("ファイルコピー要求"));
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_TRUE(Contains(boxes.Boxes()[2].text, L"二曲目.mp3は存在しないファイルです。"));
  EXPECT_TRUE(Contains(boxes.Boxes()[2].text, L"FF00BB19"));
}

TEST_F(ManualWindowTest, CopyResultsShowTheirMessages) {
  OpenListed();
  const struct {
    const char* name;
    bool result;
    DWORD word;
    DWORD system;
    uint32_t code;
  } cases[] = {
      {"done", true, 0, 0, 0xFF00BB0C},
      {"card full", false, 39, ERROR_DISK_FULL, 0xFF00BB10},
      {"5000 files", false, 5, 0, 0xFF00BB11},
      {"300 folders", false, 6, 0, 0xFF00BB12},
      {"some files failed", false, 7, 5, 0xFF00BB0F},
      {"card missing", false, 0, ERROR_NOT_READY, 0xFF00BB0F},
  };
  for (const auto& c : cases) {
    const size_t before = boxes.Boxes().size();
    for (bool folder : {false, true}) {
      window->Operations().Start(ovmusic::kOpCopy);
      std::unique_ptr<ovmusic::CMusicFileThreadRequest> request;
      if (folder) {
        request =
            std::make_unique<ovmusic::CMusicFileThreadRequestCopyFolder>(pc, music + L"\\音楽");
      } else {
        request = std::make_unique<ovmusic::CMusicFileThreadRequestCopyFiles>(
            pc, music, std::vector<std::wstring>{L"a.mp3"});
      }
      request->result = c.result;
      request->error_code = c.word;
      request->system_error = c.system;
      window->OnCopyResult(std::move(request));
      EXPECT_EQ(window->Status() & ovmusic::kOpCopy, 0u) << c.name;
    }
    const auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), before + 2) << c.name;
    EXPECT_TRUE(BoxWithCode(c.code)) << c.name;
    EXPECT_EQ(seen[before].text, seen[before + 1].text) << c.name;
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  }
}

TEST_F(ManualWindowTest, DeletesAskAndReportWhatHappened) {
  PutSd(L"残す.mp3");
  PutSd(L"消す.mp3");
  PutSd(L"開いたまま.mp3");
  OpenListed();
  const auto select = [&](const std::wstring& name) {
    const int row = RowOf(ovmusic::kManualSD, name);
    window->WithTable(ovmusic::kManualSD, [row](ovmusic::CFileListViewTableList& t) {
      t.ClearSelection();
      t.SelectRow(row);
    });
  };
  // No: nothing changes, the word stays 0.
  select(L"消す.mp3");
  boxes.Answer(IDNO);
  window->OnMouseDown(window->GetListView(ovmusic::kManualSD), 0, ui::kListHitCell, 0, false);
  Key(VK_DELETE);
  EXPECT_EQ(window->Status(), 0u);
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\消す.mp3"));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, BoxText(0xFF00BB08));
  // Yes: the file goes, the list is read again.
  boxes.Answer(IDYES);
  choices = {ovmusic::kCmdDelete};
  window->OnRightClick(window->GetListView(ovmusic::kManualSD),
                       RowOf(ovmusic::kManualSD, L"消す.mp3"), ui::kListHitCell, 0, false);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\消す.mp3"));
  EXPECT_EQ(RowOf(ovmusic::kManualSD, L"消す.mp3"), -1);
  EXPECT_EQ(boxes.Boxes().back().text, BoxText(0xFF00BB09));
  // A file held open cannot go: the failure is told.
  HANDLE held = CreateFileW((music + L"\\開いたまま.mp3").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  select(L"開いたまま.mp3");
  boxes.Answer(IDYES);
  Key(VK_DELETE);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  CloseHandle(held);
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\開いたまま.mp3"));
  EXPECT_TRUE(BoxWithCode(0xFF00BB0B));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\残す.mp3"));
}

TEST_F(ManualWindowTest, TheDeleteGuardsKeepTheMusicFolderAndThePC) {
  PutPc(L"pc.mp3");
  PutSd(L"Rock\\r.mp3");
  OpenListed();
  ovtest::CLogCapture log;
  const std::wstring lower_music =
      std::wstring(1, static_cast<wchar_t>(std::tolower(letter))) + L":\\av\\music";
  for (const std::wstring& folder :
       {music, lower_music, lower_music + L"\\", music + L"\\Rock\\..", pc}) {
    window->DeleteFolder(folder);
    EXPECT_EQ(window->Status(), 0u) << ToMultiByte(folder);
  }
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
  window->DeleteFiles(ovmusic::kManualPC, pc);
  window->WithTable(ovmusic::kManualSD, [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
  window->DeleteFiles(ovmusic::kManualSD, pc);
  EXPECT_EQ(window->Status(), 0u);
  EXPECT_TRUE(boxes.Boxes().empty()) << "not even asked";
  EXPECT_FALSE(log.Contains("削除要求"));
  EXPECT_TRUE(musictest::FileExistsW(pc + L"\\pc.mp3"));
  // A folder below the music folder is deleted after the question.
  boxes.Answer(IDYES);
  window->DeleteFolder(lower_music + L"\\rock");
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_EQ(GetFileAttributesW((music + L"\\Rock").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(music.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A folder link on the card (to a PC folder, as a user or a program may
// make one) is never deleted, nor a folder behind it; the PC files stay.
TEST_F(ManualWindowTest, AFolderLinkOnTheCardIsNotDeleted) {
  ovtest::CTempDir pc_side;
  const std::wstring outside = Widen(pc_side.Path()) + L"outside";
  ASSERT_TRUE(WriteFileW(outside + L"\\keep.mp3", MakeMp3()));
  ASSERT_TRUE(WriteFileW(outside + L"\\inner\\keep2.mp3", MakeMp3()));
  PutSd(L"Rock\\r.mp3");
  const std::string link = ToMultiByte(music + L"\\Linked");
  if (!ovtest::MakeFolderLink(link, ToMultiByte(outside))) GTEST_SKIP() << "no folder links here";
  // Gone before its target: a link whose target is gone cannot be reached.
  const struct LinkGuard {
    std::string path;
    ~LinkGuard() { ovtest::RemoveFolderLink(path); }
  } guard{link};
  OpenListed();
  ovtest::CLogCapture log;
  boxes.Answer(IDYES);
  boxes.Answer(IDYES);
  for (const std::wstring& folder : {music + L"\\Linked", music + L"\\Linked\\inner"}) {
    window->DeleteFolder(folder);
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  }
  EXPECT_TRUE(musictest::FileExistsW(outside + L"\\keep.mp3"));
  EXPECT_TRUE(musictest::FileExistsW(outside + L"\\inner\\keep2.mp3"));
  EXPECT_FALSE(log.Contains("削除要求"));
  ASSERT_EQ(boxes.Boxes().size(), 2u) << "no question, the refusal each time";
  for (const auto& box : boxes.Boxes()) {
    EXPECT_EQ(box.text, BoxText(0xFF00BB0B, ERROR_ACCESS_DENIED));
  }
  // A plain folder beside it still goes.
  boxes.Answer(IDYES);
  window->DeleteFolder(music + L"\\Rock");
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_EQ(GetFileAttributesW((music + L"\\Rock").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ManualWindowTest, PlayingWithNoProgramForTheTypeSaysSo) {
  PutPc(L"a.mp3");
  OpenListed();
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectRow(0); });
  window->PlayFile(ovmusic::kManualPC, pc);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(boxes.Boxes().empty()) << "a player started: nothing to say";
  no_player = true;
  window->PlayFile(ovmusic::kManualPC, pc);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, BoxText(0xFF00BB14, ERROR_NO_ASSOCIATION));
  EXPECT_TRUE(Contains(boxes.Boxes()[0].text, L"音楽ファイルを再生できません。"));
  EXPECT_EQ(boxes.Boxes()[0].owner, window->Handle());
}

// A copy cut off by the card's removal leaves "<name>.TMP": the next copy
// into that folder removes it, and so does the card's return.
TEST_F(ManualWindowTest, TemporaryFilesOfCutCopiesGo) {
  PutPc(L"a.mp3");
  PutSd(L"Rock\\old.mp3.TMP", "cut off");
  PutSd(L"Rock\\notes.TMP", "the user's");
  ASSERT_TRUE(musictest::CreateFoldersW(music + L"\\Pop"));
  OpenListed();
  window->OpenFolder(ovmusic::kManualSD, L"", music + L"\\Rock");
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
  Command(CManualWindow::kCopyButton.id);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Rock\\a.mp3"));
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\Rock\\old.mp3.TMP"));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Rock\\notes.TMP")) << "not a copy's";

  // The card goes while a copy into Pop runs: the copy fails, its file stays.
  const UINT change = RegisterWindowMessageA("OVEVSDChange");
  SendMessageA(window->Handle(), change, 0, 0);
  auto cut = std::make_unique<ovmusic::CMusicFileThreadRequestCopyFiles>(
      pc, music + L"\\Pop", std::vector<std::wstring>{L"a.mp3"});
  cut->result = false;
  cut->system_error = ERROR_PATH_NOT_FOUND;
  window->Operations().Start(ovmusic::kOpCopy);
  window->OnCopyResult(std::move(cut));
  PutSd(L"Pop\\a.mp3.TMP", "cut off");
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Pop\\a.mp3.TMP"));
  // The card is back.
  SendMessageA(window->Handle(), change, static_cast<WPARAM>(letter), 0);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\Pop\\a.mp3.TMP"));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Rock\\notes.TMP"));
}

// The same with the real copy: the card's folder vanishes while a large file
// is written into it, the copy fails and its ".TMP" stays on the card; once
// the card is back, the window removes it.
TEST_F(ManualWindowTest, ACardPulledOutDuringACopyLeavesNothingOnceBack) {
  // Small chunks keep the copy writing long after its first percent is on
  // the card, so the card's folder goes while the copy runs, every time.
  const CScopedChunkSize chunks(4096);
  const std::string song = MakeMp3(L"", -1, 40);
  std::string big;
  while (big.size() < 48u * 1024 * 1024) big += song;
  PutPc(L"big.mp3", big);
  ASSERT_TRUE(musictest::CreateFoldersW(music + L"\\Pop"));
  OpenListed();
  window->OpenFolder(ovmusic::kManualSD, L"", music + L"\\Pop");
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
  SendMessageA(window->Handle(), WM_COMMAND, MAKEWPARAM(CManualWindow::kCopyButton.id, 0), 0);
  // Real progress: a percent of the file written into the card's folder.
  ASSERT_TRUE(PumpUntil([&] { return window->Progress() > 0 || window->Status() == 0; }, kWaitMs,
                        kPumpCases));
  ASSERT_NE(window->Status(), 0u) << "the copy is still under way";
  ASSERT_TRUE(musictest::FileExistsW(music + L"\\Pop\\big.mp3.TMP"));
  const std::string pop = ToMultiByte(music + L"\\Pop");
  ASSERT_TRUE(ovtest::MoveHostFolder(pop, pop + ".away"));
  const UINT change = RegisterWindowMessageA("OVEVSDChange");
  SendMessageA(window->Handle(), change, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Pop.away\\big.mp3.TMP"))
      << "the cut-off copy stays in the folder that went";
  EXPECT_TRUE(BoxWithCode(0xFF00BB0F));
  ASSERT_TRUE(ovtest::MoveHostFolder(pop + ".away", pop));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Pop\\big.mp3.TMP"));
  SendMessageA(window->Handle(), change, static_cast<WPARAM>(letter), 0);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\Pop\\big.mp3.TMP"));
  Screenshot("music_manual_card_back_after_cut_copy");
}

TEST_F(ManualWindowTest, ForgedAndStaleResultsAreDropped) {
  PutPc(L"a.mp3");
  OpenListed();
  const UINT message = RegisterWindowMessageA(ovmusic::kMsgMusicManual);
  // A post no worker made, of every kind, with a made-up pointer.
  for (WPARAM kind : {1, 2, 4, 6, 7}) {
    PostMessageA(window->Handle(), message, kind, 0x12345678);
    PostMessageA(window->Handle(), message, kind, 0);
  }
  Pump();
  EXPECT_EQ(window->Status(), 0u);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Rows(ovmusic::kManualPC), 1);
  // A batch of a folder no longer shown is thrown away.
  auto stale = std::make_unique<ovmusic::CMusicFileThreadRequestGetFileList>(ovmusic::kManualPC,
                                                                             pc + L"\\..", 1000);
  stale->last_batch = true;
  stale->first_batch = true;
  window->OnFileListResult(std::move(stale));
  EXPECT_EQ(Rows(ovmusic::kManualPC), 1);
}

TEST_F(ManualWindowTest, AThousandFiveHundredFilesShowAThousandRows) {
  const std::string song = MakeMp3();
  for (int i = 0; i < 1500; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"曲%04d.mp3", i);
    PutPc(name, song);
  }
  OpenListed();
  EXPECT_EQ(Rows(ovmusic::kManualPC), 1000);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(Contains(boxes.Boxes()[0].text, L"上限(1000件)"));
  EXPECT_TRUE(Contains(boxes.Boxes()[0].text, L"1000件まで表示"));
  EXPECT_TRUE(Contains(boxes.Boxes()[0].text, L"FF00BB04"));
}

TEST_F(ManualWindowTest, CardRemovedAndBack) {
  PutSd(L"x.mp3");
  OpenListed();
  // A point of the copy button's own picture, clear of its caption.
  const RECT copy = window->FindItem(CManualWindow::kCopyButton.id)->Rect();
  const auto copy_pixel = [&] {
    return window->BackBuffer()->GetPixel(copy.left + 6, (copy.top + copy.bottom) / 2);
  };
  const COLORREF enabled = copy_pixel();
  const UINT change = RegisterWindowMessageA("OVEVSDChange");
  SendMessageA(window->Handle(), change, 0, 0);
  Pump();
  // Faded while disabled, and no darker for being drawn again and again.
  const COLORREF disabled = copy_pixel();
  EXPECT_NE(disabled, enabled);
  for (int i = 0; i < 3; ++i) {
    SendMessageA(window->Handle(), change, 0, 0);
    window->InvalidateItemRect(copy.left, copy.top, copy.right, copy.bottom, false);
  }
  EXPECT_EQ(copy_pixel(), disabled);
  EXPECT_TRUE(window->IsItemVisible(CManualWindow::kSDFrameOverlay.id));
  EXPECT_FALSE(window->IsCopyEnabled());
  EXPECT_FALSE(window->IsItemEnabled(CManualWindow::kSDFileListView.id));
  EXPECT_EQ(window->VolumeTotal(), 0u);
  EXPECT_FALSE(window->IsItemVisible(CManualWindow::kSDVolumeImage.id));
  Screenshot("music_manual_no_card");
  // A value that is neither 0 nor a capital letter is no notice, from any
  // process: not the letter in a wider word, nor the small letter.
  const WPARAM letter_value = static_cast<unsigned char>(letter);
  for (WPARAM value : {WPARAM{0x1234}, 0x100 | letter_value, 0x10000 | letter_value,
                       static_cast<WPARAM>(std::tolower(letter))}) {
    EXPECT_TRUE(PostFromAnotherProcess(window->Handle(), "OVEVSDChange", value))
        << std::hex << value;
    Pump();
    EXPECT_EQ(window->Drive(), 0) << std::hex << value;
    EXPECT_TRUE(window->IsItemVisible(CManualWindow::kSDFrameOverlay.id)) << std::hex << value;
  }
  SendMessageA(window->Handle(), change, static_cast<WPARAM>(letter), 0);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_FALSE(window->IsItemVisible(CManualWindow::kSDFrameOverlay.id));
  EXPECT_TRUE(window->IsCopyEnabled());
  EXPECT_EQ(copy_pixel(), enabled);
  EXPECT_EQ(Names(ovmusic::kManualSD), (std::vector<std::wstring>{L"x.mp3"}));
  EXPECT_TRUE(boxes.Boxes().empty());
  Screenshot("music_manual_card_back");
}

// The progress bar grows and shrinks inside the copy band: each step draws
// the bar's old and new places only, and the band's frame, the copy button
// and the bar's frame beside it stay drawn in the buffer.
TEST_F(ManualWindowTest, ProgressStepsKeepTheCopyBandDrawn) {
  OpenListed();
  lib::wfc::CDIB& back = *window->BackBuffer();
  const RECT bar = window->FindItem(CManualWindow::kCopyProgressImage.id)->Rect();
  const RECT button = window->FindItem(CManualWindow::kCopyButton.id)->Rect();
  const RECT band = window->FindItem(CManualWindow::kCopyButtonFrame.id)->Rect();
  const int middle = (bar.top + bar.bottom) / 2;
  const POINT kept[] = {{button.left + 6, (button.top + button.bottom) / 2},
                        {band.left + 2, band.top + 2},
                        {band.right - 3, (band.top + band.bottom) / 2},
                        {bar.left - 1, middle},
                        {bar.right, middle}};
  std::vector<COLORREF> before;
  for (const POINT& p : kept) before.push_back(back.GetPixel(p.x, p.y));
  const COLORREF empty = back.GetPixel(bar.left + 10, middle);
  const UINT manual = RegisterWindowMessageA(ovmusic::kMsgMusicManual);
  const int full = bar.right - bar.left;
  for (int percent : {40, 80, 20}) {
    SendMessageA(window->Handle(), manual, ovmusic::kMusicManualProgress, percent);
    EXPECT_EQ(window->Progress(), percent);
    const int end = bar.left + full * percent / 100;
    EXPECT_NE(back.GetPixel(end - 3, middle), empty) << percent << "%: the bar is drawn";
    EXPECT_EQ(back.GetPixel(end + 3, middle), empty) << percent << "%: and no further";
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(back.GetPixel(kept[i].x, kept[i].y), before[i])
          << percent << "% at " << kept[i].x << "," << kept[i].y;
  }
  SendMessageA(window->Handle(), manual, ovmusic::kMusicManualProgress, 0);
  EXPECT_EQ(back.GetPixel(bar.left + 10, middle), empty);
}

TEST_F(ManualWindowTest, ClosingKeepsSettingsSavedSinceAndTheRecentFolder) {
  PutPc(L"a.mp3");
  OpenListed();
  // The settings window saves another music folder while this one is open.
  const std::wstring other = Widen(data.Root()) + L"別の音楽";
  COstrovelleConfig config;
  config.LoadMusic();
  config.SetMusicFolderW(other);
  config.SetChargeType(2);
  ASSERT_TRUE(config.SaveMusic());
  SendMessageA(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window->Handle(), nullptr);
  COstrovelleConfig after;
  after.LoadMusic();
  EXPECT_EQ(after.GetMusicFolderW(), other);
  EXPECT_EQ(after.GetChargeType(), 2);
  EXPECT_TRUE(SamePathW(after.GetManualRecentFolderW(), pc));
}

TEST_F(ManualWindowTest, ClosingDuringACopyLeavesNoTemporaryFile) {
  // Large enough that the copy is still running when the window closes.
  const std::string song = MakeMp3(L"", -1, 40);
  std::string big;
  while (big.size() < 48u * 1024 * 1024) big += song;
  PutPc(L"大きい.mp3", big);
  OpenListed();
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
  // The copy's end is a message to the window: until it is handled the copy
  // counts as running, however quickly the worker is done.
  SendMessageA(window->Handle(), WM_COMMAND, MAKEWPARAM(CManualWindow::kCopyButton.id, 0), 0);
  ASSERT_TRUE(window->Status() & ovmusic::kOpCopy);
  ASSERT_TRUE(PumpUntil([&] { return window->Progress() > 0 || window->Status() == 0; }, kWaitMs,
                        kPumpCases));
  Screenshot("music_manual_copying");
  SendMessageA(window->Handle(), WM_CLOSE, 0, 0);
  window.reset();
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((music + L"\\*.TMP").c_str(), &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file stayed";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST_F(ManualWindowTest, DraggingAPCFileOntoTheCardListCopiesIt) {
  PutPc(L"ドラッグ.mp3");
  PutPc(L"残る.mp3");
  OpenListed();
  const HWND hwnd = window->Handle();
  ui::CButtonListView* pc_view = window->GetListView(ovmusic::kManualPC);
  const int row = RowOf(ovmusic::kManualPC, L"ドラッグ.mp3");
  const RECT cell = pc_view->CellRect(row, 0);
  const POINT from = {pc_view->X() + (cell.left + cell.right) / 2,
                      pc_view->Y() + (cell.top + cell.bottom) / 2};
  const RECT target = window->ItemRect(CManualWindow::kSDFileListView.id);
  const POINT to = {(target.left + target.right) / 2, (target.top + target.bottom) / 2};
  const auto mouse = [&](UINT message, POINT p, WPARAM keys) {
    SendMessageA(hwnd, message, keys, MAKELPARAM(p.x, p.y));
  };
  left_down = true;
  mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
  for (int step = 1; step <= 8; ++step) {
    const POINT p = {from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8};
    mouse(WM_MOUSEMOVE, p, MK_LBUTTON);
  }
  EXPECT_TRUE(window->FileDragging());
  EXPECT_EQ(GetCursor(), window->Cursor(2)) << "the drop is allowed over the card list";
  left_down = false;
  mouse(WM_LBUTTONUP, to, 0);
  EXPECT_FALSE(window->FileDragging());
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\ドラッグ.mp3"));
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\残る.mp3")) << "only the dragged row";
  EXPECT_TRUE(BoxWithCode(0xFF00BB0C));
  // A drag started in the card list never becomes a file drag.
  ui::CButtonListView* sd_view = window->GetListView(ovmusic::kManualSD);
  const RECT sd_cell = sd_view->CellRect(0, 0);
  const POINT sd_from = {sd_view->X() + sd_cell.left + 20, sd_view->Y() + sd_cell.top + 5};
  left_down = true;
  mouse(WM_LBUTTONDOWN, sd_from, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, POINT{sd_from.x + 40, sd_from.y - 200}, MK_LBUTTON);
  EXPECT_FALSE(window->FileDragging());
  left_down = false;
  mouse(WM_LBUTTONUP, POINT{sd_from.x + 40, sd_from.y - 200}, 0);
  Pump();
  EXPECT_EQ(window->Status(), 0u);
}

// The caption's right-click menu offers what the window's state allows and
// its choice arrives as a system command; maximised, the window fills its
// monitor and no more, with the restore button in place of maximise.
TEST_F(ManualWindowTest, TheCaptionMenuMaximisesAndRestoresWithinTheMonitor) {
  OpenListed();
  const HWND hwnd = window->Handle();
  RECT before = {};
  GetWindowRect(hwnd, &before);
  const auto caption_menu = [&](UINT choice) {
    choices = {choice};
    SendMessageA(hwnd, WM_NCRBUTTONUP, HTCAPTION, MAKELPARAM(before.left + 40, before.top + 10));
    Pump();
    EXPECT_TRUE(PumpUntil([&] { return choices.empty(); }, kWaitMs, kPumpCases));
  };
  const auto grayed = [&](UINT command) {
    const MenuSeen& seen = menus.back();
    for (size_t i = 0; i < seen.commands.size(); ++i)
      if (seen.commands[i] == command) return static_cast<int>(seen.grayed[i]);
    return -1;  // not in the menu
  };
  caption_menu(SC_MAXIMIZE);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(grayed(SC_RESTORE), 1);
  EXPECT_EQ(grayed(SC_MAXIMIZE), 0);
  EXPECT_EQ(grayed(SC_MOVE), 0);
  EXPECT_EQ(grayed(SC_SIZE), 1);
  EXPECT_EQ(grayed(SC_MINIMIZE), 0);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(hwnd) != FALSE; }, kWaitMs, kPumpCases));
  Pump();
  EXPECT_TRUE(window->IsItemVisible(CManualWindow::kRestoreButton.id));
  EXPECT_FALSE(window->IsItemVisible(CManualWindow::kMaximizeButton.id));
  const HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoA(monitor, &info));
  // The layout follows the clamped size: the card plate's right edge lies
  // on the monitor.
  const RECT plate = window->ItemRect(CManualWindow::kBackGroundSDFrame.id);
  EXPECT_LE(plate.right, info.rcMonitor.right - info.rcMonitor.left);
  EXPECT_GT(plate.right, (before.right - before.left)) << "laid out wider than before";
  Screenshot("music_manual_maximised");

  caption_menu(SC_RESTORE);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(grayed(SC_RESTORE), 0);
  EXPECT_EQ(grayed(SC_MAXIMIZE), 1);
  EXPECT_EQ(grayed(SC_MOVE), 1);
  EXPECT_EQ(grayed(SC_SIZE), 1);
  EXPECT_EQ(grayed(SC_MINIMIZE), 0);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(hwnd) == FALSE; }, kWaitMs, kPumpCases));
  Pump();
  EXPECT_FALSE(window->IsItemVisible(CManualWindow::kRestoreButton.id));
  EXPECT_TRUE(window->IsItemVisible(CManualWindow::kMaximizeButton.id));
  RECT after = {};
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

  // Dismissed: nothing happens.
  caption_menu(0);
  EXPECT_FALSE(IsZoomed(hwnd));
}

// A copy that runs out of card space for real (a small tmpfs), met either
// by the free space asked before a file (the whole card is small: room for
// one file and the spare megabyte the copy keeps free, not two) or by the
// copy's own write (only the music folder is small, so the card's free
// space still shows room): the card-full message either way, the file that
// fitted complete, nothing of the one that did not, no temporary file and
// no retry of a copy that cannot find room. The message is the same either
// way: the platform's error of the copy that met the full card adds nothing.
struct ManualFullCardCase {
  std::string name;
  bool whole_card;
  int kilobytes;
};

void PrintTo(const ManualFullCardCase& c, std::ostream* out) { *out << c.name; }

class ManualWindowFullCardTest : public ManualWindowTest,
                                 public ::testing::WithParamInterface<ManualFullCardCase> {};

TEST_P(ManualWindowFullCardTest, ACopyThatFillsTheCardStopsCleanly) {
  const ManualFullCardCase& c = GetParam();
  const std::string song = MakeMp3(L"", -1, 40);
  std::string big;
  while (big.size() < 700u * 1024) big += song;
  PutPc(L"一曲目.mp3", big);
  PutPc(L"二曲目.mp3", big);
  ASSERT_TRUE(musictest::CreateFoldersW(music));
  ovtest::CSmallCardFolder small(c.whole_card ? Widen(card.Root()) : music, c.kilobytes);
  if (!small.Mounted()) GTEST_SKIP() << "no small card: " << small.Why();
  if (c.whole_card) {
    card.Empty();
    ASSERT_TRUE(ovtest::CCardMaker().WriteCard(letter, true));
    ASSERT_TRUE(musictest::CreateFoldersW(music));
  }
  OpenListed();
  ovtest::CPauseRecorder pauses;
  window->WithTable(ovmusic::kManualPC, [](ovmusic::CFileListViewTableList& t) { t.SelectAll(); });
  window->CopyFiles(window->GetCurrentFolder(ovmusic::kManualPC),
                    window->GetCurrentFolder(ovmusic::kManualSD));
  ASSERT_TRUE(window->Status() & ovmusic::kOpCopy);
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
  // The same message whichever met the full card.
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().back().text, BoxText(0xFF00BB10)) << "the card-full message";
  EXPECT_EQ(pauses.Pauses(), std::vector<DWORD>{}) << "a full card is not tried again";
  std::vector<std::wstring> on_card;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((music + L"\\*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    on_card.push_back(name);
    EXPECT_EQ(found.nFileSizeLow, big.size()) << "a cut file: " << ToMultiByte(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_EQ(on_card, (std::vector<std::wstring>{L"一曲目.mp3"}))
      << "the first file fits, the second does not, no temporary file";
  // The card side is listed again and shows what arrived.
  EXPECT_EQ(Names(ovmusic::kManualSD), (std::vector<std::wstring>{L"一曲目.mp3"}));
  if (c.whole_card) Screenshot("music_manual_card_full");
}

INSTANTIATE_TEST_SUITE_P(Cases, ManualWindowFullCardTest,
                         ::testing::Values(ManualFullCardCase{"TheRoomCheckMeetsIt", true, 2048},
                                           ManualFullCardCase{"TheCopyMeetsIt", false, 1024}),
                         ovtest::CaseName());

// The same drag with real input: SendInput moves the pointer and presses
// the button, and the window sees only what the system delivers.
TEST_F(ManualWindowTest, ARealMouseDragCopiesAPCFileOntoTheCard) {
  PutPc(L"マウス.mp3");
  PutPc(L"置いたまま.mp3");
  real_mouse = true;
  OpenListed();
  const HWND hwnd = window->Handle();
  ASSERT_TRUE(screen.MakeActive(hwnd));
  ui::CButtonListView* pc_view = window->GetListView(ovmusic::kManualPC);
  const int row = RowOf(ovmusic::kManualPC, L"マウス.mp3");
  ASSERT_GE(row, 0);
  const RECT cell = pc_view->CellRect(row, 0);
  POINT from = {pc_view->X() + (cell.left + cell.right) / 2,
                pc_view->Y() + (cell.top + cell.bottom) / 2};
  const RECT target = window->ItemRect(CManualWindow::kSDFileListView.id);
  POINT to = {(target.left + target.right) / 2, (target.top + target.bottom) / 2};
  ClientToScreen(hwnd, &from);
  ClientToScreen(hwnd, &to);
  ASSERT_TRUE(MouseTo(from, 0));
  ASSERT_TRUE(MouseTo(from, MOUSEEVENTF_LEFTDOWN));
  for (int step = 1; step <= 8; ++step) {
    ASSERT_TRUE(MouseTo(
        POINT{from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8}, 0));
  }
  EXPECT_TRUE(window->FileDragging());
  ASSERT_TRUE(MouseTo(to, MOUSEEVENTF_LEFTUP));
  EXPECT_TRUE(PumpUntil([&] { return !window->FileDragging(); }, kWaitMs, kPumpAll));
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0 && !boxes.Boxes().empty(); }, kWaitMs,
                        kPumpAll));
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\マウス.mp3"));
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\置いたまま.mp3")) << "only the dragged row";
  EXPECT_TRUE(BoxWithCode(0xFF00BB0C));
  EXPECT_NE(RowOf(ovmusic::kManualSD, L"マウス.mp3"), -1) << "the card list shows it";
}

// A shown tooltip window of the thread (lParam: where it goes).
BOOL CALLBACK FindShownTip(HWND candidate, LPARAM found) {
  char name[64] = {};
  GetClassNameA(candidate, name, sizeof name);
  if (lstrcmpiA(name, TOOLTIPS_CLASSA) == 0 && IsWindowVisible(candidate)) {
    *reinterpret_cast<HWND*>(found) = candidate;
    return FALSE;
  }
  return TRUE;
}

// The copy button's hint: the pointer rests on the button (real input) and
// the tooltip shows its text, painted in the system's hint colours. The
// pixels are read through Wine's own screen: on Xvfb the X window of a
// tooltip stays black although Wine has painted it (see the screenshot).
TEST_F(ManualWindowTest, TheCopyButtonsHintShowsWhenThePointerRests) {
  real_mouse = true;
  OpenListed();
  const HWND hwnd = window->Handle();
  ASSERT_TRUE(screen.MakeActive(hwnd));
  ASSERT_TRUE(window->IsCopyEnabled());
  const RECT button = window->ItemRect(CManualWindow::kCopyButton.id);
  POINT beside = {button.left - 30, (button.top + button.bottom) / 2};
  POINT on = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  ClientToScreen(hwnd, &beside);
  ClientToScreen(hwnd, &on);
  ASSERT_TRUE(MouseTo(beside, 0));
  ASSERT_TRUE(MouseTo(on, 0));
  HWND tip = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        EnumThreadWindows(GetCurrentThreadId(), &FindShownTip, reinterpret_cast<LPARAM>(&tip));
        return tip != nullptr;
      },
      kWaitMs, kPumpAll))
      << "no hint";
  // Every item is a tool of the window; the text is the item's under the
  // pointer, asked for when the tip shows.
  char text[256] = {};
  TOOLINFOA tool = {};
  tool.cbSize = sizeof tool;
  ASSERT_TRUE(SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
  tool.lpszText = text;
  SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(text, "選択したファイルをSDカードの表示中のフォルダへコピーします");
  PumpUntil([] { return GetQueueStatus(QS_PAINT) == 0; }, kWaitMs, kPumpAll);
  Screenshot("music_manual_hint");
  // The hint's face on the screen: mostly the hint background, never black.
  RECT face = {};
  GetWindowRect(tip, &face);
  const HDC screen_dc = GetDC(nullptr);
  const COLORREF background = GetSysColor(COLOR_INFOBK);
  int black = 0, plain = 0, all = 0;
  for (int y = face.top + 2; y < face.bottom - 2; y += 2) {
    for (int x = face.left + 2; x < face.right - 2; x += 2) {
      const COLORREF colour = GetPixel(screen_dc, x, y);
      ++all;
      if (colour == RGB(0, 0, 0)) ++black;
      if (colour == background) ++plain;
    }
  }
  ReleaseDC(nullptr, screen_dc);
  ASSERT_GT(all, 0);
  EXPECT_GT(plain * 2, all) << "the hint background " << std::hex << background;
  EXPECT_LT(black * 4, all) << "black pixels: " << black << " of " << all;
}

// The idle window under a resting pointer (real input): under Wine a
// tracked leave is a timer that reads the pointer every hover time for as
// long as the pointer stays in the window. On the copy button (the middle
// of the window, where a pointer left alone rests) the button's leave is
// needed for its look, and is asked for with a long hover time once the
// pointer has rested there; on a tree nothing is tracked at all.
TEST_F(ManualWindowTest, AnIdleWindowUnderARestingPointerLooksForTheLeaveRarely) {
  real_mouse = true;
  PutPc(L"a.mp3");
  OpenListed();
  const HWND hwnd = window->Handle();
  ASSERT_TRUE(screen.MakeActive(hwnd));
  ASSERT_TRUE(window->IsCopyEnabled());
  UINT usual = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSEHOVERTIME, 0, &usual, 0));
  const auto tracking = [] {
    TRACKMOUSEEVENT query = {sizeof(query), TME_QUERY, nullptr, 0};
    if (!TrackMouseEvent(&query) || !(query.dwFlags & TME_LEAVE)) query.hwndTrack = nullptr;
    return query;
  };
  const POINT button = ItemCentre(CManualWindow::kCopyButton.id);
  ASSERT_TRUE(MouseTo(POINT{button.x + 1, button.y}, 0));
  ASSERT_TRUE(MouseTo(button, 0));
  EXPECT_EQ(tracking().hwndTrack, hwnd) << "the hot button's leave";
  // The system's hover message once the pointer has rested for the hover
  // time; the tracking asked for then has the long hover time.
  EXPECT_TRUE(PumpUntil([&] { return tracking().dwHoverTime >= 4 * usual; }, kWaitMs, kPumpAll))
      << "hover time " << tracking().dwHoverTime;
  EXPECT_EQ(tracking().hwndTrack, hwnd);

  const HWND pc_tree = TreeOf(ovmusic::kManualPC);
  ASSERT_TRUE(MouseTo(TreeItemPoint(pc_tree, TreeView_GetSelection(pc_tree)), 0));
  PumpUntil([] { return GetQueueStatus(QS_ALLINPUT) == 0; }, kWaitMs, kPumpAll);
  EXPECT_EQ(tracking().hwndTrack, nullptr) << "nothing tracked over a tree";
}

// Folder drags out of the PC tree with real input, dropped on the card list
// or on a folder of the card tree: the copies, the missing source and
// target boxes, and the drops that do nothing (into the folder itself, or
// onto the place it already has).
TEST_F(ManualWindowTest, RealFolderDragsCopyOrRefuse) {
  real_mouse = true;
  const std::wstring gone_pc = Widen(data.Root()) + L"パソコン\\消える";
  PutPc(L"a.mp3");
  ASSERT_TRUE(WriteFileW(gone_pc + L"\\g.mp3", MakeMp3()));
  PutSd(L"Rock\\r.mp3");
  OpenListed();
  ASSERT_TRUE(screen.MakeActive(window->Handle()));
  struct Case {
    const char* name;
    std::wstring shown_pc;  // the PC folder dragged (the tree's selection)
    const wchar_t* onto;    // a card tree folder; null: the card list
    std::wstring remove;    // a folder taken away after it is shown
    uint32_t box;           // 0: no box and no request
    std::wstring copied;    // a file that arrives
  };
  const Case cases[] = {
      {"onto the card list", pc, nullptr, L"", 0xFF00BB0C, music + L"\\音楽\\a.mp3"},
      {"onto a card tree folder", pc, L"Rock", L"", 0xFF00BB0C, music + L"\\Rock\\音楽\\a.mp3"},
      {"the source went away", gone_pc, nullptr, gone_pc, 0xFF00BB0D, L""},
      {"the target went away", pc, L"Gone", music + L"\\Gone", 0xFF00BB0E, L""},
      {"into itself", music, nullptr, L"", 0, L""},
      {"onto the place it has", music + L"\\Rock", nullptr, L"", 0, L""},
  };
  ovtest::CLogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.onto && std::wstring(c.onto) == L"Gone") {
      ASSERT_TRUE(musictest::CreateFoldersW(music + L"\\Gone"));
    }
    ShowFolder(ovmusic::kManualPC, c.shown_pc);
    ShowFolder(ovmusic::kManualSD, music);
    if (!c.remove.empty()) {
      DeleteFileW((c.remove + L"\\g.mp3").c_str());
      ASSERT_TRUE(RemoveDirectoryW(c.remove.c_str()));
    }
    const HTREEITEM dragged = TreeView_GetSelection(TreeOf(ovmusic::kManualPC));
    ASSERT_NE(dragged, nullptr);
    POINT to = ItemCentre(CManualWindow::kSDFileListView.id);
    if (c.onto) {
      HTREEITEM item = nullptr;
      ASSERT_TRUE(PumpUntil(
          [&] { return (item = ShownTreeItem(TreeOf(ovmusic::kManualSD), c.onto)) != nullptr; },
          kWaitMs, kPumpAll));
      to = TreeItemPoint(TreeOf(ovmusic::kManualSD), item);
    }
    const size_t before = boxes.Boxes().size();
    log.Clear();
    ASSERT_TRUE(RealDrag(TreeItemPoint(TreeOf(ovmusic::kManualPC), dragged), to, false));
    EXPECT_TRUE(window->FolderDragging());
    EXPECT_EQ(GetCursor(), window->Cursor(2)) << "a drop is allowed over the card";
    ASSERT_TRUE(MouseTo(to, MOUSEEVENTF_LEFTUP));
    EXPECT_FALSE(window->FolderDragging()) << "the release ends the drag";
    EXPECT_NE(GetCapture(), TreeOf(ovmusic::kManualPC));
    if (c.box == 0) {
      PumpUntil([] { return GetQueueStatus(QS_ALLINPUT) == 0; }, kWaitMs, kPumpAll);
      EXPECT_EQ(window->Status(), 0u);
      EXPECT_EQ(boxes.Boxes().size(), before);
      EXPECT_FALSE(log.Contains("フォルダコピー要求"));
      continue;
    }
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0 && boxes.Boxes().size() > before; },
                          kWaitMs, kPumpAll));
    EXPECT_EQ(boxes.Boxes().back().text, BoxText(c.box));
    EXPECT_EQ(log.Contains("フォルダコピー要求"), c.box == 0xFF00BB0C);
    if (!c.copied.empty()) {
      EXPECT_TRUE(musictest::FileExistsW(c.copied));
    }
  }
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\消える")) << "nothing of the missing source";
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\Gone")) << "nor the missing target";
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Rock\\r.mp3"));
}

// A drag ends with its release wherever that is, with a lost capture and
// with Escape: a later click on the card list is a click, never a drop
// (which would replace the card's copy of the folder, losing what only the
// card has).
TEST_F(ManualWindowTest, AFolderDragEndsWithItsReleaseAndAClickIsNeverADrop) {
  real_mouse = true;
  PutPc(L"a.mp3");
  PutSd(L"音楽\\カードだけ.mp3");
  PutSd(L"x.mp3");
  OpenListed();
  ASSERT_TRUE(screen.MakeActive(window->Handle()));
  const std::wstring only_card = music + L"\\音楽\\カードだけ.mp3";
  const HTREEITEM dragged = TreeView_GetSelection(TreeOf(ovmusic::kManualPC));
  ASSERT_NE(dragged, nullptr);
  const POINT from = TreeItemPoint(TreeOf(ovmusic::kManualPC), dragged);
  const POINT pc_list = ItemCentre(CManualWindow::kPCFileListView.id);
  ui::CButtonListView* sd_view = window->GetListView(ovmusic::kManualSD);
  const RECT row = sd_view->CellRect(0, 0);
  POINT card_row = {sd_view->X() + (row.left + row.right) / 2,
                    sd_view->Y() + (row.top + row.bottom) / 2};
  ClientToScreen(window->Handle(), &card_row);
  ovtest::CLogCapture log;
  const auto click_card_row = [&] {
    ASSERT_TRUE(MouseTo(card_row, 0));
    EXPECT_NE(GetCursor(), window->Cursor(2)) << "no drop cursor after the drag";
    ASSERT_TRUE(MouseTo(card_row, MOUSEEVENTF_LEFTDOWN));
    ASSERT_TRUE(MouseTo(card_row, MOUSEEVENTF_LEFTUP));
    PumpUntil([] { return GetQueueStatus(QS_ALLINPUT) == 0; }, kWaitMs, kPumpAll);
    EXPECT_EQ(window->Status(), 0u);
    EXPECT_FALSE(log.Contains("フォルダコピー要求"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(musictest::FileExistsW(only_card));
  };

  {
    SCOPED_TRACE("released over the PC list");
    ASSERT_TRUE(RealDrag(from, pc_list));
    EXPECT_FALSE(window->FolderDragging());
    click_card_row();
  }
  {
    SCOPED_TRACE("Escape");
    ASSERT_TRUE(RealDrag(from, card_row, false));
    ASSERT_TRUE(window->FolderDragging());
    ASSERT_TRUE(RealKey(VK_ESCAPE));
    EXPECT_FALSE(window->FolderDragging());
    EXPECT_NE(GetCapture(), TreeOf(ovmusic::kManualPC));
    ASSERT_TRUE(MouseTo(card_row, MOUSEEVENTF_LEFTUP));
    click_card_row();
  }
  {
    SCOPED_TRACE("the capture lost");
    ASSERT_TRUE(RealDrag(from, card_row, false));
    ASSERT_TRUE(window->FolderDragging());
    SetCapture(window->Handle());
    EXPECT_FALSE(window->FolderDragging());
    ReleaseCapture();
    ASSERT_TRUE(MouseTo(card_row, MOUSEEVENTF_LEFTUP));
    click_card_row();
  }
  // The card tree's drop highlight is back on its selection.
  const HTREEITEM selected = TreeView_GetSelection(TreeOf(ovmusic::kManualSD));
  EXPECT_TRUE(window->GetTree(ovmusic::kManualSD)->IsDropHighlighted(selected));
  Screenshot("music_manual_after_folder_drag");
}

// While the copy button is off nothing can be dragged: neither a folder out
// of the PC tree nor a file out of the PC list.
TEST_F(ManualWindowTest, NothingIsDraggedWhileTheCopyButtonIsOff) {
  real_mouse = true;
  PutPc(L"a.mp3");
  OpenListed();
  ASSERT_TRUE(screen.MakeActive(window->Handle()));
  window->UpdateCopyButton(false);
  ASSERT_FALSE(window->IsCopyEnabled());
  ovtest::CLogCapture log;
  const POINT card_list = ItemCentre(CManualWindow::kSDFileListView.id);
  const HTREEITEM folder = TreeView_GetSelection(TreeOf(ovmusic::kManualPC));
  ASSERT_TRUE(RealDrag(TreeItemPoint(TreeOf(ovmusic::kManualPC), folder), card_list, false));
  EXPECT_FALSE(window->FolderDragging());
  EXPECT_NE(GetCursor(), window->Cursor(2));
  ASSERT_TRUE(MouseTo(card_list, MOUSEEVENTF_LEFTUP));
  ui::CButtonListView* pc_view = window->GetListView(ovmusic::kManualPC);
  const RECT cell = pc_view->CellRect(0, 0);
  POINT file = {pc_view->X() + (cell.left + cell.right) / 2,
                pc_view->Y() + (cell.top + cell.bottom) / 2};
  ClientToScreen(window->Handle(), &file);
  ASSERT_TRUE(RealDrag(file, card_list, false));
  EXPECT_FALSE(window->FileDragging());
  ASSERT_TRUE(MouseTo(card_list, MOUSEEVENTF_LEFTUP));
  PumpUntil([] { return GetQueueStatus(QS_ALLINPUT) == 0; }, kWaitMs, kPumpAll);
  EXPECT_EQ(window->Status(), 0u);
  EXPECT_FALSE(log.Contains("コピー要求"));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(musictest::FileExistsW(music + L"\\a.mp3"));
}

// The card tree's right-click menu, with real input: only 削除, greyed on
// the music folder itself and while copying is off; chosen, the folder is
// deleted after the question; dismissed, the highlight goes back to the
// selection.
TEST_F(ManualWindowTest, TheCardTreesMenuOffersOnlyDelete) {
  real_mouse = true;
  PutSd(L"Rock\\r.mp3");
  PutSd(L"Jazz\\j.mp3");
  OpenListed();
  ASSERT_TRUE(screen.MakeActive(window->Handle()));
  const HWND tree = TreeOf(ovmusic::kManualSD);
  const auto right_click = [&](const std::wstring& text) {
    HTREEITEM item = nullptr;
    EXPECT_TRUE(
        PumpUntil([&] { return (item = ShownTreeItem(tree, text)) != nullptr; }, kWaitMs, kPumpAll))
        << ToMultiByte(text);
    const POINT at = TreeItemPoint(tree, item);
    const size_t seen = menus.size();
    EXPECT_TRUE(MouseTo(at, 0));
    // Press and release in one input: the control waits for the release
    // inside its button-down.
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    EXPECT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
    EXPECT_TRUE(PumpUntil([&] { return menus.size() > seen; }, kWaitMs, kPumpAll)) << "no menu";
  };
  const struct {
    const char* name;
    const wchar_t* folder;
    bool copy_on;
    bool grayed;
  } cases[] = {
      {"a folder below the music folder", L"Rock", true, false},
      {"the music folder itself", L"MUSIC", true, true},
      {"copying is off", L"Rock", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->UpdateCopyButton(c.copy_on);
    right_click(c.folder);
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus.back().commands, (std::vector<UINT>{ovmusic::kCmdDelete}));
    EXPECT_EQ(menus.back().grayed, (std::vector<bool>{c.grayed}));
    // Dismissed: the highlight is the selection's again.
    EXPECT_TRUE(
        window->GetTree(ovmusic::kManualSD)->IsDropHighlighted(TreeView_GetSelection(tree)));
  }
  window->UpdateCopyButton(true);
  Screenshot("music_manual_card_tree_menu");
  choices = {ovmusic::kCmdDelete};
  boxes.Answer(IDYES);
  right_click(L"Jazz");
  ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0 && boxes.Boxes().size() == 2; }, kWaitMs,
                        kPumpAll));
  EXPECT_EQ(boxes.Boxes()[0].text, BoxText(0xFF00BB08));
  EXPECT_EQ(boxes.Boxes()[1].text, BoxText(0xFF00BB09));
  EXPECT_EQ(GetFileAttributesW((music + L"\\Jazz").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(musictest::FileExistsW(music + L"\\Rock\\r.mp3"));
}

// The wheel scrolls what lies under the pointer: the card tree (3 rows a
// notch, wheel down goes down), a file list, and nothing over a disabled
// tree.
TEST_F(ManualWindowTest, TheWheelScrollsWhatLiesUnderThePointer) {
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(musictest::CreateFoldersW(music + L"\\フォルダ" + std::to_wstring(100 + i)));
    PutSd(L"曲" + std::to_wstring(100 + i) + L".mp3");
    PutPc(L"曲" + std::to_wstring(100 + i) + L".mp3");
  }
  OpenListed();
  const HWND tree = TreeOf(ovmusic::kManualSD);
  ui::CButtonListView* pc_view = window->GetListView(ovmusic::kManualPC);
  ui::CButtonListView* sd_view = window->GetListView(ovmusic::kManualSD);
  const auto tree_top = [&] {
    int row = 0;
    for (HTREEITEM item = TreeView_GetRoot(tree); item && item != TreeView_GetFirstVisible(tree);
         item = TreeView_GetNextVisible(tree, item))
      ++row;
    return row;
  };
  ASSERT_TRUE(PumpUntil([&] { return ShownTreeItem(tree, L"フォルダ101") != nullptr; }, kWaitMs,
                        kPumpCases));
  const auto wheel = [&](int id, int delta) {
    SendMessageA(window->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                 MAKELPARAM(ItemCentre(id).x, ItemCentre(id).y));
    Pump();
  };
  wheel(CManualWindow::kSDFolderTreeRect.id, -WHEEL_DELTA);
  EXPECT_EQ(tree_top(), 3) << "one notch down";
  EXPECT_EQ(sd_view->GetScrollPos(), 0);
  EXPECT_EQ(pc_view->GetScrollPos(), 0);
  wheel(CManualWindow::kSDFolderTreeRect.id, WHEEL_DELTA);
  EXPECT_EQ(tree_top(), 0) << "and up again";
  wheel(CManualWindow::kSDFileListView.id, -WHEEL_DELTA);
  EXPECT_EQ(sd_view->GetScrollPos(), 3);
  EXPECT_EQ(pc_view->GetScrollPos(), 0);
  EXPECT_EQ(tree_top(), 0);
  wheel(CManualWindow::kPCFileListView.id, -2 * WHEEL_DELTA);
  EXPECT_EQ(pc_view->GetScrollPos(), 6);
  EXPECT_EQ(sd_view->GetScrollPos(), 3);
  window->EnableSide(ovmusic::kManualSD, false);
  wheel(CManualWindow::kSDFolderTreeRect.id, -WHEEL_DELTA);
  EXPECT_EQ(tree_top(), 0) << "a disabled tree stays";
  EXPECT_EQ(sd_view->GetScrollPos(), 3);
  EXPECT_EQ(pc_view->GetScrollPos(), 6);
  window->EnableSide(ovmusic::kManualSD, true);
}

// Each operation on a folder or file that went away since it was shown
// stops with its box: the path and the fixed text with the code, or the
// table's text.
TEST_F(ManualWindowTest, MissingFilesAndFoldersShowTheirBoxes) {
  PutPc(L"a.mp3");
  PutSd(L"Rock\\r.mp3");
  PutSd(L"x.mp3");
  OpenListed();
  const std::wstring gone = music + L"\\無い";
  const auto built = [](const std::wstring& path, const wchar_t* tail, uint32_t code) {
    return path + tail + L"\r\n\r\n(メッセージコード：" + CodeText(code) + L")";
  };
  const wchar_t* kNoFolder = L"は認識できない、または存在しないフォルダです。";
  const wchar_t* kNoFile = L"は存在しないファイルです。";
  const auto select_x = [&] {
    window->WithTable(ovmusic::kManualSD, [](ovmusic::CFileListViewTableList& t) {
      t.ClearSelection();
      t.SelectRow(0);
    });
  };
  const struct {
    const char* name;
    std::function<void()> act;
    std::wstring text;
  } cases[] = {
      {"deleting files of a missing folder",
       [&] {
         select_x();
         window->DeleteFiles(ovmusic::kManualSD, gone);
       },
       built(gone, kNoFile, 0xFF00BB0A)},
      {"deleting a missing file",
       [&] {
         select_x();
         window->DeleteFiles(ovmusic::kManualSD, music);
       },
       built(music + L"\\x.mp3", kNoFile, 0xFF00BB0A)},
      {"deleting a missing folder", [&] { window->DeleteFolder(gone); }, BoxText(0xFF00BB0D)},
      {"copying from a missing folder", [&] { window->CopyFiles(gone, music); },
       BoxText(0xFF00BB0D)},
      {"copying into a missing folder", [&] { window->CopyFiles(pc, gone); }, BoxText(0xFF00BB0E)},
      {"playing a missing file",
       [&] {
         select_x();
         window->PlayFile(ovmusic::kManualSD, music);
       },
       built(music + L"\\x.mp3", kNoFile, 0xFF00BB13)},
      {"the properties of a missing file",
       [&] {
         select_x();
         window->ShowFileProperties(ovmusic::kManualSD, music);
       },
       built(music + L"\\x.mp3", kNoFile, 0xFF00BB15)},
      // Last: the side is listed again after its box.
      {"listing a missing folder", [&] { window->ListFolder(ovmusic::kManualSD, gone); },
       built(gone, kNoFolder, 0xFF00BB06)},
  };
  ASSERT_EQ(Names(ovmusic::kManualSD), (std::vector<std::wstring>{L"x.mp3"}));
  ASSERT_TRUE(DeleteFileW((music + L"\\x.mp3").c_str()));
  ovtest::CLogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0; }, kWaitMs, kPumpCases));
    const size_t before = boxes.Boxes().size();
    c.act();
    ASSERT_EQ(boxes.Boxes().size(), before + 1);
    EXPECT_EQ(boxes.Boxes().back().text, c.text);
  }
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(log.Contains("コピー要求")) << "no copy";
  EXPECT_FALSE(log.Contains("削除要求")) << "no deletion";
}

// A drive root on the PC side has no name to give its copy: the copy
// button with nothing selected, and a drag of the root, are refused before
// any request, as the worker refuses a folder copy of a root.
TEST_F(ManualWindowTest, ADriveRootIsNeverCopiedAsAFolder) {
  const std::wstring root = std::wstring(1, static_cast<wchar_t>(letter)) + L":\\";
  ASSERT_TRUE(WriteFileW(root + L"root.mp3", MakeMp3()));
  OpenListed();
  ShowFolder(ovmusic::kManualPC, root);
  ASSERT_GE(RowOf(ovmusic::kManualPC, L"root.mp3"), 0);
  ovtest::CLogCapture log;
  Command(CManualWindow::kCopyButton.id);
  window->CopyFolder(root, music);
  Pump();
  EXPECT_EQ(window->Status(), 0u);
  EXPECT_FALSE(log.Contains("コピー要求"));
  EXPECT_TRUE(log.Contains("フォルダコピー失敗"));
  EXPECT_TRUE(boxes.Boxes().empty()) << ToMultiByte(Texts().empty() ? L"" : Texts().front());
  EXPECT_TRUE(window->IsCopyEnabled());
}

// A folder copy takes the folder's own songs, never its subfolders': one
// that copies no song fails and leaves the card as it was (an older copy of
// the folder included), and one that leaves songs of its subfolders behind
// says so in its box.
TEST_F(ManualWindowTest, AFolderCopyTakesItsOwnSongsAndSaysWhatItLeftOut) {
  enum Outcome { kDone, kDoneSubfoldersLeft, kNoSong, kNoSongSubfoldersLeft };
  std::wstring thirty_down;
  for (int i = 1; i <= 30; ++i) thirty_down += L"深さ" + std::to_wstring(i) + L"\\";
  const struct {
    const char* name;
    const wchar_t* folder;
    std::vector<std::wstring> files;  // below the folder
    bool older_copy;                  // the card holds a copy of the folder already
    Outcome outcome;
  } cases[] = {
      {"songs of its own", L"ここだけ", {L"a.mp3"}, false, kDone},
      {"songs of its own and pictures below",
       L"表紙つき",
       {L"a.mp3", L"表紙\\cover.jpg"},
       false,
       kDone},
      {"songs of its own and below",
       L"二枚組",
       {L"a.mp3", L"CD2\\b.mp3"},
       true,
       kDoneSubfoldersLeft},
      {"songs thirty folders down only",
       L"深い",
       {thirty_down + L"deep.mp3"},
       true,
       kNoSongSubfoldersLeft},
      {"no song at all", L"空", {L"readme.txt"}, false, kNoSong},
  };
  const std::wstring base = Widen(data.Root()) + L"フォルダ\\";
  for (const auto& c : cases) {
    for (const std::wstring& file : c.files) {
      ASSERT_TRUE(WriteFileW(base + c.folder + L"\\" + file, MakeMp3())) << c.name;
    }
    if (c.older_copy) PutSd(std::wstring(c.folder) + L"\\older.mp3");
  }
  OpenListed();
  const std::wstring left_out = L"サブフォルダ内の音楽ファイルはコピーされません。";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ovtest::CLogCapture log;
    const size_t before = boxes.Boxes().size();
    window->CopyFolder(base + c.folder, music);
    ASSERT_TRUE(PumpUntil([&] { return window->Status() == 0 && boxes.Boxes().size() > before; },
                          kWaitMs, kPumpCases));
    ASSERT_EQ(boxes.Boxes().size(), before + 1);
    const std::wstring box = boxes.Boxes().back().text;
    const std::wstring copy = music + L"\\" + c.folder;
    const bool copied = c.outcome == kDone || c.outcome == kDoneSubfoldersLeft;
    const bool left = c.outcome == kDoneSubfoldersLeft || c.outcome == kNoSongSubfoldersLeft;
    if (c.outcome == kDone) {
      EXPECT_EQ(box, BoxText(0xFF00BB0C));
    } else if (c.outcome == kDoneSubfoldersLeft) {
      EXPECT_EQ(box, BoxText(0xFF00BB0C) + L"\r\n\r\n" + left_out);
    } else if (c.outcome == kNoSong) {
      EXPECT_EQ(box, BoxText(0xFF00BB0F, ERROR_FILE_NOT_FOUND));
    } else {
      // The failure's text and code, with the note before its code line.
      std::wstring expected = BoxText(0xFF00BB0F, ERROR_FILE_NOT_FOUND);
      expected.insert(expected.find(L"\r\n\r\n("), L"\r\n" + left_out);
      EXPECT_EQ(box, expected);
    }
    EXPECT_EQ(log.Contains("フォルダコピー成功"), copied);
    EXPECT_EQ(log.Contains("フォルダコピー失敗"), !copied);
    EXPECT_EQ(log.Contains("サブフォルダの音楽ファイルはコピーしません。"), left);
    EXPECT_EQ(musictest::FileExistsW(copy + L"\\a.mp3"), copied);
    // Nothing of the subfolders reaches the card.
    for (const std::wstring& file : c.files) {
      if (file.find(L'\\') != std::wstring::npos) {
        EXPECT_FALSE(musictest::FileExistsW(copy + L"\\" + file.substr(0, file.find(L'\\'))));
      }
    }
    if (c.older_copy) {
      EXPECT_EQ(musictest::FileExistsW(copy + L"\\older.mp3"), !copied)
          << "a failed copy keeps the older one; a done one replaces it";
    } else if (!copied) {
      EXPECT_FALSE(musictest::FileExistsW(copy)) << "no empty folder is made";
    }
  }
}

// Yes to the switch to manual transfer, and the settings cannot be saved:
// the failure is told with its code and the window does not open as
// manual (the stored method stays what it was).
TEST_F(ManualWindowTest, AFailedSwitchToManualIsToldAndRefused) {
  Store(2);
  COstrovelleConfig config;
  // The settings file cannot be written: a folder stands in its place (the
  // automatic method is the default it reads).
  const std::string ini = config.GetIniPath();
  ASSERT_TRUE(DeleteFileA(ini.c_str()));
  ASSERT_TRUE(CreateDirectoryA(ini.c_str(), nullptr));
  ovtest::CLogCapture log;
  boxes.Answer(IDYES);
  EXPECT_FALSE(Open());
  EXPECT_TRUE(log.Contains("設定保存失敗"));
  EXPECT_EQ(window->Status(), 0u) << "no listing started";
  ASSERT_TRUE(RemoveDirectoryA(ini.c_str()));
  const std::vector<std::wstring> texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], BoxText(0xFF00BB02));
  EXPECT_EQ(texts[1], BoxText(0xFF00AA08));
  EXPECT_TRUE(Contains(texts[1], L"FF00AA08"));
}

// The session ends: the window closes itself (the recent folder kept) and
// returns once it is gone, leaving one quit for the loop; a session that
// goes on changes nothing.
// A quit the end-of-session wait reads before the window is gone is kept
// for the program's loop, with its exit code.
TEST_F(ManualWindowTest, AQuitReadWhileTheSessionEndsIsKept) {
  OpenListed();
  const HWND hwnd = window->Handle();
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 7, 0));
  SendMessageA(hwnd, WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  std::vector<WPARAM> quits;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) quits.push_back(msg.wParam);
  }
  EXPECT_EQ(quits, std::vector<WPARAM>{7});
}

TEST_F(ManualWindowTest, TheSessionsEndClosesTheWindow) {
  PutPc(L"a.mp3");
  OpenListed();
  const HWND hwnd = window->Handle();
  SendMessageA(hwnd, WM_ENDSESSION, FALSE, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  SendMessageA(hwnd, WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window->Handle(), nullptr);
  int quits = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) ++quits;
  }
  EXPECT_EQ(quits, 1);
  COstrovelleConfig config;
  config.LoadMusic();
  EXPECT_TRUE(SamePathW(config.GetManualRecentFolderW(), pc));
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
