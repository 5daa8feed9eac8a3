/*
 * Shows, in a kept window, the charge state of each data kind on the card, the space those kinds
 * use and the date of the last probe upload. Refresh runs three passes in order. RefreshRows reads
 * the unit file, the link file and the card history to decide each row's date and statuses, and
 * stores the device number. RefreshSizeBar sums each row's folders and lays the coloured bars over
 * the blank bar. RefreshProbe uses the device number RefreshRows left behind to read the probe
 * log. Show and OnCardChange set the drive and refresh; the hooks supply the capacity, the folder
 * sizes and the opening of the probe log.
 */
#include "windows/SDInfoWindow.h"

#include <algorithm>

#include "Folders.h"
#include "Log.h"
#include "MessageBox.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/ProbeLogFile.h"
#include "OstrovelleLite/SDInfoFile.h"
#include "windows/ProbeLogWindow.h"
#include "SkinWindowItemStatic.h"
#include "StringUtil.h"

namespace mainwin {

using ui::CSkinWindowItem;
using ui::CSkinWindowItemStatic;
using ui::FrameLook;
using ui::kAnchorFar;
using ui::kAnchorNear;
using ui::SkinDefinition;
using ui::SkinItemDescriptor;
using ui::SkinWindowInternalMessage;

namespace {

// The unit's mark of a record whose data is not on the card.
constexpr int kStatusNotOnCard = 0xFFF;
// The history's stage of a charge that wrote its data.
constexpr int kStageDone = 2;

// What each row reads: its charge kind in the card history and the data id
// of its link-file test (0: the history alone decides).
struct RowKind {
  // The charge kind passed to the card history's GetRecord to pick this row's record.
  uint32_t kind;
  // The link-file data id checked by LinkTest and HistoryTest; 0 skips both tests, as for the
  // music row.
  uint32_t data_id;
  const char* text;
};
// Indexed by sdinfo row, in the same order as kRows, kSizeBars and RowFolders, so one index
// reaches all four tables.
const RowKind kRowKinds[sdinfo::kRowCount] = {
    {4, pclink::kDataIdTraffic, "渋滞情報"}, {8, pclink::kDataIdWeather, "Stratovine"},
    {16, 0, "ミュージックチャージ"},         {2, pclink::kDataIdMap, "マップチャージ"},
    {32, pclink::kDataIdZudov, "Trapwise"},
};

std::string FormatDate(const SYSTEMTIME& t) {
  // Date and time down to the minute, with a full-width colon between hour and minute and no
  // seconds.
  return FormatString("%04d/%02d/%02d %02d：%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

// Pointers to the file's records with the given data id, kept in file order.
std::vector<const CPcLinkRecord*> RecordsOf(const CPcLinkFile& file, uint32_t data_id) {
  std::vector<const CPcLinkRecord*> out;
  for (const CPcLinkRecord& record : file.GetRecords()) {
    if (record.DataId() == data_id) out.push_back(&record);
  }
  return out;
}

// The link-file test: 2 when the card holds what the unit holds, at least
// the charged version; 0 when the PC's side is ahead or nothing matched.
// Records of one id (the map's several) are paired in file order.
int LinkTest(const CPcLinkFile& link, const CPcLinkFile& unit, uint32_t data_id,
             uint32_t history_version) {
  const auto pc = RecordsOf(link, data_id);
  const auto navi = RecordsOf(unit, data_id);
  // The walk goes over the unit's records; a unit record with no link record at the same position
  // is compared against version 0. Example: link versions {5,7}, unit versions {5,7}, history 6.
  // Pair 0 is equal but 5 < 6, so the walk moves on; pair 1 is equal and 7 >= 6, so the result is
  // 2, provided record 1's status is not kStatusNotOnCard.
  for (size_t i = 0; i < navi.size(); ++i) {
    const uint32_t pc_version = i < pc.size() ? pc[i]->Version() : 0;
    const uint32_t navi_version = navi[i]->Version();
    // Equal versions settle the test only when the unit's record is on the card and at least at
    // the history's version; otherwise the next pair is tried.
    if (pc_version == navi_version) {
      if (navi[i]->Status() != kStatusNotOnCard && navi_version >= history_version) {
        return kStageDone;
      }
      continue;
    }
    // A link file ahead of the unit ends the test with 0 at once; a unit ahead is only logged, and
    // the walk goes on.
    if (pc_version > navi_version) return 0;
    OV_LOG(kLogInfo, "PCLINK < NAVIINFO ID:0x%X PCver:0x%08X NAVIver:0x%08X", data_id, pc_version,
           navi_version);
  }
  return 0;
}

// The history test: the link file holds at least the charged version.
bool HistoryTest(const CPcLinkFile& link, uint32_t data_id, uint32_t history_version) {
  // Example: history version 9 against link version 8 fails and is logged, while 8 against 8
  // passes.
  const uint32_t pc_version = link.GetVersion(data_id);
  if (history_version > pc_version) {
    OV_LOG(kLogInfo, "PCLINK < NAVIINFO ID:0x%X PCver:0x%08X SDInfo:0x%08X", data_id, pc_version,
           history_version);
    return false;
  }
  return true;
}

// Reports the card's total size, not its free space. On failure the platform error is put in error
// and capacity is left untouched.
bool SystemCapacity(const std::string& root, uint64_t* capacity, DWORD* error) {
  ULARGE_INTEGER available = {}, total = {}, free = {};
  if (!GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) {
    *error = GetLastError();
    return false;
  }
  *capacity = total.QuadPart;
  *error = 0;
  return true;
}

// Example: drive 'E' gives E:\, the root form handed to the capacity hook.
std::string DriveRoot(char drive) { return std::string(1, drive) + ":\\"; }

}  // namespace

namespace sdinfo {

std::array<BarSpan, kRowCount> LayOutBars(const std::array<uint64_t, kRowCount>& sizes,
                                          uint64_t capacity, int left, int width) {
  std::array<BarSpan, kRowCount> spans{};
  // Without a capacity, the bars share the sum of the sizes, so together they fill the whole
  // width.
  uint64_t whole = capacity;
  if (whole == 0) {
    for (uint64_t size : sizes) whole += size;
  }
  // With nothing to share or no width, every span stays zero, and RefreshSizeBar then hides every
  // bar.
  if (whole == 0 || width <= 0) return spans;
  const int right = left + width;
  int x = left;
  // Bars are placed left to right in kBarOrder, each starting where the previous one ended,
  // whatever its row index.
  for (Row row : kBarOrder) {
    const uint64_t size = sizes[row];
    if (size == 0) continue;
    // Example: capacity 1000, width 200, sizes 250 and 3 in bar order. The first share is 25, so w
    // is 50 and the bar covers left to left+50. The second share of 0 is raised to 1, so w is 2
    // and that bar takes the next 2 pixels.
    uint64_t share = size * 100 / whole;
    if (share == 0) share = 1;  // a group that holds anything shows
    share = std::min<uint64_t>(share, 100);
    const int w = static_cast<int>(share * static_cast<uint64_t>(width) / 100);
    // Each bar is at least one pixel wide and clipped at the right edge; once x reaches that edge,
    // later bars get end == x and keep an empty span.
    const int end = std::min(right, x + std::max(w, 1));
    if (end > x) spans[row] = {x, end - x};
    x = end;
  }
  return spans;
}

const std::vector<std::string>& RowFolders(Row row) {
  // The folders whose sizes make up each row, in row order; each path gets the drive letter and a
  // colon in front. The map row alone lists sixteen folders.
  static const std::vector<std::string> kFolders[kRowCount] = {
      {"\\PC\\PROBE\\"},
      {"\\PC\\WEATHER\\"},
      {"\\AV\\MUSIC"},
      {"\\PC\\PROGRAM\\", "\\PC\\BT\\", "\\UPDATE\\", "\\PC\\MAP\\", "\\PC\\SEARCH1\\",
       "\\PC\\SEARCH2\\", "\\PC\\SEARCH3\\", "\\PC\\SEARCH4\\", "\\PC\\SEARCH5\\",
       "\\PC\\SEARCH6\\", "\\PC\\SEARCH7\\", "\\PC\\SEARCH8\\", "\\PC\\SEARCH9\\",
       "\\PC\\SEARCH10\\", "\\PC\\SEARCH11\\", "\\PC\\SEARCH12\\"},
      {"\\PC\\ZUDOV\\"},
  };
  return kFolders[row];
}

}  // namespace sdinfo

const FrameLook CSDInfoWindow::kLook = {
    {"Base", 5500}, {"CloseButton", 5503}, {"OKButton", 5504}, {}, {"FrameOverlay", 5557}};
const SkinItemDescriptor CSDInfoWindow::kApplicationIcon = {"ApplicationIcon", 5501};
const SkinItemDescriptor CSDInfoWindow::kTitleStatic = {"TitleStatic", 5502};
const SkinItemDescriptor CSDInfoWindow::kLastChargeTextStatic = {"LastChargeTextStatic", 5505};
const SkinItemDescriptor CSDInfoWindow::kChargeStatusTextStatic = {"ChargeStatusTextStatic", 5506};
const SkinItemDescriptor CSDInfoWindow::kSDChargeStatusTextStatic = {"SDChargeStatusTextStatic",
                                                                     5507};
const SkinItemDescriptor CSDInfoWindow::kLastUploadTextStatic = {"LastUploadTextStatic", 5508};
// Indexed by sdinfo row; CreateItems and RefreshRows pair each entry with kRowKinds at the same
// index.
const CSDInfoWindow::RowItems CSDInfoWindow::kRows[sdinfo::kRowCount] = {
    {{"FrameTidewheel", 5509},
     {"IconTidewheel", 5510},
     {"TextTidewheel", 5511},
     {"SampleTidewheel", 5512},
     {"LastChargeTidewheel", 5513},
     {"ChargeStatusTidewheel", 5514},
     {"SDChargeStatusTidewheel", 5515}},
    {{"FrameWeather", 5516},
     {"IconWeather", 5517},
     {"TextWeather", 5518},
     {"SampleWeather", 5519},
     {"LastChargeWeather", 5520},
     {"ChargeStatusWeather", 5521},
     {"SDChargeStatusWeather", 5522}},
    {{"FrameMusic", 5523},
     {"IconMusic", 5524},
     {"TextMusic", 5525},
     {"SampleMusic", 5526},
     {"LastChargeMusic", 5527},
     {"ChargeStatusMusic", 5528},
     {"SDChargeStatusMusic", 5529}},
    {{"FrameMap", 5530},
     {"IconMap", 5531},
     {"TextMap", 5532},
     {"SampleMap", 5533},
     {"LastChargeMap", 5534},
     {"ChargeStatusMap", 5535},
     {"SDChargeStatusMap", 5536}},
    {{"FrameZudov", 5537},
     {"IconZudov", 5538},
     {"TextZudov", 5539},
     {"SampleZudov", 5540},
     {"LastChargeZudov", 5541},
     {"ChargeStatusZudov", 5542},
     {"SDChargeStatusZudov", 5543}},
};
const SkinItemDescriptor CSDInfoWindow::kFrameProbe = {"FrameProbe", 5544};
const SkinItemDescriptor CSDInfoWindow::kIconProbe = {"IconProbe", 5545};
const SkinItemDescriptor CSDInfoWindow::kTextProbe = {"TextProbe", 5546};
const SkinItemDescriptor CSDInfoWindow::kLastChargeProbe = {"LastChargeProbe", 5547};
const SkinItemDescriptor CSDInfoWindow::kButtonProbe = {"ButtonProbe", 5548};
const SkinItemDescriptor CSDInfoWindow::kButtonDiruInfo = {"ButtonDiruInfo", 5549};
const SkinItemDescriptor CSDInfoWindow::kSizeBarBlank = {"SizeBarBlank", 5550};
// Indexed by row, which is also their items' order.
const SkinItemDescriptor CSDInfoWindow::kSizeBars[sdinfo::kRowCount] = {
    {"SizeBarTidewheel", 5551}, {"SizeBarWeather", 5552}, {"SizeBarMusic", 5553},
    {"SizeBarMap", 5554},       {"SizeBarZudov", 5555},
};
const SkinItemDescriptor CSDInfoWindow::kTotalSizeTextStatic = {"TotalSizeTextStatic", 5556};

CSDInfoWindow::CSDInfoWindow(bool zudov_row, SDInfoWindowHooks hooks)
    : CKeptCardWindow(kLook, kApplicationIcon.id), _zudov_row(zudov_row), _hooks(std::move(hooks)) {
  // Hooks left empty fall back to the system capacity query and GetFolderTreeSize. open_probe_log
  // has no default, so OpenProbeLog does nothing without it.
  if (!_hooks.card_capacity) _hooks.card_capacity = &SystemCapacity;
  if (!_hooks.folder_size) _hooks.folder_size = &GetFolderTreeSize;
}

CSDInfoWindow::~CSDInfoWindow() {
  if (Handle()) DestroyWindow();
}

void CSDInfoWindow::CreateItems(const SkinDefinition& definition) {
  // Makes a static item and sets its text in one step.
  auto text = [&](const SkinItemDescriptor& item, const char* value) {
    auto* item_static =
        static_cast<CSkinWindowItemStatic*>(CreateStaticItem(definition, item, this));
    item_static->SetText(value);
  };
  CreateButtonItem(definition, kApplicationIcon, this);
  text(kTitleStatic, "ＳＤカード情報");
  CreateButtonItem(definition, kLook.close, this);
  CreateButtonItem(definition, kLook.ok, this);
  text(kLastChargeTextStatic, "前回チャージ日時");
  text(kChargeStatusTextStatic, "転送状態");
  text(kSDChargeStatusTextStatic, "SDカード");
  text(kLastUploadTextStatic, "前回アップロード日時");
  for (int row = 0; row < sdinfo::kRowCount; ++row) {
    // Without _zudov_row the kZudov row's items are never made; later lookups by their ids find
    // nothing, and SetItemText and RefreshSizeBar skip them.
    if (row == sdinfo::kZudov && !_zudov_row) continue;
    const RowItems& items = kRows[row];
    CreateResizableStaticImageItem(definition, items.frame, this);
    CreateStaticImageItem(definition, items.icon, this);
    text(items.text, kRowKinds[row].text);
    CreateStaticImageItem(definition, items.sample, this);
    // Every row starts with the placeholder date and statuses until Refresh fills them in.
    text(items.last_charge, kNoDate);
    text(items.charge_status, kNoStatus);
    text(items.sd_status, kNoStatus);
  }
  CreateResizableStaticImageItem(definition, kFrameProbe, this);
  CreateStaticImageItem(definition, kIconProbe, this);
  text(kTextProbe, "蓄積型プローブ");
  text(kLastChargeProbe, kNoDate);
  CreateButtonItem(definition, kButtonProbe, this);
  CreateButtonItem(definition, kButtonDiruInfo, this);
  CreateResizableStaticImageItem(definition, kSizeBarBlank, this);
  for (int row = 0; row < sdinfo::kRowCount; ++row) {
    if (row == sdinfo::kZudov && !_zudov_row) continue;
    // The bars start hidden; RefreshSizeBar shows only those that get a non-empty span.
    CreateResizableStaticImageItem(definition, kSizeBars[row], this)->SetVisible(false);
  }
  ui::CreateTextItem(definition, kTotalSizeTextStatic, this, ui::kRightLabelFormat)->SetText("");
  CreateFrameOverlay(definition);
  CLayoutManager::AddItem(kLook.close.id, kAnchorFar, kAnchorNear, kAnchorFar, kAnchorNear);
  CLayoutManager::AddItem(kLook.ok.id, kAnchorNear, kAnchorNear, kAnchorNear, kAnchorNear);
}

void CSDInfoWindow::Create(HWND owner) {
  // CreateFromSkin loads the skin, calls CreateItems and makes the hidden window centred over its
  // owner.
  CreateFromSkin(owner, "SDInfoWindow.txt", kLook.base, "Ostrovelle SDInfo");
  // Items drawn while the window was being made missed the back buffer.
  PostMessageA(SkinWindowInternalMessage(), 0, 0);
}

void CSDInfoWindow::Show(char drive) {
  // The drive is set before Refresh so that the passes read the new card, and the window comes to
  // the front only once its items hold current text.
  _drive = drive;
  Refresh();
  ShowInFront();
}

void CSDInfoWindow::OnCardChange(char drive) {
  _drive = drive;
  Refresh();
}

void CSDInfoWindow::Refresh() {
  // The order matters: RefreshRows sets _device_no, which RefreshProbe then reads.
  RefreshRows();
  RefreshSizeBar();
  RefreshProbe();
  // One invalidation covers all three passes, and the background is not erased.
  if (Handle()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

void CSDInfoWindow::SetItemText(const SkinItemDescriptor& item, const std::string& text) {
  // An id with no item, or with an item that is not a static one, such as a hidden kZudov row, is
  // left alone.
  if (auto* found = dynamic_cast<CSkinWindowItemStatic*>(FindItem(item.id))) {
    found->SetText(text);
  }
}

std::string CSDInfoWindow::ItemText(int id) {
  // An id with no static item gives empty text.
  if (auto* text = dynamic_cast<CSkinWindowItemStatic*>(FindItem(id))) return text->Text();
  return std::string();
}

void CSDInfoWindow::RefreshRows() {
  // All rows are reset first, including the hidden kZudov row whose lookups simply fail, so no
  // value from an earlier card stays.
  for (const RowItems& items : kRows) {
    SetItemText(items.last_charge, kNoDate);
    SetItemText(items.charge_status, kNoStatus);
    SetItemText(items.sd_status, kNoStatus);
  }
  // _device_no is cleared at once, so with no card or an unreadable unit file RefreshProbe shows
  // no probe date.
  _device_no.clear();
  if (_drive == 0) return;
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, _drive);
  // The error code is read right after the unit file is opened, so the log line carries the code
  // that the open left behind.
  const DWORD unit_error = GetLastError();
  _device_no = unit.IsLoaded() ? unit.GetDeviceNo() : std::string();
  if (_device_no.empty()) {
    OV_LOG(kLogError, "デバイスNo取得失敗 ERR:0x%08X", static_cast<unsigned>(unit_error));
    return;
  }
  const CPcLinkFile link(CPcLinkFile::kLinkFile, _drive);
  const CSDInfoFile history(_drive);
  for (int row = 0; row < sdinfo::kRowCount; ++row) {
    if (row == sdinfo::kZudov && !_zudov_row) continue;
    const RowKind& kind = kRowKinds[row];
    SYSTEMTIME date = {};
    // A row is confirmed only if stage equals kStageDone after GetRecord; the starting -1 is never
    // that value.
    int stage = -1;
    int result = 0;
    int version = 0;
    std::string text;
    history.GetRecord(kind.kind, &date, &stage, &text, &result, &version);
    const uint32_t history_version = static_cast<uint32_t>(version);
    int link_state = 0;
    // A row whose data id is 0 is decided by the history stage alone. The other rows also need
    // LinkTest to find the card in step and HistoryTest to find the link file at least at the
    // charged version.
    bool confirmed = stage == kStageDone;
    if (kind.data_id != 0) {
      link_state = LinkTest(link, unit, kind.data_id, history_version);
      confirmed =
          confirmed && link_state == kStageDone && HistoryTest(link, kind.data_id, history_version);
    }
    const RowItems& items = kRows[row];
    // An unconfirmed row shows the placeholder date, whatever the history holds.
    SetItemText(items.last_charge, confirmed ? FormatDate(date) : kNoDate);
    SetItemText(items.sd_status, confirmed ? "完了" : "なし");
    // Only the map and kZudov rows set the transfer status; the other rows keep the placeholder
    // from the reset.
    if (row == sdinfo::kMap || row == sdinfo::kZudov) {
      SetItemText(items.charge_status, link_state == kStageDone ? "完了" : "未転送");
    }
  }
}

void CSDInfoWindow::RefreshSizeBar() {
  // With no drive, no size is measured and nothing in the size bar is changed.
  if (_drive == 0) return;
  const std::string root = DriveRoot(_drive);
  uint64_t capacity = 0;
  DWORD error = 0;
  // A failed capacity query stops the pass before any folder is measured.
  if (!_hooks.card_capacity(root, &capacity, &error)) {
    OV_LOG(kLogError, "無効なドライブ指定 %s", root.c_str());
    return;
  }
  std::array<uint64_t, sdinfo::kRowCount> sizes{};
  uint64_t total = 0;
  for (int row = 0; row < sdinfo::kRowCount; ++row) {
    if (row == sdinfo::kZudov && !_zudov_row) continue;
    for (const std::string& folder : sdinfo::RowFolders(static_cast<sdinfo::Row>(row))) {
      sizes[row] += _hooks.folder_size(std::string(1, _drive) + ":" + folder);
    }
    total += sizes[row];
  }
  // The total is shown in units of 1024³ bytes with two decimals: 1610612736 bytes gives Total
  // 1.50GB.
  SetItemText(kTotalSizeTextStatic,
              FormatString("Total %0.2fGB", static_cast<double>(total) / (1024.0 * 1024 * 1024)));
  // The blank bar's rectangle is the track the coloured bars are laid in; without it, the bars
  // stay as they were.
  CSkinWindowItem* blank = FindItem(kSizeBarBlank.id);
  if (!blank) return;
  const RECT area = blank->Rect();
  const auto spans = sdinfo::LayOutBars(sizes, capacity, area.left, area.right - area.left);
  for (int row = 0; row < sdinfo::kRowCount; ++row) {
    CSkinWindowItem* bar = FindItem(kSizeBars[row].id);
    if (!bar) continue;
    if (spans[row].width <= 0) {
      bar->SetVisible(false);
      continue;
    }
    // Each bar takes its span across and the blank bar's full height.
    bar->SetRect(spans[row].left, area.top, spans[row].left + spans[row].width, area.bottom);
    bar->SetVisible(true);
  }
}

void CSDInfoWindow::RefreshProbe() {
  // The date is cleared first, so a card with no user or no log shows the placeholder.
  SetItemText(kLastChargeProbe, kNoDate);
  if (_device_no.empty()) return;
  // The core writes the log into the user's data folder; reading it must
  // not leave folders behind.
  const std::unique_ptr<CProbeLogFile> log = ReadUnitProbeLog(_device_no);
  if (!log) return;
  SYSTEMTIME date = {};
  int code = 0;
  int result = 0;
  // The date of the log's last record is the one shown; an empty log keeps the placeholder.
  if (!log->Records().empty() && log->GetRecord(log->Records().size() - 1, &date, &code, &result)) {
    SetItemText(kLastChargeProbe, FormatDate(date));
  }
}

std::string CSDInfoWindow::VersionText() const {
  // Empty when there is no drive or no readable unit file, in which case ShowVersions shows no
  // box.
  if (_drive == 0) return std::string();
  const CPcLinkFile unit(CPcLinkFile::kUnitInfoFile, _drive);
  if (!unit.IsLoaded()) return std::string();
  // FormatVersion3 formats the program and BT firmware versions and FormatVersion6 the other two;
  // the Map Data line reads kDataIdMapData and the Search Data line reads kDataIdMap.
  return FormatString(
      "\r\n     Application\t:  %s     \r\n     Map Data\t:  %s     \r\n     Search "
      "Data\t:  %s     \r\n     BT Firmware\t:  %s     \r\n\r\n",
      CPcLinkFile::FormatVersion3(unit.GetVersion(pclink::kDataIdProgram)).c_str(),
      CPcLinkFile::FormatVersion6(unit.GetVersion(pclink::kDataIdMapData)).c_str(),
      CPcLinkFile::FormatVersion6(unit.GetVersion(pclink::kDataIdMap)).c_str(),
      CPcLinkFile::FormatVersion3(unit.GetVersion(pclink::kDataIdBtFirmware)).c_str());
}

void CSDInfoWindow::ShowVersions() {
  const std::string text = VersionText();
  if (!text.empty()) lib::wfc::MessageBox(Handle(), text.c_str(), 0);
}

void CSDInfoWindow::OpenProbeLog() {
  // Without an open_probe_log hook, the probe button does nothing.
  if (!_hooks.open_probe_log) return;
  _hooks.open_probe_log(Handle(), _device_no);
  // Once the hook returns, if the window still exists, it is put back at the top of the z-order
  // without being moved or resized.
  if (Handle()) {
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

void CSDInfoWindow::OnCommand(UINT id, UINT code, HWND control) {
  struct Command {
    const SkinItemDescriptor* item;
    void (CSDInfoWindow::*handler)();
  };
  // Close and OK both only hide the kept window; ids not in this table go on to the frame.
  static const Command kCommands[] = {
      {&kLook.close, &CSDInfoWindow::Hide},
      {&kLook.ok, &CSDInfoWindow::Hide},
      {&kButtonProbe, &CSDInfoWindow::OpenProbeLog},
      {&kButtonDiruInfo, &CSDInfoWindow::ShowVersions},
  };
  for (const Command& command : kCommands) {
    if (command.item->id == id) {
      (this->*command.handler)();
      return;
    }
  }
  mainwin::CMainFrame::OnCommand(id, code, control);
}

void CSDInfoWindow::OnAcceptOrCancel(int, bool accept) {
  // Accept hides the window, as OK does; cancel is ignored here.
  if (accept) Hide();
}

}  // namespace mainwin
