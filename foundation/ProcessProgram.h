// Which program file a running process was started from (also the process
// behind a window), its id, and whether two paths name the same program
// file: how a program tells one of ours from another program that only
// shows a window of the same class and title.
// Stateless; any thread.
#pragma once

#include <string>

#include "Handle.h"
#include "OvWindows.h"

// The full path of the program `process` runs; the handle needs
// PROCESS_QUERY_INFORMATION and PROCESS_VM_READ (before Vista the path is
// read from the process's module list). Empty on failure, with the platform
// error in *error.
std::wstring GetProcessProgramPath(HANDLE process, DWORD* error);

// The process behind a window and the program file it runs, read as
// GetProcessProgramPath reads it. The steps end at the first that fails:
// `id` 0 when there is no window; `process` empty when it could not be
// opened, `program` empty when its path could not be read, each with the
// platform error in `error`.
struct WindowProgram {
  DWORD id = 0;
  CHandle process;
  std::wstring program;
  DWORD error = 0;
};

// The process is opened with `access` beside the rights that reading its
// program needs (SYNCHRONIZE, to wait for it).
WindowProgram OpenWindowProgram(HWND window, DWORD access = 0);

// The id of the process of a handle; 0 where the system cannot say (the
// call came with XP's first service pack).
DWORD GetProcessIdOf(HANDLE process);

// Whether two paths name the same file: each is made full and long (a
// relative part, "..", a short 8.3 name are resolved) and they are compared
// as the file system compares names, ignoring case. An empty path names no
// file.
bool IsSameProgramPath(const std::wstring& a, const std::wstring& b);
