/*
 * Shows one unit's probe-data upload history in a modal, skinned, read-only list. ReadUnitProbeLog
 * finds the unit's user through the user list and reads the log from that user's data folder. The
 * window keeps the result and answers the list's table calls from it, one row per record with date
 * and time, outcome and processing code. DoModal creates the window, runs the modal loop until
 * _done is set, and destroys it; End and OnDestroy both set _done. A card change rereads the
 * device number from the new card's unit file and reloads the log.
 */
#include "windows/ProbeLogWindow.h"

#include <exception>

#include "CoreMessages.h"
#include "Log.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/ProbeLogFile.h"
#include "SkinException.h"
#include "OstrovelleLite/UserListFile.h"
#include "Placement.h"
#include "SkinWindowItemScrollBar.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"

namespace mainwin {

using ui::CButtonListView;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kAnchorFar;
using ui::kAnchorNear;
using ui::kReportDoubleClick;
using ui::ListColumn;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;

namespace {

const char kTitle[] = "蓄積型プローブ　アップロードログ";
constexpr COLORREF kCellTextColor = RGB(40, 48, 64);

// Maps a record's outcome number to its list label; every number outside 0 to 4 gets the same
// fallback label.
const char* OutcomeText(int outcome) {
  switch (outcome) {
    case 0:
      return " アップロード成功";
    case 1:
      return " 処理中";
    case 2:
      return " 許諾期限切れ / 未許諾";
    case 3:
      return " アップロード中断";
    case 4:
      return " アップロード失敗";
    default:
      return " アップロード失敗(未定義)";
  }
}

}  // namespace

std::unique_ptr<CProbeLogFile> ReadUnitProbeLog(const std::string& device_no) {
  // An empty device number cannot name a user, so nothing is read and the list stays empty.
  if (device_no.empty()) return nullptr;
  CUserListFile users;
  std::string nickname;
  std::string data_folder;
  std::string text;
  // Either a failed Load or a missing user means the unit has no user here; this is logged at info
  // rather than error level.
  if (!users.Load() || !users.GetUser(device_no, &nickname, &data_folder, &text)) {
    OV_LOG(kLogInfo, "プローブログのユーザーなし DeviceNo:%s", device_no.c_str());
    return nullptr;
  }
  const std::string folder = ProbeLogFolderOf(data_folder);
  if (folder.empty()) return nullptr;
  // ReadExisting is called only once ProbeLogFolderOf has given a non-empty folder; the log it
  // returns is placed on the heap so the window can hold it or drop it.
  return std::make_unique<CProbeLogFile>(CProbeLogFile::ReadExisting(folder));
}

bool ShowProbeLogWindow(HWND owner, const std::string& device_no, char drive) {
  // Any std::exception from making or running the window is logged and shown in the skin-load box,
  // and the call reports false; the window's destructor still runs while the stack unwinds.
  try {
    CProbeLogWindow window(device_no, drive);
    window.DoModal(owner);
    return true;
  } catch (const std::exception& e) {
    OV_LOG(kLogError, "プローブログ画面表示失敗 %s", e.what());
    ui::ShowSkinLoadBox(e);
    return false;
  }
}

const FrameLook CProbeLogWindow::kLook = {
    {"Base", 5500}, {"CloseButton", 5503}, {"OKButton", 5504}, {}, {"FrameOverlay", 5509}};
const SkinItemDescriptor CProbeLogWindow::kApplicationIcon = {"ApplicationIcon", 5501};
const SkinItemDescriptor CProbeLogWindow::kTitleStatic = {"TitleStatic", 5502};
const SkinItemDescriptor CProbeLogWindow::kBaseFrame = {"BaseFrame", 5505};
const SkinItemDescriptor CProbeLogWindow::kLogListFrame = {"LogListFrame", 5506};
const SkinItemDescriptor CProbeLogWindow::kLogList = {"LogList", 5507};
const SkinItemDescriptor CProbeLogWindow::kLogListScrollBar = {"LogListScrollBar", 5508};

CProbeLogWindow::CProbeLogWindow(const std::string& device_no, char drive)
    : CMainFrame(kLook), _drive(drive), _device_no(device_no), _log(ReadUnitProbeLog(device_no)) {
  SetResizingEnabled(false);
}

CProbeLogWindow::~CProbeLogWindow() {
  // Destroys a window that is still alive when the object goes, for example after Create without
  // DoModal.
  if (Handle()) DestroyWindow();
}

void CProbeLogWindow::Create(HWND owner) {
  SetOwner(owner);
  // _done is cleared so that a window made again does not leave its modal loop at once.
  _done = false;
  SkinDefinition definition;
  LoadDefinition(definition, "ProbeLogWindow.txt", kLook.base, false);
  CreateButtonItem(definition, kApplicationIcon, this);
  static_cast<CSkinWindowItemStatic*>(CreateStaticItem(definition, kTitleStatic, this))
      ->SetText(kTitle);
  CreateButtonItem(definition, kLook.close, this);
  CreateButtonItem(definition, kLook.ok, this);
  CreateResizableStaticImageItem(definition, kBaseFrame, this);
  CreateResizableStaticImageItem(definition, kLogListFrame, this);
  // The scroll bar is made before the list, because the list is created with it.
  _bar = CreateScrollBarItem(definition, kLogListScrollBar, this);
  _list = CreateButtonListView(kLogList.id, definition.GetSection(kLogList), _bar, this);
  _list->ShowHeader(false);
  // Three headerless columns, which GetCellText fills as date and time, outcome and processing
  // code, with fixed widths of 150, 115 and 152.
  _list->AddColumn(ListColumn{"", 150, 0, false, false});
  _list->AddColumn(ListColumn{"", 115, 0, false, false});
  _list->AddColumn(ListColumn{"", 152, 2, false, false});
  // The window itself serves as the list's table, and the columns are laid out only after all
  // three have been added.
  _list->SetTable(this);
  _list->LayoutColumns();
  CreateFrameOverlay(definition);
  CLayoutManager::AddItem(kLook.close.id, kAnchorFar, kAnchorNear, kAnchorFar, kAnchorNear);
  const SIZE size = GetLayoutSize();
  CWindow::Create(0, nullptr, kProbeLogTitle, mainwin::kWindowStyle, 0, 0, size.cx, size.cy, owner);
  lib::wfc::ShowCenteredInFront(Handle(), owner);
}

void CProbeLogWindow::DoModal(HWND owner) {
  Create(owner);
  // RunModalLoop returns once _done is true; when the window has already been destroyed, the
  // Handle check skips DestroyWindow.
  lib::wfc::RunModalLoop(Handle(), owner, &_done);
  if (Handle()) DestroyWindow();
}

int CProbeLogWindow::GetRowCount(CButtonListView*) {
  // With no log there are zero rows, so the list draws empty and never touches the null pointer.
  return _log ? static_cast<int>(_log->Records().size()) : 0;
}

std::string CProbeLogWindow::GetCellText(CButtonListView*, int row, int column) {
  SYSTEMTIME date;
  int code = 0;
  int outcome = 0;
  // A missing log, a negative row or a record that GetRecord cannot read gives an empty cell in
  // every column.
  if (!_log || row < 0 || !_log->GetRecord(static_cast<size_t>(row), &date, &code, &outcome)) {
    return std::string();
  }
  switch (column) {
    case 0:
      // Zero-padded date and time with seconds, led by a space like the outcome labels.
      return FormatString(" %04d/%02d/%02d %02d:%02d:%02d", date.wYear, date.wMonth, date.wDay,
                          date.wHour, date.wMinute, date.wSecond);
    case 1:
      return OutcomeText(outcome);
    case 2:
      // Example: code 255 is shown as 処理コード：0x000000FF; code 0 leaves the cell empty.
      return code != 0 ? FormatString("処理コード：0x%08X", static_cast<unsigned>(code))
                       : std::string();
    default:
      return std::string();
  }
}

COLORREF CProbeLogWindow::GetCellTextColor(CButtonListView*, int, int) { return kCellTextColor; }

void CProbeLogWindow::LoadLog() {
  _log = ReadUnitProbeLog(_device_no);
  // After the log is replaced, the list is invalidated with -1 if it exists; before Create, _list
  // is still null and only the log changes.
  if (_list) _list->InvalidateRow(-1);
}

void CProbeLogWindow::OnBadCardChange(WPARAM value) {
  OV_LOG(kLogError, "SD変更通知不正 0x%08X", static_cast<unsigned>(value));
}

void CProbeLogWindow::OnCardChange(char drive) {
  _drive = drive;
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, drive);
  // The device number is taken afresh from the new card's unit file. With no readable file it
  // becomes empty, so LoadLog yields a null log and the list shows no rows.
  _device_no = unit.IsLoaded() ? unit.GetDeviceNo() : std::string();
  LoadLog();
}

void CProbeLogWindow::End() {
  // _done ends the modal loop, and the posted WM_CLOSE closes the window through the frame's usual
  // path.
  _done = true;
  PostMessageA(WM_CLOSE);
}

LRESULT CProbeLogWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Scroll-bar messages arrive at the window rather than the list, so they are handed to the list
  // and not passed to the frame.
  if (message == WM_VSCROLL && _list) {
    _list->OnNotify(WM_VSCROLL, static_cast<INT_PTR>(wparam), lparam);
    return 0;
  }
  return mainwin::CMainFrame::WindowProc(message, wparam, lparam);
}

void CProbeLogWindow::OnMouseWheelNotch(UINT, int steps, int, int) {
  if (_list) _list->ScrollByWheel(steps);
}

void CProbeLogWindow::OnCommand(UINT id, UINT code, HWND control) {
  // Both the close and the OK buttons end the window; there is nothing to accept.
  if (id == kLook.close.id || id == kLook.ok.id) {
    End();
    return;
  }
  mainwin::CMainFrame::OnCommand(id, code, control);
}

bool CProbeLogWindow::Notify(int id, int code, int value) {
  if (id == kApplicationIcon.id && code == kReportDoubleClick) {
    End();
    return true;
  }
  return mainwin::CMainFrame::Notify(id, code, value);
}

void CProbeLogWindow::OnAcceptOrCancel(int, bool accept) {
  // Accept acts as a click on the OK item; cancel is ignored here.
  if (accept) ClickItem(kLook.ok.id);
}

void CProbeLogWindow::OnEndSession(bool ending, LPARAM lparam) {
  // When the session ends, the window posts its own close and, if it has an owner, forwards
  // WM_ENDSESSION with the same lparam to it before the frame's own handling.
  if (ending) {
    PostMessageA(WM_CLOSE);
    if (Owner()) ::PostMessageA(Owner(), WM_ENDSESSION, TRUE, lparam);
  }
  mainwin::CMainFrame::OnEndSession(ending, lparam);
}

void CProbeLogWindow::OnDestroy() {
  // Setting _done here as well ends the modal loop however the window was destroyed; the owner, if
  // it is still a window, is brought back to the front and activated.
  _done = true;
  if (Owner() && IsWindow(Owner())) {
    SetForegroundWindow(Owner());
    SetActiveWindow(Owner());
  }
  mainwin::CMainFrame::OnDestroy();
}

}  // namespace mainwin
