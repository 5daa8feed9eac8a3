// The music-charge settings window on the real skin under Xvfb: what it
// shows from the files, what OK checks, saves, asks and tells the core, and
// what the defaults, the folder picker and a dropped folder do.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "CoreWindowProgram.h"
#include "ErrorMessage.h"
#include "MessageBoxCapture.h"
#include "MessagePump.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "ProgramStart.h"
#include "RadioButton.h"
#include "ScreenLock.h"
#include "setting/SettingWindow.h"
#include "SkinWindowItemEditBox.h"
#include "Slider.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "XvfbScreenshot.h"

namespace {

using ovmusic::CSettingWindow;
using ovtest::Pump;

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

std::string Bytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the window shows for a code, as the boxes are compared.
std::wstring BoxText(uint32_t code) {
  uint32_t style = 0;
  return Widen(GetErrorMessage(code, &style, 0));
}

using ovtest::CCoreWindowInstall;
using ovtest::CCoreWindowProgram;

struct StartedCore {
  HWND notify;
  char drive;
  uint32_t jobs;
};

// Every test program takes the one-core lock before the screen lock (the
// launcher's and the main program's cases do): cases that show a stand-in
// core take it here, ahead of the fixture's screen lock, never after it.
class CoreLockFirst {
 protected:
  explicit CoreLockFirst(bool take) {
    if (take) core_lock.emplace();
  }
  std::optional<ovtest::CCoreProcessLock> core_lock;
};

class SettingWindowTest : public ::testing::Test, protected CoreLockFirst {
 protected:
  SettingWindowTest() : CoreLockFirst(false) {}
  explicit SettingWindowTest(bool take_core_lock) : CoreLockFirst(take_core_lock) {}
  static void SetUpTestSuite() {
    lib::wfc::Initialize(GetModuleHandleA(nullptr), "OvMusicTest", nullptr, nullptr);
    lib::wfc::InitThread();
  }
  static void TearDownTestSuite() {
    lib::wfc::TermThread();
    lib::wfc::Terminate();
  }

  void SetUp() override {
    root_w = Widen(data.Root());
    system = root_w + L"Windows\\System32";
    ASSERT_TRUE(CreateDirectoryW((root_w + L"Windows").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(system.c_str(), nullptr));
    music = root_w + L"音楽";
    ASSERT_TRUE(CreateDirectoryW(music.c_str(), nullptr));
    std::ofstream((data.Root() + "afile.txt").c_str()) << "x";
  }

  // Stores the [Music] settings the window opens on.
  void Store(int type, int size = 700, int count = 300) {
    COstrovelleConfig config;
    config.InitMusic(false);
    config.SetChargeType(type);
    config.SetMusicFolderW(music);
    config.SetAutoChargeType(0);
    config.SetRandomPercent(30);
    config.SetChargeInterval(1);
    config.SetChargeLimit(1);
    config.SetLimitSize(size);
    config.SetLimitFileCount(count);
    ASSERT_TRUE(config.SaveMusic());
  }

  void Open() {
    ovmusic::SettingWindowHooks hooks;
    hooks.system_folder = [this] { return system; };
    if (!real_core_start) {
      hooks.start_core = [this](HWND notify, char drive, uint32_t jobs) {
        started.push_back({notify, drive, jobs});
        return true;
      };
    }
    hooks.pick_folder = [this](HWND, const std::wstring& initial, std::wstring* chosen) {
      picker_initial = initial;
      if (picked.empty()) return false;
      *chosen = picked;
      return true;
    };
    window = std::make_unique<CSettingWindow>(hooks);
    window->SetTarget('E', reinterpret_cast<HWND>(0x1234));
    window->Create();
    ASSERT_NE(window->Handle(), nullptr);
    handle = window->Handle();
  }

  void Show() {
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    window->UpdateWindow();
    Pump();
  }

  void Command(const ui::SkinItemDescriptor& item) {
    SendMessageA(handle, WM_COMMAND, MAKEWPARAM(item.id, 1), 0);
    Pump();
  }

  std::string Key(const char* key) {
    COstrovelleConfig config;
    char text[256] = {};
    GetPrivateProfileStringA("Music", key, "", text, sizeof text, config.GetIniPath().c_str());
    return text;
  }

  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    return texts;
  }

  ovtest::CScreenLock screen;
  ovtest::CScopedDataRoot data;
  ovtest::CMessageBoxCapture boxes;
  std::wstring root_w, system, music, picked, picker_initial;
  std::vector<StartedCore> started;
  std::unique_ptr<CSettingWindow> window;
  HWND handle = nullptr;
  bool real_core_start = false;
};

// Folders a case names: the stored music folder, the system folder and paths
// around it, a folder that is missing, one below a file, and a relative one.
enum FolderKind {
  kStored,
  kSystemLower,
  kBelowSystem,
  kMissing,
  kBelowFile,
  kRelative,
  kUp,
  kLongWayToSystem,      // the system folder behind sixty "x\.." parts
  kNextToSystem,         // a folder beside it whose name starts with its name
  kNextToPlatformSystem  // the same beside the platform's system folder, not made
};

struct OkCase {
  const char* name;
  int stored_type;
  int type;  // the charge-type radio chosen: 0, 1, 2
  FolderKind folder;
  int limit;  // 0 off, 1 size, 2 count
  const char* size;
  const char* count;
  int random_percent;  // -1: newest first
  int core_bits;       // -1: no core window
  std::vector<int> answers;
  std::vector<uint32_t> expected_boxes;
  bool closed;  // and saved
  const char* saved_size;
  const char* saved_count;
  bool aborted;
  bool core_started;
};

std::ostream& operator<<(std::ostream& out, const OkCase& c) { return out << c.name; }

class SettingWindowOkTest : public SettingWindowTest, public ::testing::WithParamInterface<OkCase> {
 protected:
  SettingWindowOkTest() : SettingWindowTest(true) {}
};

// Cases with a core of their own (a stand-in window or the installed one).
class SettingWindowCoreTest : public SettingWindowTest {
 protected:
  SettingWindowCoreTest() : SettingWindowTest(true) {}
};

TEST_P(SettingWindowOkTest, ChecksSavesAsksAndTellsTheCore) {
  const OkCase& c = GetParam();
  ASSERT_TRUE(core_lock->IsHeld());
  // The installed core, as the core-window program.
  std::optional<CCoreWindowInstall> install;
  std::optional<CCoreWindowProgram> core;
  if (c.core_bits >= 0) {
    install.emplace();
    ASSERT_TRUE(install->IsValid());
    core.emplace(install->Core(), nullptr,
                 CCoreWindowProgram::Options{static_cast<uint32_t>(c.core_bits)});
    ASSERT_NE(core->Window(), nullptr);
  }
  Store(c.stored_type);
  COstrovelleConfig before_config;
  const std::string ini_before = Bytes(Widen(before_config.GetIniPath()));
  Open();

  const ui::SkinItemDescriptor* types[] = {&CSettingWindow::kChargeTypeNoChargeRadio,
                                           &CSettingWindow::kChargeTypeManualRadio,
                                           &CSettingWindow::kChargeTypeAutoRadio};
  // Automatic first, so that the other controls can be set, then the case's type.
  Command(CSettingWindow::kChargeTypeAutoRadio);
  std::wstring folder;
  switch (c.folder) {
    case kStored:
      folder = music;
      break;
    case kSystemLower:
      folder = system;
      CharLowerBuffW(&folder[0], static_cast<DWORD>(folder.size()));
      break;
    case kBelowSystem:
      folder = L"  " + system + L"\\drivers\\etc  ";
      break;
    case kMissing:
      folder = root_w + L"新しい\\フォルダ";
      break;
    case kBelowFile:
      folder = root_w + L"afile.txt\\sub";
      break;
    case kRelative:
      folder = L"Music";
      break;
    case kUp:
      folder = L"..\\..\\Windows\\System32";
      break;
    case kLongWayToSystem:
      folder = root_w;
      for (int i = 0; i < 60; ++i) folder += L"x\\..\\";
      folder += L"Windows\\System32";
      break;
    case kNextToSystem:
      folder = system + L"x";
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
      break;
    case kNextToPlatformSystem: {
      wchar_t platform[MAX_PATH] = {};
      ASSERT_GT(GetSystemDirectoryW(platform, MAX_PATH), 0u);
      system = platform;
      folder = system + L"x";
      ASSERT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
      break;
    }
  }
  window->Edit(CSettingWindow::kMusicFolderEdit.id)->SetTextW(folder);
  Command(c.random_percent < 0 ? CSettingWindow::kAutoChargeTypeTimeStampRadio
                               : CSettingWindow::kAutoChargeTypeRandomRadio);
  if (c.random_percent >= 0) {
    window->Slider()->OnNotify(ui::kSliderSetValue, 0, c.random_percent);
  }
  window->SetChecked(CSettingWindow::kChargeLimitCheckBox.id, c.limit != 0);
  Command(CSettingWindow::kChargeLimitCheckBox);
  if (c.limit != 0) {
    Command(c.limit == 2 ? CSettingWindow::kChargeLimitByFileCountRadio
                         : CSettingWindow::kChargeLimitBySizeRadio);
  }
  window->Edit(CSettingWindow::kChargeLimitSizeEdit.id)->SetText(c.size);
  window->Edit(CSettingWindow::kChargeLimitFileCountEdit.id)->SetText(c.count);
  Command(*types[c.type]);

  for (int answer : c.answers) boxes.Answer(answer);
  Command(CSettingWindow::kLook.ok);
  Pump();

  std::vector<std::wstring> expected;
  for (uint32_t code : c.expected_boxes) expected.push_back(BoxText(code));
  EXPECT_EQ(Texts(), expected);
  for (const auto& box : boxes.Boxes()) EXPECT_EQ(box.owner, handle);
  EXPECT_EQ(!IsWindow(handle), c.closed);
  if (c.closed) {
    EXPECT_EQ(Key("ChargeType"), std::to_string(c.type));
    EXPECT_EQ(Key("LimitSize"), c.saved_size);
    EXPECT_EQ(Key("LimitFileCount"), c.saved_count);
    COstrovelleConfig after;
    after.LoadMusic();
    if (c.type == 2) {
      if (c.folder == kNextToSystem) {
        EXPECT_EQ(after.GetMusicFolderW(), folder);
      }
      EXPECT_EQ(after.GetChargeLimit(), c.limit);
      EXPECT_EQ(after.GetChargeInterval(), 1);
      EXPECT_EQ(after.GetAutoChargeType(), c.random_percent < 0 ? 0 : 1);
      if (c.random_percent >= 0) {
        EXPECT_EQ(after.GetRandomPercent(), c.random_percent);
      }
    } else {
      // Only the type changes; the rest keeps what was stored.
      EXPECT_EQ(after.GetMusicFolderW(), music);
      EXPECT_EQ(after.GetChargeLimit(), 1);
      EXPECT_EQ(after.GetRandomPercent(), 30);
    }
  } else {
    EXPECT_EQ(Bytes(Widen(before_config.GetIniPath())), ini_before);
  }
  EXPECT_EQ(core ? core->Aborts() : std::vector<LPARAM>{},
            c.aborted ? std::vector<LPARAM>{0x10} : std::vector<LPARAM>{});
  ASSERT_EQ(started.size(), c.core_started ? 1u : 0u);
  if (c.core_started) {
    EXPECT_EQ(started[0].notify, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(started[0].drive, 'E');
    EXPECT_EQ(started[0].jobs, 0x10u);
  }
}

constexpr int kNoCore = -1;
constexpr int kNewest = -1;

const OkCase kOkCases[] = {
    // Size limit bounds.
    {"Size99",
     2,
     2,
     kStored,
     1,
     "99",
     "300",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA03},
     false,
     "",
     "",
     false,
     false},
    {"Size100",
     2,
     2,
     kStored,
     1,
     "100",
     "300",
     kNewest,
     kNoCore,
     {},
     {},
     true,
     "100",
     "300",
     false,
     false},
    {"Size3000",
     2,
     2,
     kStored,
     1,
     "3000",
     "300",
     kNewest,
     kNoCore,
     {},
     {},
     true,
     "3000",
     "300",
     false,
     false},
    {"Size3001",
     2,
     2,
     kStored,
     1,
     "3001",
     "300",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA03},
     false,
     "",
     "",
     false,
     false},
    // File-count limit bounds.
    {"Count19",
     2,
     2,
     kStored,
     2,
     "700",
     "19",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA04},
     false,
     "",
     "",
     false,
     false},
    {"Count20",
     2,
     2,
     kStored,
     2,
     "700",
     "20",
     kNewest,
     kNoCore,
     {},
     {},
     true,
     "700",
     "20",
     false,
     false},
    {"Count5000",
     2,
     2,
     kStored,
     2,
     "700",
     "5000",
     kNewest,
     kNoCore,
     {},
     {},
     true,
     "700",
     "5000",
     false,
     false},
    {"Count5001",
     2,
     2,
     kStored,
     2,
     "700",
     "5001",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA04},
     false,
     "",
     "",
     false,
     false},
    // With the limit off, out-of-range numbers are saved as they are.
    {"LimitOffSavesAnyNumber",
     2,
     2,
     kStored,
     0,
     "5",
     "9999",
     kNewest,
     kNoCore,
     {},
     {},
     true,
     "5",
     "9999",
     false,
     false},
    // The system folder, in another letter case and below it.
    {"SystemFolderOtherCase",
     2,
     2,
     kSystemLower,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA02},
     false,
     "",
     "",
     false,
     false},
    {"SystemFolderBehindALongPath",
     2,
     2,
     kLongWayToSystem,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA02},
     false,
     "",
     "",
     false,
     false},
    {"BelowSystemFolder",
     2,
     2,
     kBelowSystem,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA02},
     false,
     "",
     "",
     false,
     false},
    // A folder beside the system folder whose name starts with its name is
    // another folder: taken as it is, or asked to be made.
    {"NextToSystemFolder",
     2,
     2,
     kNextToSystem,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {},
     {},
     true,
     "700",
     "300",
     false,
     false},
    {"NextToPlatformSystemFolder",
     2,
     2,
     kNextToPlatformSystem,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {IDNO},
     {0xFF00AA01},
     false,
     "",
     "",
     false,
     false},
    // Relative folders are refused before anything else.
    {"RelativeFolder",
     2,
     2,
     kRelative,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA09},
     false,
     "",
     "",
     false,
     false},
    {"RelativeUpToSystem",
     2,
     2,
     kUp,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {},
     {0xFF00AA09},
     false,
     "",
     "",
     false,
     false},
    // A missing folder: no keeps the window, yes creates it.
    {"MissingFolderNo",
     2,
     2,
     kMissing,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {IDNO},
     {0xFF00AA01},
     false,
     "",
     "",
     false,
     false},
    {"MissingFolderYes",
     2,
     2,
     kMissing,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {IDYES},
     {0xFF00AA01},
     true,
     "700",
     "300",
     false,
     false},
    {"FolderCannotBeCreated",
     2,
     2,
     kBelowFile,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {IDYES},
     {0xFF00AA01, 0xFF00AA09},
     false,
     "",
     "",
     false,
     false},
    // Random with 0 %.
    {"RandomZeroNo",
     2,
     2,
     kStored,
     1,
     "700",
     "300",
     0,
     kNoCore,
     {IDNO},
     {0xFF00AA05},
     false,
     "",
     "",
     false,
     false},
    {"RandomZeroYes",
     2,
     2,
     kStored,
     1,
     "700",
     "300",
     0,
     kNoCore,
     {IDYES},
     {0xFF00AA05},
     true,
     "700",
     "300",
     false,
     false},
    {"RandomSeventy",
     2,
     2,
     kStored,
     1,
     "700",
     "300",
     70,
     kNoCore,
     {},
     {},
     true,
     "700",
     "300",
     false,
     false},
    // Switching to automatic asks to start at once.
    {"ToAutomaticStartNow",
     0,
     2,
     kStored,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {IDYES},
     {0xFF00AA06},
     true,
     "700",
     "300",
     false,
     true},
    {"ToAutomaticLater",
     1,
     2,
     kStored,
     1,
     "700",
     "300",
     kNewest,
     kNoCore,
     {IDNO},
     {0xFF00AA06},
     true,
     "700",
     "300",
     false,
     false},
    // Not automatic: only the type is saved, whatever the controls show.
    {"ManualSavesOnlyType",
     0,
     1,
     kRelative,
     1,
     "1",
     "1",
     0,
     kNoCore,
     {},
     {},
     true,
     "700",
     "300",
     false,
     false},
    {"NoChargeSavesOnlyType",
     1,
     0,
     kRelative,
     2,
     "1",
     "1",
     0,
     kNoCore,
     {},
     {},
     true,
     "700",
     "300",
     false,
     false},
    // Leaving automatic while the core holds a music charge.
    {"LeaveAutoCoreBusyNo",
     2,
     0,
     kStored,
     1,
     "700",
     "300",
     kNewest,
     0x10 | 0x1,
     {IDNO},
     {0xFF00AA07},
     false,
     "",
     "",
     false,
     false},
    {"LeaveAutoCoreBusyYes",
     2,
     1,
     kStored,
     1,
     "700",
     "300",
     kNewest,
     0x10,
     {IDYES},
     {0xFF00AA07},
     true,
     "700",
     "300",
     true,
     false},
    {"LeaveAutoCoreIdle",
     2,
     0,
     kStored,
     1,
     "700",
     "300",
     kNewest,
     0x1,
     {},
     {},
     true,
     "700",
     "300",
     false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingWindowOkTest, ::testing::ValuesIn(kOkCases),
                         [](const ::testing::TestParamInfo<OkCase>& p) {
                           return std::string(p.param.name);
                         });

// Spellings that the file system takes for the system folder, or for a
// folder below it: each is refused as the folder itself is, before anything
// is asked or saved.
enum Spelling {
  kSlashes,           // C:/.../Windows/System32
  kDoubledBackslash,  // ...\Windows\\System32
  kLongPathPrefix,    // \\?\C:\...
  kDevicePrefix,      // \\.\C:\...
  kMixedDetour,       // ...\x/../Windows\System32
  kBelowWithSlashes,  // a missing folder below it, with slashes
  kShortName,         // the short name the system gives it
  kOtherDriveLetter,  // a spare letter mapped to the folder above it
  kUnixDrive,         // Wine's drive of the host's root
  kFolderLink,        // a link to the folder above it
  kVolumeName,        // \\?\Volume{...}\ of its drive
  kDeviceName,        // \\?\GLOBALROOT\Device\... of its drive
};

// Spellings by a volume's name, which the system may open nothing by.
bool ByVolumeName(Spelling spelling) { return spelling == kVolumeName || spelling == kDeviceName; }

struct SpellingCase {
  const char* name;
  Spelling spelling;
  bool platform;  // the platform's own system folder, not the test's
};

class SettingWindowSpellingTest : public SettingWindowTest,
                                  public ::testing::WithParamInterface<SpellingCase> {
 protected:
  ~SettingWindowSpellingTest() override {
    if (mapped) DefineDosDeviceW(DDD_REMOVE_DEFINITION, mapped_letter, nullptr);
    if (!link.empty()) ovtest::RemoveFolderLink(ToMultiByte(link));
  }

  // The host's path of a folder as Wine's drive of the host root shows it;
  // empty where there is no such drive (not under Wine).
  static std::wstring OnUnixDrive(const std::wstring& folder) {
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) return std::wstring();
    char* name = unix_name(folder.c_str());
    if (!name) return std::wstring();
    std::wstring path = L"Z:" + Widen(name);
    HeapFree(GetProcessHeap(), 0, name);
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    return path;
  }

  // Maps a letter no drive uses to the folder; empty when none is free or
  // the mapping does not reach the folder's contents.
  std::wstring MapSpareLetter(const std::wstring& target) {
    const DWORD used = GetLogicalDrives();
    for (wchar_t c = L'Y'; c >= L'Q'; --c) {
      if (used & (1u << (c - L'A'))) continue;
      mapped_letter[0] = c;
      if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, mapped_letter, (L"\\??\\" + target).c_str())) {
        return std::wstring();
      }
      mapped = true;
      return std::wstring(mapped_letter) + L"\\";
    }
    return std::wstring();
  }

  wchar_t mapped_letter[3] = {L'Q', L':', 0};
  bool mapped = false;
  std::wstring link;
};

TEST_P(SettingWindowSpellingTest, IsRefusedAsTheSystemFolder) {
  const SpellingCase& c = GetParam();
  if (c.platform) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(folder, MAX_PATH), 0u);
    system = folder;
  }
  const size_t cut = system.rfind(L'\\');
  ASSERT_NE(cut, std::wstring::npos);
  const std::wstring above = system.substr(0, cut);
  const std::wstring name = system.substr(cut + 1);
  std::wstring spelt;
  switch (c.spelling) {
    case kSlashes:
      spelt = system;
      CharLowerBuffW(&spelt[0], static_cast<DWORD>(spelt.size()));
      for (wchar_t& ch : spelt) {
        if (ch == L'\\') ch = L'/';
      }
      break;
    case kDoubledBackslash:
      spelt = above + L"\\\\" + name;
      break;
    case kLongPathPrefix:
      spelt = L"\\\\?\\" + system;
      break;
    case kDevicePrefix:
      spelt = L"\\\\.\\" + system;
      break;
    case kMixedDetour:
      spelt = above + L"\\x/../" + name;
      break;
    case kBelowWithSlashes:
      spelt = above + L"/" + name + L"/新しい/フォルダ";
      break;
    case kShortName: {
      wchar_t short_name[MAX_PATH] = {};
      const DWORD length = GetShortPathNameW(system.c_str(), short_name, MAX_PATH);
      ASSERT_GT(length, 0u);
      spelt = short_name;
      if (spelt == system) GTEST_SKIP() << "the system gives no other short name";
      break;
    }
    case kOtherDriveLetter: {
      const std::wstring root = MapSpareLetter(above);
      if (root.empty()) GTEST_SKIP() << "no spare drive letter could be mapped";
      spelt = root + name;
      // Wine makes the letter but opens nothing through it.
      if (GetFileAttributesW(spelt.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "a mapped drive letter reaches no folder here";
      }
      break;
    }
    case kFolderLink:
      if (!ovtest::MakeFolderLink(ToMultiByte(root_w + L"shortcut"), ToMultiByte(above))) {
        GTEST_SKIP() << "no folder links here";
      }
      link = root_w + L"shortcut";
      spelt = link + L"\\" + name;
      break;
    case kUnixDrive:
      spelt = OnUnixDrive(system);
      if (spelt.empty()) GTEST_SKIP() << "no drive of the host's root";
      break;
    case kVolumeName: {
      wchar_t volume[MAX_PATH] = {};
      ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(system.substr(0, 3).c_str(), volume, MAX_PATH));
      spelt = volume + system.substr(3);
      break;
    }
    case kDeviceName: {
      wchar_t device[MAX_PATH] = {};
      ASSERT_GT(QueryDosDeviceW(system.substr(0, 2).c_str(), device, MAX_PATH), 0u);
      spelt = L"\\\\?\\GLOBALROOT" + std::wstring(device) + system.substr(2);
      break;
    }
  }
  // The spelling names the very folder (or one below it that could be made).
  // A volume's name that the system opens nothing by (Wine) cannot be told
  // from the system folder: it is refused as a folder that cannot be used.
  bool reached = true;
  if (c.spelling != kBelowWithSlashes) {
    const DWORD attributes = GetFileAttributesW(spelt.c_str());
    reached = !ByVolumeName(c.spelling) || attributes != INVALID_FILE_ATTRIBUTES;
    if (reached) {
      ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << ToMultiByte(spelt);
      ASSERT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << ToMultiByte(spelt);
    }
  }
  Store(2);
  COstrovelleConfig config;
  const std::string ini_before = Bytes(Widen(config.GetIniPath()));
  Open();
  Command(CSettingWindow::kChargeTypeAutoRadio);
  window->Edit(CSettingWindow::kMusicFolderEdit.id)->SetTextW(spelt);
  Command(CSettingWindow::kLook.ok);
  EXPECT_EQ(Texts(), std::vector<std::wstring>{BoxText(reached ? 0xFF00AA02 : 0xFF00AA09)})
      << ToMultiByte(spelt);
  EXPECT_TRUE(IsWindow(handle)) << "the window stays open";
  EXPECT_EQ(Bytes(Widen(config.GetIniPath())), ini_before) << "nothing saved";
  EXPECT_TRUE(started.empty());
}

const SpellingCase kSpellingCases[] = {
    {"Slashes", kSlashes, false},
    {"DoubledBackslash", kDoubledBackslash, false},
    {"LongPathPrefix", kLongPathPrefix, false},
    {"DevicePrefix", kDevicePrefix, false},
    {"MixedDetour", kMixedDetour, false},
    {"BelowWithSlashes", kBelowWithSlashes, false},
    {"ShortName", kShortName, false},
    {"OtherDriveLetter", kOtherDriveLetter, false},
    {"UnixDrive", kUnixDrive, false},
    {"FolderLink", kFolderLink, false},
    {"PlatformSlashes", kSlashes, true},
    {"PlatformDoubledBackslash", kDoubledBackslash, true},
    {"PlatformLongPathPrefix", kLongPathPrefix, true},
    {"PlatformDevicePrefix", kDevicePrefix, true},
    {"PlatformMixedDetour", kMixedDetour, true},
    {"PlatformUnixDrive", kUnixDrive, true},
    {"VolumeName", kVolumeName, false},
    {"DeviceName", kDeviceName, false},
    {"PlatformVolumeName", kVolumeName, true},
    {"PlatformDeviceName", kDeviceName, true},
};

INSTANTIATE_TEST_SUITE_P(Spellings, SettingWindowSpellingTest, ::testing::ValuesIn(kSpellingCases),
                         ovtest::CaseName());

#ifdef OV_RECORDER_EXE_RELATIVE
// Switching to automatic and answering yes starts the installed core for a
// music charge that reports to the main program.
TEST_F(SettingWindowCoreTest, StartsTheInstalledCoreForAMusicCharge) {
  ASSERT_TRUE(core_lock->IsHeld());
  ovtest::CTempDir install;
  const std::string recorder = ovtest::ExecutableFolder() + OV_RECORDER_EXE_RELATIVE;
  ASSERT_TRUE(CopyFileA(recorder.c_str(), install.File("Ostrovelle_Core.exe").c_str(), FALSE));
  SetEnvironmentVariableA("OV_INSTALL_DIR", install.Path().c_str());
  Store(1);
  real_core_start = true;
  Open();
  Command(CSettingWindow::kChargeTypeAutoRadio);
  boxes.Answer(IDYES);
  const HANDLE changes = FindFirstChangeNotificationA(
      install.Path().c_str(), FALSE, FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(changes, INVALID_HANDLE_VALUE);
  Command(CSettingWindow::kLook.ok);
  SetEnvironmentVariableA("OV_INSTALL_DIR", nullptr);
  EXPECT_EQ(Texts(), std::vector<std::wstring>{BoxText(0xFF00AA06)});
  EXPECT_FALSE(IsWindow(handle));
  const std::string file = install.File("Ostrovelle_Core.exe.cmdline");
  const DWORD end = GetTickCount() + 20000;
  while (ovtest::ReadFileOrEmpty(file).find('\n') == std::string::npos) {
    const DWORD now = GetTickCount();
    if (now >= end) break;
    if (WaitForSingleObject(changes, end - now) != WAIT_OBJECT_0) break;
    FindNextChangeNotification(changes);
  }
  FindCloseChangeNotification(changes);
  // The recorder keeps the arguments as the program got them, blanks ahead
  // of them or not.
  const auto trimmed = [](std::string text) { return text.erase(0, text.find_first_not_of(' ')); };
  EXPECT_EQ(trimmed(ovtest::ReadFileOrEmpty(file)),
            trimmed(BuildCoreArguments(reinterpret_cast<HWND>(0x1234), 'E', 0x10) + "\n"));
}
#endif

// A core that does not answer within the time-out counts as having no music
// charge: the window saves and closes without asking.
TEST_F(SettingWindowCoreTest, SilentCoreDoesNotHoldTheWindow) {
  ASSERT_TRUE(core_lock->IsHeld());
  CCoreWindowInstall install;
  ASSERT_TRUE(install.IsValid());
  // The installed core, never answering while it is asked.
  CCoreWindowProgram silent(install.Core(), nullptr, CCoreWindowProgram::Options{0, false, true});
  ASSERT_NE(silent.Window(), nullptr);
  Store(2);
  Open();
  Command(CSettingWindow::kChargeTypeManualRadio);
  const DWORD start = GetTickCount();
  Command(CSettingWindow::kLook.ok);
  const DWORD waited = GetTickCount() - start;
  const int asked = silent.Asked();  // what it got while it hung
  silent.Release();
  EXPECT_TRUE(Texts().empty());
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(Key("ChargeType"), "1");
  EXPECT_GE(waited, ovmusic::kCoreAnswerTimeoutMs - 100);
  EXPECT_EQ(asked, 1) << "the one core was asked and had not answered";
}

// Another program showing a window of the core's class and title, in front
// of the installed core's or alone: only the installed core is asked
// whether it charges music, and only it is told to stop.
struct ImpostorCase {
  const char* name;
  bool installed;  // the installed core runs behind the other program
  uint32_t installed_bits;
  uint32_t impostor_bits;
  bool asks;  // 0xFF00AA07, answered yes
};
void PrintTo(const ImpostorCase& c, std::ostream* os) { *os << c.name; }

const ImpostorCase kImpostorCases[] = {
    {"AMusicChargeOfAnotherProgram", false, 0, 0x10, false},
    {"TheIdleInstalledCoreBehindIt", true, 0, 0x10, false},
    {"TheInstalledCoreChargingMusicBehindAnIdleOne", true, 0x10, 0, true},
};

class SettingWindowImpostorTest : public SettingWindowCoreTest,
                                  public ::testing::WithParamInterface<ImpostorCase> {};

TEST_P(SettingWindowImpostorTest, OnlyTheInstalledCoreIsAskedAndStopped) {
  const ImpostorCase& c = GetParam();
  ASSERT_TRUE(core_lock->IsHeld());
  CCoreWindowInstall install;
  ASSERT_TRUE(install.IsValid());
  ovtest::CCoreBehindImpostor cores;
  ASSERT_NO_FATAL_FAILURE(cores.Start(c.installed ? install.Core() : std::string(), nullptr,
                                      {c.installed_bits}, {c.impostor_bits}));
  CCoreWindowProgram& impostor = cores.Impostor();
  CCoreWindowProgram* const core = cores.Core();
  ovtest::CLogCapture log;
  Store(2);
  Open();
  Command(CSettingWindow::kChargeTypeManualRadio);
  if (c.asks) boxes.Answer(IDYES);
  Command(CSettingWindow::kLook.ok);
  EXPECT_EQ(Texts(),
            c.asks ? std::vector<std::wstring>{BoxText(0xFF00AA07)} : std::vector<std::wstring>{});
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(Key("ChargeType"), "1");
  EXPECT_EQ(impostor.Asked(), 0);
  EXPECT_EQ(impostor.Aborts(), std::vector<LPARAM>{});
  EXPECT_TRUE(log.Contains(
      FormatString("Coreプロセス照合失敗 PID:%u ", static_cast<unsigned>(impostor.Id()))));
  if (core) {
    EXPECT_EQ(core->Asked(), 1);
    EXPECT_EQ(core->Aborts(), c.asks ? std::vector<LPARAM>{0x10} : std::vector<LPARAM>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingWindowImpostorTest, ::testing::ValuesIn(kImpostorCases),
                         ovtest::CaseName());

// Enter in an item accepts the window as OK would; Escape does nothing.
TEST_F(SettingWindowTest, EnterPressesOkAndEscapeDoesNothing) {
  Store(2);
  Open();
  window->Cancel(CSettingWindow::kChargeLimitSizeEdit.id);
  Pump();
  EXPECT_TRUE(IsWindow(handle));
  window->Edit(CSettingWindow::kChargeLimitSizeEdit.id)->SetText("3001");
  window->Accept(CSettingWindow::kChargeLimitSizeEdit.id);
  Pump();
  EXPECT_EQ(Texts(), std::vector<std::wstring>{BoxText(0xFF00AA03)});
  EXPECT_TRUE(IsWindow(handle));
}

TEST_F(SettingWindowTest, FailedSaveKeepsTheWindowOpen) {
  Store(2);
  Open();
  COstrovelleConfig config;
  // A folder where the new music settings file would be written.
  ASSERT_TRUE(CreateDirectoryW((config.GetMusicSettingPath() + L".new").c_str(), nullptr));
  Command(CSettingWindow::kLook.ok);
  EXPECT_EQ(Texts(), std::vector<std::wstring>{BoxText(0xFF00AA08)});
  EXPECT_TRUE(IsWindow(handle));
}

TEST_F(SettingWindowTest, DefaultsThenCancelLeaveBothFilesUnchanged) {
  Store(0, 900, 50);
  COstrovelleConfig config;
  const std::string ini = Bytes(Widen(config.GetIniPath()));
  const std::string dat = Bytes(config.GetMusicSettingPath());
  Open();
  EXPECT_EQ(window->Edit(CSettingWindow::kChargeLimitSizeEdit.id)->GetText(), "900");
  EXPECT_FALSE(window->IsItemEnabled(CSettingWindow::kMusicFolderEdit.id));
  boxes.Answer(IDYES);
  Command(CSettingWindow::kSetDefaultButton);
  EXPECT_EQ(Texts(), std::vector<std::wstring>{BoxText(0xFF00AA00)});
  // The defaults: automatic, newest first, 50 %, weekly, 500 MB.
  EXPECT_TRUE(window->IsChecked(CSettingWindow::kChargeTypeAutoRadio.id));
  EXPECT_TRUE(window->IsChecked(CSettingWindow::kAutoChargeTypeTimeStampRadio.id));
  EXPECT_TRUE(window->IsChecked(CSettingWindow::kChargeIntervalPerWeekRadio.id));
  EXPECT_TRUE(window->IsChecked(CSettingWindow::kChargeLimitCheckBox.id));
  EXPECT_EQ(window->Edit(CSettingWindow::kChargeLimitSizeEdit.id)->GetText(), "500");
  EXPECT_EQ(window->Edit(CSettingWindow::kChargeLimitFileCountEdit.id)->GetText(), "100");
  EXPECT_EQ(window->ItemText(CSettingWindow::kAutoChargeTypeRateValueTextStatic.id), "50％");
  EXPECT_TRUE(window->IsItemEnabled(CSettingWindow::kMusicFolderEdit.id));
  Command(CSettingWindow::kLook.cancel);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(Bytes(Widen(config.GetIniPath())), ini);
  EXPECT_EQ(Bytes(config.GetMusicSettingPath()), dat);
}

TEST_F(SettingWindowTest, DefaultsAnsweredNoChangeNothing) {
  Store(0, 900, 50);
  Open();
  boxes.Answer(IDNO);
  Command(CSettingWindow::kSetDefaultButton);
  EXPECT_TRUE(window->IsChecked(CSettingWindow::kChargeTypeNoChargeRadio.id));
  EXPECT_EQ(window->Edit(CSettingWindow::kChargeLimitSizeEdit.id)->GetText(), "900");
}

// The loaders already put the defaults in place of out-of-range keys; a
// settings object that still holds such values shows the lowest valid ones.
TEST_F(SettingWindowTest, OutOfRangeLimitsShowTheLowestValues) {
  Store(2);
  Open();
  const int sizes[][3] = {{99, 5001, 0}, {3001, 19, 0}, {-1, -1, 0}};
  for (const auto& v : sizes) {
    COstrovelleConfig config;
    config.LoadMusic();
    config.SetLimitSize(v[0]);
    config.SetLimitFileCount(v[1]);
    window->ShowSettings(config);
    EXPECT_EQ(window->Edit(CSettingWindow::kChargeLimitSizeEdit.id)->GetText(), "100") << v[0];
    EXPECT_EQ(window->Edit(CSettingWindow::kChargeLimitFileCountEdit.id)->GetText(), "20") << v[1];
  }
}

struct LabelCase {
  int p;
  int left;  // slider at 327, 111 wide: step 10; label 40 wide
};

TEST_F(SettingWindowTest, PercentageLabelStandsOverItsPosition) {
  EXPECT_EQ(ovmusic::RateLabelLeft(70, 330, 40, 0), 65);
  Store(2);
  Open();
  for (const LabelCase& c : {LabelCase{0, 312}, LabelCase{50, 362}, LabelCase{100, 412}}) {
    COstrovelleConfig config;
    config.LoadMusic();
    config.SetRandomPercent(c.p);
    window->ShowSettings(config);
    const RECT label = window->ItemRect(CSettingWindow::kAutoChargeTypeRateValueTextStatic.id);
    EXPECT_EQ(label.left, c.left) << c.p;
    EXPECT_EQ(label.right - label.left, 40) << c.p;
    EXPECT_EQ(window->ItemText(CSettingWindow::kAutoChargeTypeRateValueTextStatic.id),
              std::to_string(c.p) + "％")
        << c.p;
  }
}

// The scale slider's section holds both sets under the ".h" and ".v" names;
// the item lies where the horizontal set puts it.
TEST_F(SettingWindowTest, TheScaleSliderIsMadeFromBothSets) {
  Store(2);
  Open();
  const ui::CSkinWindowItemSlider* slider = window->Slider();
  ASSERT_NE(slider, nullptr);
  const RECT item = slider->Rect();
  EXPECT_EQ(item.left, 327);
  EXPECT_EQ(item.top, 300);
  EXPECT_EQ(item.right - item.left, 111);
  EXPECT_EQ(item.bottom - item.top, 21);
  // A hundred pixels of travel: the thumb's left edge is the value.
  for (int p : {0, 50, 100}) {
    window->Slider()->OnNotify(ui::kSliderSetValue, 0, p);
    const RECT thumb = window->Slider()->ThumbRect();
    EXPECT_EQ(thumb.left, p);
    EXPECT_EQ(thumb.right, p + 11);
    EXPECT_EQ(thumb.top, 0);
    EXPECT_EQ(thumb.bottom, 21);
  }
  const RECT vertical = slider->Vertical().rect;
  EXPECT_EQ(vertical.right - vertical.left, 21);
  EXPECT_EQ(vertical.bottom - vertical.top, 90);
  EXPECT_TRUE(slider->Vertical().pictures[ui::kSliderThumb].IsSet());
  EXPECT_TRUE(slider->Horizontal().pictures[ui::kSliderMaxSecond].IsSet());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SettingWindowTest, SliderMovedByMouseMovesTheLabel) {
  Store(2);
  Open();
  Command(CSettingWindow::kAutoChargeTypeRandomRadio);
  Show();
  ui::CSkinWindowItemSlider* slider = window->Slider();
  const RECT thumb = slider->ThumbRect();
  const int x = slider->X() + (thumb.left + thumb.right) / 2;
  const int y = slider->Y() + (thumb.top + thumb.bottom) / 2;
  const int right = slider->X() + slider->Width() - 1;
  SendMessageA(handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(handle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(right, y));
  SendMessageA(handle, WM_LBUTTONUP, 0, MAKELPARAM(right, y));
  Pump();
  EXPECT_EQ(slider->OnNotify(ui::kSliderGetValue, 0, 0), 100);
  EXPECT_EQ(window->ItemText(CSettingWindow::kAutoChargeTypeRateValueTextStatic.id), "100％");
  EXPECT_EQ(window->ItemRect(CSettingWindow::kAutoChargeTypeRateValueTextStatic.id).left, 412);
}

TEST_F(SettingWindowTest, SelectedRadioClickedAgainStaysSelectedAndReports) {
  Store(0);
  Open();
  Show();
  // Selected without its command: the folder controls are still disabled.
  window->SetChecked(CSettingWindow::kChargeTypeNoChargeRadio.id, false);
  window->SetChecked(CSettingWindow::kChargeTypeAutoRadio.id, true);
  ASSERT_FALSE(window->IsItemEnabled(CSettingWindow::kMusicFolderEdit.id));
  const RECT r = window->ItemRect(CSettingWindow::kChargeTypeAutoRadio.id);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageA(handle, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(handle, WM_LBUTTONUP, 0, at);
  Pump();
  EXPECT_TRUE(window->IsChecked(CSettingWindow::kChargeTypeAutoRadio.id));
  EXPECT_EQ(GetCheckedRadioIndex(window.get(), CSettingWindow::kChargeTypeGroup, 3), 2);
  EXPECT_TRUE(window->IsItemEnabled(CSettingWindow::kMusicFolderEdit.id));
}

TEST_F(SettingWindowTest, FolderComesFromThePickerOrADrop) {
  Store(2);
  Open();
  picked = root_w + L"選んだ";
  Command(CSettingWindow::kReferenceButton);
  EXPECT_EQ(picker_initial, music);
  EXPECT_EQ(window->Edit(CSettingWindow::kMusicFolderEdit.id)->GetTextW(), picked);

  // A dropped folder longer than the old path limit is taken whole.
  std::wstring dropped = root_w;
  while (dropped.size() < 300) dropped += L"長いフォルダ名\\";
  const size_t bytes = sizeof(DROPFILES) + (dropped.size() + 2) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), dropped.c_str(),
         dropped.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  PostMessageW(window->Edit(CSettingWindow::kMusicFolderEdit.id)->Handle(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(memory), 0);
  Pump();
  EXPECT_EQ(window->Edit(CSettingWindow::kMusicFolderEdit.id)->GetTextW(), dropped);
}

TEST_F(SettingWindowTest, LongMusicFolderRoundTrips) {
  Store(2);
  Open();
  std::wstring folder = root_w;
  while (folder.size() < 300) folder += L"長いフォルダ名\\";
  folder += L"音楽";
  window->Edit(CSettingWindow::kMusicFolderEdit.id)->SetTextW(folder);
  boxes.Answer(IDYES);
  Command(CSettingWindow::kLook.ok);
  EXPECT_EQ(Texts(), std::vector<std::wstring>{BoxText(0xFF00AA01)});
  EXPECT_FALSE(IsWindow(handle));
  COstrovelleConfig config;
  config.LoadMusic();
  EXPECT_EQ(config.GetMusicFolderW(), folder);
}

TEST_F(SettingWindowTest, EndRequestAndIconClose) {
  Store(2);
  Open();
  SendMessageA(handle, RegisterWindowMessageA("OVEVRequestEnd"), 0, 0);
  Pump();
  EXPECT_FALSE(IsWindow(handle));
  Open();
  window->Notify(CSettingWindow::kApplicationIcon.id, 3, 0);
  Pump();
  EXPECT_FALSE(IsWindow(handle));
}

// The session ends: the window closes itself, unsaved, and returns once it
// is gone, leaving one quit for the loop; a session that goes on changes
// nothing.
TEST_F(SettingWindowTest, TheSessionsEndClosesTheWindowUnsaved) {
  Store(2);
  Open();
  const std::string saved = Key("ChargeType");
  Command(CSettingWindow::kChargeTypeNoChargeRadio);
  SendMessageA(handle, WM_ENDSESSION, FALSE, 0);
  EXPECT_TRUE(IsWindow(handle));
  SendMessageA(handle, WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(IsWindow(handle));
  int quits = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) ++quits;
  }
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(Key("ChargeType"), saved);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(started.empty());
}

TEST_F(SettingWindowTest, ScreenshotsAutomaticRandomAndNoCharge) {
  Store(2);
  Open();
  COstrovelleConfig config;
  config.LoadMusic();
  config.SetAutoChargeType(1);
  config.SetRandomPercent(70);
  window->ShowSettings(config);
  Show();
  EXPECT_TRUE(window->IsItemEnabled(CSettingWindow::kAutoChargeTypeScaleSlider.id));
  std::string error;
  EXPECT_TRUE(ovtest::SaveXvfbScreenshot("music_setting_auto_random", &error)) << error;

  Command(CSettingWindow::kChargeTypeNoChargeRadio);
  window->UpdateWindow();
  Pump();
  for (const ui::SkinItemDescriptor* d :
       {&CSettingWindow::kMusicFolderEdit, &CSettingWindow::kReferenceButton,
        &CSettingWindow::kAutoChargeTypeScaleSlider, &CSettingWindow::kChargeIntervalPerDayRadio,
        &CSettingWindow::kChargeLimitCheckBox, &CSettingWindow::kChargeLimitSizeEdit}) {
    EXPECT_FALSE(window->IsItemEnabled(d->id)) << d->section;
  }
  EXPECT_TRUE(window->IsItemEnabled(CSettingWindow::kChargeTypeAutoRadio.id));
  EXPECT_TRUE(ovtest::SaveXvfbScreenshot("music_setting_no_charge", &error)) << error;
}

}  // namespace
