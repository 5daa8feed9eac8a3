// The core window; see CoreWindow.h.
#include "CoreWindow.h"

#include "ChargeKind.h"
#include "CoreManager.h"
#include "CoreMessages.h"
#include "CoreResource.h"
#include "Log.h"

#include <exception>

namespace {

HWND g_window = nullptr;
CCoreManager* g_manager = nullptr;  // not owned

// Registered before the entry function runs.
const UINT g_reconfirm_message = RegisterOvMessage(kMsgRequestReconfirm);
const UINT g_reconst_message = RegisterOvMessage(kMsgReConstCoreManager);

constexpr uint32_t kDebugKinds[IDM_CORE_DEBUG_COUNT] = {CHARGE_KIND_PROBE, CHARGE_KIND_MAP,
                                                        CHARGE_KIND_TIDEWHEEL, CHARGE_KIND_WEATHER,
                                                        CHARGE_KIND_MUSIC};

// The debug menu's commands post the requests the main program would.
bool OnDebugCommand(HWND window, int id) {
  if (id >= IDM_CORE_CHARGE_FIRST && id < IDM_CORE_CHARGE_FIRST + IDM_CORE_DEBUG_COUNT) {
    PostMessageA(window, RegisterOvMessage(kMsgRequestCharge), 0,
                 kDebugKinds[id - IDM_CORE_CHARGE_FIRST]);
    return true;
  }
  if (id >= IDM_CORE_ABORT_FIRST && id < IDM_CORE_ABORT_FIRST + IDM_CORE_DEBUG_COUNT) {
    PostMessageA(window, RegisterOvMessage(kMsgRequestAbort), 0,
                 kDebugKinds[id - IDM_CORE_ABORT_FIRST]);
    return true;
  }
  return false;
}

// True when the core handles the message itself; the start-up window does
// the rest (painting, the version box, the exit, the quit at its end).
bool HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  *result = 0;
  if (message == g_reconfirm_message) {
    if (g_manager) *result = static_cast<LRESULT>(g_manager->ReconfirmChargeReserve());
    return true;
  }
  if (message == g_reconst_message) {
    // The drive travels whole: a value cut to a byte could name a card.
    if (g_manager)
      *result = g_manager->OnReConstCoreManager(wparam, reinterpret_cast<HWND>(lparam));
    return true;
  }
  switch (message) {
    case WM_CREATE:
      g_window = window;
      return false;
    case WM_DESTROY:
      if (window == g_window) g_window = nullptr;
      return false;
    case WM_SYSKEYDOWN:
      return true;
    case WM_COMMAND:
      return OnDebugCommand(window, LOWORD(wparam));
    default:
      return false;
  }
}

// No exception may cross into the platform's dispatch: it is logged and the
// message counts as handled.
bool CoreMessageHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  try {
    return HandleMessage(window, message, wparam, lparam, result);
  } catch (const std::exception& e) {
    OV_LOG(kLogError, "コアウィンドウのメッセージ処理の例外 MSG:0x%04X %s", message, e.what());
  } catch (...) {
    OV_LOG(kLogError, "コアウィンドウのメッセージ処理の例外 MSG:0x%04X 不明な例外", message);
  }
  *result = 0;
  return true;
}

}  // namespace

HWND GetCoreWindow() { return g_window; }
void SetCoreManager(CCoreManager* manager) { g_manager = manager; }
CCoreManager* GetCoreManager() { return g_manager; }

bool PreTranslateCoreMessage(MSG& msg) { return g_manager && g_manager->RecieveWindowMessage(msg); }

shell::StartupWindowArgs CoreWindowArgs(HINSTANCE instance) {
  shell::StartupWindowArgs args;
  args.instance = instance;
  args.class_name = kCoreWindowClass;
  args.title = kCoreWindowTitle;
  args.icon = IDI_CORE_LARGE;
  args.small_icon = IDI_CORE_SMALL;
  args.menu = IDR_CORE_MENU;
  args.width = 300;
  args.height = 200;
  args.about_command = IDM_CORE_ABOUT;
  args.about_dialog = IDD_CORE_ABOUT;
  // The charges' messages still reach the manager while the box is up.
  args.about_loop.AddFilter(&PreTranslateCoreMessage);
  args.exit_command = IDM_CORE_EXIT;
  args.on_message = &CoreMessageHook;
  return args;
}
