// Linked into every test program. ctest runs the cases of a suite in one
// process (cmake/OvTestSuites.cmake), yet each case starts from what a
// process of its own would give it: after every case the environment is
// put back as it was when the cases began (the global environments set up),
// and the process-wide tables read through it are forgotten: the connection
// table (OV_CONNECTION_INFO) and the data root (OV_DATA_ROOT).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ConnectionFile.h"
#include "Folders.h"
#include "OvWindows.h"

namespace {

// Variables by upper-case name (names are case-blind): the name as written
// and the value. The "=C:"-style entries of the current folders are left out.
using Environment = std::map<std::wstring, std::pair<std::wstring, std::wstring>>;

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
  return text;
}

Environment ReadEnvironment() {
  Environment variables;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (!block) return variables;
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    const wchar_t* equals = wcschr(entry + 1, L'=');
    if (entry[0] == L'=' || !equals) continue;
    const std::wstring name(entry, equals);
    variables[Upper(name)] = {name, equals + 1};
  }
  ::FreeEnvironmentStringsW(block);
  return variables;
}

void RestoreEnvironment(const Environment& wanted) {
  for (const auto& [key, variable] : ReadEnvironment()) {
    if (wanted.count(key) == 0) ::SetEnvironmentVariableW(variable.first.c_str(), nullptr);
  }
  const Environment now = ReadEnvironment();
  for (const auto& [key, variable] : wanted) {
    const auto found = now.find(key);
    if (found == now.end() || found->second.second != variable.second) {
      ::SetEnvironmentVariableW(variable.first.c_str(), variable.second.c_str());
    }
  }
}

class CCaseIsolation final : public ::testing::EmptyTestEventListener {
 public:
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest&) override {
    _environment = ReadEnvironment();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    RestoreEnvironment(_environment);
    connectiontest::Reset();
    folderstest::ResetDataRoot();
  }

 private:
  Environment _environment;
};

struct CRegistration {
  // gtest owns its listeners.
  CRegistration() { ::testing::UnitTest::GetInstance()->listeners().Append(new CCaseIsolation); }
};

const CRegistration g_registration;

}  // namespace
