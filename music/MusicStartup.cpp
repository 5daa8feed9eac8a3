// The music manager's start-up; see MusicStartup.h.
#include "MusicStartup.h"

#include "ErrorMessage.h"
#include "CoreMessages.h"
#include "Log.h"
#include "MessageBox.h"
#include "MusicCommandLine.h"
#include "MusicResource.h"
#include "Placement.h"
#include "_WindowPolicy.h"
#include "shell/ProgramStartup.h"

namespace ovmusic {

namespace {

// Gives the mode's window its target and shows it; false when the program
// has no window to live for.
bool OpenModeWindow(IMusicWindow& window, const MusicOptions& command) {
  if (command.mode == kMusicModeManual) {
    OV_LOG(kLogInfo, "手動ミュージックチャージ画面を起動");
  } else {
    OV_LOG(kLogInfo, "ミュージックチャージ設定画面を起動");
  }
  // The target is set before creation so that the window is made with its drive and the window it
  // notifies.
  window.SetTarget(command.drive, command.notify);
  const bool created = window.CreateMusicWindow();
  const HWND handle = window.WindowHandle();
  // In manual mode, a window that was not fully made but still has a handle gets WM_CLOSE, so its
  // own close path ends the program. Returning true keeps the program alive until then; with no
  // handle there is nothing to wait for.
  if (command.mode == kMusicModeManual && !created) {
    OV_LOG(kLogError, "手動ミュージックチャージ画面起動不可");
    // Its close path ends the program; without a window there is none.
    if (handle) PostMessageA(handle, WM_CLOSE, 0, 0);
    return handle != nullptr;
  }
  // In settings mode, any existing handle counts as success, even when creation reported false.
  if (!handle) return false;
  ShowWindow(handle, SW_SHOW);
  lib::wfc::ForceForegroundWindow(handle);
  return true;
}

}  // namespace

int RunMusic(HINSTANCE instance, const char* command_line, const MusicRunOptions& options) {
  // Filled by `read_command` and read by `open`, both capturing it by reference, so `open` depends
  // on `read_command` having already parsed the line.
  MusicOptions command;
  // Both windows live for the whole run.
  MusicWindowPtr manual;
  MusicWindowPtr setting;

  shell::ProgramArgs args;
  args.window.instance = instance;
  args.window.class_name = kMusicStartupClass;
  args.window.title = kMusicStartupTitle;
  args.window.icon = IDI_MUSIC;
  args.window.menu = IDR_MUSIC_MENU;
  args.window.about_command = IDM_MUSIC_ABOUT;
  args.window.about_dialog = IDD_MUSIC_ABOUT;
  args.window.exit_command = IDM_MUSIC_EXIT;
  lib::wfc::AddFrameworkHooks(&args, IDI_MUSIC);
  args.own_log = options.open_log;
  args.os_type = options.os_type;
  args.refuse_system = [] {
    lib::wfc::MessageBox(
        nullptr,
        "本アプリケーションはこのOSでは動作できません。\r\n"
        "Windows 7(TM) / Windows Vista(TM) / Windows XP(TM) にて実行してください。",
        kMusicManualTitle, MB_ICONINFORMATION);
  };
  args.read_command = [&](shell::InstanceClaim* claim) {
    std::vector<CommandToken> tokens;
    MusicCommandLine(command_line, tokens);
    OV_LOG(kLogInfo, "lpCmdLine [%s]", command_line ? command_line : "(null)");
    command = ParseMusicOptions(tokens);
    // A missing drive, mode or notify window stops the start before any mutex or window is set up.
    if (!command.IsComplete()) {
      OV_LOG(kLogError, "コマンドライン不正");
      return false;
    }
    OV_LOG(kLogInfo, "ターゲットドライブ %c:\\", command.drive);
    const bool manual_mode = command.mode == kMusicModeManual;
    // Each mode has its own mutex and running title, so a manual and a settings instance can run
    // side by side, but not two of the same mode.
    claim->mutex = manual_mode ? kMusicManualMutex : kMusicSettingMutex;
    claim->running_class = kFrameworkWindowClass;
    claim->running_title = manual_mode ? kMusicManualTitle : kMusicSettingTitle;
    return true;
  };
  args.accelerators = IDR_MUSIC_MENU;
  args.com = true;
  args.open = [&](HWND) {
    // Both windows are made, but only the mode's window is opened; test factories can replace the
    // defaults.
    manual = options.create_manual ? options.create_manual() : ovmusic::MakeManualWindow();
    setting = options.create_setting ? options.create_setting() : ovmusic::MakeSettingWindow();
    return OpenModeWindow(command.mode == kMusicModeManual ? *manual : *setting, command);
  };
  args.finish = [&] {
    // Both window objects are released here, before RunProgram returns.
    setting.reset();
    manual.reset();
  };
  return shell::RunProgram(args);
}

}  // namespace ovmusic
