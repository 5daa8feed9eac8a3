// The launcher's settings window on the real skin: the folder check (a
// table of folders), what OK asks and saves, the picker, the two data
// buttons following the card, the card clear and the download deletion
// with the core busy or idle (and another program posing as the core,
// which is never asked), and the reset to the defaults.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CardMaker.h"
#include "CoreMessages.h"
#include "CoreProcessLock.h"
#include "CoreWindowProgram.h"
#include "ErrorMessage.h"
#include "Folders.h"
#include "MainWindowTestSupport.h"
#include "MessageBoxCapture.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "PosingWindow.h"
#include "ScreenLock.h"
#include "windows/SettingWindow.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

using maintest::CRecordingParent;
using mainwin::CSettingWindow;
namespace setting = mainwin::setting;

// The buffer gets one UTF-16 unit per input byte, and no multibyte character needs more than that.
// It is then cut to the count the conversion returns, so a failed or empty conversion gives an
// empty string.
std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path must be
// ruled out before the bit test.
bool IsFolder(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// This is the text the window's box shows for a code, widened so it compares with the captured box
// texts; the style is not used.
std::wstring BoxText(uint32_t code) {
  uint32_t style = 0;
  return Widen(GetErrorMessage(code, &style, 0));
}

// The core, played by the core-window program installed as the core (the
// fixture's install folder): it answers the reservation question with the
// scripted bits, counts the questions and ends it is asked for and stays.
class CPosingCore final {
 public:
  // The default 0 reports nothing held. BusyCoreRefusesBothDeletions passes 2, and the window
  // treats that answer as busy.
  explicit CPosingCore(uint32_t reserved = 0)
      : _program(GetInstallProgramPath(kInstallCore), nullptr, {reserved, true}) {}

  // Counts the reservation questions the window asked this program.
  int Asked() { return _program.Asked(); }
  // Counts the requests to end that this program received.
  int Ends() { return _program.Ends(); }

 private:
  ovtest::CCoreWindowProgram _program;
};

// Settings as a test writes them before the window reads them.
void WriteSettings(const std::string& folder, int auto_delete, int map, int traffic, int weather) {
  // Starts from the configuration's initial values and overrides only what the cases vary.
  // Transmit switches 2, 3 and 4 map to the map, Tidewheel and Stratovine boxes, as the first test
  // shows. A failed ASSERT here returns only from this helper.
  COstrovelleConfig config;
  config.InitSetting(false);
  config.InitMap(true);
  config.SetDownloadFolderPath(folder);
  config.SetDataAutoDelete(auto_delete);
  config.SetTransmitExe(2, map);
  config.SetTransmitExe(3, traffic);
  config.SetTransmitExe(4, weather);
  ASSERT_TRUE(config.SaveSetting());
}

// Each call loads the file fresh, so it shows only what the window actually saved.
COstrovelleConfig ReadSettings() {
  COstrovelleConfig config;
  config.LoadSetting();
  return config;
}

// The one-core lock first (the posing core), then the screen.
class MainSettingWindowTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the card, the core lock, the screen and the data
  // root are all in place before the install folder and the window.
  void SetUp() override {
    ASSERT_TRUE(_core_lock.IsHeld());
    ASSERT_TRUE(_card.IsValid());
    ASSERT_TRUE(_install.IsValid());
  }

  // The music manager's windows are global: a case waits for them only
  // when it makes one itself.
  void Open(mainwin::SettingWindowHooks hooks = {}, bool wait_for_music = false) {
    // Music windows are global, so unless a case asks for the real wait, it returns at once and
    // another program's window cannot stall the case.
    if (!wait_for_music) hooks.wait_music_manager_gone = [] { return true; };
    if (!hooks.free_space) {
      // Records the root the window asked about and reports _free_bytes, which a case can lower
      // before Open.
      hooks.free_space = [this](const std::string& root, uint64_t* free_bytes, DWORD*) {
        _asked_root = root;
        *free_bytes = _free_bytes;
        return true;
      };
    }
    if (!hooks.clear_card) {
      // Records the drive instead of clearing the card; _clear_result decides the outcome, 0
      // meaning success.
      hooks.clear_card = [this](char drive) {
        _cleared.push_back(drive);
        return _clear_result;
      };
    }
    _window = std::make_unique<CSettingWindow>(std::move(hooks));
    // The window is created hidden under the recording parent; only Show makes it visible.
    _window->Create(_parent.Get());
  }
  // Clicks an item and lets the command run; its boxes are answered as
  // scripted.
  void Click(const ui::SkinItemDescriptor& item) {
    // ClickItem runs the command synchronously, so boxes are answered from the answers queued
    // before the click; Pump then runs anything the command posted.
    ASSERT_TRUE(_window->ClickItem(item.id)) << item.section;
    ovtest::Pump();
  }
  std::vector<std::wstring> Texts() const {
    // Boxes accumulate over the whole case and are never cleared between clicks, so later
    // expectations list every box in order.
    std::vector<std::wstring> texts;
    for (const auto& box : _boxes.Boxes()) texts.push_back(box.text);
    return texts;
  }
  // Joins with no separator added, the same way the %T cases do.
  std::string Folder(const std::string& name) { return _dir.Path() + name; }

  ovtest::CTestCard _card;
  ovtest::CCoreProcessLock _core_lock;
  ovtest::CScreenLock _screen;
  ovtest::CScopedDataRoot _root;
  ovtest::CTempDir _dir;
  // The core the window may ask: the core-window program.
  ovtest::CCoreWindowInstall _install;
  ovtest::CLogCapture _log;
  ovtest::CMessageBoxCapture _boxes;
  CRecordingParent _parent{100, 100, 400, 260};
  std::unique_ptr<CSettingWindow> _window;
  // 64 GiB is enough to keep the low-space question away; LowSpaceAsksAndSavesNothingOnNo lowers
  // it to 4 GiB.
  uint64_t _free_bytes = 64ull << 30;
  std::string _asked_root;
  std::vector<char> _cleared;
  DWORD _clear_result = 0;
};

TEST_F(MainSettingWindowTest, ShowsTheSettingsAndTheCard) {
  WriteSettings("C:\\dl", 0, 1, 0, 1);
  Open();
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
  EXPECT_EQ("C:\\dl", _window->FolderText());
  EXPECT_FALSE(_window->IsChecked(CSettingWindow::kAutoDeleteCheckBox));
  EXPECT_TRUE(_window->IsChecked(CSettingWindow::kMapChargeExeCheckBox));
  EXPECT_FALSE(_window->IsChecked(CSettingWindow::kTidewheelExeCheckBox));
  EXPECT_TRUE(_window->IsChecked(CSettingWindow::kStratovineExeCheckBox));
  // Show reads the file again.
  WriteSettings("C:\\other", 1, 0, 1, 0);
  // Show reads the file again, so the second set of values replaces the ones read at Open.
  _window->Show(0);
  EXPECT_TRUE(IsWindowVisible(_window->Handle()));
  EXPECT_EQ("C:\\other", _window->FolderText());
  EXPECT_TRUE(_window->IsChecked(CSettingWindow::kAutoDeleteCheckBox));
  EXPECT_FALSE(_window->IsChecked(CSettingWindow::kMapChargeExeCheckBox));
}

TEST_F(MainSettingWindowTest, DataButtonsFollowTheCard) {
  Open();
  _window->Show(0);
  EXPECT_FALSE(_window->IsItemEnabled(CSettingWindow::kDownloadDeleteButton));
  EXPECT_FALSE(_window->IsItemEnabled(CSettingWindow::kSDClearButton));
  const UINT change = RegisterWindowMessageA(kMsgSDChange);
  // The card letter arrives as wParam; a letter enables both data buttons and becomes Drive().
  PostMessageA(_window->Handle(), change, static_cast<WPARAM>(_card.Letter()), 0);
  ovtest::Pump();
  EXPECT_EQ(_card.Letter(), _window->Drive());
  EXPECT_TRUE(_window->IsItemEnabled(CSettingWindow::kDownloadDeleteButton));
  EXPECT_TRUE(_window->IsItemEnabled(CSettingWindow::kSDClearButton));
  // 0x1234 is beyond one byte, so it is dropped and the buttons keep their state.
  PostMessageA(_window->Handle(), change, 0x1234, 0);  // not a drive: ignored
  ovtest::Pump();
  EXPECT_TRUE(_window->IsItemEnabled(CSettingWindow::kSDClearButton));
  PostMessageA(_window->Handle(), change, 0, 0);
  ovtest::Pump();
  EXPECT_FALSE(_window->IsItemEnabled(CSettingWindow::kDownloadDeleteButton));
  EXPECT_FALSE(_window->IsItemEnabled(CSettingWindow::kSDClearButton));
  // Show with a letter enables the buttons directly, with no change message.
  _window->Show(_card.Letter());
  EXPECT_TRUE(_window->IsItemEnabled(CSettingWindow::kSDClearButton));
}

// The folder check behind OK: what each folder text gets.
struct FolderCase {
  const char* name;
  const char* text;  // "%T" is the test's temporary folder
  // Decides what the case makes on disk before OK: a folder, a hidden folder, a file, or nothing.
  enum Kind { kPlain, kHidden, kFile, kMissing } kind;
  uint32_t code;  // the first box; 0: saved without one
};
// Lets gtest print a parameter by its name in failure output.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class MainSettingFolderTest : public MainSettingWindowTest,
                              public ::testing::WithParamInterface<FolderCase> {};

TEST_P(MainSettingFolderTest, OkChecksTheFolder) {
  const FolderCase& c = GetParam();
  std::string text = c.text;
  const size_t at = text.find("%T");
  if (at != std::string::npos) text.replace(at, 2, _dir.Path());
  // The expected path is trimmed the same way the window trims it: "  %Tspaced \t" is both made
  // and saved as the temporary folder followed by spaced.
  const std::string trimmed = setting::TrimBlanks(text);
  if (c.kind == FolderCase::kPlain || c.kind == FolderCase::kHidden) {
    ASSERT_TRUE(CreateDirectoryA(trimmed.c_str(), nullptr));
  }
  if (c.kind == FolderCase::kHidden) {
    ASSERT_TRUE(SetFileAttributesA(trimmed.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NE(0u, GetFileAttributesA(trimmed.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  }
  if (c.kind == FolderCase::kFile) {
    ASSERT_TRUE(ovtest::WriteFileBytes(trimmed, "x"));
  }
  // A known earlier folder, so a rejected case can show that nothing was saved.
  WriteSettings("C:\\before", 1, 1, 1, 1);
  // A create question gets No, so a missing folder is never made and the window stays open.
  _boxes.Answer(IDNO);  // a question to create the folder is answered No
  Open();
  _window->Show(0);
  _window->SetFolderText(text);
  Click(CSettingWindow::kLook.ok);
  const auto texts = Texts();
  // Code 0 means no box at all: the trimmed path is saved and the window hides.
  if (c.code == 0) {
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(trimmed, ReadSettings().GetDownloadFolderPath());
    EXPECT_FALSE(IsWindowVisible(_window->Handle()));
    return;
  }
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ(BoxText(c.code), texts[0]);
  EXPECT_EQ("C:\\before", ReadSettings().GetDownloadFolderPath());
  EXPECT_TRUE(IsWindowVisible(_window->Handle()));
  // Even rejected Windows paths stay uncreated, so the check itself never makes a folder.
  if (c.kind == FolderCase::kMissing) {
    EXPECT_FALSE(Exists(trimmed.c_str()));
  }
}

// The Windows and Program Files cases are missing folders, yet they get kFolderNotAcceptable
// rather than the create question, so the name rule comes before the existence check. Letter case
// is ignored, and text of blanks only counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Folders, MainSettingFolderTest,
    ::testing::Values(
        FolderCase{"Empty", "", FolderCase::kMissing, setting::kFolderEmpty},
        FolderCase{"Blanks", "  \t ", FolderCase::kMissing, setting::kFolderEmpty},
        FolderCase{"Windows", "C:\\windows\\dl", FolderCase::kMissing,
                   setting::kFolderNotAcceptable},
        FolderCase{"WindowsUpperCase", "C:\\WINDOWS\\dl", FolderCase::kMissing,
                   setting::kFolderNotAcceptable},
        FolderCase{"WindowsLowerDrive", "c:\\windows\\x", FolderCase::kMissing,
                   setting::kFolderNotAcceptable},
        FolderCase{"ProgramFilesAnyCase", "c:\\PROGRAM files\\dl", FolderCase::kMissing,
                   setting::kFolderNotAcceptable},
        FolderCase{"Hidden", "%Thidden", FolderCase::kHidden, setting::kFolderNotAcceptable},
        FolderCase{"AFile", "%Tfile.bin", FolderCase::kFile, setting::kFolderNotAcceptable},
        FolderCase{"MissingAsksToCreate", "%Tnew\\deeper", FolderCase::kMissing,
                   setting::kAskCreateFolder},
        FolderCase{"PlainFolder", "%Tplain", FolderCase::kPlain, 0},
        FolderCase{"PlainFolderTrimmed", "  %Tspaced \t", FolderCase::kPlain, 0}),
    ovtest::CaseName());

TEST_F(MainSettingWindowTest, OkSavesTheTrimmedFolderAndTheSwitches) {
  WriteSettings("C:\\before", 1, 1, 1, 1);
  // Yes makes the folder two levels deep (made, then here) before the free-space check.
  _boxes.Answer(IDYES);  // create the folder
  Open();
  _window->Show(0);
  const std::string folder = Folder("made\\here");
  _window->SetFolderText("   " + folder + "  ");
  _window->SetChecked(CSettingWindow::kAutoDeleteCheckBox, false);
  _window->SetChecked(CSettingWindow::kTidewheelExeCheckBox, false);
  Click(CSettingWindow::kLook.ok);
  ASSERT_EQ(std::vector<std::wstring>{BoxText(setting::kAskCreateFolder)}, Texts());
  EXPECT_TRUE(IsFolder(folder.c_str()));
  // Free space is asked for the first three characters of the path, for example C:\.
  EXPECT_EQ(folder.substr(0, 3), _asked_root);
  const COstrovelleConfig saved = ReadSettings();
  EXPECT_EQ(folder, saved.GetDownloadFolderPath());
  EXPECT_EQ(0, saved.GetDataAutoDelete());
  EXPECT_EQ(1, saved.GetTransmitExe(2));
  EXPECT_EQ(0, saved.GetTransmitExe(3));
  EXPECT_EQ(1, saved.GetTransmitExe(4));
  // After saving, the edit shows the trimmed text instead of the padded one.
  EXPECT_EQ(folder, _window->FolderText());
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
}

TEST_F(MainSettingWindowTest, LowSpaceAsksAndSavesNothingOnNo) {
  WriteSettings("C:\\before", 1, 1, 1, 1);
  // 4 GiB brings the low-space question; the log line carries it in bytes, 4 << 30 = 4294967296.
  _free_bytes = 4ull << 30;
  _boxes.Answer(IDNO);
  Open();
  _window->Show(0);
  CreateDirectoryA(Folder("small").c_str(), nullptr);
  _window->SetFolderText(Folder("small"));
  // Unchecking the map switch shows that No saves none of the page, not just the folder.
  _window->SetChecked(CSettingWindow::kMapChargeExeCheckBox, false);
  Click(CSettingWindow::kLook.ok);
  ASSERT_EQ(std::vector<std::wstring>{BoxText(setting::kAskLowSpace)}, Texts());
  const COstrovelleConfig saved = ReadSettings();
  EXPECT_EQ("C:\\before", saved.GetDownloadFolderPath());
  EXPECT_EQ(1, saved.GetTransmitExe(2));
  EXPECT_TRUE(IsWindowVisible(_window->Handle()));
  EXPECT_TRUE(_log.Contains("ダウンロード指定ドライブ容量不正 RET:成功 ERR:0x00000000 4294967296"));

  // Yes goes on and saves.
  _boxes.Answer(IDYES);
  // The second OK asks the low-space question again, and Yes saves both the folder and the switch.
  Click(CSettingWindow::kLook.ok);
  EXPECT_EQ(Folder("small"), ReadSettings().GetDownloadFolderPath());
  EXPECT_EQ(0, ReadSettings().GetTransmitExe(2));
}

TEST_F(MainSettingWindowTest, EnterAppliesAndCancelKeepsTheFile) {
  WriteSettings("C:\\before", 1, 1, 1, 1);
  Open();
  _window->Show(0);
  CreateDirectoryA(Folder("kept").c_str(), nullptr);
  _window->SetFolderText(Folder("kept"));
  // Cancel hides the window without writing the file.
  Click(CSettingWindow::kLook.cancel);
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
  EXPECT_EQ("C:\\before", ReadSettings().GetDownloadFolderPath());
  _window->Show(0);
  _window->SetFolderText(Folder("kept"));
  // Enter follows the OK path; the folder exists, so no question is asked.
  SendMessageA(_window->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  ovtest::Pump();
  EXPECT_EQ(Folder("kept"), ReadSettings().GetDownloadFolderPath());
  EXPECT_FALSE(IsWindowVisible(_window->Handle()));
}

TEST_F(MainSettingWindowTest, PickerFillsTheEditOnly) {
  WriteSettings("C:\\before", 1, 1, 1, 1);
  std::string initial;
  bool pick = false;
  mainwin::SettingWindowHooks hooks;
  // The picker starts from the trimmed edit text. Returning false leaves the edit exactly as it
  // was, blanks included, and returning true fills it in. Neither one saves.
  hooks.pick_folder = [&](HWND, const std::string& from, std::string* chosen) {
    initial = from;
    *chosen = "D:\\picked";
    return pick;
  };
  Open(hooks);
  _window->Show(0);
  _window->SetFolderText(" C:\\from ");
  Click(CSettingWindow::kDownloadFolderButton);
  EXPECT_EQ("C:\\from", initial);
  EXPECT_EQ(" C:\\from ", _window->FolderText());  // cancelled: unchanged
  pick = true;
  Click(CSettingWindow::kDownloadFolderButton);
  EXPECT_EQ("D:\\picked", _window->FolderText());
  EXPECT_EQ("C:\\before", ReadSettings().GetDownloadFolderPath());
}

TEST_F(MainSettingWindowTest, ResetWritesTheDefaultsOnYes) {
  WriteSettings("C:\\before", 0, 0, 0, 0);
  Open();
  _window->Show(0);
  _boxes.Answer(IDNO);
  // No leaves the file and the boxes as they were.
  Click(CSettingWindow::kReInitializeButton);
  EXPECT_EQ(0, ReadSettings().GetTransmitExe(2));
  EXPECT_FALSE(_window->IsChecked(CSettingWindow::kMapChargeExeCheckBox));
  _boxes.Answer(IDYES);
  Click(CSettingWindow::kReInitializeButton);
  // Each click asked once, and both texts stay in the list.
  EXPECT_EQ((std::vector<std::wstring>{BoxText(setting::kAskReset), BoxText(setting::kAskReset)}),
            Texts());
  COstrovelleConfig defaults;
  // The expected defaults come from the same initialisation the window resets to: all three
  // switches and auto-delete set to 1.
  defaults.InitSetting(false);
  const COstrovelleConfig saved = ReadSettings();
  EXPECT_EQ(defaults.GetDownloadFolderPath(), saved.GetDownloadFolderPath());
  for (int i : {2, 3, 4}) EXPECT_EQ(1, saved.GetTransmitExe(i)) << i;
  EXPECT_EQ(1, saved.GetDataAutoDelete());
  EXPECT_EQ(defaults.GetDownloadFolderPath(), _window->FolderText());
  for (const ui::SkinItemDescriptor* box :
       {&CSettingWindow::kMapChargeExeCheckBox, &CSettingWindow::kTidewheelExeCheckBox,
        &CSettingWindow::kStratovineExeCheckBox, &CSettingWindow::kAutoDeleteCheckBox}) {
    EXPECT_TRUE(_window->IsChecked(*box)) << box->section;
  }
}

TEST_F(MainSettingWindowTest, BusyCoreRefusesBothDeletions) {
  // Both buttons consult the core before any question, so only the two busy boxes appear, with one
  // reservation question per button and no request to end.
  CPosingCore core(2);
  const std::string folder = Folder("dl");
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\01").c_str(), nullptr);
  ASSERT_TRUE(ovtest::WriteFileBytes(folder + "\\01\\kept.bin", "k"));
  WriteSettings(folder, 1, 1, 1, 1);
  Open();
  _window->Show(_card.Letter());
  Click(CSettingWindow::kDownloadDeleteButton);
  Click(CSettingWindow::kSDClearButton);
  EXPECT_EQ(
      (std::vector<std::wstring>{BoxText(setting::kDownloadsBusy), BoxText(setting::kCardBusy)}),
      Texts());
  EXPECT_EQ(2, core.Asked());
  EXPECT_EQ(0, core.Ends());
  EXPECT_TRUE(_cleared.empty());
  EXPECT_TRUE(Exists((folder + "\\01\\kept.bin").c_str()));
}

// Only the installed core's answer counts, and only it is told to end:
// another program's window of the core's class and title, found first by
// class and title, neither refuses the deletions with a forged "busy" nor
// lets them run under the installed core with a forged "nothing held".
struct ImpostorCase {
  const char* name;
  uint32_t impostor_busy;
  bool installed;  // the installed core runs beside the other program
  uint32_t installed_busy;
  // Every box is answered yes, the notices of a finished deletion or clear included.
  std::vector<uint32_t> texts;  // the boxes, each answered yes
  int installed_ends;
};
void PrintTo(const ImpostorCase& c, std::ostream* os) { *os << c.name; }

// The other program answers busy or idle, yet only the installed core's answer decides. The idle
// installed core is told to end once, by the confirmed clear.
const ImpostorCase kImpostorCases[] = {
    {"ABusyAnswerOfAnotherProgram",
     2,
     false,
     0,
     {setting::kAskDeleteDownloads, setting::kDownloadsDeleted, setting::kAskClearCard,
      setting::kCardCleared},
     0},
    {"TheIdleInstalledCoreBesideIt",
     2,
     true,
     0,
     {setting::kAskDeleteDownloads, setting::kDownloadsDeleted, setting::kAskClearCard,
      setting::kCardCleared},
     1},
    {"TheBusyInstalledCoreBesideAnIdleOne",
     0,
     true,
     2,
     {setting::kDownloadsBusy, setting::kCardBusy},
     0},
};

class MainSettingImpostorTest : public MainSettingWindowTest,
                                public ::testing::WithParamInterface<ImpostorCase> {};

TEST_P(MainSettingImpostorTest, OnlyTheInstalledCoreIsAskedAndEnded) {
  const ImpostorCase& c = GetParam();
  ovtest::CCoreBehindImpostor cores;
  // An empty path starts only the other program, so Core() is null.
  ASSERT_NO_FATAL_FAILURE(cores.Start(c.installed ? _install.Core() : std::string(), nullptr,
                                      {c.installed_busy, true}, {c.impostor_busy, true}));
  ovtest::CCoreWindowProgram& impostor = cores.Impostor();
  ovtest::CCoreWindowProgram* const core = cores.Core();
  const std::string folder = Folder("dl");
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\01").c_str(), nullptr);
  ASSERT_TRUE(ovtest::WriteFileBytes(folder + "\\01\\a.bin", "a"));
  WriteSettings(folder, 1, 1, 1, 1);
  Open();
  _window->Show(_card.Letter());
  // Yes is queued once per expected box; a refused run shows only its two busy boxes.
  for (size_t i = 0; i < c.texts.size(); ++i) _boxes.Answer(IDYES);
  Click(CSettingWindow::kDownloadDeleteButton);
  Click(CSettingWindow::kSDClearButton);
  std::vector<std::wstring> texts;
  for (const uint32_t code : c.texts) texts.push_back(BoxText(code));
  EXPECT_EQ(texts, Texts());
  // A refused pair shows exactly two boxes, so more than two means both deletions ran.
  const bool ran = c.texts.size() > 2;
  EXPECT_EQ(!ran, Exists((folder + "\\01\\a.bin").c_str()));
  EXPECT_EQ(ran ? std::vector<char>{_card.Letter()} : std::vector<char>{}, _cleared);
  EXPECT_EQ(0, impostor.Asked());
  EXPECT_EQ(0, impostor.Ends());
  // The log names the other program's process id, showing it was found and then passed over.
  EXPECT_TRUE(_log.Contains(
      FormatString("Coreプロセス照合失敗 PID:%u ", static_cast<unsigned>(impostor.Id()))));
  if (core) {
    EXPECT_EQ(2, core->Asked());
    EXPECT_EQ(c.installed_ends, core->Ends());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MainSettingImpostorTest, ::testing::ValuesIn(kImpostorCases),
                         ovtest::CaseName());

#ifdef OV_CORE_HOST_RELATIVE
// A real core (the core tests' host) running a map charge that waits for
// the test: neither deletion runs under it.
TEST_F(MainSettingWindowTest, RealCoreHoldingAChargeRefusesBothDeletions) {
  // The process id makes the tag unique, and the event name below is built from it.
  const std::string tag = FormatString("main%lu", GetCurrentProcessId());
  SetEnvironmentVariableA("OV_TEST_TAG", tag.c_str());
  const std::string built = maintest::BuiltProgram(OV_CORE_HOST_RELATIVE);
  // Installed as the core, as the launcher starts it.
  const std::string host = _install.Core();
  ASSERT_TRUE(CopyFileA(built.c_str(), host.c_str(), FALSE));
  // The core runs charges only on a card of the unit.
  ASSERT_TRUE(ovtest::CCardMaker().WriteCard(_card.Letter()));
  // The window handle goes on the command line as eight hex digits.
  const std::string command =
      "\"" + host + "\"" +
      FormatString(" /d %c /w %08X /p map", _card.Letter(),
                   static_cast<unsigned>(reinterpret_cast<UINT_PTR>(_parent.Get())));
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::string line = command;
  ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  // The thread handle is never used, so it is closed at once.
  CloseHandle(process.hThread);
  // The charge is held once the core says so.
  const auto reserved = [] {
    const HWND core = FindWindowA(kCoreWindowClass, kCoreWindowTitle);
    DWORD_PTR answer = 0;
    return core &&
           SendMessageTimeoutA(core, RegisterWindowMessageA(kMsgRequestReconfirm), 0, 0,
                               SMTO_ABORTIFHUNG, 5000, &answer) &&
           answer != 0;
  };
  const bool held = ovtest::PumpUntil(reserved, 20000, ovtest::kPumpPointer);
  const std::string folder = Folder("dl");
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\01").c_str(), nullptr);
  ASSERT_TRUE(ovtest::WriteFileBytes(folder + "\\01\\kept.bin", "k"));
  WriteSettings(folder, 1, 1, 1, 1);
  // The clicks run only while the charge is held, but the release and end below always run, so the
  // host never outlives the case.
  if (held) {
    Open();
    _window->Show(_card.Letter());
    _boxes.Answer(IDYES);
    _boxes.Answer(IDYES);
    Click(CSettingWindow::kDownloadDeleteButton);
    Click(CSettingWindow::kSDClearButton);
  }
  // The charge is let go and the core asked to end before any check.
  const HANDLE release = CreateEventA(nullptr, TRUE, FALSE,
                                      FormatString("OvCoreHost_%s_release_2", tag.c_str()).c_str());
  SetEvent(release);
  if (const HWND core = FindWindowA(kCoreWindowClass, kCoreWindowTitle)) {
    PostMessageA(core, RegisterWindowMessageA(kMsgRequestEnd), 0, 0);
  }
  const bool ended =
      ovtest::PumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; },
                        20000, ovtest::kPumpPointer);
  // If the core has not ended within 20 s, it is killed so the next case starts clean.
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  CloseHandle(release);
  SetEnvironmentVariableA("OV_TEST_TAG", nullptr);
  // Checked only after the cleanup for the reason above.
  ASSERT_TRUE(held);
  EXPECT_TRUE(ended);
  EXPECT_EQ(
      (std::vector<std::wstring>{BoxText(setting::kDownloadsBusy), BoxText(setting::kCardBusy)}),
      Texts());
  EXPECT_TRUE(_cleared.empty());
  EXPECT_TRUE(Exists((folder + "\\01\\kept.bin").c_str()));
}
#endif

TEST_F(MainSettingWindowTest, DeleteRemovesTheDownloadsAndTheUnitsFolder) {
  CPosingCore core;
  ovtest::CCardMaker unit;
  // With a model 0x05 card, Data05 and everything in it goes along with 01, while the download
  // folder itself stays.
  ASSERT_TRUE(unit.Model(0x05).WriteCard(_card.Letter(), true));
  const std::string folder = Folder("dl");
  for (const char* sub : {"", "\\01", "\\Data05", "\\Data05\\02"}) {
    CreateDirectoryA((folder + sub).c_str(), nullptr);
  }
  ASSERT_TRUE(ovtest::WriteFileBytes(folder + "\\01\\a.bin", "a"));
  ASSERT_TRUE(ovtest::WriteFileBytes(folder + "\\Data05\\02\\b.bin", "b"));
  WriteSettings(folder, 1, 1, 1, 1);
  Open();
  _window->Show(_card.Letter());
  _boxes.Answer(IDYES);
  Click(CSettingWindow::kDownloadDeleteButton);
  EXPECT_EQ((std::vector<std::wstring>{BoxText(setting::kAskDeleteDownloads),
                                       BoxText(setting::kDownloadsDeleted)}),
            Texts());
  // The deletion asks the core once and, unlike the clear, sends no request to end.
  EXPECT_EQ(1, core.Asked());
  EXPECT_FALSE(Exists((folder + "\\01").c_str()));
  EXPECT_FALSE(Exists((folder + "\\Data05").c_str()));
  EXPECT_TRUE(IsFolder(folder.c_str()));
}

// The deletion uses the edit's text, not the saved one. A missing folder and a Windows path are
// refused without a question, so only the third click needs an answer.
TEST_F(MainSettingWindowTest, DeleteChecksTheFolderFirst) {
  Open();
  _window->Show(_card.Letter());
  _window->SetFolderText(Folder("absent"));
  Click(CSettingWindow::kDownloadDeleteButton);
  _window->SetFolderText("C:\\Windows\\Temp");
  Click(CSettingWindow::kDownloadDeleteButton);
  _boxes.Answer(IDNO);
  CreateDirectoryA(Folder("there").c_str(), nullptr);
  _window->SetFolderText(Folder("there"));
  Click(CSettingWindow::kDownloadDeleteButton);
  EXPECT_EQ((std::vector<std::wstring>{BoxText(setting::kNoDownloadFolder),
                                       BoxText(setting::kFolderNotAcceptable),
                                       BoxText(setting::kAskDeleteDownloads)}),
            Texts());
  EXPECT_TRUE(IsFolder(Folder("there").c_str()));
}

TEST_F(MainSettingWindowTest, ClearEndsTheProgramsAndClearsTheCard) {
  CPosingCore core;
  Open();
  _window->Show(_card.Letter());
  _boxes.Answer(IDNO);
  Click(CSettingWindow::kSDClearButton);
  // No skips the clear hook entirely.
  EXPECT_TRUE(_cleared.empty());
  _boxes.Answer(IDYES);
  Click(CSettingWindow::kSDClearButton);
  // A failing clear still gets the question and the end request, then shows kCardClearFailed.
  _clear_result = ERROR_ACCESS_DENIED;
  _boxes.Answer(IDYES);
  Click(CSettingWindow::kSDClearButton);
  EXPECT_EQ(
      (std::vector<std::wstring>{BoxText(setting::kAskClearCard), BoxText(setting::kAskClearCard),
                                 BoxText(setting::kCardCleared), BoxText(setting::kAskClearCard),
                                 BoxText(setting::kCardClearFailed)}),
      Texts());
  EXPECT_EQ((std::vector<char>{_card.Letter(), _card.Letter()}), _cleared);
  // The end requests are posted, so the queue runs before they are counted: one for each Yes, the
  // failed clear included.
  ovtest::Pump();
  EXPECT_EQ(2, core.Ends());
}

TEST_F(MainSettingWindowTest, MusicManagerThatStaysKeepsTheCard) {
  // The music manager's window ignores the end, as one still writing does:
  // after its time the clear is refused.
  maintest::CPosingWindow music(kMusicManualTitle);
  // true keeps the real music-manager wait instead of the immediate one.
  Open({}, true);
  _window->Show(_card.Letter());
  _boxes.Answer(IDYES);
  const ovtest::CStopwatch wait;
  Click(CSettingWindow::kSDClearButton);
  // The clear waits at least 900 ms for the window to go before it refuses.
  EXPECT_GE(wait.Ms(), 900u);
  EXPECT_EQ(
      (std::vector<std::wstring>{BoxText(setting::kAskClearCard), BoxText(setting::kCardBusy)}),
      Texts());
  EXPECT_TRUE(_cleared.empty());
  ovtest::Pump();
  // The music window got exactly one request to end, which it ignored.
  EXPECT_EQ(1u, music.Of(RegisterWindowMessageA(kMsgRequestEnd)).size());
}

TEST_F(MainSettingWindowTest, ClearOfARealCardKeepsTheUnitsFiles) {
  ovtest::CCardMaker unit;
  ASSERT_TRUE(unit.WriteCard(_card.Letter(), true));
  CreateDirectoryA(_card.Path("PC\\WEATHER").c_str(), nullptr);
  ASSERT_TRUE(ovtest::WriteFileBytes(_card.Path("PC\\WEATHER\\w.dat"), "w"));
  // Only the music wait is replaced, so the window clears the card itself.
  mainwin::SettingWindowHooks hooks;  // the real clear
  hooks.wait_music_manager_gone = [] { return true; };
  _window = std::make_unique<CSettingWindow>(hooks);
  _window->Create(_parent.Get());
  _window->Show(_card.Letter());
  _boxes.Answer(IDYES);
  Click(CSettingWindow::kSDClearButton);
  EXPECT_EQ(
      (std::vector<std::wstring>{BoxText(setting::kAskClearCard), BoxText(setting::kCardCleared)}),
      Texts());
  EXPECT_FALSE(Exists(_card.Path("PC\\WEATHER\\w.dat").c_str()));
  // The clear removes the weather data but keeps the files that WriteCard put on the card.
  EXPECT_TRUE(Exists(_card.Path("PC\\NAVIINFO.DAT").c_str()));
  EXPECT_TRUE(Exists(_card.Path("PCLINK.DAT").c_str()));
}

TEST_F(MainSettingWindowTest, OpenerKeepsOneWindow) {
  std::unique_ptr<CSettingWindow> slot;
  // The first call creates the window into slot and the second returns the same one. Its card
  // letter enables the clear, and the parent stays the owner.
  CSettingWindow& first = mainwin::ShowKeptWindow(slot, _parent.Get(), 0);
  CSettingWindow& again = mainwin::ShowKeptWindow(slot, _parent.Get(), _card.Letter());
  EXPECT_EQ(&first, &again);
  EXPECT_TRUE(again.IsItemEnabled(CSettingWindow::kSDClearButton));
  EXPECT_EQ(_parent.Get(), GetWindow(again.Handle(), GW_OWNER));
}

TEST_F(MainSettingWindowTest, Screenshot) {
  WriteSettings("C:\\users\\Public\\Ostrovelle\\Download", 1, 1, 0, 1);
  Open();
  _window->Show(_card.Letter());
  EXPECT_TRUE(maintest::ScreenshotOverOwner(_parent.Get(), _window->Handle(), "setting_window"));
}

}  // namespace
