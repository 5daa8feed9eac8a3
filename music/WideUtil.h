// The music manager's helpers for wide (UTF-16) paths: canonical paths,
// starting a program or opening a document, and deleting a folder tree.
// Stateless; any thread, except that DeleteFolderTreeW changes the process's
// current folder when it removes folders.
#pragma once

#include <string>

#include "OvWindows.h"

namespace ovmusic {

// The path with its "." and ".." parts resolved, at any length; empty when
// that fails (a path that cannot be canonicalised is never used as it is).
std::wstring CanonicalizePathW(const std::wstring& path);

// The path as the file system reads its spelling: one kind of separator
// and no runs of them, "." and ".." parts resolved, the full path at any
// length, and no "\\?\", "\\.\" or "\??\" prefix ("\\?\UNC\" gives back
// "\\"); no trailing backslash but a drive root's. A prefixed path that
// names a volume rather than a drive or a server ("\\?\Volume{...}\",
// "\\?\GLOBALROOT\Device\...") comes back as the drive path the system
// opens it as. Empty when the system cannot resolve it.
std::wstring ResolvedPathW(const std::wstring& path);

// Whether the path, or a folder on its way up to its root, is `folder`
// itself as the file system identifies folders (volume and file index), so
// another drive letter, a link or a short name on the way is seen through.
// Parts that do not exist are passed over; false when `folder` cannot be
// opened.
bool LiesInFolderW(const std::wstring& path, const std::wstring& folder);

// The folder of the program a command line starts: arguments, quotes and
// the file name removed.
std::wstring GetCommandLineFolderW(const std::wstring& command_line);

// Starts the program with the arguments (which begin with a blank when
// there are any). The program is always quoted: an unquoted path with a
// blank would start whatever program its first word names. With process
// set, *process receives the process handle (the caller closes it).
bool StartProcessW(const std::wstring& program, const std::wstring& arguments, int show,
                   HANDLE* process = nullptr);

// Opens the file through the shell's "open" verb (a program runs, a document
// opens in its associated program), in the file's folder, without the
// shell's error boxes.
bool ShellExecuteProgramW(const std::wstring& file, int show, HANDLE* process = nullptr);

// Plays or opens a file. Only the shell opens it: the file is never taken
// for a command line, so "My Song.mp3" cannot start a planted "My.exe".
bool StartProgramW(const std::wstring& file, int show, HANDLE* process = nullptr);

// Deletes everything below the folder (files and sub-folders) and, with
// remove_folders, the folder itself. Folder links are neither entered nor
// removed, the given folder included; read-only files stay (their
// protection is kept) while the walk goes on. True only when every deletion
// succeeded; a folder that cannot be listed (a missing one too) is a failure.
bool DeleteFolderTreeW(const wchar_t* folder, bool remove_folders);

// Whether the path is a full one: a drive letter and its root, or a UNC
// path that names a server.
bool IsFullPath(const std::wstring& path);
// Whether the path's spelling is the folder's or one below it, case
// ignored: the folder's spelling followed by the end or a separator (or
// ending in one itself), so "C:\a\bc" is not inside "C:\a\b".
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// Whether the folder lies strictly below root, reached through plain
// folders only: no part from root down to the folder is a link (a symbolic
// link, a junction or another reparse point), and, where the system can
// resolve final paths, the folder's still lies below root's.
bool IsLinkFreeFolderBelowW(const std::wstring& folder, const std::wstring& root);

}  // namespace ovmusic
