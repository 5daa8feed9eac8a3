// The planned content of the card's music folder; see CardMusicPlan.h.
#include "CardMusicPlan.h"

#include "Handle.h"
#include "MusicFileLib.h"
#include "MusicFileUtil.h"
#include "OvWindows.h"

namespace {

// Upper-cases a copy so that keys compare without regard to case: "Rock\\a.mp3" and "ROCK\\A.MP3"
// give the same key. The empty string is returned untouched, as it has no first character to pass.
std::wstring Fold(const std::wstring& path) {
  std::wstring folded = path;
  if (!folded.empty()) CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
  return folded;
}

// True only for "." and ".."; ".x" and "..." both fail.
bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool IsMusic(const std::wstring& path) {
  return libmusic::GetMusicFileType(path) != libmusic::kMusicTypeNone;
}

}  // namespace

bool CCardMusicPlan::Survey(const std::wstring& sd_folder, const std::function<bool()>& abort) {
  return SurveyFolder(sd_folder, std::wstring(), abort);
}

// Records every folder below path, each with a record that is present by default, and counts music
// files. A folder that cannot be listed counts as empty and is not an error. entries counts every
// listed item, files of any type and subfolders alike, and is stored only for subfolders, not for
// the music folder itself.
bool CCardMusicPlan::SurveyFolder(const std::wstring& path, const std::wstring& relative,
                                  const std::function<bool()>& abort) {
  WIN32_FIND_DATAW entry = {};
  CFindHandle find(FindFirstFileW((path + L"\\*").c_str(), &entry));
  if (!find) return true;
  int entries = 0;
  do {
    if (abort()) return false;
    if (IsDotEntry(entry.cFileName)) continue;
    ++entries;
    const std::wstring child =
        relative.empty() ? std::wstring(entry.cFileName) : relative + L'\\' + entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ++_folders;
      // The record is made before the descent, so a subfolder that cannot be listed still has one,
      // with entries 0.
      _folder_map[Fold(child)];
      if (!SurveyFolder(path + L'\\' + entry.cFileName, child, abort)) return false;
    } else if (IsMusic(entry.cFileName)) {
      ++_music_files;
    }
  } while (FindNextFileW(find.Get(), &entry));
  if (!relative.empty()) _folder_map[Fold(relative)].entries = entries;
  return true;
}

// Looks up the record of a path's parent folder. A path directly in the music folder has an empty
// parent and gets null; for "Album\\x.mp3" the key is "ALBUM".
CCardMusicPlan::Folder* CCardMusicPlan::FolderOf(const std::wstring& card_path) {
  const std::wstring key = Fold(libmusic::MusicPathParent(card_path));
  if (key.empty()) return nullptr;
  const auto found = _folder_map.find(key);
  if (found != _folder_map.end()) return &found->second;
  // Not on the card: a folder a copy would create.
  Folder& made = _folder_map[key];
  made.present = false;
  return &made;
}

const CCardMusicPlan::Folder* CCardMusicPlan::FolderOf(const std::wstring& card_path) const {
  const auto found = _folder_map.find(Fold(libmusic::MusicPathParent(card_path)));
  return found == _folder_map.end() ? nullptr : &found->second;
}

// When a deletion empties a folder that is on the card, the folder goes too: it stops counting and
// its parent loses one entry. For "A\\B\\x.mp3", emptying A\\B takes one entry from A. For
// "B\\x.mp3" the parent is the music folder, which has no record.
void CCardMusicPlan::Delete(const std::wstring& card_path) {
  if (IsMusic(card_path)) --_music_files;
  Folder* folder = FolderOf(card_path);
  if (!folder) return;
  --folder->entries;
  if (folder->entries > 0 || !folder->present) return;
  // The library removes the emptied folder but never its parent.
  folder->present = false;
  --_folders;
  if (Folder* parent = FolderOf(libmusic::MusicPathParent(card_path))) --parent->entries;
}

void CCardMusicPlan::Keep(const std::wstring& card_path) {
  if (IsMusic(card_path)) ++_music_files;
  Folder* folder = FolderOf(card_path);
  if (!folder) return;
  // A folder that is gone, or was never there, comes back into the count and again takes an entry
  // in its parent.
  if (!folder->present) {
    folder->present = true;
    ++_folders;
    if (Folder* parent = FolderOf(libmusic::MusicPathParent(card_path))) ++parent->entries;
  }
  ++folder->entries;
}

void CCardMusicPlan::Take(const std::wstring& card_path) { _taken.insert(Fold(card_path)); }

bool CCardMusicPlan::IsTaken(const std::wstring& card_path) const {
  return _taken.count(Fold(card_path)) != 0;
}

bool CCardMusicPlan::MakesFolder(const std::wstring& card_path) const {
  // A file directly in the music folder never makes a folder.
  if (libmusic::MusicPathParent(card_path).empty()) return false;
  const Folder* folder = FolderOf(card_path);
  return !folder || !folder->present;
}

CCardMusicPlan::Fit CCardMusicPlan::Check(const std::wstring& card_path) const {
  // A limit is reached at equality: with _folders equal to kMaxCardMusicFolders, a path that needs
  // a new folder gets kTooManyFolders. The folder limit is tested first.
  if (MakesFolder(card_path) && _folders >= libmusic::kMaxCardMusicFolders) {
    return Fit::kTooManyFolders;
  }
  if (IsMusic(card_path) && _music_files >= libmusic::kMaxCardMusicFiles) {
    return Fit::kTooManyFiles;
  }
  return Fit::kFits;
}

void CCardMusicPlan::Add(const std::wstring& card_path) {
  // Keep after Take counts the file and, when its folder is new, the folder too.
  Take(card_path);
  Keep(card_path);
}
