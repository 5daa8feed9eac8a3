// Test helpers; see TestSupport.h.
#include "TestSupport.h"

#include "Folders.h"
#include "Handle.h"
#include "Log.h"
#include "StringUtil.h"

#include <cstring>

#include <zlib.h>
#include <utility>

namespace ovtest {

namespace {

// Raised atomically before each name attempt, so two CTempDir objects made in one process within
// the same tick still get different names.
volatile LONG g_temp_counter = 0;

// Lets CScopedHandle hold a change-notification handle: INVALID_HANDLE_VALUE, which
// FindFirstChangeNotificationA returns on failure, is the empty value, and the handle is given
// back with FindCloseChangeNotification.
struct FindChangeTraits {
  using Type = HANDLE;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Destroy(Type h) { ::FindCloseChangeNotification(h); }
};

// The host path of a Windows path, through Wine's own export.
std::string HostPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(const WCHAR*);
  // The export is looked up at run time; outside Wine it is missing, so the result is empty and
  // every caller below returns false.
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return std::string();
  char* unix_path = to_unix(ToWide(path).c_str());
  if (!unix_path) return std::string();
  std::string result(unix_path);
  // The text is copied into the result before HeapFree gives Wine's buffer back to the process
  // heap.
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

// Waits until the path exists (or is gone), woken by changes of its folder.
bool WaitForPath(const std::string& path, bool present, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  // The parent folder is watched for created, removed or renamed names, because the path itself
  // may not exist yet.
  CScopedHandle<FindChangeTraits> change(
      FindFirstChangeNotificationA(GetParentFolder(path).c_str(), FALSE,
                                   FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_FILE_NAME));
  for (;;) {
    // Checked before every wait, so a path already in the wanted state returns at once, and again
    // after each wake-up.
    if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
    const DWORD spent = GetTickCount() - start;
    // Unsigned subtraction stays right across a tick wrap: start 0xFFFFFF00 and now 0x100 give
    // 0x200 ms spent. Without a watch handle there is no polling; it fails after the first look.
    if (!change || spent >= timeout_ms) return false;
    // Waits only for what is left: with a 30000 ms limit and 12000 ms spent, at most 18000 ms. The
    // watch is re-armed before the next look, so a change between that look and the next wait
    // still wakes it.
    WaitForSingleObject(change.Get(), timeout_ms - spent);
    FindNextChangeNotification(change.Get());
  }
}

// Wine starts a host program without a handle to wait on: the effect is
// waited for instead.
bool StartProcess(const std::string& command_line, PROCESS_INFORMATION* pi) {
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  // CreateProcessA may write into its command line, so it gets a writable copy that ends in a NUL.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        pi) != FALSE;
}

// Success means only that the path appeared (present) or vanished within 30 s. The process handles
// are never waited on, and the command's exit status is never read.
bool RunHostCommand(const std::string& command, const std::string& path, bool present) {
  PROCESS_INFORMATION pi = {};
  if (!StartProcess(command, &pi)) return false;
  const CHandle process(pi.hProcess);
  const CHandle thread(pi.hThread);
  return WaitForPath(path, present, 30000);
}

// Wine cannot remove a host link itself (it removes an empty target
// instead), so the host's own program does it.
bool RemoveHostLinkImpl(const std::string& link) {
  std::string link_path = link;
  RemoveTrailingBackslash(link_path);
  const std::string host = HostPath(link_path);
  if (host.empty()) return false;
  // rm -f's result is never seen; removal counts as done only once the link's Windows path stops
  // existing.
  return RunHostCommand(FormatString("/bin/rm -f \"%s\"", host.c_str()), link_path, false);
}

// Wide and link-aware: names code page 932 cannot hold go too, and a folder
// link is removed as a link, never followed.
void RemoveFolderContents(std::wstring folder, bool keep_drive_files) {
  // With the trailing backslash, folder + L"*" lists the folder and folder + name makes each child
  // path.
  AppendBackslashW(folder);
  WIN32_FIND_DATAW fd;
  CFindHandle find(FindFirstFileW((folder + L"*").c_str(), &fd));
  if (!find) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    // L".windows-" is 9 characters. Only the top level keeps these volume files: the recursive
    // call passes false.
    if (keep_drive_files && name.compare(0, 9, L".windows-") == 0) continue;
    const std::wstring path = folder + name;
    // Tested before the directory bit because a folder link carries both attributes, and following
    // it would empty the target.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      RemoveHostLinkImpl(ToMultiByte(path));
    } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The children go first because RemoveDirectoryW removes only an empty folder. Failures are
      // ignored, and whatever could not be removed stays.
      RemoveFolderContents(path, false);
      RemoveDirectoryW(path.c_str());
    } else {
      // The attributes are reset first because DeleteFileW refuses a read-only file.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(find.Get(), &fd));
}

void RemoveTree(const std::string& folder) {
  if (!PathIsDirectory(folder)) return;
  RemoveFolderContents(ToWide(folder), false);
  std::string path = folder;
  RemoveTrailingBackslash(path);
  RemoveDirectoryA(path.c_str());
}

}  // namespace

CTempDir::CTempDir() {
  char base[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, base);
  // A fresh prefix names a temporary folder that does not exist yet.
  if (!PathIsDirectory(base)) CreateDirectories(base);
  for (;;) {
    // Each try gets a new counter value. Only a taken name (ERROR_ALREADY_EXISTS) leads to another
    // try; any other failure ends the loop with that name in _path.
    const LONG n = InterlockedIncrement(&g_temp_counter);
    _path = FormatString("%sovtest_%lu_%ld_%lu\\", base, GetCurrentProcessId(),
                         static_cast<long>(n), GetTickCount());
    if (CreateDirectoryA(_path.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

CTempDir::~CTempDir() { RemoveTree(_path); }

CScopedDataRoot::CScopedDataRoot() {
  // Environment variables reach the programs this process starts. The download folder is the
  // Download subfolder, e.g. ...\ovtest_12_1_345\Download\.
  SetEnvironmentVariableA("OV_DATA_ROOT", _dir.Path().c_str());
  SetEnvironmentVariableA("OV_DOWNLOAD_FOLDER", (_dir.Path() + "Download\\").c_str());
  folderstest::ResetDataRoot();
}

CScopedDataRoot::~CScopedDataRoot() {
  // A null value deletes the variable, so programs started later see neither name.
  SetEnvironmentVariableA("OV_DATA_ROOT", nullptr);
  SetEnvironmentVariableA("OV_DOWNLOAD_FOLDER", nullptr);
  folderstest::ResetDataRoot();
}

// _dir is declared before _path, so the folder already exists when File names the log inside it.
CLogCapture::CLogCapture(bool with_trace) : _path(_dir.File("test.log")) {
  // Reset comes before Open and again in the destructor, so each capture starts from the reset
  // state and leaves it behind.
  logtest::Reset();
  CBroxLogWrapper(__FILE__, __LINE__).Open(_path.c_str(), 4096);
  if (with_trace) logtest::SetTraceEnabled(true);
}

CLogCapture::~CLogCapture() { logtest::Reset(); }

// Reads the whole file on every call, so Contains and Messages see everything logged up to that
// moment. A missing log reads as empty.
std::string CLogCapture::Text() const { return ReadFileOrEmpty(_path); }

std::vector<std::string> CLogCapture::Messages(const std::string& mark) const {
  std::vector<std::string> out;
  for (const std::string& line : SplitString(Text(), "\r\n")) {
    // time, mark, source, line, thread, message
    const std::vector<std::string> fields = SplitString(line, "\t", 6);
    // Lines that do not give exactly six fields (blank or torn ones) are skipped.
    if (fields.size() != 6 || fields[1] != mark) continue;
    // A trace line's memory figures stand before its message.
    const size_t figures_end = fields[5].find("]\t");
    // For example, "[WS:10 PF:2]\tloaded" gives "loaded". A message that starts with "[WS:" but
    // has no "]\t" is kept whole.
    if (fields[5].compare(0, 4, "[WS:") == 0 && figures_end != std::string::npos) {
      out.push_back(fields[5].substr(figures_end + 2));
    } else {
      out.push_back(fields[5]);
    }
  }
  return out;
}

void CLogCapture::Clear() { WriteFileBytes(_path, std::string()); }

std::string RemovableDriveLetters() {
  std::string letters;
  // Only D to Z are probed. GetDriveTypeA needs the root form "E:\".
  for (char c = 'D'; c <= 'Z'; ++c) {
    const char root[4] = {c, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_REMOVABLE) letters += c;
  }
  return letters;
}

CTestCard::CTestCard() {
  const std::string letters = RemovableDriveLetters();
  if (letters.empty()) return;
  std::vector<HANDLE> mutexes;
  for (char c : letters) {
    // One named mutex per letter, e.g. "OvTestCard_E", shared by every test process on the
    // machine.
    mutexes.push_back(CreateMutexA(nullptr, FALSE, FormatString("OvTestCard_%c", c).c_str()));
  }
  // Any free letter will do: wait for the first mutex that comes free.
  const DWORD count = static_cast<DWORD>(
      mutexes.size() > MAXIMUM_WAIT_OBJECTS ? MAXIMUM_WAIT_OBJECTS : mutexes.size());
  // Waits up to 600000 ms (10 minutes). WAIT_OBJECT_0 is 0, so a result below count is the index
  // of the mutex now owned.
  const DWORD wait = WaitForMultipleObjects(count, mutexes.data(), FALSE, 600000);
  DWORD index = MAXDWORD;
  if (wait < WAIT_OBJECT_0 + count) index = wait - WAIT_OBJECT_0;
  // An abandoned mutex, left by a process that ended while holding it, is owned now too:
  // WAIT_ABANDONED_0 + 2 takes letters[2].
  if (wait >= WAIT_ABANDONED_0 && wait < WAIT_ABANDONED_0 + count) index = wait - WAIT_ABANDONED_0;
  for (DWORD i = 0; i < mutexes.size(); ++i) {
    if (i == index) {
      _mutex = mutexes[i];
      _letter = letters[i];
    } else if (mutexes[i]) {
      CloseHandle(mutexes[i]);
    }
  }
  // After a timeout or failure, index stays MAXDWORD, every mutex is closed and _letter stays 0,
  // so IsValid is false.
  if (!_letter) return;
  // The card search of this process and of the programs it starts sees this
  // card alone: other test processes work on theirs meanwhile.
  SetEnvironmentVariableA("OV_CARD_DRIVES", std::string(1, _letter).c_str());
  // The volume files are read before the first Empty so that Empty can put them back later.
  ReadFileBytes(Path(".windows-label"), &_label);
  ReadFileBytes(Path(".windows-serial"), &_serial);
  Empty();
}

CTestCard::~CTestCard() {
  if (_letter) {
    Empty();
    SetEnvironmentVariableA("OV_CARD_DRIVES", nullptr);
  }
  if (_mutex) {
    // The mutex is released only after the card is emptied, so the next process never takes a card
    // still holding this test's files.
    ReleaseMutex(_mutex);
    CloseHandle(_mutex);
  }
}

std::string CTestCard::Root() const { return std::string(1, _letter) + ":\\"; }

void CTestCard::Empty() {
  RemoveFolderContents(ToWide(Root()), true);
  const std::pair<const char*, const std::string*> files[] = {{".windows-label", &_label},
                                                              {".windows-serial", &_serial}};
  for (const auto& file : files) {
    const std::string path = Path(file.first);
    // A file is rewritten only if it had content when the card was taken and is missing now; an
    // empty original is never restored.
    if (!file.second->empty() && !PathFileExists(path)) WriteFileBytes(path, *file.second);
  }
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Shared for reading: a card search of another test process may be reading
  // this card's files at the same moment.
  CFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  // CREATE_ALWAYS truncates or creates the file. Empty bytes give an empty file and true without
  // calling WriteFile.
  return bytes.empty() || (WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                     &written, nullptr) &&
                           written == bytes.size());
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  // FILE_SHARE_WRITE lets it read a file another handle is still writing, such as the open log.
  CFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) return false;
  // The buffer is sized from the file first; a zero-length file returns true without calling
  // ReadFile, and a short read returns false.
  bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  return bytes->empty() ||
         (ReadFile(file.Get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) &&
          read == bytes->size());
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::string bytes;
  // A missing or unreadable file cannot be told apart from an empty one.
  return ReadFileBytes(path, &bytes) ? bytes : std::string();
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first, so a tail longer than the text never reaches compare with an
  // underflowed offset.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), std::string::npos, tail) == 0;
}

std::string LogMarkOf(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return std::string();
  // time, mark, ...: the mark stands after the line's first tab.
  const size_t line = log.rfind('\n', at);
  // Trace for "t\t..\tsrc\t1\t2\thello" and text "hello": no newline before it, so the search
  // starts at 0, the first tab is at 1, and the result is "..".
  const size_t mark = log.find('\t', line == std::string::npos ? 0 : line + 1);
  // A mark tab beyond the match means the text lay before that line's first tab, or the line had
  // no tab and the search ran into a later line.
  if (mark == std::string::npos || mark > at) return std::string();
  return log.substr(mark + 1, log.find('\t', mark + 1) - mark - 1);
}

bool Gunzip(const std::string& packed, std::string* out) {
  z_stream stream = {};
  // 16 + MAX_WBITS makes zlib accept a gzip header and trailer only, not a raw zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  std::vector<char> buffer(1 << 16);
  int result = Z_OK;
  out->clear();
  // Output goes out in 64 KiB chunks until inflate stops returning Z_OK. Truncated input stops it
  // with Z_BUF_ERROR and bad data with an error code, and both return false.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    out->append(buffer.data(), buffer.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  // Leftover input, such as a second concatenated gzip member, makes the result false even after
  // Z_STREAM_END.
  return result == Z_STREAM_END && stream.avail_in == 0;
}

ProcessResult RunProcess(const std::string& command_line, DWORD timeout_ms) {
  ProcessResult result;
  PROCESS_INFORMATION pi = {};
  if (!StartProcess(command_line, &pi)) return result;
  result.started = true;
  CHandle process(pi.hProcess);
  CHandle thread(pi.hThread);
  if (WaitForSingleObject(process.Get(), timeout_ms) == WAIT_OBJECT_0) {
    result.finished = true;
    GetExitCodeProcess(process.Get(), &result.exit_code);
  } else {
    // On timeout the program is killed with code 1; finished stays false and exit_code stays 0.
    TerminateProcess(process.Get(), 1);
  }
  return result;
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
  std::string link_path = link;
  RemoveTrailingBackslash(link_path);
  const std::string host_link = HostPath(link_path);
  const std::string host_target = HostPath(target);
  if (host_link.empty() || host_target.empty()) return false;
  // Arguments are in ln's order, target then link. Success means only that the link's Windows path
  // exists within 30 s.
  return RunHostCommand(
      FormatString("/bin/ln -s \"%s\" \"%s\"", host_target.c_str(), host_link.c_str()), link_path,
      true);
}

bool RemoveFolderLink(const std::string& link) { return RemoveHostLinkImpl(link); }

bool MoveHostFolder(const std::string& from, const std::string& to) {
  const std::string host_from = HostPath(from);
  const std::string host_to = HostPath(to);
  if (host_from.empty() || host_to.empty()) return false;
  // Success is judged by `to` existing only; whether `from` is gone is not checked.
  return RunHostCommand(FormatString("/bin/mv \"%s\" \"%s\"", host_from.c_str(), host_to.c_str()),
                        to, true);
}

std::string ExecutableFolder() { return GetModuleFolder(); }

}  // namespace ovtest
