/*
 * Builds and runs the music charge settings dialog. Create loads a skin definition, CreateItems
 * makes every item in it, and ShowSettings fills the items from the stored music config. Each
 * choice goes through OnCommand, which selects a radio in its group and runs the Apply methods;
 * these enable or disable the items below it, working down from the charge type. OK reads the
 * controls back into a freshly loaded config, checks the folder and the limits, and saves. It then
 * either asks the running core to stop a music job or offers to start one. The folder picker, the
 * core start and the system-folder lookup go through replaceable hooks, and every way of closing
 * posts WM_CLOSE, whose destruction ends the thread's message loop.
 */
#include "setting/SettingWindow.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "CoreMessages.h"
#include "ErrorMessage.h"
#include "Folders.h"
#include "InstalledCore.h"
#include "Log.h"
#include "MessageBox.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "Placement.h"
#include "ProgramStart.h"
#include "RadioButton.h"
#include "ShellHelpers.h"
#include "SkinException.h"
#include "SkinWindowItemEditBox.h"
#include "SkinWindowItemStatic.h"
#include "Slider.h"
#include "WideUtil.h"

namespace ovmusic {

using ui::CSkinWindowItem;
using ui::CSkinWindowItemEditBox;
using ui::CSkinWindowItemSlider;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kAnchorFar;
using ui::kAnchorNear;
using ui::kSliderGetValue;
using ui::kSliderLayoutBoth;
using ui::kSliderReportMoved;
using ui::kSliderSetMaximum;
using ui::kSliderSetMinimum;
using ui::kSliderSetStep;
using ui::kSliderSetValue;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;
using ui::SkinWindowInternalMessage;

// Each descriptor pairs a skin section name with the item id the window uses for it. The ids must
// stay unique, because FindItem, the radio groups and WM_COMMAND dispatch all go by id alone.
const FrameLook CSettingWindow::kLook = {{"Base", 4000},
                                         {"CloseButton", 4003},
                                         {"OKButton", 4004},
                                         {"CancelButton", 4005},
                                         {"FrameOverlay", 4007}};
const SkinItemDescriptor CSettingWindow::kApplicationIcon = {"ApplicationIcon", 4001};
const SkinItemDescriptor CSettingWindow::kTitleStatic = {"TitleStatic", 4002};
const SkinItemDescriptor CSettingWindow::kSetDefaultButton = {"SetDefaultButton", 4006};
const SkinItemDescriptor CSettingWindow::kChargeTypeFrame = {"ChargeTypeFrame", 4008};
const SkinItemDescriptor CSettingWindow::kChargeTypeFrameText = {"ChargeTypeFrameText", 4009};
const SkinItemDescriptor CSettingWindow::kChargeTypeNoChargeRadio = {"ChargeTypeNoChargeRadio",
                                                                     4010};
const SkinItemDescriptor CSettingWindow::kChargeTypeManualRadio = {"ChargeTypeManualRadio", 4011};
const SkinItemDescriptor CSettingWindow::kChargeTypeAutoRadio = {"ChargeTypeAutoRadio", 4012};
const SkinItemDescriptor CSettingWindow::kChargeTypeNoChargeTextStatic = {
    "ChargeTypeNoChargeTextStatic", 4013};
const SkinItemDescriptor CSettingWindow::kChargeTypeManualTextStatic = {
    "ChargeTypeManualTextStatic", 4014};
const SkinItemDescriptor CSettingWindow::kChargeTypeAutoTextStatic = {"ChargeTypeAutoTextStatic",
                                                                      4015};
const SkinItemDescriptor CSettingWindow::kMusicFolderFrame = {"MusicFolderFrame", 4016};
const SkinItemDescriptor CSettingWindow::kMusicFolderFrameText = {"MusicFolderFrameText", 4017};
const SkinItemDescriptor CSettingWindow::kMusicFolderTextStatic = {"MusicFolderTextStatic", 4018};
const SkinItemDescriptor CSettingWindow::kMusicFolderEdit = {"MusicFolderEdit", 4019};
const SkinItemDescriptor CSettingWindow::kReferenceButton = {"ReferenceButton", 4020};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeFrame = {"AutoChargeTypeFrame", 4021};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeFrameText = {"AutoChargeTypeFrameText",
                                                                     4022};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeTimeStampRadio = {
    "AutoChargeTypeTimeStampRadio", 4023};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeRandomRadio = {"AutoChargeTypeRandomRadio",
                                                                       4024};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeTimeStampTextStatic = {
    "AutoChargeTypeTimeStampTextStatic", 4025};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeRandomTextStatic = {
    "AutoChargeTypeRandomTextStatic", 4026};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeRateTextStatic = {
    "AutoChargeTypeRateTextStatic", 4027};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeMinRateTextStatic = {
    "AutoChargeTypeMinRateTextStatic", 4028};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeMaxRateTextStatic = {
    "AutoChargeTypeMaxRateTextStatic", 4029};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeRateValueTextStatic = {
    "AutoChargeTypeRateValueTextStatic", 4030};
const SkinItemDescriptor CSettingWindow::kAutoChargeTypeScaleSlider = {"AutoChargeTypeScaleSlider",
                                                                       4031};
const SkinItemDescriptor CSettingWindow::kChargeIntervalFrame = {"ChargeIntervalFrame", 4032};
const SkinItemDescriptor CSettingWindow::kChargeIntervalFrameText = {"ChargeIntervalFrameText",
                                                                     4033};
const SkinItemDescriptor CSettingWindow::kChargeIntervalPerWeekRadio = {
    "ChargeIntervalPerWeekRadio", 4034};
const SkinItemDescriptor CSettingWindow::kChargeIntervalPerDayRadio = {"ChargeIntervalPerDayRadio",
                                                                       4035};
const SkinItemDescriptor CSettingWindow::kChargeIntervalAlwaysRadio = {"ChargeIntervalAlwaysRadio",
                                                                       4036};
const SkinItemDescriptor CSettingWindow::kChargeIntervalPerWeekTextStatic = {
    "ChargeIntervalPerWeekTextStatic", 4037};
const SkinItemDescriptor CSettingWindow::kChargeIntervalPerDayTextStatic = {
    "ChargeIntervalPerDayTextStatic", 4038};
const SkinItemDescriptor CSettingWindow::kChargeIntervalAlwaysTextStatic = {
    "ChargeIntervalAlwaysTextStatic", 4039};
const SkinItemDescriptor CSettingWindow::kChargeLimitFrame = {"ChargeLimitFrame", 4040};
const SkinItemDescriptor CSettingWindow::kChargeLimitFrameText = {"ChargeLimitFrameText", 4041};
const SkinItemDescriptor CSettingWindow::kChargeLimitCheckBox = {"ChargeLimitCheckBox", 4042};
const SkinItemDescriptor CSettingWindow::kChargeLimitCheckBoxTextStatic = {
    "ChargeLimitCheckBoxTextStatic", 4043};
const SkinItemDescriptor CSettingWindow::kChargeLimitBySizeRadio = {"ChargeLimitBySizeRadio", 4044};
const SkinItemDescriptor CSettingWindow::kChargeLimitByFileCountRadio = {
    "ChargeLimitByFileCountRadio", 4045};
const SkinItemDescriptor CSettingWindow::kChargeLimitBySizeTextStatic = {
    "ChargeLimitBySizeTextStatic", 4046};
const SkinItemDescriptor CSettingWindow::kChargeLimitByFileCountTextStatic = {
    "ChargeLimitByFileCountTextStatic", 4047};
const SkinItemDescriptor CSettingWindow::kChargeLimitSizeEdit = {"ChargeLimitSizeEdit", 4048};
const SkinItemDescriptor CSettingWindow::kChargeLimitFileCountEdit = {"ChargeLimitFileCountEdit",
                                                                      4049};
const SkinItemDescriptor CSettingWindow::kChargeLimitSizeTextStatic = {"ChargeLimitSizeTextStatic",
                                                                       4050};
const SkinItemDescriptor CSettingWindow::kChargeLimitFileCountTextStatic = {
    "ChargeLimitFileCountTextStatic", 4051};

// The group arrays list ids in on-screen order, and GetCheckedRadioIndex returns a position in
// them. ReadSettings maps charge-type positions 0, 1, 2 to types 0, 1, 2 and interval positions 0,
// 1, 2 to 7, 1, 0, so reordering an array changes what is saved.
const int CSettingWindow::kChargeTypeGroup[3] = {CSettingWindow::kChargeTypeNoChargeRadio.id,
                                                 CSettingWindow::kChargeTypeManualRadio.id,
                                                 CSettingWindow::kChargeTypeAutoRadio.id};
const int CSettingWindow::kAutoChargeTypeGroup[2] = {
    CSettingWindow::kAutoChargeTypeTimeStampRadio.id,
    CSettingWindow::kAutoChargeTypeRandomRadio.id};
const int CSettingWindow::kIntervalGroup[3] = {CSettingWindow::kChargeIntervalPerWeekRadio.id,
                                               CSettingWindow::kChargeIntervalPerDayRadio.id,
                                               CSettingWindow::kChargeIntervalAlwaysRadio.id};
const int CSettingWindow::kLimitGroup[2] = {CSettingWindow::kChargeLimitBySizeRadio.id,
                                            CSettingWindow::kChargeLimitByFileCountRadio.id};

namespace {

// The job bit: tested in the core's reply to the reconfirm message, sent as the abort message's
// lParam, and passed to start_core.
constexpr LPARAM kMusicJob = 0x10;
constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;

// The allowed ranges of the two limit edits. OnOK refuses values outside them, and ShowSettings
// shows 100 or 20 in place of a stored value outside them.
constexpr int kSizeLow = 100, kSizeHigh = 3000;
// The share of the card's songs a random charge replaces, in percent.
constexpr int kRateLow = 0, kRateHigh = 100, kRateStep = 10;
constexpr int kCountLow = 20, kCountHigh = 5000;

// The sign is the full-width one: 50 gives "50％".
std::string Percent(int p) {
  char text[32];
  std::snprintf(text, sizeof text, "%d％", p);
  return text;
}

std::string Number(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", n);
  return text;
}

// Range(true) gives "MB（100～3000）" and Range(false) "個（20～5000）", so the labels follow the
// constants.
std::string Range(bool size) {
  char text[64];
  if (size) {
    std::snprintf(text, sizeof text, "MB（%d～%d）", kSizeLow, kSizeHigh);
  } else {
    std::snprintf(text, sizeof text, "個（%d～%d）", kCountLow, kCountHigh);
  }
  return text;
}

// The default pick_folder hook. On cancel, chosen is left untouched and false comes back.
bool RealPickFolder(HWND owner, const std::wstring& initial, std::wstring* chosen) {
  lib::CBrowseForFolder picker(initial);
  if (!picker.Show(owner, L"ミュージックデータフォルダを選択", false)) return false;
  *chosen = picker.GetPathW();
  return true;
}

std::wstring RealSystemFolder() {
  wchar_t folder[520] = {};
  const UINT length = GetSystemDirectoryW(folder, 520);
  // GetSystemDirectoryW returns 0 on failure and the needed size when the buffer is too small;
  // both cases give an empty string.
  return length > 0 && length < 520 ? std::wstring(folder, length) : std::wstring();
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Only an existing folder counts; a file of that name does not.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsSystemFolderOrBelow(const std::wstring& path, const std::wstring& system) {
  const std::wstring top = ResolvedPathW(system);
  // When the system folder does not resolve, no path counts as inside it, and nothing is refused
  // here.
  if (top.empty()) return false;
  // The spelling first (it needs nothing on disk: a folder still to be made
  // below the system folder is caught too), then the folders themselves,
  // which another drive letter, a link or a short name leads to.
  return IsInsideFolder(ResolvedPathW(path), top) || LiesInFolderW(path, top);
}

// The slider's 0–100 in steps of 10 gives 11 positions, each a slot of width/11, and the label is
// centred on its slot. Left 10, width 220, label 40, p 50: step 20, so 10 - 20 + 5*20 + 10 = 100.
int RateLabelLeft(int slider_left, int slider_width, int label_width, int p) {
  const int step = slider_width / 11;
  return slider_left - label_width / 2 + (p / 10) * step + step / 2;
}

CSettingWindow::CSettingWindow(SettingWindowHooks hooks)
    : CMusicFrame(kLook),
      _hooks(std::move(hooks)),
      _request_end(RegisterOvMessage(kMsgRequestEnd)) {
  // Hooks left empty get the real routines, so a caller supplies only the hooks it replaces.
  if (!_hooks.pick_folder) _hooks.pick_folder = &RealPickFolder;
  if (!_hooks.start_core) _hooks.start_core = &StartCore;
  if (!_hooks.system_folder) _hooks.system_folder = &RealSystemFolder;
  SetResizingEnabled(false);
}

CSettingWindow::~CSettingWindow() {
  // Destroys the window only if it still exists; OnDestroy then posts the quit message.
  if (Handle()) DestroyWindow();
}

// drive and notify are used only when OK hands them to start_core, so they must be set before OK
// can be pressed.
void CSettingWindow::SetTarget(char drive, HWND notify) {
  _drive = drive;
  _notify = notify;
}

bool CSettingWindow::CreateMusicWindow() {
  try {
    // Skin loading throws on a bad definition. The error is logged, shown to the user and turned
    // into false, so callers need no try block.
    Create();
    return Handle() != nullptr;
  } catch (const std::exception& e) {
    OV_LOG(kLogError, "CSettingWindow::Create - %s", e.what());
    ui::ShowSkinLoadBox(e);
    return false;
  }
}

void CSettingWindow::CreateItems(const SkinDefinition& definition) {
  // Creates a text item from its section and sets its text at once.
  const auto text = [&](const SkinItemDescriptor& d, const std::string& value, UINT format) {
    ui::CreateTextItem(definition, d, this, format)->SetText(value);
  };
  // A framed group: its frame and caption, its radio buttons, their labels.
  struct Choice {
    const SkinItemDescriptor& radio;
    const SkinItemDescriptor& label;
    const char* text;
  };
  // Makes a framed set of choices: the frame and caption, then all the radios, then all their
  // labels, in the order given.
  const auto group = [&](const SkinItemDescriptor& frame, const SkinItemDescriptor& caption,
                         const char* caption_text, std::initializer_list<Choice> choices) {
    CreateResizableStaticImageItem(definition, frame, this);
    text(caption, caption_text, ui::kLabelFormat);
    for (const Choice& choice : choices) {
      CreateRadioButton(this, choice.radio.id, definition.GetSection(choice.radio));
    }
    for (const Choice& choice : choices) text(choice.label, choice.text, ui::kLabelFormat);
  };

  CreateButtonItem(definition, kApplicationIcon, this);
  text(kTitleStatic, "ミュージックチャージ設定", ui::kLabelFormat);
  CreateButtonItem(definition, kLook.close, this);
  CreateButtonItem(definition, kLook.ok, this);
  CreateButtonItem(definition, kLook.cancel, this);
  CreateButtonItem(definition, kSetDefaultButton, this);

  group(kChargeTypeFrame, kChargeTypeFrameText, "転送設定",
        {{kChargeTypeNoChargeRadio, kChargeTypeNoChargeTextStatic, "転送しない"},
         {kChargeTypeManualRadio, kChargeTypeManualTextStatic, "マニュアル転送"},
         {kChargeTypeAutoRadio, kChargeTypeAutoTextStatic, "自動転送"}});

  CreateResizableStaticImageItem(definition, kMusicFolderFrame, this);
  text(kMusicFolderFrameText, "自動転送フォルダ設定", ui::kLabelFormat);
  text(kMusicFolderTextStatic,
       "指定フォルダ以下の音楽ファイルを読み込みます。（サブフォルダを含む）", ui::kLabelFormat);
  auto* folder = static_cast<CSkinWindowItemEditBox*>(
      CreateEditBox(kMusicFolderEdit.id, definition.GetSection(kMusicFolderEdit)));
  folder->SetUnicode(true);
  CreateButtonItem(definition, kReferenceButton, this);

  group(kAutoChargeTypeFrame, kAutoChargeTypeFrameText, "自動転送設定",
        {{kAutoChargeTypeTimeStampRadio, kAutoChargeTypeTimeStampTextStatic,
          "更新日時の新しいファイルから自動転送する"},
         {kAutoChargeTypeRandomRadio, kAutoChargeTypeRandomTextStatic, "ランダムに自動転送する"}});
  text(kAutoChargeTypeRateTextStatic, "SDカード内の音楽ファイルを入れ替える割合",
       ui::kRightLabelFormat);
  text(kAutoChargeTypeMinRateTextStatic, Percent(kRateLow), ui::kCentredFormat);
  text(kAutoChargeTypeMaxRateTextStatic, Percent(kRateHigh), ui::kCentredFormat);
  text(kAutoChargeTypeRateValueTextStatic, "", ui::kCentredFormat);
  CSkinWindowItem* slider =
      CreateSlider(this, kAutoChargeTypeScaleSlider.id,
                   definition.GetSection(kAutoChargeTypeScaleSlider), kSliderLayoutBoth);
  // A range of 0–100 in steps of 10: the 11 positions that RateLabelLeft divides the slider's
  // width into.
  slider->OnNotify(kSliderSetMinimum, 0, kRateLow);
  slider->OnNotify(kSliderSetMaximum, 0, kRateHigh);
  slider->OnNotify(kSliderSetStep, 0, kRateStep);

  group(kChargeIntervalFrame, kChargeIntervalFrameText, "転送頻度",
        {{kChargeIntervalPerWeekRadio, kChargeIntervalPerWeekTextStatic, "１週間に１回"},
         {kChargeIntervalPerDayRadio, kChargeIntervalPerDayTextStatic, "１日に１回"},
         {kChargeIntervalAlwaysRadio, kChargeIntervalAlwaysTextStatic, "起動時に毎回"}});

  CreateResizableStaticImageItem(definition, kChargeLimitFrame, this);
  text(kChargeLimitFrameText, "転送制限", ui::kLabelFormat);
  CreateToggleButton(kChargeLimitCheckBox.id, definition.GetSection(kChargeLimitCheckBox));
  text(kChargeLimitCheckBoxTextStatic, "自動で転送するデータ量を制限する", ui::kLabelFormat);
  for (const SkinItemDescriptor* d : {&kChargeLimitBySizeRadio, &kChargeLimitByFileCountRadio}) {
    CreateRadioButton(this, d->id, definition.GetSection(*d));
  }
  text(kChargeLimitBySizeTextStatic, "サイズで制限する", ui::kLabelFormat);
  text(kChargeLimitByFileCountTextStatic, "ファイル数で制限する", ui::kLabelFormat);
  for (const SkinItemDescriptor* d : {&kChargeLimitSizeEdit, &kChargeLimitFileCountEdit}) {
    auto* edit =
        static_cast<CSkinWindowItemEditBox*>(CreateEditBox(d->id, definition.GetSection(*d)));
    // Digits only and right-aligned; OnOK still range-checks what the edits hold.
    edit->SetNumber(true);
    edit->SetAlignment(ES_RIGHT);
  }
  text(kChargeLimitSizeTextStatic, Range(true), ui::kLabelFormat);
  text(kChargeLimitFileCountTextStatic, Range(false), ui::kLabelFormat);
  CreateFrameOverlay(definition);

  CLayoutManager::AddItem(kLook.close.id, kAnchorFar, kAnchorNear, kAnchorFar, kAnchorNear);
  CLayoutManager::AddItem(kLook.ok.id, kAnchorNear, kAnchorNear, kAnchorNear, kAnchorNear);
  CLayoutManager::AddItem(kLook.cancel.id, kAnchorNear, kAnchorNear, kAnchorNear, kAnchorNear);
}

void CSettingWindow::Create() {
  SkinDefinition definition;
  LoadDefinition(definition, "SettingWindow.txt", kLook.base, false);
  CreateItems(definition);
  // Measured after CreateItems, so the window is sized to the items the skin placed.
  const SIZE size = GetLayoutSize();
  CWindow::Create(0, nullptr, kMusicSettingTitle, kWindowStyle, 0, 0, size.cx, size.cy, Owner());
  lib::wfc::CenterWindow(Handle(), GetDesktopWindow());

  // Dropped files are accepted on the folder edit only.
  DragAcceptFiles(Edit(kMusicFolderEdit.id)->Handle(), TRUE);
  for (const SkinItemDescriptor* d :
       {&kMusicFolderEdit, &kChargeLimitSizeEdit, &kChargeLimitFileCountEdit}) {
    const HWND control = Edit(d->id)->Handle();
    // The three edits lose WS_TABSTOP, so Tab does not stop on them.
    SetWindowLongA(control, GWL_STYLE, GetWindowLongA(control, GWL_STYLE) & ~WS_TABSTOP);
  }

  // The stored values go into the controls only now, when every item exists.
  COstrovelleConfig config;
  config.LoadMusic();
  ShowSettings(config);
  // Items drawn while the window was being made missed the back buffer:
  // render it whole once the window exists.
  PostMessageA(SkinWindowInternalMessage(), 0, 0);
}

// Returns null when the id is not an edit box. Most callers use the result directly, so only ids
// created as edit boxes in CreateItems may be passed.
CSkinWindowItemEditBox* CSettingWindow::Edit(int id) {
  return dynamic_cast<CSkinWindowItemEditBox*>(FindItem(id));
}

CSkinWindowItemSlider* CSettingWindow::Slider() {
  // Null when the slider is missing. UpdateRateLabel checks for that; ShowSettings and
  // ReadSettings do not.
  return dynamic_cast<CSkinWindowItemSlider*>(FindItem(kAutoChargeTypeScaleSlider.id));
}

bool CSettingWindow::IsChecked(int id) {
  CSkinWindowItem* item = FindItem(id);
  // A missing item reads as unchecked.
  return item && item->OnNotify(ui::kItemGetSelected, 0, 0) != 0;
}

void CSettingWindow::SetChecked(int id, bool on) {
  if (CSkinWindowItem* item = FindItem(id)) item->OnNotify(ui::kItemSetSelected, on ? 1 : 0, 0);
}

bool CSettingWindow::IsItemEnabled(int id) {
  CSkinWindowItem* item = FindItem(id);
  return item && item->Enabled();
}

void CSettingWindow::SetItemEnabled(int id, bool on) {
  if (CSkinWindowItem* item = FindItem(id)) item->SetEnabled(on);
}

std::string CSettingWindow::ItemText(int id) {
  // Static items keep their own text, which Text returns; other items answer through GetText, and
  // a missing id gives an empty string.
  if (auto* text = dynamic_cast<CSkinWindowItemStatic*>(FindItem(id))) return text->Text();
  CSkinWindowItem* item = FindItem(id);
  return item ? item->GetText() : std::string();
}

RECT CSettingWindow::ItemRect(int id) {
  CSkinWindowItem* item = FindItem(id);
  return item ? item->Rect() : RECT{0, 0, 0, 0};
}

void CSettingWindow::SetItemText(int id, const std::string& value) {
  // Only static items take text here; any other id is ignored.
  if (auto* text = dynamic_cast<CSkinWindowItemStatic*>(FindItem(id))) text->SetText(value);
}

void CSettingWindow::ShowSettings(const COstrovelleConfig& config) {
  Edit(kMusicFolderEdit.id)->SetTextW(config.GetMusicFolderW());
  // Radios are set through OnCommand so that each choice also runs its enabling. The charge type
  // comes last because ApplyChargeType redoes the enabling of everything below it;
  // ApplyAutoChoice(true) here turns items on even when auto charging is off.
  if (config.GetAutoChargeType() == 1) {
    OnCommand(kAutoChargeTypeRandomRadio.id, 1, nullptr);
  } else {
    OnCommand(kAutoChargeTypeTimeStampRadio.id, 1, nullptr);
  }
  Slider()->OnNotify(kSliderSetValue, 0, config.GetRandomPercent());
  UpdateRateLabel();
  const int interval = config.GetChargeInterval();
  // A stored interval of 0 picks every start, 1 once a day, and any other value once a week.
  SelectRadio(this, kIntervalGroup, 3,
              interval == 0   ? kChargeIntervalAlwaysRadio.id
              : interval == 1 ? kChargeIntervalPerDayRadio.id
                              : kChargeIntervalPerWeekRadio.id);
  // By size is selected first, so one of the pair is always checked, even when the limit is off.
  SelectRadio(this, kLimitGroup, 2, kChargeLimitBySizeRadio.id);
  const int limit = config.GetChargeLimit();
  SetChecked(kChargeLimitCheckBox.id, limit != 0);
  if (limit != 0) {
    SelectRadio(this, kLimitGroup, 2,
                limit == 2 ? kChargeLimitByFileCountRadio.id : kChargeLimitBySizeRadio.id);
  }
  ApplyLimit(IsChecked(kChargeLimitCheckBox.id));
  // The unsigned cast turns a negative value into a huge one, so -5 also falls outside 100–3000.
  const auto in = [](int v, unsigned low, unsigned high) {
    return static_cast<unsigned>(v) >= low && static_cast<unsigned>(v) <= high;
  };
  const int size = config.GetLimitSize();
  const int count = config.GetLimitFileCount();
  Edit(kChargeLimitSizeEdit.id)->SetText(Number(in(size, kSizeLow, kSizeHigh) ? size : 100));
  Edit(kChargeLimitFileCountEdit.id)
      ->SetText(Number(in(count, kCountLow, kCountHigh) ? count : 20));
  const int type = config.GetChargeType();
  // Type 1 is manual, 2 is auto, and any other value means no charging.
  OnCommand(type == 1   ? kChargeTypeManualRadio.id
            : type == 2 ? kChargeTypeAutoRadio.id
                        : kChargeTypeNoChargeRadio.id,
            1, nullptr);
}

void CSettingWindow::ReadSettings(COstrovelleConfig* config) {
  // Only the charge type is always read. For manual or no charging the function returns right
  // after it, and every other field keeps the value the config already held.
  const int type = GetCheckedRadioIndex(this, kChargeTypeGroup, 3);
  // Positions 0 and 1 map to themselves; any other position becomes 2.
  config->SetChargeType(type == 0 ? 0 : type == 1 ? 1 : 2);
  if (config->GetChargeType() != 2) return;
  config->SetMusicFolderW(Edit(kMusicFolderEdit.id)->GetTextW());
  config->SetAutoChargeType(IsChecked(kAutoChargeTypeRandomRadio.id) ? 1 : 0);
  config->SetRandomPercent(static_cast<int>(Slider()->OnNotify(kSliderGetValue, 0, 0)));
  const int interval = GetCheckedRadioIndex(this, kIntervalGroup, 3);
  // Position 1 (once a day) gives 1, position 2 (every start) gives 0, and any other gives 7: the
  // reverse of ShowSettings' mapping.
  config->SetChargeInterval(interval == 1 ? 1 : interval == 2 ? 0 : 7);
  // 0 without the check box, 2 when limiting by file count, otherwise 1.
  config->SetChargeLimit(!IsChecked(kChargeLimitCheckBox.id)          ? 0
                         : IsChecked(kChargeLimitByFileCountRadio.id) ? 2
                                                                      : 1);
  // The controls exist only with the window; without it both read 0.
  const HWND window = Handle();
  // GetDlgItemInt reads an unsigned number and gives 0 for empty or non-numeric text. 0 lies
  // outside both ranges, so OnOK refuses it when that limit is the chosen one.
  config->SetLimitSize(static_cast<int>(
      window ? GetDlgItemInt(window, kChargeLimitSizeEdit.id, nullptr, FALSE) : 0));
  config->SetLimitFileCount(static_cast<int>(
      window ? GetDlgItemInt(window, kChargeLimitFileCountEdit.id, nullptr, FALSE) : 0));
}

// Enabling flows down the window. ApplyAutoChoice and ApplyLimit still consult their own choices,
// so a disabled parent turns its children off, but an enabled parent turns a child on only when
// the child's own choice allows it.
void CSettingWindow::ApplyChargeType(bool e) {
  for (const SkinItemDescriptor* d :
       {&kMusicFolderFrameText, &kMusicFolderTextStatic, &kMusicFolderEdit, &kReferenceButton}) {
    SetItemEnabled(d->id, e);
  }
  ApplyAutoChoice(e);
  ApplyInterval(e);
  for (const SkinItemDescriptor* d :
       {&kChargeLimitFrameText, &kChargeLimitCheckBox, &kChargeLimitCheckBoxTextStatic}) {
    SetItemEnabled(d->id, e);
  }
  ApplyLimit(e && IsChecked(kChargeLimitCheckBox.id));
}

void CSettingWindow::ApplyAutoChoice(bool e) {
  for (const SkinItemDescriptor* d :
       {&kAutoChargeTypeFrameText, &kAutoChargeTypeTimeStampRadio, &kAutoChargeTypeRandomRadio,
        &kAutoChargeTypeTimeStampTextStatic, &kAutoChargeTypeRandomTextStatic}) {
    SetItemEnabled(d->id, e);
  }
  // The rate slider and its labels matter only for random charging.
  const bool rate = e && IsChecked(kAutoChargeTypeRandomRadio.id);
  for (const SkinItemDescriptor* d :
       {&kAutoChargeTypeRateTextStatic, &kAutoChargeTypeMinRateTextStatic,
        &kAutoChargeTypeMaxRateTextStatic, &kAutoChargeTypeRateValueTextStatic,
        &kAutoChargeTypeScaleSlider}) {
    SetItemEnabled(d->id, rate);
  }
}

void CSettingWindow::ApplyInterval(bool e) {
  for (const SkinItemDescriptor* d :
       {&kChargeIntervalFrameText, &kChargeIntervalPerWeekRadio, &kChargeIntervalPerDayRadio,
        &kChargeIntervalAlwaysRadio, &kChargeIntervalPerWeekTextStatic,
        &kChargeIntervalPerDayTextStatic, &kChargeIntervalAlwaysTextStatic}) {
    SetItemEnabled(d->id, e);
  }
}

void CSettingWindow::ApplyLimit(bool e) {
  for (const SkinItemDescriptor* d :
       {&kChargeLimitBySizeRadio, &kChargeLimitBySizeTextStatic, &kChargeLimitByFileCountRadio,
        &kChargeLimitByFileCountTextStatic}) {
    SetItemEnabled(d->id, e);
  }
  // Each edit and its range label follow their own radio; with e false, both pairs go off.
  const bool size = e && IsChecked(kChargeLimitBySizeRadio.id);
  const bool count = e && IsChecked(kChargeLimitByFileCountRadio.id);
  SetItemEnabled(kChargeLimitSizeEdit.id, size);
  SetItemEnabled(kChargeLimitSizeTextStatic.id, size);
  SetItemEnabled(kChargeLimitFileCountEdit.id, count);
  SetItemEnabled(kChargeLimitFileCountTextStatic.id, count);
}

void CSettingWindow::UpdateRateLabel() {
  CSkinWindowItem* label = FindItem(kAutoChargeTypeRateValueTextStatic.id);
  CSkinWindowItemSlider* slider = Slider();
  if (!label || !slider) return;
  // The label is blanked, moved over the slider's current slot and then given "N％". The whole
  // window is invalidated without erasing so that it is redrawn.
  SetItemText(label->Id(), "");
  const int p = static_cast<int>(slider->OnNotify(kSliderGetValue, 0, 0));
  label->SetPosition(RateLabelLeft(slider->X(), slider->Width(), label->Width(), p), label->Y());
  SetItemText(label->Id(), Percent(p));
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void CSettingWindow::PickFolder() {
  std::wstring chosen;
  // The picker opens at the edit's current text; a cancel leaves the edit as it was.
  if (_hooks.pick_folder(Handle(), Edit(kMusicFolderEdit.id)->GetTextW(), &chosen)) {
    Edit(kMusicFolderEdit.id)->SetTextW(chosen);
  }
}

void CSettingWindow::ResetToDefaults() {
  // Only the controls change: InitMusic(false) on a fresh config supplies the defaults, and
  // nothing is stored until OK saves.
  if (Ask(0xFF00AA00) != IDYES) return;
  COstrovelleConfig defaults;
  defaults.InitMusic(false);
  ShowSettings(defaults);
}

int CSettingWindow::Ask(uint32_t code) {
  // The style starts as a warning, and GetErrorMessage may change it. The result is the id of the
  // pressed button, so callers compare it with IDYES.
  uint32_t style = msgstyle::kWarning;
  const std::string text = GetErrorMessage(code, &style, 0);
  return lib::wfc::MessageBox(Handle(), text.c_str(), style);
}

// Only the installed core is asked and told to stop: another program's
// window of the core's class and title could make the window ask, and would
// get the abort in the core's stead.
bool CSettingWindow::StopCoreMusicCharge() {
  const HWND core = FindInstalledCoreWindow();
  // No installed core window means there is no job to stop.
  if (!core) return true;
  DWORD_PTR reserved = 0;
  // A core that does not answer in time is taken to have nothing running;
  // its next music charge reads the settings saved now anyway.
  if (!SendMessageTimeoutA(core, RegisterOvMessage(kMsgRequestReconfirm), 0,
                           reinterpret_cast<LPARAM>(Handle()), SMTO_ABORTIFHUNG,
                           kCoreAnswerTimeoutMs, &reserved)) {
    OV_LOG(kLogError, "CSettingWindow - no answer from the core [%08X]",
           static_cast<unsigned>(GetLastError()));
    return true;
  }
  // The core's reply carries its job bits in reserved; without the music bit, nothing is running.
  if (!(reserved & kMusicJob)) return true;
  // Declining keeps the window open: OnOK returns false before saving.
  if (Ask(0xFF00AA07) != IDYES) return false;
  // The core is looked up again because it may have gone while the question was open. The abort is
  // posted, not waited for.
  if (const HWND again = FindInstalledCoreWindow()) {
    ::PostMessageA(again, RegisterOvMessage(kMsgRequestAbort), 0, kMusicJob);
  }
  return true;
}

bool CSettingWindow::Save(COstrovelleConfig& config) {
  // A failed save is reported to the user and keeps the window open.
  if (config.SaveMusic()) return true;
  Ask(0xFF00AA08);
  return false;
}

bool CSettingWindow::OnOK() {
  COstrovelleConfig config;
  // The stored config is loaded first, so old_type is the saved charge type, and the fields
  // ReadSettings skips keep their saved values.
  config.LoadMusic();
  const int old_type = config.GetChargeType();
  ReadSettings(&config);
  if (config.GetChargeType() != 2) {
    // Leaving auto charging stops a running music job only when auto charging was the saved type;
    // then the settings are saved and the window closes.
    if (old_type == 2 && !StopCoreMusicCharge()) return false;
    if (!Save(config)) return false;
    PostMessageA(WM_CLOSE);
    return true;
  }

  const std::wstring& folder = config.GetMusicFolderW();
  // A relative folder would mean whatever each program's current folder
  // makes of it, and would slip past the system-folder check.
  if (!IsFullPath(folder)) {
    Ask(0xFF00AA09);
    return false;
  }
  // The canonical form is used to test and create the folder; the spelling the user typed goes to
  // the system-folder check, which resolves it itself.
  const std::wstring canonical = CanonicalizePathW(folder);
  // A folder whose ".." parts cannot be resolved cannot be checked either.
  if (canonical.empty() || ResolvedPathW(folder).empty()) {
    Ask(0xFF00AA09);
    return false;
  }
  if (IsSystemFolderOrBelow(folder, _hooks.system_folder())) {
    Ask(0xFF00AA02);
    return false;
  }
  if (!FolderExists(canonical)) {
    // A missing folder is created only after the user agrees.
    if (Ask(0xFF00AA01) != IDYES) return false;
    if (!PathCreateDirectory(canonical)) {
      Ask(0xFF00AA09);
      return false;
    }
  }
  const auto in = [](int v, unsigned low, unsigned high) {
    return static_cast<unsigned>(v) >= low && static_cast<unsigned>(v) <= high;
  };
  // Only the chosen kind of limit is checked: a size of 50 with a limit by size is refused, while
  // a file count of 0 is not looked at then.
  if (config.GetChargeLimit() == 1 && !in(config.GetLimitSize(), kSizeLow, kSizeHigh)) {
    Ask(0xFF00AA03);
    return false;
  }
  if (config.GetChargeLimit() == 2 && !in(config.GetLimitFileCount(), kCountLow, kCountHigh)) {
    Ask(0xFF00AA04);
    return false;
  }
  // A random rate of 0 replaces no songs, so the user must confirm it.
  if (config.GetAutoChargeType() == 1 && config.GetRandomPercent() == 0 &&
      Ask(0xFF00AA05) != IDYES) {
    return false;
  }
  if (!Save(config)) return false;
  // Starting the core is offered only when auto charging is newly turned on. A failed start is
  // only logged, and the window closes anyway because the settings are already saved.
  if (old_type != 2 && Ask(0xFF00AA06) == IDYES &&
      !_hooks.start_core(_notify, _drive, static_cast<uint32_t>(kMusicJob))) {
    OV_LOG(kLogError, "CSettingWindow - the core could not be started");
  }
  PostMessageA(WM_CLOSE);
  return true;
}

LRESULT CSettingWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The second test keeps a _request_end of 0 from matching message 0.
  if (message == _request_end && _request_end != 0) {
    PostMessageA(WM_CLOSE);
    return 0;
  }
  return CMusicFrame::WindowProc(message, wparam, lparam);
}

void CSettingWindow::OnDestroy() {
  // Destroying the window ends the thread's message loop, before the base class cleans up.
  PostQuitMessage(0);
  CMusicFrame::OnDestroy();
}

void CSettingWindow::OnEndSession(bool ending, LPARAM lparam) {
  // At session end the window closes through the same WM_CLOSE path as its buttons.
  if (ending) PostMessageA(WM_CLOSE);
  CMusicFrame::OnEndSession(ending, lparam);
}

void CSettingWindow::OnAcceptOrCancel(int, bool accept) {
  // Enter acts as OK only while the window and its OK button are enabled; cancel does nothing
  // here. The posted WM_COMMAND runs OK later from the message loop, not inside this call.
  if (accept && IsWindowEnabled(Handle()) && IsItemEnabled(kLook.ok.id)) {
    PostMessageA(WM_COMMAND, MAKEWPARAM(kLook.ok.id, 1), 0);
  }
}

bool CSettingWindow::Notify(int id, int code, int value) {
  if (id == kApplicationIcon.id && code == ui::kReportDoubleClick) {
    PostMessageA(WM_CLOSE);
    return true;
  }
  // The slider's notice still goes on to the base class after the label moves.
  if (id == kAutoChargeTypeScaleSlider.id && code == kSliderReportMoved) UpdateRateLabel();
  return CMusicFrame::Notify(id, code, value);
}

void CSettingWindow::OnCommand(UINT id, UINT code, HWND control) {
  const int item = static_cast<int>(id);
  // Close and Cancel discard the controls' values; nothing is saved.
  if (item == kLook.close.id || item == kLook.cancel.id) {
    PostMessageA(WM_CLOSE);
  } else if (item == kLook.ok.id) {
    // OnOK's answer is dropped: a refused OK simply leaves the window open.
    OnOK();
  } else if (item == kSetDefaultButton.id) {
    ResetToDefaults();
  } else if (item == kChargeTypeNoChargeRadio.id || item == kChargeTypeManualRadio.id ||
             item == kChargeTypeAutoRadio.id) {
    SelectRadio(this, kChargeTypeGroup, 3, item);
    ApplyChargeType(item == kChargeTypeAutoRadio.id);
  } else if (item == kReferenceButton.id) {
    PickFolder();
  } else if (item == kAutoChargeTypeTimeStampRadio.id || item == kAutoChargeTypeRandomRadio.id) {
    SelectRadio(this, kAutoChargeTypeGroup, 2, item);
    ApplyAutoChoice(true);
  } else if (item == kChargeIntervalPerWeekRadio.id || item == kChargeIntervalPerDayRadio.id ||
             item == kChargeIntervalAlwaysRadio.id) {
    SelectRadio(this, kIntervalGroup, 3, item);
  } else if (item == kChargeLimitCheckBox.id) {
    // The toggle has already changed when the command arrives, so its new state is read.
    ApplyLimit(IsChecked(kChargeLimitCheckBox.id));
  } else if (item == kChargeLimitBySizeRadio.id || item == kChargeLimitByFileCountRadio.id) {
    SelectRadio(this, kLimitGroup, 2, item);
    // The edits switch to follow the newly chosen radio.
    ApplyLimit(true);
  } else {
    CMusicFrame::OnCommand(id, code, control);
  }
}

// The window gets the default hooks, so it uses the real picker, core start and system folder.
MusicWindowPtr MakeSettingWindow() { return std::make_unique<CSettingWindow>(); }

}  // namespace ovmusic
