// A process's program file (also the one behind a window) and the
// comparison of program paths: how a program tells the installed core from
// another program that shows a window of the core's class and title.
#include "ProcessProgram.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Handle.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

std::wstring OwnProgram() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, n);
}

struct PathCase {
  const char* name;
  const wchar_t* a;
  const wchar_t* b;
  bool same;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase kPathCases[] = {
    {"Identical", L"C:\\Program Files\\Ov\\Core.exe", L"C:\\Program Files\\Ov\\Core.exe", true},
    {"CaseOnly", L"C:\\Program Files\\Ov\\Core.exe", L"c:\\PROGRAM FILES\\ov\\core.EXE", true},
    {"FullWidthLettersCaseOnly", L"C:\\ｏｖ\\Core.exe", L"C:\\ＯＶ\\Core.exe", true},
    {"DotAndDotDot", L"C:\\Ov\\bin\\..\\.\\Core.exe", L"C:\\Ov\\Core.exe", true},
    {"ForwardSlashes", L"C:/Ov/Core.exe", L"C:\\Ov\\Core.exe", true},
    {"OtherFile", L"C:\\Ov\\Core.exe", L"C:\\Ov\\Core2.exe", false},
    {"OtherFolder", L"C:\\Ov\\Core.exe", L"C:\\Other\\Core.exe", false},
    {"LongerName", L"C:\\Ov\\Core.exe", L"C:\\Ov\\Core.exe.bak", false},
    {"NoInstallPath", L"C:\\Ov\\Core.exe", L"", false},
    {"BothEmpty", L"", L"", false},
};

class ProgramPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ProgramPathTest, SameFileOrNot) {
  const PathCase& c = GetParam();
  EXPECT_EQ(c.same, IsSameProgramPath(c.a, c.b));
  EXPECT_EQ(c.same, IsSameProgramPath(c.b, c.a));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPathTest, ::testing::ValuesIn(kPathCases),
                         ovtest::CaseName());

TEST(ProcessProgramTest, ThisProcessRunsItsOwnProgram) {
  DWORD error = 1;
  const std::wstring program = GetProcessProgramPath(GetCurrentProcess(), &error);
  EXPECT_TRUE(IsSameProgramPath(OwnProgram(), program)) << ToMultiByte(program);
  EXPECT_EQ(0u, error);
  EXPECT_EQ(GetCurrentProcessId(), GetProcessIdOf(GetCurrentProcess()));
}

// A window's process, opened for waiting too: the program runs the file it
// was started from, and is still running. No window, no process.
TEST(ProcessProgramTest, AWindowLeadsToItsProcessAndProgram) {
  const HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(nullptr, window);
  const WindowProgram own = OpenWindowProgram(window, SYNCHRONIZE);
  DestroyWindow(window);
  EXPECT_EQ(GetCurrentProcessId(), own.id);
  ASSERT_TRUE(own.process);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(own.process.Get(), 0));
  EXPECT_TRUE(IsSameProgramPath(OwnProgram(), own.program)) << ToMultiByte(own.program);
  EXPECT_EQ(0u, own.error);

  const WindowProgram none = OpenWindowProgram(nullptr);
  EXPECT_EQ(0u, none.id);
  EXPECT_FALSE(none.process);
  EXPECT_TRUE(none.program.empty());
}

// A copy of this program in a folder with blanks in its name, started from
// there (suspended: it never runs): its process runs the copy, named long or
// short, and not this program.
TEST(ProcessProgramTest, AnotherProcessRunsTheFileItWasStartedFrom) {
  ovtest::CTempDir dir;
  const std::string folder = dir.File("Long Folder Name");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::wstring copy = ToWide(folder + "\\Copied Program.exe");
  ASSERT_TRUE(CopyFileW(OwnProgram().c_str(), copy.c_str(), FALSE));
  std::wstring line = L"\"" + copy + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                             nullptr, &startup, &info));
  const CHandle process(info.hProcess);
  const CHandle thread(info.hThread);
  EXPECT_EQ(info.dwProcessId, GetProcessIdOf(process.Get()));
  DWORD error = 1;
  const std::wstring program = GetProcessProgramPath(process.Get(), &error);
  TerminateProcess(process.Get(), 1);
  WaitForSingleObject(process.Get(), 10000);
  EXPECT_EQ(0u, error);
  EXPECT_TRUE(IsSameProgramPath(copy, program)) << ToMultiByte(program);
  EXPECT_FALSE(IsSameProgramPath(OwnProgram(), program)) << ToMultiByte(program);
  wchar_t short_path[MAX_PATH + 1] = {};
  const DWORD n = GetShortPathNameW(copy.c_str(), short_path, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(IsSameProgramPath(std::wstring(short_path, n), program))
      << ToMultiByte(std::wstring(short_path, n));
}

}  // namespace
