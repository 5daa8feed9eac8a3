// The manual window's operations (listing, copying, deleting, playing,
// properties), the handlers of the workers' results and the card-change
// notice. Every check failure stops before a request exists, so nothing on
// disk changes; each table read holds the window's table lock only for the
// read.
#include <algorithm>

#include "CoreMessages.h"
#include "Log.h"
#include "manual/ManualWindow.h"
#include "MusicFileLib.h"
#include "manual/MusicFileLibManual.h"
#include "manual/MusicFileThreadRequest.h"
#include "MusicFileUtil.h"
#include "StringUtil.h"
#include "WideUtil.h"

namespace ovmusic {

using ui::CButtonListView;
using ui::kListHitCell;

namespace {

// A folder copy takes the folder's own songs only; its box says when its
// subfolders held songs too.
constexpr char kSubfolderSongsLeftNote[] = "サブフォルダ内の音楽ファイルはコピーされません。";

// True only for an existing path that is not a directory; a folder of that name, or a path whose
// attributes cannot be read, gives false.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder's own name, as a copy of it is named; empty for a drive root
// ("C:\\", "C:"), which has none.
std::wstring LastComponent(const std::wstring& folder) {
  // Trailing separators are stripped first, so "C:\\Live\\" gives "Live". "C:\\" becomes "C:",
  // which has no separator and contains ':', so it gives the empty name.
  std::wstring path = folder;
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (name.empty() || name.find(L':') != std::wstring::npos) return std::wstring();
  return name;
}

// Avoids a doubled separator. For example, "E:\\" with "a.mp3" gives "E:\\a.mp3", and "E:\\Songs"
// with "a.mp3" gives "E:\\Songs\\a.mp3".
std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

// Turns a listing's type number into the PC list's type column text; any number outside 1 to 4
// gives the unknown-format text.
const wchar_t* TypeName(int type) {
  switch (type) {
    case 1:
      return L"MP3 形式サウンド";
    case 2:
      return L"Windows Media オーディオファイル";
    case 3:
      return L"Wave サウンド";
    case 4:
      return L"M4A 形式サウンド";
    default:
      return L"不明な形式";
  }
}

}  // namespace

// The canonical path is written out even when the check fails, so callers such as ListFolder can
// name it in their box.
bool CManualWindow::ExistingFolder(const std::wstring& folder, std::wstring* canonical) {
  *canonical = CanonicalizePathW(folder);
  const DWORD attributes = GetFileAttributesW(canonical->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  OV_LOG(kLogError, "フォルダが存在しません。[%s]", ToMultiByte(*canonical).c_str());
  return false;
}

int CManualWindow::TargetOf(CButtonListView* view) const {
  // The null checks matter before the views exist: a null view would otherwise match the
  // still-null _pc_view and be taken for the PC side.
  if (view && view == _pc_view) return kManualPC;
  if (view && view == _sd_view) return kManualSD;
  return 0;
}

CFileListViewTableList* CManualWindow::TableOf(int target) {
  // Any other target gives null, and every caller checks for it.
  return target == kManualPC ? &_pc_table : target == kManualSD ? &_sd_table : nullptr;
}

CFileListViewTableList CManualWindow::Table(int target) {
  // Returns a copy, so the caller can read the rows after the lock is released; an unknown target
  // gives an empty table.
  lib::wfc::CLock lock(&_lock);
  const CFileListViewTableList* table = TableOf(target);
  return table ? *table : CFileListViewTableList();
}

void CManualWindow::WithTable(int target, const std::function<void(CFileListViewTableList&)>& f) {
  CFileListViewTableList* table = TableOf(target);
  if (!table) return;
  {
    lib::wfc::CLock lock(&_lock);
    f(*table);
  }
  // The redraw runs after the lock's scope closes, because the drawing reads the table back
  // through the accessors below, each of which takes the lock itself.
  Redraw(target);
}

void CManualWindow::InitializeFileList(int target) {
  CFileListViewTableList* table = TableOf(target);
  // Does nothing until the side's list view exists. Otherwise it empties the rows and resets
  // sorting to column 0, ascending.
  if (!table || !GetListView(target)) return;
  OV_LOG(kLogInfo, "InitializeFileList[Target:%d]", target);
  {
    lib::wfc::CLock lock(&_lock);
    table->Clear();
    table->SetSortState(0, false);
  }
  Redraw(target);
}

void CManualWindow::ListFolder(int target, const std::wstring& folder) {
  const uint32_t status = _operations.Status();
  // A listing is refused only while the status is exactly the copy bit or the delete bit; a
  // listing bit of either side does not block another listing.
  if (folder.empty() || status == kOpCopy || status == kOpDelete) return;
  if (target != kManualPC && target != kManualSD) return;
  std::wstring canonical;
  if (!ExistingFolder(folder, &canonical)) {
    ShowBuilt(0xFF00BB06, canonical);
    OpenFolder(target, L"", L"");
    return;
  }
  CMusicFileThread* worker = target == kManualPC ? &_pc_worker : &_sd_worker;
  // If the request cannot be made, no status bit is set and the old rows stay.
  if (!CreateGetFileListRequest(canonical, worker, static_cast<DWORD>(target))) return;
  // The side's listing bit is set first and the copy button disabled, so no copy or delete can
  // start before the listing ends; the rows are then emptied until the first batch arrives.
  _operations.Start(target == kManualPC ? kOpListPC : kOpListSD);
  UpdateCopyButton(false);
  InitializeFileList(target);
}

namespace {

// Appends a listing's files to a table (emptied first for a first batch) as
// rows made by `cells`, and sorts it as it was sorted.
template <typename Cells>
void AppendFiles(CFileListViewTableList* table, CMusicFileThreadRequestGetFileList* result,
                 bool clear, Cells cells) {
  // A first batch also resets the sort to column 0 ascending, so a new folder starts in name order
  // whatever the previous folder used.
  if (clear) {
    table->Clear();
    table->SetSortState(0, false);
  }
  for (const auto& info : result->files.Items()) {
    CFileListViewTable row;
    // Unplayable files are still listed, but their rows cannot be chosen (the click handlers
    // return on them) and they are drawn in the unplayable color.
    row.selectable = info->playable != 0;
    row.columns.push_back(TextCell(info->file_name));
    CFileListViewColumn size;
    // The size column is in whole KB, rounded down: 1,500,000 bytes >> 10 gives 1464.
    SetSizeText(static_cast<uint32_t>(info->size >> 10), &size);
    row.columns.push_back(size);
    cells(*info, &row);
    table->Append(std::move(row));
  }
  // The whole table is re-sorted after every batch, so rows of later batches follow the column and
  // direction the user chose in the meantime.
  table->Sort(table->SortColumn(), table->Descending());
}

}  // namespace

void CManualWindow::BuildPCFileList(CMusicFileThreadRequestGetFileList* result, bool clear) {
  // The lock is held for the whole build, so drawing never sees a half-appended batch. PC rows
  // carry name, size, type text and local modification date.
  lib::wfc::CLock lock(&_lock);
  AppendFiles(&_pc_table, result, clear,
              [](const libmusic::CMusicFileInfo& info, CFileListViewTable* row) {
                row->columns.push_back(TextCell(TypeName(info.type)));
                // Files carry UTC; the user reads the time of the PC's own zone.
                SYSTEMTIME local{};
                FileTimeToLocalCalendar(info.last_write_time, &local);
                CFileListViewColumn date;
                SetDateText(local, &date);
                row->columns.push_back(date);
              });
}

void CManualWindow::BuildSDFileList(CMusicFileThreadRequestGetFileList* result, bool clear) {
  // Card rows carry name, size, artist and album.
  lib::wfc::CLock lock(&_lock);
  AppendFiles(&_sd_table, result, clear,
              [](const libmusic::CMusicFileInfo& info, CFileListViewTable* row) {
                row->columns.push_back(TextCell(info.artist));
                row->columns.push_back(TextCell(info.album));
              });
}

void CManualWindow::OnFileListResult(std::unique_ptr<CMusicFileThreadRequest> request) {
  // Any other kind of request is ignored.
  auto* list = dynamic_cast<CMusicFileThreadRequestGetFileList*>(request.get());
  if (!list) return;
  const int target = static_cast<int>(list->target);
  OV_LOG(kLogInfo, "GetFileList応答受信[Target:%d][Result:%d][Error:%08X]", target,
         list->result ? 1 : 0, static_cast<unsigned>(list->error_code));
  // A batch whose folder is no longer the side's current folder is dropped, leaving both the table
  // and the status bit untouched.
  if ((target != kManualPC && target != kManualSD) ||
      !SamePath(list->folder, GetCurrentFolder(target))) {
    return;  // a batch of an earlier folder
  }
  const uint32_t bit = target == kManualPC ? kOpListPC : kOpListSD;
  if (list->result) {
    // Error code 4 shows the limit box, but the rows the batch did bring are still added.
    if (list->error_code == 4) ShowLimitBox();
    if (target == kManualPC) {
      BuildPCFileList(list, list->first_batch);
      Redraw(kManualPC);
    } else {
      BuildSDFileList(list, list->first_batch);
      Redraw(kManualSD);
      // A card listing also rereads the card's free space.
      UpdateSDVolume(true);
    }
  }
  // A failed listing keeps its bit: nothing may be copied into or deleted
  // from a folder whose contents are not known.
  if (list->last_batch) _operations.End(list->result ? bit : 0);
  // The copy button comes back only when every bit is clear. For example, a finished PC listing
  // with the card listing still running leaves 0x20, so the button stays disabled.
  if (_operations.Status() == 0) UpdateCopyButton(true);
}

void CManualWindow::StartFileOperation(uint32_t bit) {
  // Both sides stay disabled until OnCopyResult or OnDeleteResult re-enables them.
  _operations.Start(bit);
  UpdateCopyButton(false);
  EnableSide(kManualPC, false);
  EnableSide(kManualSD, false);
}

bool CManualWindow::CopyFoldersReady(const std::wstring& source, const std::wstring& destination,
                                     std::wstring* from, std::wstring* to) {
  // The status must be exactly 0, so a listing in progress on either side also blocks a copy. The
  // source and the destination each have their own box.
  if (source.empty() || destination.empty() || _operations.Status() != 0) return false;
  if (!ExistingFolder(source, from)) {
    Show(0xFF00BB0D);
    return false;
  }
  if (!ExistingFolder(destination, to)) {
    Show(0xFF00BB0E);
    return false;
  }
  return true;
}

void CManualWindow::CopyFolder(const std::wstring& source, const std::wstring& destination) {
  std::wstring from, to;
  if (!CopyFoldersReady(source, destination, &from, &to)) return;
  // Never into itself or below itself.
  if (IsInsideFolder(to, from)) return;
  // A drive root has no name to give its copy: refused as the worker
  // refuses it, before a request exists.
  const std::wstring name = LastComponent(from);
  if (name.empty()) {
    OV_LOG(kLogError, "フォルダコピー失敗。[%s]->[%s]", ToMultiByte(from).c_str(),
           ToMultiByte(to).c_str());
    return;
  }
  // The copy is named after the source folder, inside the destination. For example, "C:\\Live"
  // copied to "E:\\Songs" gives "E:\\Songs\\Live".
  const std::wstring target = Join(to, name);
  // A copy that would land on its own source is refused without a box.
  if (SamePath(target, from)) return;
  // If the request cannot be made, the status stays idle and both sides stay enabled.
  if (!CreateCopyFolderRequest(from, target, &_file_worker)) return;
  StartFileOperation(kOpCopy);
}

void CManualWindow::CopyFiles(const std::wstring& source, const std::wstring& destination) {
  std::wstring from, to;
  if (!CopyFoldersReady(source, destination, &from, &to)) return;
  std::vector<std::wstring> names;
  bool whole_folder = false;
  {
    lib::wfc::CLock lock(&_lock);
    // The return value is the count of selected names. With none selected, every selectable
    // (playable) row's name is taken instead.
    if (_pc_table.GetSelectedNames(&names) == 0) {
      // Nothing chosen: the whole folder goes into a card folder of its
      // name; a drive root has none.
      whole_folder = true;
      _pc_table.GetSelectableNames(&names);
    }
  }
  // A folder with nothing playable ends here, without a box.
  if (names.empty()) return;
  if (whole_folder) {
    const std::wstring name = LastComponent(from);
    if (name.empty()) {
      OV_LOG(kLogError, "フォルダコピー失敗。[%s]->[%s]", ToMultiByte(from).c_str(),
             ToMultiByte(to).c_str());
      return;
    }
    // Whole-folder copies target a subfolder with a trailing backslash. For example, "C:\\Live" to
    // "E:\\Songs" gives "E:\\Songs\\Live\\".
    to = Join(to, name) + L"\\";
  }
  // Every name is checked on disk before a request exists; the first missing file ends the whole
  // copy, with a box naming that file.
  for (const std::wstring& name : names) {
    const std::wstring path = Join(from, name);
    if (!FileExists(path)) {
      OV_LOG(kLogError, "ファイルが存在しません。[%s]", ToMultiByte(path).c_str());
      ShowBuilt(0xFF00BB19, path);
      return;
    }
  }
  if (!CreateCopyFilesRequest(from, to, names, &_file_worker)) return;
  StartFileOperation(kOpCopy);
}

void CManualWindow::DeleteFolder(const std::wstring& folder) {
  if (folder.empty() || _operations.Status() != 0) return;
  std::wstring canonical;
  if (!ExistingFolder(folder, &canonical)) {
    Show(0xFF00BB0D);
    return;
  }
  // Only what lies below the card's music folder is ever removed.
  if (!IsInsideCardMusicFolder(canonical, _drive)) {
    OV_LOG(kLogError, "削除できないフォルダです。[%s]", ToMultiByte(canonical).c_str());
    return;
  }
  // A link (or a folder behind one) leads out of the card: its deletion
  // would remove whatever it points at.
  const std::wstring music = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(_drive));
  if (!IsLinkFreeFolderBelowW(canonical, music)) {
    OV_LOG(kLogError, "リンクのため削除できないフォルダです。[%s]", ToMultiByte(canonical).c_str());
    // The box reports access denied for a folder reached through a link.
    Show(0xFF00BB0B, ERROR_ACCESS_DENIED);
    return;
  }
  // Only a "yes" answer goes on; every check runs before the question is asked.
  if (Ask(0xFF00BB08) != IDYES) return;
  if (!CreateDeleteFolderRequest(canonical, &_file_worker)) return;
  StartFileOperation(kOpDelete);
}

void CManualWindow::DeleteFiles(int target, const std::wstring& folder) {
  if (folder.empty() || _operations.Status() != 0) return;
  // Files are deleted on the card only.
  if (target != kManualSD) return;
  std::wstring canonical;
  if (!ExistingFolder(folder, &canonical)) {
    ShowBuilt(0xFF00BB0A, folder);
    return;
  }
  const std::wstring music = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(_drive));
  // Unlike DeleteFolder, the music folder itself is accepted here, because the files directly
  // inside it may be deleted.
  if (!SamePath(canonical, music) && !IsInsideCardMusicFolder(canonical, _drive)) {
    OV_LOG(kLogError, "削除できないフォルダです。[%s]", ToMultiByte(canonical).c_str());
    return;
  }
  std::vector<std::wstring> names;
  {
    lib::wfc::CLock lock(&_lock);
    // Names come from the card table's selection only.
    _sd_table.GetSelectedNames(&names);
  }
  if (names.empty()) return;
  for (const std::wstring& name : names) {
    const std::wstring path = Join(canonical, name);
    // A name is one file of this folder, never a way out of it.
    if (name.find_first_of(L"\\/:") != std::wstring::npos || name == L"." || name == L".." ||
        !FileExists(path)) {
      OV_LOG(kLogError, "ファイルが存在しません。[%s]", ToMultiByte(path).c_str());
      ShowBuilt(0xFF00BB0A, path);
      return;
    }
  }
  // The question comes after every name has been checked, so a missing file never reaches the
  // confirmation.
  if (Ask(0xFF00BB08) != IDYES) return;
  if (!CreateDeleteFilesRequest(canonical, names, &_file_worker)) return;
  StartFileOperation(kOpDelete);
}

void CManualWindow::PlayFile(int target, const std::wstring& folder) {
  const std::wstring path = SelectedFile(target, folder, 0xFF00BB13);
  if (path.empty()) return;
  // The play hook opens the file with the shell's open verb, unless a test replaces it.
  if (_hooks.play(path)) {
    OV_LOG(kLogInfo, "音楽再生アプリを起動します。[%s]", ToMultiByte(path).c_str());
    return;
  }
  // The error is read right after the failed hook, before logging and string conversion run other
  // calls.
  const DWORD error = GetLastError();
  OV_LOG(kLogError, "音楽再生アプリ起動失敗。ERR:0x%08X [%s]", static_cast<unsigned>(error),
         ToMultiByte(path).c_str());
  // No program for the file's type, or one that would not start: the user
  // would otherwise see nothing happen.
  Show(0xFF00BB14, error);
}

void CManualWindow::ShowFileProperties(int target, const std::wstring& folder) {
  const std::wstring path = SelectedFile(target, folder, 0xFF00BB15);
  if (path.empty()) return;
  // A failure to show properties is only logged, without a box.
  if (_hooks.properties(path)) {
    OV_LOG(kLogInfo, "プロパティ表示を起動します。[%s]", ToMultiByte(path).c_str());
  } else {
    OV_LOG(kLogError, "プロパティ表示起動失敗。ERR:0x%08X [%s]",
           static_cast<unsigned>(GetLastError()), ToMultiByte(path).c_str());
  }
}

std::wstring CManualWindow::SelectedFile(int target, const std::wstring& folder,
                                         uint32_t missing_code) {
  CFileListViewTableList* table = TableOf(target);
  if (folder.empty() || !table) return std::wstring();
  std::vector<std::wstring> names;
  {
    lib::wfc::CLock lock(&_lock);
    // The lock covers only the read; the disk check and any box come after it is released.
    table->GetSelectedNames(&names);
  }
  if (names.empty()) return std::wstring();
  // Only the first selected name is used, even when several rows are selected.
  const std::wstring path = CanonicalizePathW(Join(folder, names.front()));
  if (!FileExists(path)) {
    OV_LOG(kLogError, "ファイルが存在しません。[%s]", ToMultiByte(path).c_str());
    ShowBuilt(missing_code, path);
    return std::wstring();
  }
  return path;
}

void CManualWindow::OnCopyResult(std::unique_ptr<CMusicFileThreadRequest> request) {
  // The destination comes from whichever copy kind the request is, and stays empty for any other
  // kind.
  const bool folder = request->kind == kMusicResultCopyFolder;
  std::wstring destination;
  if (auto* files = dynamic_cast<CMusicFileThreadRequestCopyFiles*>(request.get())) {
    destination = files->destination;
  } else if (auto* whole = dynamic_cast<CMusicFileThreadRequestCopyFolder*>(request.get())) {
    destination = whole->destination;
  }
  // The success code is the default; each failure below replaces it.
  uint32_t code = 0xFF00BB0C;
  // A platform error is shown only with a failure.
  uint32_t detail = request->result ? 0 : request->system_error;
  if (request->result) {
    OV_LOG(kLogInfo, folder ? "フォルダコピー成功" : "ファイルコピー成功");
  } else {
    OV_LOG(kLogInfo, folder ? "フォルダコピー失敗" : "ファイルコピー失敗");
    switch (request->error_code) {
      case libmusic::kMusicErrorCardFull:
        code = 0xFF00BB10;
        // One message whichever met the full card: the free space asked
        // before a file leaves no platform error, a copy's own write does.
        detail = 0;
        break;
      case libmusic::kMusicErrorTooManyFiles:
        code = 0xFF00BB11;
        break;
      case libmusic::kMusicErrorTooManyFolders:
        code = 0xFF00BB12;
        break;
      default:
        // Some files failed (word 7), or the card went away.
        code = 0xFF00BB0F;
        break;
    }
  }
  // A failed copy's destination is remembered once (the find prevents duplicates), and cleanup is
  // tried at once. If the card is absent, the folder waits for a later card notice.
  if (!request->result && !destination.empty() &&
      std::find(_cut_copy_folders.begin(), _cut_copy_folders.end(), destination) ==
          _cut_copy_folders.end()) {
    // A card pulled out during the copy keeps the file it was writing.
    _cut_copy_folders.push_back(destination);
    RemoveCutCopyLeftOvers();
  }
  const auto* whole = dynamic_cast<const CMusicFileThreadRequestCopyFolder*>(request.get());
  // The subfolder note appears only for a folder copy whose source had songs in subfolders.
  Show(code, detail, whole && whole->subfolder_songs_left ? kSubfolderSongsLeftNote : nullptr);
  // The copy bit ends and the progress bar is reset before the sides are re-enabled and the card
  // side is reopened at the destination.
  _operations.End(kOpCopy);
  OnWorkerProgress(0);
  EnableSide(kManualPC, true);
  EnableSide(kManualSD, true);
  OpenFolder(kManualSD, L"", destination);
}

void CManualWindow::OnDeleteResult(std::unique_ptr<CMusicFileThreadRequest> request) {
  const bool folder = request->kind == kMusicResultDeleteFolder;
  std::wstring where;
  bool still_there = false;
  if (auto* files = dynamic_cast<CMusicFileThreadRequestDeleteFiles*>(request.get())) {
    where = files->folder;
    // A file the worker could not remove is a failure, whatever it said.
    for (const std::wstring& name : files->names) still_there |= FileExists(Join(where, name));
  } else if (auto* whole = dynamic_cast<CMusicFileThreadRequestDeleteFolder*>(request.get())) {
    where = whole->folder;
  }
  // Success needs both the worker's result and no named file still on disk.
  const bool ok = request->result && !still_there;
  if (ok) {
    OV_LOG(kLogInfo, folder ? "フォルダ削除成功" : "ファイル削除成功");
    Show(0xFF00BB09);
  } else {
    OV_LOG(kLogInfo, folder ? "フォルダ削除失敗" : "ファイル削除失敗");
    // The worker's own error code is shown in preference to the platform error.
    Show(0xFF00BB0B, request->error_code ? request->error_code : request->system_error);
  }
  _operations.End(kOpDelete);
  OnWorkerProgress(0);
  EnableSide(kManualPC, true);
  EnableSide(kManualSD, true);
  // The card side is reopened at the folder the deletion worked in.
  OpenFolder(kManualSD, L"", where);
}

void CManualWindow::RemoveCutCopyLeftOvers() {
  // Nothing is done while there is no usable card; the list keeps every folder for the next try.
  if (_cut_copy_folders.empty() || !CheckSDDrive()) return;
  std::vector<std::wstring> kept;
  for (const std::wstring& folder : _cut_copy_folders) {
    // A folder of another card, or one not there again yet, waits.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // Only folders below the current card's music folder that exist as directories are cleaned and
    // dropped from the list; the rest are kept.
    if (IsInsideCardMusicFolder(folder, _drive) && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      RemoveCopyLeftOvers(folder);
    } else {
      kept.push_back(folder);
    }
  }
  // The list is replaced by the folders that still wait.
  _cut_copy_folders.swap(kept);
}

void CManualWindow::OnWorkerProgress(int percent) {
  // Stored for Progress() and drawn on the copy bar; the result handlers pass 0 to empty the bar.
  _progress = percent;
  SetBar(kCopyProgressImage.id, _progress_full, percent);
}

void CManualWindow::OnBadCardChange(WPARAM value) {
  // A refused notice changes nothing; it is only logged.
  OV_LOG(kLogError, "不正な通知を無視します。[%u]", static_cast<unsigned>(value));
}

void CManualWindow::OnCardChange(char drive) {
  // The window procedure decoded the notice: 0 (no card) or a letter A to Z.
  if (!IsSDChangeDrive(static_cast<unsigned char>(drive))) return;
  _drive = drive;
  OV_LOG(kLogInfo, "SD変更通知イベント受信。[%c]", _drive ? _drive : ' ');
  const bool ok = CheckSDDrive();
  EnableSide(kManualSD, ok);
  // The overlay covers the card side whenever the card is not usable.
  SetItemVisible(kSDFrameOverlay.id, !ok);
  // Copying, including dragging folders from the PC tree, needs both a usable card and an idle
  // status.
  const bool copy = ok && _operations.Status() == 0;
  SetItemEnabled(kCopyButton.id, copy);
  _pc_tree->SetDraggingAllowed(copy);
  // With no usable card the card table is emptied, so no rows of a missing card remain.
  if (!ok) InitializeFileList(kManualSD);
  UpdateSDVolume(true);
  if (ok) {
    const std::wstring music = libmusic::GetMusicFolderPathW(static_cast<wchar_t>(_drive));
    const std::wstring current = GetCurrentFolder(kManualSD);
    // Another card, or the tree lost its root: start again at the music folder.
    const bool same_card =
        !current.empty() && (SamePath(current, music) || IsInsideCardMusicFolder(current, _drive));
    OpenFolder(kManualSD, same_card ? L"" : music, same_card ? L"" : music);
    // A returning card is the moment when the leftovers of cut-off copies can be removed.
    RemoveCutCopyLeftOvers();
  }
}

// The file lists' table.

int CManualWindow::GetRowCount(CButtonListView* view) {
  // An unknown view has no rows.
  CFileListViewTableList* table = TableOf(TargetOf(view));
  if (!table) return 0;
  lib::wfc::CLock lock(&_lock);
  return table->Count();
}

bool CManualWindow::IsActiveRow(CButtonListView* view, int row) {
  CFileListViewTableList* table = TableOf(TargetOf(view));
  if (!table) return false;
  lib::wfc::CLock lock(&_lock);
  // A row is drawn active only when it is both selectable and selected.
  return table->IsSelectable(row) && table->IsSelected(row);
}

COLORREF CManualWindow::GetCellTextColor(CButtonListView* view, int row, int) {
  constexpr COLORREF kNormal = 0x443137, kUnplayable = 0xCC93A5, kSelected = 0xF0F0F0;
  CFileListViewTableList* table = TableOf(TargetOf(view));
  if (!table) return kNormal;
  lib::wfc::CLock lock(&_lock);
  // The unplayable color wins over selection; the range check comes first, so IsSelectable is
  // asked only for real rows.
  if (row >= 0 && row < table->Count() && !table->IsSelectable(row)) return kUnplayable;
  return table->IsSelected(row) ? kSelected : kNormal;
}

int CManualWindow::GetHeaderIcon(CButtonListView* view, int column) {
  CFileListViewTableList* table = TableOf(TargetOf(view));
  if (!table) return -1;
  lib::wfc::CLock lock(&_lock);
  // Only the sort column gets an icon, chosen by the direction.
  if (column != table->SortColumn()) return -1;
  return table->Descending() ? 4 : 3;
}

int CManualWindow::GetCellIcon(CButtonListView* view, int row, int column) {
  CFileListViewTableList* table = TableOf(TargetOf(view));
  if (!table || column != 0 || row < 0) return -1;
  lib::wfc::CLock lock(&_lock);
  if (row >= table->Count()) return -1;
  // Only column 0 has icons. Selected rows get 2; the rest alternate by parity, so row 5 gets 1.
  return table->IsSelectable(row) && table->IsSelected(row) ? 2 : row % 2;
}

std::wstring CManualWindow::GetCellTextW(CButtonListView* view, int row, int column) {
  CFileListViewTableList* table = TableOf(TargetOf(view));
  if (!table) return std::wstring();
  lib::wfc::CLock lock(&_lock);
  return table->GetColumnText(row, column);
}

// The file lists' listener.

void CManualWindow::OnMouseDown(CButtonListView* view, int row, int kind, int, bool) {
  const int target = TargetOf(view);
  if (!target) return;
  // The focus row moves only on a cell hit, but any hit makes this list the context side for the
  // menu and keys.
  if (kind == kListHitCell) {
    lib::wfc::CLock lock(&_lock);
    TableOf(target)->SetFocusRow(row);
  }
  _context_side = target;
}

void CManualWindow::OnClick(CButtonListView* view, int row, int, int, bool) {
  const int target = TargetOf(view);
  if (!target || row < 0) return;
  {
    lib::wfc::CLock lock(&_lock);
    CFileListViewTableList* table = TableOf(target);
    // A click on an unselectable row leaves the selection unchanged.
    if (!table->IsSelectable(row)) return;
    // Shift selects a range from the anchor; Ctrl toggles the row and makes it the anchor; a plain
    // click selects that row alone.
    if (Shift()) {
      table->SelectRange(row);
    } else if (Ctrl()) {
      table->ToggleRow(row);
      table->SetAnchor(row);
    } else {
      table->SelectOnly(row);
    }
  }
  Redraw(target);
}

void CManualWindow::OnDoubleClick(CButtonListView* view, int row, int, int, bool) {
  const int target = TargetOf(view);
  if (!target || row < 0) return;
  {
    lib::wfc::CLock lock(&_lock);
    CFileListViewTableList* table = TableOf(target);
    if (!table->IsSelectable(row)) return;
    // An already-selected row keeps a multi-selection, and PlayFile then plays the first selected
    // name, which need not be the row double-clicked.
    if (!table->IsSelected(row)) {
      table->SelectOnly(row);
    }
  }
  Redraw(target);
  PlayFile(target, GetCurrentFolder(target));
}

void CManualWindow::OnRightClick(CButtonListView* view, int row, int, int, bool) {
  const int target = TargetOf(view);
  if (!target) return;
  // The cursor position is taken before the lock, and the menu opens there.
  const POINT cursor = CursorPos();
  bool several = false;
  {
    lib::wfc::CLock lock(&_lock);
    CFileListViewTableList* table = TableOf(target);
    if (!table->IsSelectable(row)) return;
    // Right-clicking an unselected row makes it the only selection; on a selected row the
    // selection stays, and the menu learns whether more than one row is chosen.
    if (!table->IsSelected(row)) {
      table->SelectOnly(row);
    } else {
      several = table->CountSelected() > 1;
    }
  }
  _context_side = target;
  Redraw(target);
  // The menu is tracked only after the lock is released.
  ShowFileListMenu(cursor, several);
}

void CManualWindow::OnHeaderClick(CButtonListView* view, int column) {
  const int target = TargetOf(view);
  if (!target) return;
  {
    lib::wfc::CLock lock(&_lock);
    CFileListViewTableList* table = TableOf(target);
    // A new column starts ascending; clicking the sort column again flips its direction.
    if (column != table->SortColumn()) {
      table->SetSortState(column, false);
    } else {
      table->SetSortState(column, !table->Descending());
    }
    table->Sort(table->SortColumn(), table->Descending());
  }
  Redraw(target);
  _context_side = target;
}

void CManualWindow::OnBeginDrag(CButtonListView* view, int, int, int row, int) {
  // The high bit of the asynchronous state shows whether the left button is still down; a drag
  // reported after release is ignored.
  if ((_hooks.async_key_state(VK_LBUTTON) & 0x8000) == 0) return;
  const int target = TargetOf(view);
  // A drag needs the copy button enabled and a selectable row.
  if (!target || !IsCopyEnabled()) return;
  lib::wfc::CLock lock(&_lock);
  if (!TableOf(target)->IsSelectable(row)) return;
  // Files are dragged only from the PC onto the card.
  if (target == kManualPC) {
    _file_drag = true;
    _drag_row = row;
  }
}

void CManualWindow::OnDrop(CButtonListView* view, int x, int y, int row) {
  if (TargetOf(view) != kManualPC || !_file_drag) return;
  // The drag flag and cursor are reset before any check, so a drop outside the card's list still
  // ends the drag.
  _file_drag = false;
  SetCursor(Cursor(0));
  const std::wstring destination = DropDestination(POINT{x, y});
  // An empty destination means the drop missed a valid card target, and nothing is copied.
  if (destination.empty()) return;
  {
    // With nothing selected the dragged row is the one copied (the row under
    // the drop point lies in the other list).
    lib::wfc::CLock lock(&_lock);
    // An existing selection is copied as it stands, rather than the dragged row.
    if (!_pc_table.AnySelected()) _pc_table.SelectRow(_drag_row >= 0 ? _drag_row : row);
  }
  // The copy goes through the same checks as the copy button, from the PC side's current folder.
  CopyFiles(GetCurrentFolder(kManualPC), destination);
  Redraw(kManualPC);
}

}  // namespace ovmusic
