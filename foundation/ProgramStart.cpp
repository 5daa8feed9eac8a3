// Starting the core and the music manager; see ProgramStart.h.
#include "ProgramStart.h"

#include "ChargeKind.h"
#include "Folders.h"
#include "Handle.h"
#include "Log.h"

#include <vector>

namespace {

// Gives the number that "%08X" prints, for example " /w 001A02B4".
unsigned WindowNumber(HWND window) {
  // Window handles carry 32 significant bits on both architectures.
  return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window));
}

// The path calls work in place on a zero-terminated buffer. The copy is padded with MAX_PATH
// zeros, which ends the text and leaves room behind it.
std::vector<char> Writable(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.resize(text.size() + MAX_PATH, '\0');
  return buffer;
}

// The program part of a command line, without its quotes.
std::string ProgramOfCommandLine(const std::string& command_line) {
  // For example, "\"C:\P F\core.exe\" /d E" loses its arguments and then its quotes, giving "C:\P
  // F\core.exe".
  std::vector<char> buffer = Writable(command_line);
  PathRemoveArgsA(buffer.data());
  PathUnquoteSpacesA(buffer.data());
  return buffer.data();
}

}  // namespace

std::string BuildCoreArguments(HWND notify, char drive, uint32_t kinds) {
  // For drive 'E' and window 0x1A02B4 this gives " /d E /w 001A02B4 /p". Each requested kind's
  // word is then added after a blank, in table order, until the entry whose word is null.
  std::string arguments =
      FormatString(" /%s %c /%s %08X /%s", "d", drive, "w", WindowNumber(notify), "p");
  for (const ChargeKindWord* w = ChargeKindWords(); w->word; ++w) {
    if (kinds & w->kind) {
      arguments += ' ';
      arguments += w->word;
    }
  }
  return arguments;
}

std::string BuildMusicArguments(HWND notify, char drive, bool setting_mode) {
  return FormatString(" /%s %c /%s %08X /%s %s", "d", drive, "w", WindowNumber(notify), "m",
                      setting_mode ? "setting" : "manual");
}

std::string BuildCommandLine(const std::string& program_path, const std::string& arguments) {
  // Quoted, so that a folder with a blank cannot start another program.
  if (program_path.empty()) return arguments;
  // The arguments already start with a blank, so nothing is put between them and the quoted path.
  return "\"" + program_path + "\"" + arguments;
}

std::string GetCommandLineFolder(const std::string& command_line) {
  std::vector<char> buffer = Writable(ProgramOfCommandLine(command_line));
  // For example, "C:\P F\core.exe" becomes "C:\P F", the folder the started program runs in.
  PathRemoveFileSpecA(buffer.data());
  return buffer.data();
}

bool StartCore(HWND notify, char drive, uint32_t kinds) {
  return StartCoreProcess(notify, drive, kinds, nullptr);
}

bool StartCoreProcess(HWND notify, char drive, uint32_t kinds, CHandle* process) {
  const std::string arguments = BuildCoreArguments(notify, drive, kinds);
  const std::string command_line = BuildCommandLine(GetInstallProgramPath(kInstallCore), arguments);
  OV_LOG(kLogInfo, "チャージ要求 TYPE:0x%08X", static_cast<unsigned>(kinds));
  // The error logged below is the one left by the shell fallback, because StartProgram tries both
  // ways before it fails.
  if (StartProgram(command_line, SW_SHOWNORMAL, process)) return true;
  OV_LOG(kLogError, "Core実行失敗 ERR:0x%08X", static_cast<unsigned>(GetLastError()));
  OV_LOG(kLogTrace, "%s", arguments.c_str());
  return false;
}

bool StartCoreAll(HWND notify, char drive) { return StartCore(notify, drive, CHARGE_KIND_ALL); }

bool StartMusic(HWND notify, char drive, bool setting_mode) {
  const std::string arguments = BuildMusicArguments(notify, drive, setting_mode);
  const std::string command_line =
      BuildCommandLine(GetInstallProgramPath(kInstallMusic), arguments);
  if (StartProgram(command_line, SW_SHOWNORMAL)) return true;
  OV_LOG(kLogError, "Music実行失敗 ERR:0x%08X", static_cast<unsigned>(GetLastError()));
  OV_LOG(kLogTrace, "%s", arguments.c_str());
  return false;
}

bool StartProgram(const std::string& command_line, int show, CHandle* process) {
  if (StartProcess(command_line, show, process)) return true;
  // The shell is tried only when CreateProcess fails.
  return ShellExecuteProgram(command_line, show, process);
}

bool StartProcess(const std::string& command_line, int show, CHandle* process) {
  const std::string folder = GetCommandLineFolder(command_line);
  // CreateProcessA may write into its command line, so it is given a writable copy that ends in a
  // zero.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    return false;
  }
  // The thread handle is held only until the return. The process handle goes to the caller when
  // one is asked for.
  const CHandle thread(info.hThread);
  CHandle started(info.hProcess);
  if (process) *process = std::move(started);
  return true;
}

bool ShellExecuteProgram(const std::string& command_line, int show, CHandle* process) {
  // The shell takes the program and its arguments apart; a whole command
  // line as the file name names no file.
  const std::string program = ProgramOfCommandLine(command_line);
  const char* arguments = PathGetArgsA(command_line.c_str());
  const std::string folder = GetCommandLineFolder(command_line);
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof(info);
  // NOCLOSEPROCESS asks the shell for the process handle, and NO_UI keeps the shell from showing
  // error dialogs. hProcess may still come back null, and then *process is left empty.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = GetDesktopWindow();
  info.lpVerb = "open";
  info.lpFile = program.c_str();
  // PathGetArgsA points into command_line itself. An empty argument part is passed as null rather
  // than as "".
  info.lpParameters = arguments && arguments[0] ? arguments : nullptr;
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = show;
  if (!ShellExecuteExA(&info)) return false;
  CHandle started(info.hProcess);
  if (process) *process = std::move(started);
  return true;
}
