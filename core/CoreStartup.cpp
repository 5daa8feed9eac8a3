// The core's start-up; see CoreStartup.h.
#include "CoreStartup.h"

#include "ChargeKind.h"
#include "CoreManager.h"
#include "CoreMessages.h"
#include "CoreResource.h"
#include "CoreWindow.h"
#include "InstalledCore.h"
#include "Log.h"
#include "StringUtil.h"
#include "shell/ProgramStartup.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr DWORD kHandOverPollMs = 100;

HWND WindowFromNumber(uint32_t number) {
  // A window number travels as 32 bits; widen it the way handles are widened.
  return reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(number)));
}

uint32_t KindOfWord(const std::string& word) {
  const std::string lower = ToLower(word);
  for (const ChargeKindWord* w = ChargeKindWords(); w->word; ++w) {
    if (lower == w->word) return w->kind;
  }
  return 0;
}

char UpperDrive(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

enum class SecondStartResult { kHandedOver, kNoCore, kTookOver };

// The running core's window: the first window of the core's class and title
// whose process runs the installed core's program. Any program can show a
// window of that class and title (and hold the core's mutex): the requests
// go to none of those, each logged once and then passed over.
HWND FindRunningCore(std::vector<HWND>* passed_over) {
  for (HWND window = FindWindowExA(nullptr, nullptr, kCoreWindowClass, kCoreWindowTitle); window;
       window = FindWindowExA(nullptr, window, kCoreWindowClass, kCoreWindowTitle)) {
    if (std::find(passed_over->begin(), passed_over->end(), window) != passed_over->end()) {
      continue;
    }
    if (IsInstalledCoreWindow(window)) return window;
    passed_over->push_back(window);
  }
  return nullptr;
}

// Posts the new drive and window, then the requests. False when a post did
// not reach the window (it went away meanwhile).
bool HandOver(HWND window, const CoreCommandLine& command, HWND notify) {
  if (!PostMessageA(window, RegisterOvMessage(kMsgReConstCoreManager),
                    static_cast<WPARAM>(static_cast<unsigned char>(command.drive)),
                    reinterpret_cast<LPARAM>(notify))) {
    return false;
  }
  const UINT request = RegisterOvMessage(kMsgRequestCharge);
  for (uint32_t kind : command.kinds) {
    if (!PostMessageA(window, request, 0, static_cast<LPARAM>(kind))) return false;
  }
  return true;
}

// Hands the command to the running core. The running core may still be
// starting (no window yet) or ending (window gone, mutex about to be freed):
// keep looking for a while, and take over once the mutex is free.
SecondStartResult RunSecondStart(HANDLE mutex, const CoreCommandLine& command, HWND notify,
                                 DWORD limit_ms) {
  const DWORD start = GetTickCount();
  std::vector<HWND> passed_over;
  for (;;) {
    const HWND running = FindRunningCore(&passed_over);
    if (running && HandOver(running, command, notify)) return SecondStartResult::kHandedOver;
    if (!mutex) return SecondStartResult::kNoCore;
    const DWORD wait = WaitForSingleObject(mutex, kHandOverPollMs);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return SecondStartResult::kTookOver;
    if (GetTickCount() - start >= limit_ms) return SecondStartResult::kNoCore;
  }
}

// A second start: hands the command to the running core, or goes on as the
// core once the running one has ended. True for the latter; else the start
// ends with *exit_code, which tells the program that started it whether a
// core took its requests.
bool TakeOver(HANDLE mutex, const CoreCommandLine& command, HWND notify,
              const CoreRunOptions& options, int* exit_code) {
  OV_LOG(kLogError, "多重起動");
  const SecondStartResult result = RunSecondStart(mutex, command, notify, options.hand_over_ms);
  if (result == SecondStartResult::kTookOver) {
    OV_LOG(kLogInfo, "起動中のCoreが終了したため、このCoreで処理を継続");
    return true;
  }
  if (result == SecondStartResult::kNoCore) {
    OV_LOG(kLogError, "起動中のCoreウィンドウが見つからない");
    *exit_code = static_cast<int>(kCoreNotHandedOverExitCode);
  }
  OV_LOG(kLogInfo, "ターゲットドライブ %c:\\", command.drive);
  {
    // Built and dropped for its log lines only: it never runs a charge.
    CCoreManager manager(notify, command.drive);
  }
  return false;
}

}  // namespace

CoreCommandLine ParseCoreCommandLine(const std::string& line) {
  CoreCommandLine result;
  std::vector<CommandToken> tokens;
  ParseCommandLine(line, tokens);
  char option = 0;
  for (const CommandToken& token : tokens) {
    if (token.is_option) {
      const std::string name = ToLower(token.text);
      if (name == "d" || name == "p" || name == "w") option = name[0];
      continue;
    }
    if (option == 'd' && !token.text.empty()) {
      result.drive = UpperDrive(token.text[0]);
    } else if (option == 'w') {
      result.window = static_cast<uint32_t>(strtoul(token.text.c_str(), nullptr, 16));
    } else if (option == 'p') {
      const uint32_t kind = KindOfWord(token.text);
      if (kind != 0) result.kinds.push_back(kind);
    }
  }
  return result;
}

int RunCore(HINSTANCE instance, const char* command_line, const CoreRunOptions& options) {
  CoreCommandLine command;
  HWND notify = nullptr;
  std::unique_ptr<CCoreManager> manager;

  shell::ProgramArgs args;
  args.window = CoreWindowArgs(instance);
  args.read_command = [&](shell::InstanceClaim* claim) {
    const std::string line = command_line ? command_line : "";
    OV_LOG(kLogTrace, "lpCmdLine %s", line.c_str());
    command = ParseCoreCommandLine(line);
    if (command.drive == 0 || command.window == 0) {
      OV_LOG(kLogError, "コマンドライン不正 %s", line.c_str());
      return false;
    }
    notify = WindowFromNumber(command.window);
    std::sort(command.kinds.begin(), command.kinds.end());
    claim->mutex = kCoreMutexName;
    claim->take_over = [&](HANDLE mutex, int* exit_code) {
      return TakeOver(mutex, command, notify, options, exit_code);
    };
    return true;
  };
  // The hidden window takes the accelerators' commands whichever window has
  // the message; the manager sees each message before it is dispatched.
  args.accelerators = IDR_CORE_MENU;
  args.accelerators_to_window = true;
  args.filters.push_back(&PreTranslateCoreMessage);
  args.open = [&](HWND window) {
    OV_LOG(kLogInfo, "ターゲットドライブ %c:\\", command.drive);
    CoreManagerArgs manager_args;
    manager_args.own_window = window;
    manager_args.notify_window = notify;
    manager_args.drive = command.drive;
    manager_args.create_charge = options.create_charge;
    manager = std::make_unique<CCoreManager>(manager_args);
    SetCoreManager(manager.get());
    const UINT request = RegisterOvMessage(kMsgRequestCharge);
    for (uint32_t kind : command.kinds) {
      PostMessageA(window, request, 0, static_cast<LPARAM>(kind));
    }
    return true;
  };
  args.close = [&] {
    SetCoreManager(nullptr);
    manager.reset();
  };
  return shell::RunProgram(args);
}
