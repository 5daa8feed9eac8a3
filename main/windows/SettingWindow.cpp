/*
 * Implements the launcher's settings window: it fills its boxes from the settings file, checks and
 * saves the download folder and the charge choices on OK, and runs three actions (delete
 * downloads, clear the card, reset the settings). Each handler is reached through OnCommand's
 * table, and each one shows its outcome through Ask, which turns a setting:: code into a message
 * box. The card actions first ask the installed core whether it holds charges. SetDrive keeps the
 * current card letter in _drive, and those actions read it. The system calls are reached only
 * through the hooks, so tests can replace them.
 */
#include "windows/SettingWindow.h"

#include <shlobj.h>

#include "CardClear.h"
#include "CoreMessages.h"
#include "ErrorMessage.h"
#include "Folders.h"
#include "InstalledCore.h"
#include "Log.h"
#include "MessageBox.h"
#include "OstrovelleLite/DownloadManageFile.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "ShellHelpers.h"
#include "SkinWindowItemEditBox.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"

namespace mainwin {

using ui::CSkinWindowItem;
using ui::CSkinWindowItemEditBox;
using ui::FrameLook;
using ui::kAnchorFar;
using ui::kAnchorNear;
using ui::kItemGetSelected;
using ui::kItemSetSelected;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;
using ui::SkinWindowInternalMessage;

namespace {

// How long the window waits for the core's answer about reserved charges.
constexpr UINT kCoreAnswerTimeoutMs = 5000;
// The music manager is given this many looks, this far apart, to end.
constexpr int kMusicWaitRounds = 10;
constexpr DWORD kMusicWaitStepMs = 100;

// Returns an empty string when the shell cannot name the folder, so callers test for emptiness
// rather than for an error.
std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return std::string();
  }
  return path;
}

// Any folder the shell cannot name is skipped, so the list may hold fewer than three entries.
std::vector<std::string> SystemFolders() {
  std::vector<std::string> folders;
  for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_WINDOWS}) {
    std::string folder = ShellFolder(csidl);
    if (!folder.empty()) folders.push_back(folder);
  }
  return folders;
}

// Returns false, leaving *chosen untouched, both when the user cancels and when the picker returns
// an empty path.
bool PickWithShell(HWND owner, const std::string& initial, std::string* chosen) {
  lib::CBrowseForFolder picker(initial);
  if (!picker.Show(owner, "ダウンロードデータを一時的に保存するフォルダを選択", false)) {
    return false;
  }
  if (picker.GetPath().empty()) return false;
  *chosen = picker.GetPath();
  return true;
}

// Reports the drive's total free bytes (free.QuadPart), not the per-user "available" figure, and
// sets *error to 0 on success so a later log never shows a stale code.
bool FreeSpace(const std::string& root, uint64_t* free_bytes, DWORD* error) {
  ULARGE_INTEGER available = {}, total = {}, free = {};
  if (!GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) {
    *error = GetLastError();
    return false;
  }
  *free_bytes = free.QuadPart;
  *error = 0;
  return true;
}

bool MusicManagerShown() {
  return FindWindowA(kFrameworkWindowClass, kMusicManualTitle) != nullptr ||
         FindWindowA(kFrameworkWindowClass, kMusicSettingTitle) != nullptr;
}

// The music manager ends its windows when it is asked to; a manual transfer
// still writing keeps them a while.
bool WaitMusicManagerGone() {
  // Returns true as soon as neither window is found, so an absent music manager costs no wait.
  for (int round = 0; round < kMusicWaitRounds; ++round) {
    if (!MusicManagerShown()) return true;
    Sleep(kMusicWaitStepMs);
  }
  return !MusicManagerShown();
}

// Adapts ClearSDCard to the clear_card hook's one-argument signature.
DWORD ClearUnitData(char drive) { return ClearSDCard(drive, true, false); }

// "C:\" of "C:\x\y", "\\server\share\" of a share; the path itself else.
std::string RootOf(const std::string& path) {
  // "D:\dl\x" gives "D:\". A bare "D:" also gives "D:\", because only the colon at index 1 is
  // tested.
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2) + "\\";
  // "\\srv\share\dl" gives "\\srv\share\". "\\srv\share" gives "\\srv\share\". "\\srv" has no
  // backslash after the server, so the path comes back as it is.
  if (path.compare(0, 2, "\\\\") == 0) {
    const size_t server = path.find('\\', 2);
    if (server != std::string::npos) {
      const size_t share = path.find('\\', server + 1);
      return (share == std::string::npos ? path : path.substr(0, share)) + "\\";
    }
  }
  // A relative path such as "dl" reaches GetDiskFreeSpaceEx unchanged.
  return path;
}

// Shows the wait cursor for its scope and then restores the previous one. The handlers close its
// scope with braces so that the result box appears with the normal cursor.
class CWaitCursor final {
 public:
  CWaitCursor() : _old(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~CWaitCursor() { SetCursor(_old); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  HCURSOR _old;
};

}  // namespace

namespace setting {

// "  C:\dl \t" gives "C:\dl". Text made only of blanks gives an empty string, which CheckFolder
// then reports as kFolderEmpty.
std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

uint32_t CheckFolder(const std::string& folder, const std::vector<std::string>& system_folders) {
  if (folder.empty()) return kFolderEmpty;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  // A path that does not exist yet skips the attribute checks, so Apply can offer to create it.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A file of that name would take every download's place.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return kFolderNotAcceptable;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                      FILE_ATTRIBUTE_TEMPORARY)) {
      return kFolderNotAcceptable;
    }
  }
  // Folder names are compared as the file system does: without case.
  const std::string upper = ToUpper(folder);
  // A match anywhere in the text rejects the folder: "c:\program files\dl" contains "C:\PROGRAM
  // FILES" once both are upper-cased. Empty entries are ignored, because an empty string would
  // match every folder.
  for (const std::string& system : system_folders) {
    if (!system.empty() && upper.find(ToUpper(system)) != std::string::npos) {
      return kFolderNotAcceptable;
    }
  }
  return 0;
}

}  // namespace setting

const FrameLook CSettingWindow::kLook = {{"Base", 5500},
                                         {"CloseButton", 5503},
                                         {"OKButton", 5526},
                                         {"CancelButton", 5527},
                                         {"FrameOverlay", 5529}};
const SkinItemDescriptor CSettingWindow::kApplicationIcon = {"ApplicationIcon", 5501};
const SkinItemDescriptor CSettingWindow::kTitleStatic = {"TitleStatic", 5502};
const SkinItemDescriptor CSettingWindow::kChargeSelectFrame = {"ChargeSelectFrame", 5504};
const SkinItemDescriptor CSettingWindow::kChargeSelectFrameText = {"ChargeSelectFrameText", 5505};
const SkinItemDescriptor CSettingWindow::kMapChargeExeCheckBox = {"MapChargeExeCheckBox", 5506};
const SkinItemDescriptor CSettingWindow::kMapChargeExeTextStatic = {"MapChargeExeTextStatic", 5507};
const SkinItemDescriptor CSettingWindow::kTidewheelExeCheckBox = {"TidewheelExeCheckBox", 5508};
const SkinItemDescriptor CSettingWindow::kTidewheelExeTextStatic = {"TidewheelExeTextStatic", 5509};
const SkinItemDescriptor CSettingWindow::kStratovineExeCheckBox = {"StratovineExeCheckBox", 5510};
const SkinItemDescriptor CSettingWindow::kStratovineExeTextStatic = {"StratovineExeTextStatic",
                                                                     5511};
const SkinItemDescriptor CSettingWindow::kDownloadFolderFrame = {"DownloadFolderFrame", 5512};
const SkinItemDescriptor CSettingWindow::kDownloadFolderFrameText = {"DownloadFolderFrameText",
                                                                     5513};
const SkinItemDescriptor CSettingWindow::kDownloadFolderTitleTextStatic = {
    "DownloadFolderTitleTextStatic", 5514};
const SkinItemDescriptor CSettingWindow::kDownloadFolderTextStatic = {"DownloadFolderTextStatic",
                                                                      5515};
const SkinItemDescriptor CSettingWindow::kDownloadFolderEdit = {"DownloadFolderEdit", 5516};
const SkinItemDescriptor CSettingWindow::kDownloadFolderButton = {"DownloadFolderButton", 5517};
const SkinItemDescriptor CSettingWindow::kAutoDeleteCheckBox = {"AutoDeleteCheckBox", 5518};
const SkinItemDescriptor CSettingWindow::kAutoDeleteTextStatic = {"AutoDeleteTextStatic", 5519};
const SkinItemDescriptor CSettingWindow::kDownloadDeleteTextStatic1 = {"DownloadDeleteTextStatic1",
                                                                       5520};
const SkinItemDescriptor CSettingWindow::kDownloadDeleteButton = {"DownloadDeleteButton", 5521};
const SkinItemDescriptor CSettingWindow::kSDClearFrame = {"SDClearFrame", 5522};
const SkinItemDescriptor CSettingWindow::kSDClearFrameText = {"SDClearFrameText", 5523};
const SkinItemDescriptor CSettingWindow::kSDClearTextStatic1 = {"SDClearTextStatic1", 5524};
const SkinItemDescriptor CSettingWindow::kSDClearButton = {"SDClearButton", 5525};
const SkinItemDescriptor CSettingWindow::kReInitializeButton = {"ReInitializeButton", 5528};

// Every unset hook gets its real function here, so the methods below call hooks without null
// checks.
CSettingWindow::CSettingWindow(SettingWindowHooks hooks)
    : CKeptCardWindow(kLook, kApplicationIcon.id), _hooks(std::move(hooks)) {
  if (!_hooks.pick_folder) _hooks.pick_folder = &PickWithShell;
  if (!_hooks.free_space) _hooks.free_space = &FreeSpace;
  if (!_hooks.system_folders) _hooks.system_folders = &SystemFolders;
  if (!_hooks.wait_music_manager_gone) _hooks.wait_music_manager_gone = &WaitMusicManagerGone;
  if (!_hooks.clear_card) _hooks.clear_card = &ClearUnitData;
}

// Destroys the window only if it was created, because Create may never have run or may have
// thrown.
CSettingWindow::~CSettingWindow() {
  if (Handle()) DestroyWindow();
}

void CSettingWindow::CreateItems(const SkinDefinition& definition) {
  // Labels by default; the title keeps the frame's centred line.
  auto text = [&](const SkinItemDescriptor& item, const char* value,
                  UINT format = ui::kLabelFormat) {
    // The title is always centred, whatever format the caller passes.
    ui::CreateTextItem(definition, item, this, &item == &kTitleStatic ? ui::kCentredFormat : format)
        ->SetText(value);
  };
  auto check = [&](const SkinItemDescriptor& item) {
    CreateToggleButton(item.id, definition.GetSection(item));
  };
  CreateButtonItem(definition, kApplicationIcon, this);
  text(kTitleStatic, "ダウンロード設定");
  CreateButtonItem(definition, kLook.close, this);
  CreateResizableStaticImageItem(definition, kChargeSelectFrame, this);
  text(kChargeSelectFrameText, "ナビチャージ設定");
  check(kMapChargeExeCheckBox);
  text(kMapChargeExeTextStatic, "マップチャージ");
  check(kTidewheelExeCheckBox);
  text(kTidewheelExeTextStatic, "渋滞情報取得");
  check(kStratovineExeCheckBox);
  text(kStratovineExeTextStatic, "Stratovine");
  CreateResizableStaticImageItem(definition, kDownloadFolderFrame, this);
  text(kDownloadFolderFrameText, "ダウンロードデータ設定");
  text(kDownloadFolderTitleTextStatic, "ダウンロードするフォルダの設定");
  text(kDownloadFolderTextStatic,
       "※規定サイズ以上の空きがあるドライブのフォルダを指定してください。", ui::kBlockFormat);
  CreateEditBox(kDownloadFolderEdit.id, definition.GetSection(kDownloadFolderEdit));
  CreateButtonItem(definition, kDownloadFolderButton, this);
  check(kAutoDeleteCheckBox);
  text(kAutoDeleteTextStatic, "ナビに反映済みのダウンロードしたデータを自動で削除する");
  text(kDownloadDeleteTextStatic1, "ダウンロードしたデータの消去を行います。");
  CreateButtonItem(definition, kDownloadDeleteButton, this);
  CreateResizableStaticImageItem(definition, kSDClearFrame, this);
  text(kSDClearFrameText, "SDカードデータ操作");
  text(kSDClearTextStatic1, "SDカードに格納されているデータの消去を行います。");
  CreateButtonItem(definition, kSDClearButton, this);
  CreateButtonItem(definition, kLook.ok, this);
  CreateButtonItem(definition, kLook.cancel, this);
  CreateButtonItem(definition, kReInitializeButton, this);
  CreateFrameOverlay(definition);
  // Only the close and OK buttons are given anchors in the layout manager.
  CLayoutManager::AddItem(kLook.close.id, kAnchorFar, kAnchorNear, kAnchorFar, kAnchorNear);
  CLayoutManager::AddItem(kLook.ok.id, kAnchorNear, kAnchorNear, kAnchorNear, kAnchorNear);
}

void CSettingWindow::Create(HWND owner) {
  // Create fills the boxes whatever LoadSetting and LoadMap returned; Show refills them only when
  // both loads succeed.
  CreateFromSkin(owner, "SettingWindow.txt", kLook.base, "Ostrovelle Setting");
  // Lets a folder be dropped onto the folder box.
  DragAcceptFiles(Edit()->Handle(), TRUE);
  COstrovelleConfig config;
  config.LoadSetting();
  config.LoadMap();
  Fill(config);
  // Starts with no card, so the two card buttons begin disabled until the launcher passes a drive.
  SetDrive(0);
  PostMessageA(SkinWindowInternalMessage(), 0, 0);
}

void CSettingWindow::Show(char drive) {
  COstrovelleConfig config;
  const bool setting = config.LoadSetting();
  const bool map = config.LoadMap();
  // When either file fails to load, the boxes keep whatever they showed before.
  if (setting && map) Fill(config);
  SetDrive(drive);
  ShowInFront();
}

CSkinWindowItemEditBox* CSettingWindow::Edit() {
  // Yields null when the item is missing or is not an edit box; FolderText then returns an empty
  // string and SetFolderText does nothing.
  return dynamic_cast<CSkinWindowItemEditBox*>(FindItem(kDownloadFolderEdit.id));
}

std::string CSettingWindow::FolderText() {
  CSkinWindowItemEditBox* edit = Edit();
  return edit ? edit->GetText() : std::string();
}

void CSettingWindow::SetFolderText(const std::string& text) {
  if (CSkinWindowItemEditBox* edit = Edit()) edit->SetText(text);
}

bool CSettingWindow::IsChecked(const SkinItemDescriptor& item) {
  CSkinWindowItem* found = FindItem(item.id);
  // A missing item reads as unchecked.
  return found && found->OnNotify(kItemGetSelected, 0, 0) != 0;
}

void CSettingWindow::SetChecked(const SkinItemDescriptor& item, bool on) {
  if (CSkinWindowItem* found = FindItem(item.id)) found->OnNotify(kItemSetSelected, on ? 1 : 0, 0);
}

bool CSettingWindow::IsItemEnabled(const SkinItemDescriptor& item) {
  CSkinWindowItem* found = FindItem(item.id);
  return found && found->Enabled();
}

void CSettingWindow::Fill(const COstrovelleConfig& config) {
  SetFolderText(config.GetDownloadFolderPath());
  SetChecked(kAutoDeleteCheckBox, config.GetDataAutoDelete() != 0);
  // Each GetTransmitExe index pairs with the SaveTransmitExeN call that Apply makes for the same
  // check box (2 map charge, 3 Tidewheel, 4 Stratovine).
  SetChecked(kMapChargeExeCheckBox, config.GetTransmitExe(2) != 0);
  SetChecked(kTidewheelExeCheckBox, config.GetTransmitExe(3) != 0);
  SetChecked(kStratovineExeCheckBox, config.GetTransmitExe(4) != 0);
  if (Handle()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

void CSettingWindow::SetDrive(char drive) {
  _drive = drive;
  for (const SkinItemDescriptor* item : {&kDownloadDeleteButton, &kSDClearButton}) {
    // Both card actions are enabled only while a drive letter is known.
    if (CSkinWindowItem* button = FindItem(item->id)) button->SetEnabled(drive != 0);
  }
  if (Handle()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

int CSettingWindow::Ask(uint32_t code) {
  uint32_t style = msgstyle::kWarning;
  // GetErrorMessage may change the style from its warning default. Callers compare the returned
  // button id with IDYES, and informational codes ignore it.
  const std::string text = GetErrorMessage(code, &style, 0);
  return lib::wfc::MessageBox(Handle(), text.c_str(), style);
}

// *folder holds the trimmed text even when the check fails.
bool CSettingWindow::CheckFolderText(std::string* folder) {
  *folder = setting::TrimBlanks(FolderText());
  const uint32_t code = setting::CheckFolder(*folder, _hooks.system_folders());
  if (code == 0) return true;
  Ask(code);
  return false;
}

// Only the installed core's answer counts: another program's window of the
// core's class and title could refuse every deletion or let one run under
// the core.
bool CSettingWindow::CoreHasReservations() {
  // With no core running there is nothing to wait for, so the card actions go on.
  const HWND core = FindInstalledCoreWindow();
  if (!core) return false;
  DWORD_PTR reserved = 0;
  if (!SendMessageTimeoutA(core, RegisterOvMessage(kMsgRequestReconfirm), 0,
                           reinterpret_cast<LPARAM>(Handle()), SMTO_ABORTIFHUNG,
                           kCoreAnswerTimeoutMs, &reserved)) {
    // A core that cannot say may be writing: nothing is deleted under it.
    OV_LOG(kLogError, "CSettingWindow - no answer from the core ERR:0x%08X",
           static_cast<unsigned>(GetLastError()));
    return true;
  }
  // Any nonzero answer from the core counts as a reservation.
  return reserved != 0;
}

void CSettingWindow::Apply() {
  std::string folder;
  if (!CheckFolderText(&folder)) return;
  // A missing folder is created only after the user agrees. Success is judged by checking the
  // folder again, not only by the return value of CreateDirectories.
  if (!PathIsDirectory(folder)) {
    if (Ask(setting::kAskCreateFolder) != IDYES) return;
    if (!CreateDirectories(folder) || !PathIsDirectory(folder)) {
      OV_LOG(kLogError, "ダウンロードフォルダ作成失敗 ERR:0x%08X",
             static_cast<unsigned>(GetLastError()));
      Ask(setting::kFolderNotAcceptable);
      return;
    }
  }
  uint64_t free_bytes = 0;
  DWORD error = 0;
  const bool known = _hooks.free_space(RootOf(folder), &free_bytes, &error);
  // Unknown free space and too little free space both lead to the same question. Answering yes
  // saves the folder anyway.
  if (!known || free_bytes < setting::kMinimumFreeBytes) {
    OV_LOG(kLogError, "ダウンロード指定ドライブ容量不正 RET:%s ERR:0x%08X %lld",
           known ? "成功" : "失敗", static_cast<unsigned>(error),
           static_cast<long long>(free_bytes));
    if (Ask(setting::kAskLowSpace) != IDYES) return;
  }
  COstrovelleConfig config;
  // Each save is called before `&& saved`, so every setting is written even after an earlier one
  // fails.
  bool saved = config.SaveDownloadFolder(folder.c_str());
  saved = config.SaveDataAutoDelete(IsChecked(kAutoDeleteCheckBox) ? 1 : 0) && saved;
  saved = config.SaveTransmitExe2(IsChecked(kMapChargeExeCheckBox) ? 1 : 0) && saved;
  saved = config.SaveTransmitExe3(IsChecked(kTidewheelExeCheckBox) ? 1 : 0) && saved;
  saved = config.SaveTransmitExe4(IsChecked(kStratovineExeCheckBox) ? 1 : 0) && saved;
  // A failed save is only logged; the window still hides as if the save had succeeded.
  if (!saved) OV_LOG(kLogError, "設定ファイル保存失敗");
  // Puts the trimmed folder back into the box, so the box shows what was saved.
  SetFolderText(folder);
  Hide();
}

void CSettingWindow::PickFolder() {
  std::string chosen;
  if (_hooks.pick_folder(Handle(), setting::TrimBlanks(FolderText()), &chosen)) {
    SetFolderText(chosen);
  }
}

void CSettingWindow::DeleteDownloads() {
  // The core's reservations are checked before the folder, so a busy core stops the action before
  // any folder box is shown.
  if (CoreHasReservations()) {
    Ask(setting::kDownloadsBusy);
    return;
  }
  std::string folder;
  if (!CheckFolderText(&folder)) return;
  if (!PathIsDirectory(folder)) {
    Ask(setting::kNoDownloadFolder);
    return;
  }
  if (Ask(setting::kAskDeleteDownloads) != IDYES) return;
  bool ok;
  {
    CWaitCursor wait;
    // Each step is called before `&& ok`, so a failure does not stop the steps after it; ok
    // reports whether all of them succeeded.
    ok = CDownloadManageFile(folder).DeleteAllLocalData(folder);
    const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, _drive);
    if (_drive != 0 && unit.IsLoaded()) {
      std::string model_folder = folder;
      AppendBackslash(model_folder);
      // The subfolder is named after the model of the unit on the card, for example model 0x1A
      // gives "Data1A". It is handled only when a card is set and its unit information file
      // loaded.
      model_folder += FormatString("Data%02X", unit.GetModel());
      if (PathIsDirectory(model_folder)) {
        ok = CDownloadManageFile(model_folder).DeleteAllLocalData(model_folder) && ok;
        // The model folder's data is deleted first and then the folder tree itself; the download
        // folder itself is kept.
        ok = DeleteFolderTree(model_folder, true) && ok;
      }
    }
  }
  Ask(ok ? setting::kDownloadsDeleted : setting::kDownloadsDeleteFailed);
}

void CSettingWindow::ClearCard() {
  if (CoreHasReservations()) {
    Ask(setting::kCardBusy);
    return;
  }
  if (Ask(setting::kAskClearCard) != IDYES) return;
  const char drive = _drive;
  bool music_gone = true;
  // With no drive the clear never runs, so result stays ERROR_INVALID_DRIVE and the failure box is
  // shown.
  DWORD result = ERROR_INVALID_DRIVE;
  {
    CWaitCursor wait;
    // The core and the music manager are only posted the end request; only the music manager's
    // windows are then waited for.
    const UINT end = RegisterOvMessage(kMsgRequestEnd);
    if (const HWND core = FindInstalledCoreWindow()) {
      ::PostMessageA(core, end, 0, 0);
    }
    for (const char* title : {kMusicManualTitle, kMusicSettingTitle}) {
      if (const HWND music = FindWindowA(kFrameworkWindowClass, title))
        ::PostMessageA(music, end, 0, 0);
    }
    // A manual transfer may still be writing to the card: nothing is
    // cleared under it.
    music_gone = _hooks.wait_music_manager_gone();
    if (!music_gone) {
      OV_LOG(kLogError, "SDカードクリア中断 音楽マネージャ終了待ちタイムアウト");
    } else if (drive != 0) {
      result = _hooks.clear_card(drive);
      // CopyOutingFile runs only after a clear that returned 0.
      if (result == 0) CopyOutingFile(drive, true);
    }
  }
  if (!music_gone) {
    Ask(setting::kCardBusy);
    return;
  }
  Ask(result == 0 ? setting::kCardCleared : setting::kCardClearFailed);
}

void CSettingWindow::Reset() {
  if (Ask(setting::kAskReset) != IDYES) return;
  COstrovelleConfig config;
  // When the settings file cannot be loaded, nothing is reset and the boxes stay as they are.
  if (!config.LoadSetting()) return;
  config.InitMap(true);
  config.InitSetting(true);
  Fill(config);
}

void CSettingWindow::OnCommand(UINT id, UINT code, HWND control) {
  struct Command {
    const SkinItemDescriptor* item;
    void (CSettingWindow::*handler)();
  };
  // A static table matched by id, where the first match wins. OK saves, while Cancel and Close
  // hide the window without saving.
  static const Command kCommands[] = {
      {&kLook.ok, &CSettingWindow::Apply},
      {&kLook.cancel, &CSettingWindow::Hide},
      {&kLook.close, &CSettingWindow::Hide},
      {&kDownloadFolderButton, &CSettingWindow::PickFolder},
      {&kDownloadDeleteButton, &CSettingWindow::DeleteDownloads},
      {&kSDClearButton, &CSettingWindow::ClearCard},
      {&kReInitializeButton, &CSettingWindow::Reset},
  };
  for (const Command& command : kCommands) {
    if (command.item->id == id) {
      (this->*command.handler)();
      return;
    }
  }
  // Ids missing from the table go to CMainFrame's handler.
  mainwin::CMainFrame::OnCommand(id, code, control);
}

void CSettingWindow::OnAcceptOrCancel(int, bool accept) {
  // Only accept does anything here: Enter applies, but only while the window is shown, so a hidden
  // window saves nothing. Cancel changes nothing in this method.
  if (accept && IsWindowVisible(Handle())) Apply();
}

}  // namespace mainwin
