// The manual window's frame: items, creation and its refusals, layout,
// commands, keys, mouse, the free-space display and closing. The operations
// and the worker results, with the file lists' callbacks, are in
// ManualWindowOperations.cpp.
#include "manual/ManualWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <utility>

#include "CoreMessages.h"
#include "ErrorMessage.h"
#include "InstalledCore.h"
#include "Log.h"
#include "MessageBox.h"
#include "manual/MusicFileThreadRequest.h"
#include "MusicFileUtil.h"
#include "OstrovelleLite/OstrovelleConfig.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "Placement.h"
#include "SkinException.h"
#include "SkinWindowItemButton.h"
#include "SkinWindowItemScrollBar.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"
#include "WideUtil.h"
#include "Monitors.h"

namespace ovmusic {

using ui::CButtonListView;
using ui::CSkinWindowItem;
using ui::CSkinWindowItemButton;
using ui::CSkinWindowItemScrollBar;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kListHitBorder;
using ui::ListColumn;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

// Defines each skin item descriptor as its name, turned into a string, with its id:
// OV_MANUAL_ITEM(TitleStatic, 2002) defines kTitleStatic = {"TitleStatic", 2002}.
#define OV_MANUAL_ITEM(name, id) const SkinItemDescriptor CManualWindow::k##name = {#name, id}
// The frame's own items: kLook.base names the section Create loads and kLook.close is the close
// button. The two middle entries are left empty.
const FrameLook CManualWindow::kLook = {
    {"Base", 2000}, {"CloseButton", 2003}, {}, {}, {"FrameOverlay", 2042}};
OV_MANUAL_ITEM(ApplicationIcon, 2001);
OV_MANUAL_ITEM(TitleStatic, 2002);
OV_MANUAL_ITEM(RestoreButton, 2004);
OV_MANUAL_ITEM(MaximizeButton, 2005);
OV_MANUAL_ITEM(MinimizeButton, 2006);
OV_MANUAL_ITEM(ManualInformationTextStatic, 2007);
OV_MANUAL_ITEM(BackGroundPCFrame, 2008);
OV_MANUAL_ITEM(IconPCImage, 2009);
OV_MANUAL_ITEM(PCFolderTreeFrame, 2010);
OV_MANUAL_ITEM(PCFileListFrame, 2011);
OV_MANUAL_ITEM(PCFolderTreeHeader, 2012);
OV_MANUAL_ITEM(PCFolderTreeHeaderTextStatic, 2013);
OV_MANUAL_ITEM(PCBackFolderButton, 2014);
OV_MANUAL_ITEM(PCUpFolderButton, 2015);
OV_MANUAL_ITEM(PCFolderTreeRect, 2016);
OV_MANUAL_ITEM(PCFileListView, 2017);
OV_MANUAL_ITEM(PCFileListScrollBar, 2018);
OV_MANUAL_ITEM(PCFileListSBWrapImage, 2019);
OV_MANUAL_ITEM(CopyButtonFrame, 2020);
OV_MANUAL_ITEM(CopyButton, 2021);
OV_MANUAL_ITEM(CopyProgressFrame, 2022);
OV_MANUAL_ITEM(CopyProgressImage, 2023);
OV_MANUAL_ITEM(BackGroundSDFrame, 2024);
OV_MANUAL_ITEM(IconSDImage, 2025);
OV_MANUAL_ITEM(SDFolderTreeFrame, 2026);
OV_MANUAL_ITEM(SDFileListFrame, 2027);
OV_MANUAL_ITEM(SDFolderTreeHeader, 2028);
OV_MANUAL_ITEM(SDFolderTreeHeaderTextStatic, 2029);
OV_MANUAL_ITEM(SDBackFolderButton, 2030);
OV_MANUAL_ITEM(SDUpFolderButton, 2031);
OV_MANUAL_ITEM(SDFolderTreeRect, 2032);
OV_MANUAL_ITEM(SDFileListView, 2033);
OV_MANUAL_ITEM(SDFileListScrollBar, 2034);
OV_MANUAL_ITEM(SDFileListSBWrapImage, 2035);
OV_MANUAL_ITEM(SDFrameOverlay, 2036);
OV_MANUAL_ITEM(SDVolumeFrame, 2037);
OV_MANUAL_ITEM(SDVolumeImage, 2038);
OV_MANUAL_ITEM(SDVolumeMinTextStatic, 2039);
OV_MANUAL_ITEM(SDVolumeOccupiedTextStatic, 2040);
OV_MANUAL_ITEM(SDVolumeVacantTextStatic, 2041);
OV_MANUAL_ITEM(CustomScrollBar, 2043);
#undef OV_MANUAL_ITEM

namespace {

// A popup without a system caption. WS_CLIPCHILDREN keeps the frame's painting off the two tree
// controls.
constexpr DWORD kWindowStyle =
    WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// The notice code from the application icon that Notify turns into a posted WM_CLOSE.
constexpr int kIconClosed = 3;
// Milliseconds each worker is given to stop in AbortWorkers.
constexpr DWORD kWorkerStopMs = 1000;
// Alpha, out of 255, of the copy button while it is disabled.
constexpr int kDisabledCopyAlpha = 110;
// Widths of the four columns of both lists. They are set at creation and set again on every
// restore.
constexpr int kColumnWidths[4] = {198, 78, 149, 175};
constexpr UINT kLeftFormat = 4;
constexpr UINT kRightFormat = 6;

bool RealPlay(const std::wstring& file) { return StartProgramW(file, SW_SHOWNORMAL); }

// The default properties hook: the shell's "properties" verb through SEE_MASK_INVOKEIDLIST. It
// gives true when ShellExecuteExW succeeds.
bool RealProperties(const std::wstring& file) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_INVOKEIDLIST;
  info.lpVerb = L"properties";
  info.lpFile = file.c_str();
  info.nShow = 0;
  return ShellExecuteExW(&info) != FALSE;
}

// With TPM_RETURNCMD the chosen command id is returned instead of being posted, and 0 when the
// menu is dismissed. Every caller treats 0 as no choice.
UINT RealTrackPopup(HMENU menu, POINT screen, HWND owner) {
  return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                          screen.x, screen.y, 0, owner, nullptr));
}

// Gives the origin when GetCursorPos fails.
POINT RealCursorPos() {
  POINT point = {0, 0};
  GetCursorPos(&point);
  return point;
}

// Strips trailing separators but keeps at least three characters, so a drive root "C:\" keeps its
// backslash while "D:\Music\\" becomes "D:\Music".
std::wstring WithoutTrailingSlash(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

}  // namespace

// Above 100 MB the used figure is divided by the megabytes per percent, which avoids the product
// used*100 in that branch. Example: total 30000 and used 1500 give 1500 / 300 = 5. The clamp to
// 3..100 keeps a nearly empty card visible: used 30 gives 0, raised to 3. A zero total gives 0.
int VolumePercent(uint32_t total_mb, uint32_t used_mb) {
  if (total_mb == 0) return 0;
  const uint64_t percent =
      total_mb > 100 ? used_mb / (total_mb / 100) : static_cast<uint64_t>(used_mb) * 100 / total_mb;
  return static_cast<int>(std::clamp<uint64_t>(percent, 3, 100));
}

// The labels are returned in the order zero, used, free. The zero label is always "0 MB".
VolumeTexts MakeVolumeTexts(uint32_t free_mb, uint32_t used_mb) {
  // Mind the units: the used figure is written with "M", the others with
  // "MB".
  return {FormatString("%d MB", 0), FormatString("%u M", used_mb),
          FormatString("空き容量： %u MB", free_mb)};
}

// Caps each dimension at the monitor's width or height. A monitor rectangle with negative extent
// caps the size at 0.
SIZE ClampToMonitor(SIZE size, const RECT& monitor) {
  return SIZE{std::min<LONG>(size.cx, std::max<LONG>(monitor.right - monitor.left, 0)),
              std::min<LONG>(size.cy, std::max<LONG>(monitor.bottom - monitor.top, 0))};
}

// Example: full 200 and percent 37 give 74. Zero or less gives nothing and 100 or more gives the
// full width.
int BarWidth(int full, int percent) {
  if (percent <= 0) return 0;
  if (percent >= 100) return full;
  return full * percent / 100;
}

// Both paths go through CanonicalizePathW and lose trailing separators, then compare without case
// in the invariant locale. So "D:\Music\" and "d:\music" are the same. The length check settles
// unequal sizes before CompareStringW runs.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  const std::wstring x = WithoutTrailingSlash(CanonicalizePathW(a));
  const std::wstring y = WithoutTrailingSlash(CanonicalizePathW(b));
  // A path that cannot be canonicalised is the same as nothing.
  if ((x.empty() && !a.empty()) || (y.empty() && !b.empty())) return false;
  return x.size() == y.size() &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, x.c_str(), static_cast<int>(x.size()),
                        y.c_str(), static_cast<int>(y.size())) == CSTR_EQUAL;
}

// True only for a path strictly below the card's music folder. The folder itself fails the length
// check against the root with its backslash, and any canonical path still holding "\.." is refused
// before IsInsideFolder is asked.
bool IsInsideCardMusicFolder(const std::wstring& path, char drive) {
  if (drive == 0 || path.empty()) return false;
  const std::wstring canonical = WithoutTrailingSlash(CanonicalizePathW(path));
  const std::wstring root = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(drive)) + L"\\";
  if (canonical.size() <= root.size()) return false;
  if (canonical.find(L"\\..") != std::wstring::npos) return false;
  return IsInsideFolder(canonical, root);
}

// Registers the three shared messages. Any hook left empty falls back to the platform call it
// stands for. Both trees list on their own threads, and only the PC tree may start drags.
CManualWindow::CManualWindow(ManualWindowHooks hooks)
    : CMusicFrame(kLook),
      _hooks(std::move(hooks)),
      _request_end(RegisterOvMessage(kMsgRequestEnd)),
      _music_manual(RegisterOvMessage(kMsgMusicManual)),
      _request_reconfirm(RegisterOvMessage(kMsgRequestReconfirm)) {
  if (!_hooks.play) _hooks.play = &RealPlay;
  if (!_hooks.properties) _hooks.properties = &RealProperties;
  if (!_hooks.track_popup) _hooks.track_popup = &RealTrackPopup;
  if (!_hooks.key_state) _hooks.key_state = [](int key) { return GetKeyState(key); };
  if (!_hooks.async_key_state)
    _hooks.async_key_state = [](int key) { return GetAsyncKeyState(key); };
  if (!_hooks.cursor_pos) _hooks.cursor_pos = &RealCursorPos;
  _pc_tree = std::make_unique<CFolderTreeView>(kManualPC);
  _sd_tree = std::make_unique<CFolderTreeView>(kManualSD);
  _pc_tree->SetLimit(CFolderTreeView::kDefaultLimit);
  _sd_tree->SetLimit(CFolderTreeView::kDefaultLimit);
  // The PC tree is the drag source for folder copies. UpdateCopyButton and OpenFolder switch this
  // on and off with the copy button afterwards.
  _pc_tree->SetDraggingAllowed(true);
  _sd_tree->SetDraggingAllowed(false);
  // The walk from the desktop and a folder of many files take the shell a
  // second or more: the window answers meanwhile.
  _pc_tree->SetBackgroundListing(true);
  _sd_tree->SetBackgroundListing(true);
}

CManualWindow::~CManualWindow() {
  // The workers post to the window: they stop before it goes.
  AbortWorkers(false);
  // The window is destroyed here only when OnClose has not already done it. The menu loaded in
  // Create belongs to this object.
  if (Handle()) DestroyWindow();
  if (_menu) DestroyMenu(_menu);
}

void CManualWindow::SetTarget(char drive, HWND notify) {
  // The drive letter is uppercased, so 'e' and 'E' name the same card for every later path built
  // from it.
  _drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  _notify = notify;
}

// Any exception from skin loading or item creation becomes a log line, the skin-load box and
// false, so the caller never sees it thrown.
bool CManualWindow::CreateMusicWindow() {
  try {
    return Create();
  } catch (const std::exception& e) {
    OV_LOG(kLogError, "CManualWindow::Create - %s", e.what());
    ui::ShowSkinLoadBox(e);
    return false;
  }
}

// The scroll bar is made first because the list view takes it at creation. Each list shows four
// header-button columns; only the second, the size, gets format 2. The SD side titles its last two
// columns for artist and album instead of file type and date. The rows come from this window as
// the table, and the bar reports to this window, which OnScroll routes back to the list.
CButtonListView* CManualWindow::CreateFileList(const SkinDefinition& definition,
                                               const SkinItemDescriptor& view,
                                               const SkinItemDescriptor& bar, bool pc) {
  CSkinWindowItemScrollBar* scroll = CreateScrollBar(bar.id, definition.GetSection(bar));
  CButtonListView* list = CreateButtonListView(view.id, definition.GetSection(view), scroll, this);
  list->SetFirstColumnTakesSlack(false);
  list->ShowHeader(true);
  const char* titles[4] = {"名前", "サイズ", pc ? "ファイルの種類" : "アーティスト",
                           pc ? "更新日時" : "アルバム"};
  for (int i = 0; i < 4; ++i) {
    ListColumn column;
    column.title = titles[i];
    column.width = kColumnWidths[i];
    column.format = i == 1 ? 2 : 0;
    column.header_button = true;
    list->AddColumn(column);
  }
  list->SetHeaderIconMode(2);
  list->SetTable(this);
  list->LayoutColumns();
  scroll->SetListener(this);
  (pc ? _pc_bar : _sd_bar) = scroll;
  return list;
}

// Creates every item from the skin definition in this order. text makes a labelled static, nine
// makes a resizable image and image makes a fixed one. The copy progress image, the volume image
// and the SD overlay start hidden, and the copy button starts disabled.
void CManualWindow::CreateItems(const SkinDefinition& definition) {
  const auto text = [&](const SkinItemDescriptor& d, const std::string& value, UINT format) {
    ui::CreateTextItem(definition, d, this, format)->SetText(value);
  };
  const auto nine = [&](const SkinItemDescriptor& d) {
    CreateResizableStaticImageItem(definition, d, this);
  };
  const auto image = [&](const SkinItemDescriptor& d) {
    CreateStaticImageItem(definition, d, this);
  };
  CreateButtonItem(definition, kApplicationIcon, this);
  text(kTitleStatic, "マニュアル転送", ui::kLabelFormat);
  CreateButtonItem(definition, kLook.close, this);
  CreateButtonItem(definition, kRestoreButton, this)->SetVisible(false);
  CreateButtonItem(definition, kMaximizeButton, this);
  CreateButtonItem(definition, kMinimizeButton, this);
  text(kManualInformationTextStatic, "音楽ファイルを任意に選択してSDカードへコピーします。",
       ui::kLabelFormat);
  nine(kBackGroundPCFrame);
  image(kIconPCImage);
  nine(kPCFolderTreeFrame);
  nine(kPCFileListFrame);
  nine(kPCFolderTreeHeader);
  text(kPCFolderTreeHeaderTextStatic, "デスクトップ内のフォルダ", ui::kLabelFormat);
  CreateButtonItem(definition, kPCBackFolderButton, this);
  CreateButtonItem(definition, kPCUpFolderButton, this);
  nine(kPCFolderTreeRect);
  _pc_view = CreateFileList(definition, kPCFileListView, kPCFileListScrollBar, true);
  image(kPCFileListSBWrapImage);
  nine(kCopyButtonFrame);
  CreateButtonItem(definition, kCopyButton, this);
  SetItemEnabled(kCopyButton.id, false);
  nine(kCopyProgressFrame);
  nine(kCopyProgressImage);
  FindItem(kCopyProgressImage.id)->SetVisible(false);
  nine(kBackGroundSDFrame);
  image(kIconSDImage);
  nine(kSDFolderTreeFrame);
  nine(kSDFileListFrame);
  nine(kSDFolderTreeHeader);
  text(kSDFolderTreeHeaderTextStatic, "SDカード内のフォルダ", ui::kLabelFormat);
  CreateButtonItem(definition, kSDBackFolderButton, this);
  CreateButtonItem(definition, kSDUpFolderButton, this);
  nine(kSDFolderTreeRect);
  _sd_view = CreateFileList(definition, kSDFileListView, kSDFileListScrollBar, false);
  image(kSDFileListSBWrapImage);
  CSkinWindowItem* overlay =
      CreateOverlay(kSDFrameOverlay.id, definition.GetSection(kSDFrameOverlay));
  // The SD overlay spans from the tree frame's top-left to the list frame's bottom-right, so it is
  // placed only once both frames exist.
  const RECT tree = FindItem(kSDFolderTreeFrame.id)->Rect();
  const RECT list = FindItem(kSDFileListFrame.id)->Rect();
  overlay->SetRect(tree.left, tree.top, list.right, list.bottom);
  overlay->SetVisible(false);
  nine(kSDVolumeFrame);
  nine(kSDVolumeImage);
  FindItem(kSDVolumeImage.id)->SetVisible(false);
  text(kSDVolumeMinTextStatic, "", ui::kTopLeftFormat);
  text(kSDVolumeOccupiedTextStatic, "", ui::kTopCentredFormat);
  text(kSDVolumeVacantTextStatic, "", ui::kTopRightFormat);
  CreateFrameOverlay(definition);
  // The full widths are read before any SetBar call shrinks these items. BarWidth always scales
  // from these figures, not from the items' current widths.
  _progress_full = FindItem(kCopyProgressImage.id)->Width();
  _volume_full = FindItem(kSDVolumeImage.id)->Width();

  // Anchors are registered by item id, so this runs after every item exists.
  AnchorItems();
}

// Items missing from this table, such as the application icon, are never registered with the
// layout manager and keep their place as the window is resized.
void CManualWindow::AnchorItems() {
  // How each item follows the window's edges as it is resized: left, top,
  // right, bottom.
  struct Entry {
    const SkinItemDescriptor* item;
    ui::AnchorType l, t, r, b;
  };
  const Entry entries[] = {
      {&kTitleStatic, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorNear},
      {&kLook.close, ui::kAnchorFar, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorNear},
      {&kRestoreButton, ui::kAnchorFar, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorNear},
      {&kMaximizeButton, ui::kAnchorFar, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorNear},
      {&kMinimizeButton, ui::kAnchorFar, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorNear},
      {&kManualInformationTextStatic, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorNear,
       ui::kAnchorNear},
      {&kBackGroundPCFrame, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorCentre},
      {&kIconPCImage, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorCentre},
      {&kPCFolderTreeFrame, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorCentre},
      {&kPCFileListFrame, ui::kAnchorCentre, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorCentre},
      {&kPCFolderTreeHeader, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorNear},
      {&kPCFolderTreeHeaderTextStatic, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorCentre,
       ui::kAnchorNear},
      {&kPCBackFolderButton, ui::kAnchorCentre, ui::kAnchorNear, ui::kAnchorCentre,
       ui::kAnchorNear},
      {&kPCUpFolderButton, ui::kAnchorCentre, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorNear},
      {&kPCFolderTreeRect, ui::kAnchorNear, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorCentre},
      {&kPCFileListView, ui::kAnchorCentre, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorCentre},
      {&kPCFileListScrollBar, ui::kAnchorFar, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorCentre},
      {&kPCFileListSBWrapImage, ui::kAnchorFar, ui::kAnchorNear, ui::kAnchorFar, ui::kAnchorNear},
      {&kCopyButtonFrame, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorCentre},
      {&kCopyButton, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorCentre},
      {&kCopyProgressFrame, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorCentre,
       ui::kAnchorCentre},
      {&kCopyProgressImage, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorCentre,
       ui::kAnchorCentre},
      {&kBackGroundSDFrame, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorFar},
      {&kIconSDImage, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorNear, ui::kAnchorFar},
      {&kSDFolderTreeFrame, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorFar},
      {&kSDFileListFrame, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorFar},
      {&kSDFolderTreeHeader, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorCentre,
       ui::kAnchorCentre},
      {&kSDFolderTreeHeaderTextStatic, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorCentre,
       ui::kAnchorCentre},
      {&kSDBackFolderButton, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorCentre,
       ui::kAnchorCentre},
      {&kSDUpFolderButton, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorCentre,
       ui::kAnchorCentre},
      {&kSDFolderTreeRect, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorFar},
      {&kSDFileListView, ui::kAnchorCentre, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorFar},
      {&kSDFileListScrollBar, ui::kAnchorFar, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorFar},
      {&kSDFileListSBWrapImage, ui::kAnchorFar, ui::kAnchorCentre, ui::kAnchorFar,
       ui::kAnchorCentre},
      {&kSDFrameOverlay, ui::kAnchorNear, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorFar},
      {&kSDVolumeFrame, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorCentre, ui::kAnchorFar},
      {&kSDVolumeImage, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorCentre, ui::kAnchorFar},
      {&kSDVolumeMinTextStatic, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorCentre,
       ui::kAnchorFar},
      {&kSDVolumeOccupiedTextStatic, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorCentre,
       ui::kAnchorFar},
      {&kSDVolumeVacantTextStatic, ui::kAnchorCentre, ui::kAnchorFar, ui::kAnchorCentre,
       ui::kAnchorFar},
  };
  for (const Entry& e : entries) CLayoutManager::AddItem(e.item->id, e.l, e.t, e.r, e.b);
}

// Each tree gets its own custom scroll bar built from the same skin section. Each sits on its
// side's rectangle item and reports to this window as owner. The workers are pointed at the
// window's handle, so this needs the window to exist.
bool CManualWindow::CreateTrees(const SkinDefinition& definition) {
  bool ok = true;
  for (int target : {kManualPC, kManualSD}) {
    CFolderTreeView* tree = GetTree(target);
    tree->SetCustomScrollBar(CreateCustomScrollBar(definition, kCustomScrollBar.section));
    const RECT rect = ItemRect(target == kManualPC ? kPCFolderTreeRect.id : kSDFolderTreeRect.id);
    tree->SetOwner(this);
    // Create is called before ok is tested, so the SD tree is still created when the PC tree
    // fails.
    ok = tree->Create(Handle(), rect) && ok;
  }
  for (CMusicFileThread* worker : {&_file_worker, &_pc_worker, &_sd_worker}) {
    worker->SetTargetWindow(Handle());
  }
  return ok;
}

// Items are built from the skin before the window so the default client size is known, and the
// window is then centred on the desktop. _created is set only after the trees exist. The creation
// checks run with the window up, so their boxes have an owner. A refusal returns false and leaves
// the window created.
bool CManualWindow::Create() {
  COstrovelleConfig config;
  config.LoadMusic();
  SkinDefinition definition;
  LoadDefinition(definition, "ManualWindow.txt", kLook.base, false);
  CreateItems(definition);
  const RECT client = GetDefaultClientRect();
  CWindow::Create(0, nullptr, kMusicManualTitle, kWindowStyle, 0, 0, client.right - client.left,
                  client.bottom - client.top, nullptr);
  if (!Handle()) return false;
  lib::wfc::CenterWindow(Handle(), GetDesktopWindow());
  _system_menu = GetSystemMenu(Handle(), FALSE);
  if (!_system_menu) OV_LOG(kLogError, "メニューロード失敗");
  _menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kFileListMenu));
  if (!_menu) OV_LOG(kLogError, "メニューロード失敗");
  DrawMenuBar(Handle());
  // Cursor 0 is a shared system cursor that puts the pointer back after a drag. Cursors 1 to 3
  // come from the module's resources: 1 over a list's column border, 2 for a drop the card
  // accepts, 3 for any other drag. A missing one falls back to cursor 0.
  _cursors[0] = static_cast<HCURSOR>(
      LoadImageA(nullptr, MAKEINTRESOURCEA(32512), IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
  for (int i = 1; i < 4; ++i) {
    _cursors[i] =
        static_cast<HCURSOR>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(139 + i),
                                        IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    if (!_cursors[i]) _cursors[i] = _cursors[0];
  }
  CreateTrees(definition);
  // From here on ResizeBuffers moves the tree controls. Before this point a resize touches only
  // the frame.
  _created = true;
  InitializeFileList(kManualPC);
  InitializeFileList(kManualSD);

  if (!CheckCreation(&config)) return false;
  UpdateCopyButton(false);
  // Both listing bits are started before either folder opens. OpenFolder starts its bit again and
  // ends it itself only when the selection fails.
  _operations.Start(kOpListPC | kOpListSD);
  // The PC side opens on the recent folder, else the configured music folder. Its empty root lets
  // the tree root itself on the desktop.
  const std::wstring recent = config.GetManualRecentFolderW();
  OpenFolder(kManualPC, L"", recent.empty() ? config.GetMusicFolderW() : recent);
  // The SD tree is rooted at the card's music folder and opened on it.
  const std::wstring card = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(_drive));
  OpenFolder(kManualSD, card, card);
  return true;
}

// Refusals come in a fixed order: an unusable card, then map charges reserved by the core, then a
// reserved music charge while the charge type is 2. A charge type other than 1 asks to switch it,
// and saves the switch only on Yes. Each refusal shows its message box and gives false.
bool CManualWindow::CheckCreation(COstrovelleConfig* config) {
  if (!CheckSDDrive()) {
    Show(0xFF00BB03);
    return false;
  }
  const uint32_t reserved = QueryCoreChargeReserve();
  if (reserved & kCoreMapCharges) {
    OV_LOG(kLogInfo, "操作制限（マップチャージ動作中）");
    Show(0xFF00BB01);
    return false;
  }
  if ((reserved & kCoreMusicCharge) && config->GetChargeType() == 2) {
    Show(0xFF00BB00);
    OV_LOG(kLogInfo, "操作制限（自動ミュージックチャージ動作中）");
    return false;
  }
  if (config->GetChargeType() != 1) {
    if (Ask(0xFF00BB02) != IDYES) return false;
    // Only the charge type changes: the rest is read afresh.
    COstrovelleConfig fresh;
    fresh.LoadMusic();
    fresh.SetChargeType(1);
    if (!fresh.SaveMusic()) {
      // The stored method stays automatic, so the core may charge music
      // meanwhile: the window does not open as manual.
      OV_LOG(kLogError, "設定保存失敗");
      Show(0xFF00AA08);
      return false;
    }
    *config = fresh;
  }
  return true;
}

// Only the installed core's charges lock the window: any program can show a
// window of the core's class and title.
uint32_t CManualWindow::QueryCoreChargeReserve() {
  const HWND core = FindInstalledCoreWindow();
  if (!core) return 0;
  DWORD_PTR reserved = 0;
  if (!SendMessageTimeoutA(core, _request_reconfirm, 0, reinterpret_cast<LPARAM>(Handle()),
                           SMTO_ABORTIFHUNG, _hooks.core_timeout_ms, &reserved)) {
    // A core that does not answer may be in the middle of a charge: the card
    // is taken as busy.
    OV_LOG(kLogError, "Coreのチャージ予約状況取得失敗 [%08X]",
           static_cast<unsigned>(GetLastError()));
    return kCoreMapCharges;
  }
  OV_LOG(kLogInfo, "Coreのチャージ予約状況取得 lResult [%08X]", static_cast<unsigned>(reserved));
  return static_cast<uint32_t>(reserved);
}

// The drive must be set and pass IsDiruSDCard. A missing music folder is created with its parents,
// so every call can recreate it. A file standing at that path fails creation and gives false.
bool CManualWindow::CheckSDDrive() {
  if (_drive == 0 || !IsDiruSDCard(_drive)) {
    OV_LOG(kLogError, "SDドライブ無効[%c:\\]", _drive ? _drive : '?');
    return false;
  }
  const std::wstring folder = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(_drive));
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr) != ERROR_SUCCESS) {
    OV_LOG(kLogError, "フォルダ作成失敗 [%s]", ToMultiByte(folder).c_str());
    return false;
  }
  return true;
}

// The copy button and the PC tree's dragging move together, since dropping a folder on the card
// copies it.
void CManualWindow::UpdateCopyButton(bool allow) {
  const bool enabled = allow && CheckSDDrive();
  SetItemEnabled(kCopyButton.id, enabled);
  _pc_tree->SetDraggingAllowed(enabled);
}

// The button's enabled state is the gate for drops, the drop cursor and file deletion.
bool CManualWindow::IsCopyEnabled() { return IsItemEnabled(kCopyButton.id); }

// Unknown targets are ignored. Otherwise the side's header, Back and Up buttons, list, list scroll
// bar and tree follow enable together.
void CManualWindow::EnableSide(int target, bool enable) {
  if (target != kManualPC && target != kManualSD) return;
  const bool pc = target == kManualPC;
  for (const SkinItemDescriptor* d :
       {pc ? &kPCFolderTreeHeader : &kSDFolderTreeHeader,
        pc ? &kPCBackFolderButton : &kSDBackFolderButton,
        pc ? &kPCUpFolderButton : &kSDUpFolderButton, pc ? &kPCFileListView : &kSDFileListView,
        pc ? &kPCFileListScrollBar : &kSDFileListScrollBar}) {
    SetItemEnabled(d->id, enable);
  }
  GetTree(target)->Enable(enable);
}

// Any other target gives null, which each caller checks.
CFolderTreeView* CManualWindow::GetTree(int target) const {
  return target == kManualPC ? _pc_tree.get() : target == kManualSD ? _sd_tree.get() : nullptr;
}

CButtonListView* CManualWindow::GetListView(int target) const {
  return target == kManualPC ? _pc_view : target == kManualSD ? _sd_view : nullptr;
}

std::wstring CManualWindow::GetCurrentFolder(int target) const {
  const CFolderTreeView* tree = GetTree(target);
  return tree ? tree->GetSelectedPath() : std::wstring();
}

// While the side is listed, the copy button and PC dragging are off. An empty path takes the
// tree's wanted path, so a walk already under way keeps its target. On success the side's bit
// stays started.
bool CManualWindow::OpenFolder(int target, const std::wstring& root, const std::wstring& path) {
  CFolderTreeView* tree = GetTree(target);
  if (!tree) return false;
  const uint32_t bit = target == kManualPC ? kOpListPC : kOpListSD;
  _operations.Start(bit);
  // Called for its effect: a card music folder that has gone is created again before a tree is
  // rebuilt on it.
  CheckSDDrive();
  SetItemEnabled(kCopyButton.id, false);
  _pc_tree->SetDraggingAllowed(false);
  const std::wstring folder = path.empty() ? tree->GetWantedPath() : path;
  const bool selected = tree->Refresh(root) && tree->SelectFolder(folder);
  if (!selected) {
    _operations.End(bit);
    // Copy comes back only when the card is usable and no operation bit is left, including the
    // other side's listing.
    const bool card = CheckSDDrive() && _operations.Status() == 0;
    SetItemEnabled(kCopyButton.id, card);
    _pc_tree->SetDraggingAllowed(card);
  }
  return selected;
}

// With reread the card's figures are queried again; otherwise the cached ones are laid out anew. A
// zero total, from a missing card or a failed query, hides the bar and clears the three labels.
void CManualWindow::UpdateSDVolume(bool reread) {
  if (reread) {
    _total_mb = _free_mb = _used_mb = 0;
    if (CheckSDDrive()) {
      const char root[4] = {_drive, ':', '\\', 0};
      ULARGE_INTEGER available = {}, total = {};
      if (GetDiskFreeSpaceExA(root, &available, &total, nullptr)) {
        // Shifting by 20 turns bytes into whole mebibytes. The free figure is what the caller may
        // use, which a quota can make smaller than the disk's real free space.
        _total_mb = static_cast<uint32_t>(total.QuadPart >> 20);
        _free_mb = static_cast<uint32_t>(available.QuadPart >> 20);
        // Free is capped at total, so the used figure never wraps below zero.
        _used_mb = _total_mb - std::min(_free_mb, _total_mb);
      } else {
        OV_LOG(kLogError, "SD容量取得失敗[%08X]", static_cast<unsigned>(GetLastError()));
      }
    }
  }
  if (_total_mb == 0) {
    SetItemVisible(kSDVolumeImage.id, false);
    for (const SkinItemDescriptor* d :
         {&kSDVolumeMinTextStatic, &kSDVolumeOccupiedTextStatic, &kSDVolumeVacantTextStatic}) {
      SetItemText(d->id, "");
    }
    return;
  }
  const int percent = VolumePercent(_total_mb, _used_mb);
  SetBar(kSDVolumeImage.id, _volume_full, percent);
  const VolumeTexts texts = MakeVolumeTexts(_free_mb, _used_mb);
  SetItemText(kSDVolumeMinTextStatic.id, texts.zero);
  SetItemText(kSDVolumeVacantTextStatic.id, texts.free);
  auto* used = dynamic_cast<CSkinWindowItemStatic*>(FindItem(kSDVolumeOccupiedTextStatic.id));
  CSkinWindowItem* bar = FindItem(kSDVolumeImage.id);
  if (!used || !bar) return;
  used->SetText(texts.used);
  // A little room: the antialiased text runs wider than the plain measure.
  const int width = used->MeasureText().cx + 8;
  const int centre = bar->X() + BarWidth(_volume_full, percent);
  MoveItem(used, RECT{centre - width / 2, used->Y(), centre - width / 2 + width,
                      used->Y() + used->Height()});
}

// Both rectangles are joined so one invalidation covers the old place and the new.
void CManualWindow::MoveItem(CSkinWindowItem* item, const RECT& to) {
  // Setting an item's place draws nothing: the place it leaves and the place
  // it takes are both drawn again.
  RECT both = item->Rect();
  item->SetRect(to.left, to.top, to.right, to.bottom);
  const RECT now = item->Rect();
  UnionRect(&both, &both, &now);
  InvalidateItemRect(both.left, both.top, both.right, both.bottom, false);
}

// The bar keeps its left edge and takes its width from full_width. Zero or less only hides it and
// leaves its width as it was.
void CManualWindow::SetBar(int id, int full_width, int percent) {
  CSkinWindowItem* bar = FindItem(id);
  if (!bar) return;
  if (percent <= 0) {
    bar->SetVisible(false);
    return;
  }
  const int width = BarWidth(full_width, percent);
  MoveItem(bar, RECT{bar->X(), bar->Y(), bar->X() + width, bar->Y() + bar->Height()});
  bar->SetVisible(true);
}

// The table changes under the window's table lock, and the redraw comes after the lock is
// released.
void CManualWindow::SelectAll(int target) {
  CFileListViewTableList* table = TableOf(target);
  if (!table) return;
  {
    lib::wfc::CLock lock(&_lock);
    table->SelectAll();
  }
  Redraw(target);
}

// Nothing happens without a focused row, which also covers an empty table. Ctrl moves five rows
// and the move is clamped to the table: focus 8 of 10 rows, Down with Ctrl gives min(13, 9) = 9.
// Shift extends a range from the anchor, which stays put; otherwise the new row becomes the only
// selection and the anchor. The list then scrolls by the same step when the row reaches the first
// or the last visible row.
void CManualWindow::MoveFocus(int target, bool down, bool shift, bool ctrl) {
  CFileListViewTableList* table = TableOf(target);
  CButtonListView* view = GetListView(target);
  if (!table || !view) return;
  const int step = ctrl ? 5 : 1;
  int row = -1;
  {
    lib::wfc::CLock lock(&_lock);
    const int focus = table->FindFocusRow();
    if (focus < 0) return;
    row = down ? std::min(focus + step, table->Count() - 1) : std::max(focus - step, 0);
    table->SetFocusRow(row);
    if (shift) {
      table->SelectRange(row);
    } else {
      table->SelectOnly(row);
    }
  }
  Redraw(target);
  const int first = view->GetScrollPos();
  CSkinWindowItemScrollBar* bar = target == kManualPC ? _pc_bar : _sd_bar;
  if (!bar) return;
  if (!down && row <= first) bar->ScrollBy(-step, view);
  if (down && row >= first + view->GetVisibleRowCount() - 1) bar->ScrollBy(step, view);
}

// Delete is offered only for the card's list while copying is enabled. Play and Properties need a
// single selection. The choice is sent to this window synchronously, so OnCommand runs it with the
// same _context_side.
void CManualWindow::ShowFileListMenu(POINT screen, bool multiple) {
  if ((_context_side != kManualPC && _context_side != kManualSD) || !_menu) return;
  const HMENU popup = GetSubMenu(_menu, 0);
  if (!popup) return;
  const bool deletable = _context_side == kManualSD && IsCopyEnabled();
  EnableMenuItem(popup, kCmdDelete, MF_BYCOMMAND | (deletable ? MF_ENABLED : MF_GRAYED));
  const UINT single = MF_BYCOMMAND | (multiple ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(popup, kCmdPlay, single);
  EnableMenuItem(popup, kCmdProperties, single);
  EnableMenuItem(popup, kCmdSelectAll, MF_BYCOMMAND | MF_ENABLED);
  const UINT chosen = TrackPopup(popup, screen);
  if (chosen != 0) SendMessageA(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

UINT CManualWindow::TrackPopup(HMENU menu, POINT screen) {
  return _hooks.track_popup(menu, screen, Handle());
}

void CManualWindow::Redraw(int target) {
  if (CButtonListView* view = GetListView(target)) view->InvalidateRow(-1);
}

// The style starts as a warning and GetErrorMessage may change it for the code.
int CManualWindow::Ask(uint32_t code) {
  uint32_t style = msgstyle::kWarning;
  const std::string text = GetErrorMessage(code, &style, 0);
  return lib::wfc::MessageBox(Handle(), text.c_str(), style);
}

// A note goes on its own line just before the blank line and message-code line when the text has
// one; otherwise it is appended after a blank line.
void CManualWindow::Show(uint32_t code, uint32_t detail, const char* note) {
  uint32_t style = msgstyle::kWarning;
  std::string text = GetErrorMessage(code, &style, detail);
  if (note) {
    const size_t code_line = text.find("\r\n\r\n(メッセージコード");
    if (code_line == std::string::npos) {
      text += std::string("\r\n\r\n") + note;
    } else {
      text.insert(code_line, std::string("\r\n") + note);
    }
  }
  lib::wfc::MessageBox(Handle(), text.c_str(), style);
}

// The box is built here from the path itself. Code 0xFF00BB06 gets the folder ending and every
// other code the file ending, followed by the message code in hex.
void CManualWindow::ShowBuilt(uint32_t code, const std::wstring& path) {
  const wchar_t* tail = code == 0xFF00BB06 ? L"は認識できない、または存在しないフォルダです。"
                                           : L"は存在しないファイルです。";
  wchar_t line[64];
  std::swprintf(line, 64, L"\r\n\r\n(メッセージコード：%08X)", static_cast<unsigned>(code));
  lib::wfc::MessageBoxW(Handle(), (path + tail + line).c_str(), MB_ICONWARNING);
}

// The message shows kMusicListLimit twice, as the limit passed and as the count shown, under the
// fixed code 0xFF00BB04.
void CManualWindow::ShowLimitBox() {
  char text[256];
  std::snprintf(text, sizeof text,
                "表示ファイル数が上限(%d件)を超えました。\r\n%d件まで表示します。\r\n\r\n("
                "メッセージコード：%08X)",
                static_cast<int>(kMusicListLimit), static_cast<int>(kMusicListLimit), 0xFF00BB04u);
  lib::wfc::MessageBox(Handle(), text, MB_ICONWARNING);
}

// The high bit of the key state is set while the key is held.
bool CManualWindow::Shift() const { return (_hooks.key_state(VK_SHIFT) & 0x8000) != 0; }
bool CManualWindow::Ctrl() const { return (_hooks.key_state(VK_CONTROL) & 0x8000) != 0; }
POINT CManualWindow::CursorPos() const { return _hooks.cursor_pos(); }

bool CManualWindow::PointIn(int id, POINT client) {
  const RECT rect = ItemRect(id);
  return PtInRect(&rect, client) != FALSE;
}

// True only when the tree exists, its control has been created and it is enabled.
bool CManualWindow::TreeEnabled(int target) const {
  const CFolderTreeView* tree = GetTree(target);
  return tree && tree->Handle() && tree->IsEnabled();
}

// An empty result means no drop. The enabled SD tree comes first and gives the folder under the
// point. A visible SD list gives the card's current folder.
std::wstring CManualWindow::DropDestination(POINT client) {
  if (PointIn(kSDFolderTreeRect.id, client) && TreeEnabled(kManualSD)) {
    POINT screen = client;
    ::ClientToScreen(Handle(), &screen);
    return _sd_tree->GetPathAt(screen);
  }
  if (_sd_view && _sd_view->IsVisible() && PointIn(kSDFileListView.id, client)) {
    return GetCurrentFolder(kManualSD);
  }
  return std::wstring();
}

bool CManualWindow::IsItemEnabled(int id) {
  CSkinWindowItem* item = FindItem(id);
  return item && item->Enabled();
}

bool CManualWindow::IsItemVisible(int id) {
  CSkinWindowItem* item = FindItem(id);
  return item && item->IsVisible();
}

RECT CManualWindow::ItemRect(int id) {
  CSkinWindowItem* item = FindItem(id);
  return item ? item->Rect() : RECT{0, 0, 0, 0};
}

std::string CManualWindow::ItemText(int id) {
  if (auto* text = dynamic_cast<CSkinWindowItemStatic*>(FindItem(id))) return text->Text();
  return std::string();
}

void CManualWindow::SetItemEnabled(int id, bool on) {
  CSkinWindowItem* item = FindItem(id);
  if (!item) return;
  item->SetEnabled(on);
  // The copy button's caption is white, which greys to white: a disabled
  // copy button is shown faded over its band instead.
  if (id == kCopyButton.id) {
    if (auto* button = dynamic_cast<CSkinWindowItemButton*>(item))
      button->SetAlpha(on ? 255 : kDisabledCopyAlpha);
  }
}

void CManualWindow::SetItemVisible(int id, bool on) {
  if (CSkinWindowItem* item = FindItem(id)) item->SetVisible(on);
}

void CManualWindow::SetItemText(int id, const std::string& value) {
  if (auto* text = dynamic_cast<CSkinWindowItemStatic*>(FindItem(id))) text->SetText(value);
}

// With listing_only the file worker is spared, so a running copy or delete goes on while the
// listings restart. Each worker waits up to kWorkerStopMs in turn.
void CManualWindow::AbortWorkers(bool listing_only) {
  if (!listing_only) _file_worker.Abort(kWorkerStopMs);
  _pc_worker.Abort(kWorkerStopMs);
  _sd_worker.Abort(kWorkerStopMs);
}

void CManualWindow::SaveRecentFolder() {
  const std::wstring folder = GetCurrentFolder(kManualPC);
  // A window refused at creation never listed a folder: the stored one stays.
  if (folder.empty()) return;
  // The settings window may have saved since this window opened: only the
  // recent folder changes.
  COstrovelleConfig config;
  config.LoadMusic();
  config.SetManualRecentFolderW(folder);
  if (!config.SaveMusic()) OV_LOG(kLogError, "設定保存失敗");
}

// The recent folder is saved while the tree still exists, and the workers stop before the window
// they post to is destroyed.
void CManualWindow::OnClose() {
  SaveRecentFolder();
  AbortWorkers(false);
  OV_LOG(kLogInfo, "CMusicFileThread were aborted.");
  DestroyWindow();
}

void CManualWindow::OnDestroy() {
  // The window's end ends its thread's message loop.
  PostQuitMessage(0);
  CMusicFrame::OnDestroy();
}

void CManualWindow::OnEndSession(bool ending, LPARAM lparam) {
  // The frame waits for the window to be gone, keeping a quit it meets for
  // the program's loop.
  if (ending) PostMessageA(WM_CLOSE);
  CMusicFrame::OnEndSession(ending, lparam);
}

// The Restore and Maximize buttons swap with the state. A maximised size is clamped to the nearest
// monitor. After the frame's layout the tree controls follow their rectangle items, a restore puts
// back the default column widths, and both bars are redrawn at their new places.
bool CManualWindow::ResizeBuffers(UINT type, int cx, int cy) {
  if (type == SIZE_MAXIMIZED) {
    SetItemVisible(kRestoreButton.id, true);
    SetItemVisible(kMaximizeButton.id, false);
    // The whole monitor, as a popup window maximises over it: the layout
    // never runs past the screen the window is on.
    lib::wfc::CMonitorList monitors;
    monitors.Fill();
    RECT window = {0, 0, 0, 0};
    ::GetWindowRect(Handle(), &window);
    if (const MONITORINFO* monitor = monitors.Nearest(window)) {
      const SIZE clamped = ClampToMonitor(SIZE{cx, cy}, monitor->rcMonitor);
      cx = clamped.cx;
      cy = clamped.cy;
    }
  } else if (type == SIZE_RESTORED) {
    SetItemVisible(kMaximizeButton.id, true);
    SetItemVisible(kRestoreButton.id, false);
  }
  // The frame's layout runs first, so ItemRect below gives the items' new places.
  const bool resized = CMusicFrame::ResizeBuffers(type, cx, cy);
  if (!_created) return resized;
  for (int target : {kManualPC, kManualSD}) {
    CFolderTreeView* tree = GetTree(target);
    if (!tree || !tree->Handle()) continue;
    const RECT r = ItemRect(target == kManualPC ? kPCFolderTreeRect.id : kSDFolderTreeRect.id);
    ::MoveWindow(tree->Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  if (type == SIZE_RESTORED) {
    for (CButtonListView* view : {_pc_view, _sd_view}) {
      if (!view) continue;
      for (int i = 0; i < 4; ++i) view->SetColumnWidth(i, kColumnWidths[i]);
    }
  }
  // The progress and volume bars are set again from their stored figures at the places the layout
  // gave their items.
  OnWorkerProgress(_progress);
  UpdateSDVolume(false);
  return resized;
}

bool CManualWindow::Notify(int id, int code, int value) {
  if (id == kApplicationIcon.id && code == kIconClosed) {
    PostMessageA(WM_CLOSE);
    return true;
  }
  return CMusicFrame::Notify(id, code, value);
}

// Only vertical scrolling is passed on, to the list whose bar reported it.
void CManualWindow::OnScroll(CSkinWindowItemScrollBar* bar, UINT message, int code, int position) {
  CButtonListView* view = bar == _pc_bar ? _pc_view : bar == _sd_bar ? _sd_view : nullptr;
  if (view && message == WM_VSCROLL) view->OnNotify(WM_VSCROLL, code, position);
}

void CManualWindow::OnCommand(UINT id, UINT code, HWND control) {
  const int item = static_cast<int>(id);
  const uint32_t status = _operations.Status();
  // Busy only when the status is exactly the copy or the delete bit. Back and Up are refused while
  // busy.
  const bool busy = status == kOpCopy || status == kOpDelete;
  if (item == kLook.close.id) {
    PostMessageA(WM_CLOSE);
  } else if (item == kRestoreButton.id) {
    ::ShowWindow(Handle(), SW_RESTORE);
  } else if (item == kMaximizeButton.id) {
    ::ShowWindow(Handle(), SW_MAXIMIZE);
  } else if (item == kMinimizeButton.id) {
    ::ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
  } else if (item == kCopyButton.id) {
    // Copy always goes from the PC side's selected folder to the SD side's selected folder.
    CopyFiles(GetCurrentFolder(kManualPC), GetCurrentFolder(kManualSD));
  } else if (item == kPCBackFolderButton.id || item == kSDBackFolderButton.id) {
    if (!busy) GetTree(item == kPCBackFolderButton.id ? kManualPC : kManualSD)->Back();
  } else if (item == kPCUpFolderButton.id || item == kSDUpFolderButton.id) {
    if (!busy) GetTree(item == kPCUpFolderButton.id ? kManualPC : kManualSD)->Up();
  } else if (id == kCmdPlay) {
    // The menu commands act on the side of the last context menu, in that side's current folder.
    PlayFile(_context_side, GetCurrentFolder(_context_side));
  } else if (id == kCmdDelete) {
    DeleteFiles(_context_side, GetCurrentFolder(_context_side));
  } else if (id == kCmdProperties) {
    ShowFileProperties(_context_side, GetCurrentFolder(_context_side));
  } else if (id == kCmdSelectAll) {
    SelectAll(_context_side);
  } else if (id >= 0xF000) {
    PostMessageA(WM_SYSCOMMAND, id, 0);
  } else {
    CMusicFrame::OnCommand(id, code, control);
  }
}

// Escape ends a running PC folder drag. Delete removes files only on the SD side. F5 reopens both
// sides unless a copy or delete runs, after stopping only the listing workers.
void CManualWindow::OnKeyDown(UINT key, UINT flags) {
  const uint32_t status = _operations.Status();
  if (key == VK_ESCAPE && _pc_tree->IsDragging()) {
    _pc_tree->EndDrag();
  } else if (key == VK_DELETE && _context_side == kManualSD) {
    DeleteFiles(kManualSD, GetCurrentFolder(kManualSD));
  } else if (key == VK_F5) {
    if (status == kOpCopy || status == kOpDelete) return;
    AbortWorkers(true);
    // Empty root and path keep each tree's current root and its wanted folder, so a walk under way
    // keeps its target through the refresh.
    OpenFolder(kManualPC, L"", L"");
    OpenFolder(kManualSD, L"", L"");
  } else if (key == 'A' && Ctrl()) {
    SelectAll(_context_side);
  } else if (key == VK_UP || key == VK_DOWN) {
    MoveFocus(_context_side, key == VK_DOWN, Shift(), Ctrl());
  } else {
    CMusicFrame::OnKeyDown(key, flags);
  }
}

// The wheel position comes in screen coordinates. The trees come first, then a visible list under
// the point, and anything else goes to the frame.
void CManualWindow::OnMouseWheel(UINT keys, int delta, int x, int y) {
  POINT client = {x, y};
  ::ScreenToClient(Handle(), &client);
  // Three rows a notch, down for a wheel turned towards the user (a
  // negative delta), for the trees as for the lists.
  const int rows = -delta / WHEEL_DELTA * 3;
  if (PointIn(kPCFolderTreeRect.id, client)) {
    if (TreeEnabled(kManualPC)) _pc_tree->ScrollByWheel(rows);
  } else if (PointIn(kSDFolderTreeRect.id, client)) {
    if (TreeEnabled(kManualSD)) _sd_tree->ScrollByWheel(rows);
  } else {
    for (CButtonListView* view : {_pc_view, _sd_view}) {
      if (view && view->IsVisible() && PointIn(view->Id(), client)) {
        view->ScrollByWheel(rows);
        return;
      }
    }
    CMusicFrame::OnMouseWheel(keys, delta, x, y);
  }
}

// Without a drag, a list's column border shows cursor 1. During a file or folder drag, the SD
// tree's drop highlight follows the pointer, and the cursor shows whether the card takes the drop.
// The frame always sees the move.
void CManualWindow::OnMouseMove(UINT keys, int x, int y) {
  const POINT client = {x, y};
  const bool folder_drag = !_pc_tree->GetDraggedPath().empty();
  if (!_file_drag && !folder_drag) {
    for (CButtonListView* view : {_pc_view, _sd_view}) {
      if (!view || !view->IsVisible() || !view->IsEnabled() || !PointIn(view->Id(), client)) {
        continue;
      }
      int row = -1, index = -1;
      const POINT inside = {x - view->X(), y - view->Y()};
      if (view->HitTest(inside, &row, &index) == kListHitBorder) SetCursor(_cursors[1]);
    }
  } else {
    if (PointIn(kSDFolderTreeRect.id, client) && TreeEnabled(kManualSD)) {
      _sd_tree->HighlightAt(client);
    } else {
      _sd_tree->HighlightSelection();
    }
    // over_card does not ask whether the SD tree is enabled; the cursor depends on it and on the
    // copy button alone.
    const bool over_card =
        PointIn(kSDFolderTreeRect.id, client) ||
        (_sd_view && _sd_view->IsVisible() && PointIn(kSDFileListView.id, client));
    SetCursor(_cursors[over_card && IsCopyEnabled() ? 2 : 3]);
  }
  CMusicFrame::OnMouseMove(keys, x, y);
}

void CManualWindow::OnLButtonUp(UINT keys, int x, int y) {
  // Only a release that ends a running folder drag drops; the drag ends
  // here, before any box of the copy, whatever becomes of the drop.
  const std::wstring dragged = _pc_tree->GetDraggedPath();
  if (!dragged.empty()) {
    const std::wstring destination = DropDestination(POINT{x, y});
    _pc_tree->EndDrag();
    if (!destination.empty()) CopyFolder(dragged, destination);
  }
  CMusicFrame::OnLButtonUp(keys, x, y);
}

// Only the PC tree's drags matter here. The pointer goes back unless a file drag still runs, and
// the SD highlight returns to its selection.
void CManualWindow::FolderDragEnded(int target) {
  if (target != kManualPC) return;
  if (!_file_drag && _cursors[0]) SetCursor(_cursors[0]);
  if (_sd_tree && _sd_tree->Handle()) _sd_tree->HighlightSelection();
}

// Right-clicking the enabled SD tree over a folder shows a menu of its own. Delete is greyed for
// the card's music folder itself or while copying is disabled. Delete acts on the tree's
// right-clicked folder. Dismissing the menu gives the highlight back to the selection.
void CManualWindow::OnRButtonUp(UINT keys, int x, int y) {
  const POINT client = {x, y};
  if (PointIn(kSDFolderTreeRect.id, client) && TreeEnabled(kManualSD) && _menu) {
    POINT screen = client;
    ::ClientToScreen(Handle(), &screen);
    const std::wstring folder = _sd_tree->GetPathAt(screen);
    if (!folder.empty()) {
      // A fresh copy of the menu is loaded, so deleting its items leaves _menu whole for the file
      // lists' menu.
      const HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kFileListMenu));
      const HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
      if (popup) {
        for (UINT command : {kCmdPlay, kCmdProperties, kCmdSelectAll}) {
          DeleteMenu(popup, command, MF_BYCOMMAND);
        }
        const bool root = SamePath(folder, libmusic::GetMusicFolderPathW(_drive));
        EnableMenuItem(popup, kCmdDelete,
                       MF_BYCOMMAND | (root || !IsCopyEnabled() ? MF_GRAYED : MF_ENABLED));
        const UINT chosen = TrackPopup(popup, screen);
        if (chosen == kCmdDelete) {
          const std::wstring clicked = _sd_tree->GetRightClickedPath();
          if (!clicked.empty()) DeleteFolder(clicked);
        } else if (chosen == 0) {
          _sd_tree->ForgetRightClicked();
        }
      }
      if (menu) DestroyMenu(menu);
    }
  }
  CMusicFrame::OnRButtonUp(keys, x, y);
}

// On the caption the system menu is shown with its states set from the window: Size is always
// greyed and Move only works when not maximised. The point of this message is already in screen
// coordinates.
void CManualWindow::OnNcRButtonUp(UINT hit, int x, int y) {
  if (_system_menu && hit == HTCAPTION) {
    const bool maximised = IsZoomed(Handle()) != FALSE;
    const auto state = [](bool on) { return MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED); };
    EnableMenuItem(_system_menu, SC_RESTORE, state(maximised));
    EnableMenuItem(_system_menu, SC_MAXIMIZE, state(!maximised));
    EnableMenuItem(_system_menu, SC_MOVE, state(!maximised));
    EnableMenuItem(_system_menu, SC_SIZE, state(false));
    EnableMenuItem(_system_menu, SC_MINIMIZE, state(true));
    const UINT chosen = TrackPopup(_system_menu, POINT{x, y});
    if (chosen != 0) PostMessageA(WM_SYSCOMMAND, chosen, 0);
    return;
  }
  CMusicFrame::OnNcRButtonUp(hit, x, y);
}

LRESULT CManualWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Notices from either tree's control go to that tree, which includes its scroll bar's custom
  // drawing.
  if (message == WM_NOTIFY && lparam) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
    for (CFolderTreeView* tree : {_pc_tree.get(), _sd_tree.get()}) {
      if (tree && tree->Handle() && header->hwndFrom == tree->Handle()) {
        return tree->OnNotify(message, wparam, reinterpret_cast<NMHDR*>(lparam));
      }
    }
  }
  // A zero registered id matches nothing, so message 0 is never taken for it.
  if (message == _music_manual && _music_manual != 0) {
    // Only a request a worker of this process posted is taken: a foreign or
    // repeated post of the system-wide message is dropped.
    std::unique_ptr<CMusicFileThreadRequest> request;
    // Progress posts carry their value in lparam and no request, so they are handled before Adopt.
    if (wparam == kMusicManualProgress) {
      OnWorkerProgress(static_cast<int>(lparam));
      return 0;
    }
    // Adopt turns the two parameters back into a request this window now owns. Null means the post
    // is refused.
    request = CMusicFileThreadRequest::Adopt(wparam, lparam);
    if (!request) {
      OV_LOG(kLogError, "不正な通知を無視します。[%u]", static_cast<unsigned>(wparam));
      return 0;
    }
    switch (wparam) {
      case kMusicResultFileList:
        OnFileListResult(std::move(request));
        break;
      case kMusicResultCopyFolder:
      case kMusicResultCopyFiles:
        OnCopyResult(std::move(request));
        break;
      case kMusicResultDeleteFolder:
      case kMusicResultDeleteFiles:
        OnDeleteResult(std::move(request));
        break;
      default:
        break;
    }
    return 0;
  }
  // The core's end request closes the window the usual way, through OnClose.
  if (message == _request_end && _request_end != 0) {
    PostMessageA(WM_CLOSE);
    return 0;
  }
  return CMusicFrame::WindowProc(message, wparam, lparam);
}

// The window is made with empty hooks, so every hook is the platform call.
MusicWindowPtr MakeManualWindow() { return std::make_unique<CManualWindow>(); }

}  // namespace ovmusic
