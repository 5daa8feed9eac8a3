// The main program's start-up; see MainStartup.h.
#include "MainStartup.h"

#include <vector>

#include "CoreMessages.h"
#include "ErrorMessage.h"
#include "Folders.h"
#include "Log.h"
#include "MainResource.h"
#include "MessageBox.h"
#include "OstrovelleLite/PcLinkFile.h"
#include "OstrovelleLite/UserListFile.h"
#include "Placement.h"
#include "StringUtil.h"
#include "Uninstall.h"
#include "_WindowPolicy.h"
#include "shell/ProgramStartup.h"

namespace mainwin {

namespace {

// This is the error code whose message the refuse_system box shows.
constexpr uint32_t kCodeOldSystem = 0xFF00EE01;

enum class Special { kNone, kMapDownload, kUninstall };

// "Uninstall" ends the walk at once, so it wins over an earlier "MapDownload".
Special ReadArguments(const char* command_line) {
  std::vector<CommandToken> tokens;
  // A null command line is parsed as empty, which gives Special::kNone.
  ParseCommandLine(command_line ? command_line : "", tokens);
  Special found = Special::kNone;
  for (const CommandToken& token : tokens) {
    // Both tokens are matched case-insensitively, so "mapdownload" counts as well.
    if (lstrcmpiA(token.text.c_str(), "MapDownload") == 0) found = Special::kMapDownload;
    if (lstrcmpiA(token.text.c_str(), "Uninstall") == 0) return Special::kUninstall;
  }
  return found;
}

void ForwardMapDownload() {
  const UINT message = RegisterOvMessage(kMsgMapDownload);
  // The running launcher is found by its framework class and title. The post is not waited on, and
  // this start never opens a window of its own.
  const HWND launcher = FindWindowA(kFrameworkWindowClass, kLauncherTitle);
  if (launcher) {
    PostMessageA(launcher, message, 0, 0);
    lib::wfc::ForceForegroundWindow(launcher);
    OV_LOG(kLogInfo, "プロトコル起動");
  } else {
    OV_LOG(kLogInfo, "プロトコル起動 ランチャー無し");
  }
}

void OpenOwnProgram() {
  // This starts a fresh instance from this program's own file. The result of ShellExecuteA is not
  // checked.
  ShellExecuteA(nullptr, "open", GetModulePath(nullptr).c_str(), nullptr, "", SW_SHOWNORMAL);
}

// Creates and shows the window of the mode; false when there is none to
// live for.
bool OpenModeWindow(IMainWindow& window, const MainUser& user) {
  // The model is set only for a registered user; otherwise the window keeps its own default.
  if (user.registered) window.SetUnitModel(user.model);
  // Both a failed creation and a missing handle give false, and the caller then has no window to
  // live for.
  if (!window.CreateMainWindow() || !window.WindowHandle()) return false;
  const HWND handle = window.WindowHandle();
  ShowWindow(handle, SW_SHOW);
  SetActiveWindow(handle);
  lib::wfc::ForceForegroundWindow(handle);
  return true;
}

}  // namespace

MainUser CheckRegisteredUser() {
  MainUser user;
  std::vector<char> cards;
  CUserListFile users;
  // With no card, the last user recorded in the user list decides both registration and the model.
  if (FindDiruSDCards(cards) == 0) {
    OV_LOG(kLogInfo, "SD未挿入起動");
    users.Load();
    std::string device_no;
    uint32_t ccid = 0;
    std::string user_agent;
    int model = 0;
    user.registered = users.GetLastUser(&device_no, &ccid, &user_agent, &model);
    OV_LOG(kLogInfo, user.registered ? "　－最終ユーザーあり" : "　－最終ユーザーなし");
    // The model is narrowed to 8 bits, so a stored 300 would read as 44.
    user.model = static_cast<uint8_t>(model);
  } else {
    OV_LOG(kLogInfo, "SD挿入起動");
    // With a card, only the first card's link file counts. The user is registered only when the
    // list holds its device number, and the model comes from the link even when the user is
    // unregistered.
    const CPcLinkFile link(CPcLinkFile::kLinkFile, cards[0]);
    if (link.IsLoaded()) {
      users.Load();
      if (users.Exists(link.GetDeviceNo())) {
        OV_LOG(kLogInfo, "　－ユーザー登録情報あり");
        user.registered = true;
      }
      user.model = link.GetModel();
    }
  }
  OV_LOG(kLogInfo, "ユーザー登録状況 %s", user.registered ? "済" : "未");
  return user;
}

int RunMain(HINSTANCE instance, const char* command_line, const MainRunOptions& options) {
  // The user, the windows and the chosen window are captured by reference. read_command fills the
  // user before open reads it, and finish reads the window after the loop.
  MainUser user;
  // Both window objects live for the whole run; only one becomes a window.
  MainWindowPtr launcher;
  MainWindowPtr registration;
  IMainWindow* window = nullptr;

  shell::ProgramArgs args;
  args.window.instance = instance;
  args.window.class_name = kMainStartupClass;
  args.window.title = kMainStartupTitle;
  args.window.icon = IDI_MAIN;
  args.window.menu = IDR_MAIN_MENU;
  args.window.about_command = IDM_MAIN_ABOUT;
  args.window.about_dialog = IDD_MAIN_ABOUT;
  args.window.exit_command = IDM_MAIN_EXIT;
  lib::wfc::AddFrameworkHooks(&args, IDI_MAIN);
  args.own_log = options.open_log;
  args.os_type = options.os_type;
  args.refuse_system = [] {
    uint32_t style = MB_ICONWARNING;
    const std::string text = GetErrorMessage(kCodeOldSystem, &style, 0);
    lib::wfc::MessageBox(nullptr, text.c_str(), kMainStartupTitle, style);
  };
  // Returning false ends the run before any window; both the Uninstall and MapDownload paths take
  // it.
  args.read_command = [&](shell::InstanceClaim* claim) {
    const Special special = ReadArguments(command_line);
    if (special == Special::kUninstall) {
      UninstallData();
      return false;
    }
    if (special == Special::kMapDownload) {
      ForwardMapDownload();
      // The program's own log is closed before the early exit of the forwarding path.
      if (options.open_log) CBroxLogWrapper(__FILE__, __LINE__).End();
      return false;
    }
    user = CheckRegisteredUser();
    // The mutex and the running window's title follow the mode, so a second start in the same mode
    // finds the running window rather than opening a new one.
    claim->mutex = user.registered ? kMainRegisteredMutex : kMainRegistrationMutex;
    claim->running_class = kFrameworkWindowClass;
    claim->running_title = user.registered ? kLauncherTitle : kRegistrationTitle;
    return true;
  };
  args.accelerators = IDR_MAIN_MENU;
  args.com = true;
  args.open = [&](HWND) {
    // Both window objects are made even though only the one chosen below becomes a window; the
    // options can replace either factory.
    launcher = options.create_launcher ? options.create_launcher() : MakeLauncherWindow();
    registration =
        options.create_registration ? options.create_registration() : MakeRegistrationWindow();
    window = user.registered ? launcher.get() : registration.get();
    return OpenModeWindow(*window, user);
  };
  args.finish = [&] {
    // No window when making one threw: nothing asked for a restart.
    if (window && window->WantsRestart()) {
      if (options.restart) {
        options.restart();
      } else {
        OpenOwnProgram();
      }
    }
    // The registration object is released first and the launcher object after it, both only after
    // the restart decision.
    registration.reset();
    launcher.reset();
  };
  return shell::RunProgram(args);
}

}  // namespace mainwin
