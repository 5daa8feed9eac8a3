// Start and end of the framework, its globals and the message switch.
#include "_WindowPolicy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "Log.h"
#include "MessageBox.h"
#include "Window.h"
#include "shell/ProgramStartup.h"

namespace lib::wfc {

namespace {

// Process-wide state filled by Initialize and cleared in part by Terminate.
HINSTANCE g_instance = nullptr;
// 256 characters plus the terminator; lstrcpynA cuts longer names.
char g_app_name[257] = {};
std::new_handler g_previous_new_handler = nullptr;
// TLS_OUT_OF_INDEXES marks no index yet; GetThreadRecord then returns null on every thread.
DWORD g_tls = TLS_OUT_OF_INDEXES;
// Both message IDs stay 0 until Initialize registers them.
UINT g_taskbar_created = 0;
UINT g_internal_message = 0;
// Class names known to be registered; the map's [] adds false for an unseen name.
std::map<std::string, bool> g_registered_classes;
int g_register_calls = 0;

// Makes a failed operator new throw the framework's own bad_alloc.
void ThrowingNewHandler() { throw bad_alloc(); }

// Returns -1, 0 or 1; zero has a sign of its own, which resets the wheel sum.
int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

const char* bad_alloc::what() const noexcept { return "メモリが不足しています。"; }

// The message is cut to fit _what; the error number is kept apart in _error.
CCallFailed CCallFailed::Platform(const char* call, DWORD error) {
  CCallFailed failed;
  failed._error = error;
  snprintf(failed._what, sizeof failed._what, "::%sエラー 0x%08lX", call,
           static_cast<unsigned long>(error));
  return failed;
}

// Sets no error number; the refused value goes into the text only.
CCallFailed CCallFailed::BadArgument(const char* call, long refused) {
  CCallFailed failed;
  snprintf(failed._what, sizeof failed._what, "%s 範囲外の値 %ld", call, refused);
  return failed;
}

void ThrowCallFailed(const char* call) {
  // The error is read first, before any other call can overwrite it.
  const DWORD error = GetLastError();
  throw CCallFailed::Platform(call, error);
}

void ThrowBadArgument(const char* call, long refused) {
  throw CCallFailed::BadArgument(call, refused);
}

void Initialize(HINSTANCE instance, const char* app_name, HICON icon, HICON small_icon) {
  g_instance = instance;
  // A null name becomes empty.
  lstrcpynA(g_app_name, app_name ? app_name : "", sizeof g_app_name);
  // The previous handler is kept for Terminate to put back.
  g_previous_new_handler = std::set_new_handler(&ThrowingNewHandler);
  // 8 is the structure's size in bytes.
  INITCOMMONCONTROLSEX icc = {8, 0x8FF};
  InitCommonControlsEx(&icc);
  LoadLibraryA("Riched20.dll");  // kept loaded: the edit item uses its classes
  // Both messages are registered before any framework class exists, so WindowProc can match them
  // from the first window on.
  g_taskbar_created = RegisterOvMessage("TaskbarCreated");
  g_internal_message = RegisterOvMessage("WFC-InternalMessage");
  // A class name seen before is skipped, so calling Initialize again registers nothing new.
  RegisterWindowClass(kDefaultWindowClass, 0, icon, small_icon);
  // The index survives repeated Initialize calls and is allocated once; failure throws after the
  // class is already registered.
  if (g_tls == TLS_OUT_OF_INDEXES) {
    g_tls = TlsAlloc();
    if (g_tls == TLS_OUT_OF_INDEXES) ThrowCallFailed("TlsAlloc");
  }
}

void Terminate() {
  // Per-thread records are not freed here; TermThread has to run on each thread first, while the
  // index still exists.
  std::set_new_handler(g_previous_new_handler);
  g_previous_new_handler = nullptr;
  if (g_tls != TLS_OUT_OF_INDEXES) TlsFree(g_tls);
  g_tls = TLS_OUT_OF_INDEXES;
}

void InitThread() {
  // Without an index, or with a record already present, nothing happens.
  if (g_tls == TLS_OUT_OF_INDEXES || TlsGetValue(g_tls)) return;
  TlsSetValue(g_tls, new ThreadRecord());
}

void TermThread() {
  if (g_tls == TLS_OUT_OF_INDEXES) return;
  // Deleting a null record does nothing, so calling TermThread twice is harmless.
  delete static_cast<ThreadRecord*>(TlsGetValue(g_tls));
  TlsSetValue(g_tls, nullptr);
}

void AddFrameworkHooks(shell::ProgramArgs* args, int icon) {
  // The program's own hooks stay: the framework is started before its
  // initialize and ended after its close, so they may use it; its prepare
  // comes first, so a message-box handler it sets is kept.
  args->prepare = [prepare = std::move(args->prepare)] {
    if (prepare) prepare();
    UseErrorBoxUnlessSet();
  };
  // Instance and title are copied out now; the title pointer has to stay valid until initialize
  // runs.
  const HINSTANCE instance = args->window.instance;
  const char* const name = args->window.title;
  args->initialize = [instance, name, icon, initialize = std::move(args->initialize)] {
    // The same icon serves as large and small icon.
    const HICON loaded = LoadIconA(instance, MAKEINTRESOURCEA(icon));
    Initialize(instance, name, loaded, loaded);
    // Initialize comes before InitThread, which needs the TLS index it allocates.
    InitThread();
    if (initialize) initialize();
  };
  args->close = [close = std::move(args->close)] {
    if (close) close();
    // Reverse order: the thread record goes before Terminate frees its index.
    TermThread();
    Terminate();
  };
}

ThreadRecord* GetThreadRecord() {
  // Null before Initialize, after Terminate, or on a thread without InitThread.
  if (g_tls == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<ThreadRecord*>(TlsGetValue(g_tls));
}

HINSTANCE GetInstanceHandle() { return g_instance; }
const char* GetAppName() { return g_app_name; }
UINT TaskbarCreatedMessage() { return g_taskbar_created; }
UINT InternalMessage() { return g_internal_message; }

void RegisterWindowClass(const char* name, UINT style, HICON icon, HICON small_icon, HCURSOR cursor,
                         HBRUSH background) {
  // Already registered names return at once; a failed registration leaves false, so a later call
  // tries again.
  if (g_registered_classes[name]) return;
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  // Zero means CS_DBLCLKS, so a class with no style bits at all cannot be asked for.
  wc.style = style ? style : CS_DBLCLKS;
  wc.lpfnWndProc = &CWindow::FrameworkProc;
  wc.hInstance = g_instance;
  wc.hIcon = icon ? icon : LoadIconA(nullptr, IDI_APPLICATION);
  // The small icon falls back to the large one, which falls back to the system application icon.
  wc.hIconSm = small_icon ? small_icon : wc.hIcon;
  wc.hCursor = cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW);
  // The default background is the system button-face brush, which needs no freeing.
  wc.hbrBackground = background ? background : GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = name;
  // Counts attempts, failed ones included, before the call.
  ++g_register_calls;
  if (!RegisterClassExA(&wc)) ThrowCallFailed("RegisterClassExA");
  g_registered_classes[name] = true;
}

int RegisterClassCallCount() { return g_register_calls; }

int CWheelAccumulator::Feed(int delta, int time_ms) {
  if (delta == 0) return 0;
  // The sum starts over after a gap of more than 500 ms (either way) or a change of direction.
  if (std::abs(time_ms - _last_time) > 500 || Sign(delta) != Sign(_last_delta)) _accumulated = 0;
  _accumulated += delta;
  // _last_delta only supplies the sign for the next call.
  _last_delta = delta;
  _last_time = time_ms;
  // Example: deltas 50 and 50 within 500 ms give 50/40 = 1 step with 10 left, then 60/40 = 1 step
  // with 20 left; a single 120 gives 3 steps and nothing left.
  const int steps = _accumulated / 40;
  // Integer division rounds toward zero, so a sum of -30 yields no step and is kept.
  if (steps == 0) return 0;
  _accumulated -= steps * 40;
  // The sign flips: a positive delta yields negative steps.
  return -steps;
}

namespace {
// Casting through short keeps negative coordinates, such as points left of or above the primary
// monitor, negative.
int LoX(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int HiY(LPARAM l) { return static_cast<short>(HIWORD(l)); }
}  // namespace

// Decodes wParam and lParam for each known message and calls its virtual handler; a handler's
// value is the message result only where its case returns it.
LRESULT CWindowPolicy::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CREATE:
      // -1 makes window creation fail.
      return OnCreate(reinterpret_cast<CREATESTRUCTA*>(lp)) ? 0 : -1;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_MOVE:
      OnMove(LoX(lp), HiY(lp));
      return 0;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_ACTIVATE:
      // Only the low word, the activation state, is passed; the high word is dropped.
      OnActivate(LOWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_DEVMODECHANGE:
      OnDevModeChange(reinterpret_cast<const char*>(lp));
      return 0;
    case WM_SETFOCUS:
      OnSetFocus(reinterpret_cast<HWND>(wp));
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(reinterpret_cast<HWND>(wp));
      return 0;
    case WM_ENABLE:
      OnEnable(wp != 0);
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_QUERYENDSESSION:
      // bool handlers map to 1 or 0, so any other nonzero result from Default reaches the caller
      // as 1.
      return OnQueryEndSession(lp) ? 1 : 0;
    case WM_QUERYOPEN:
      return OnQueryOpen() ? 1 : 0;
    case WM_ENDSESSION:
      OnEndSession(wp != 0, lp);
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd(reinterpret_cast<HDC>(wp)) ? 1 : 0;
    case WM_SHOWWINDOW:
      OnShowWindow(wp != 0, static_cast<UINT>(lp));
      return 0;
    case WM_SETTINGCHANGE:
      OnSettingChange(wp, lp);
      return 0;
    case WM_ACTIVATEAPP:
      OnActivateApp(wp != 0, static_cast<DWORD>(lp));
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor(lp) ? 1 : 0;
    case WM_DRAWITEM:
      return OnDrawItem(static_cast<UINT>(wp), reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    case WM_MEASUREITEM:
      return OnMeasureItem(static_cast<UINT>(wp), reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
    case WM_MOUSEMOVE:
      OnMouseMove(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_RBUTTONDBLCLK:
      OnRButtonDblClk(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_MOUSEWHEEL: {
      const int delta = static_cast<short>(HIWORD(wp));
      const ThreadRecord* record = GetThreadRecord();
      // The time comes from the message Dispatch made current; without a thread record, from the
      // thread's last retrieved message.
      const int time = record ? record->current.time : GetMessageTime();
      const int steps = _wheel.Feed(delta, time);
      // OnMouseWheelNotch fires only when whole steps have built up, while OnMouseWheel gets every
      // raw delta.
      if (steps != 0) OnMouseWheelNotch(LOWORD(wp), steps, LoX(lp), HiY(lp));
      OnMouseWheel(LOWORD(wp), delta, LoX(lp), HiY(lp));
      return 0;
    }
    case WM_MOUSEHOVER:
      OnMouseHover();
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_CAPTURECHANGED:
      OnCaptureChanged(reinterpret_cast<HWND>(lp));
      return 0;
    case WM_PARENTNOTIFY:
      OnParentNotify(LOWORD(wp), HIWORD(wp), lp);
      return 0;
    case WM_SIZING:
      return OnSizing(static_cast<UINT>(wp), reinterpret_cast<RECT*>(lp)) ? 1 : 0;
    case WM_MOVING:
      OnMoving(reinterpret_cast<RECT*>(lp));
      return 0;
    case WM_NOTIFY: {
      LRESULT result = 0;
      // A handler that returns true supplies the result itself; false hands the message on.
      if (OnNotify(static_cast<UINT>(wp), reinterpret_cast<NMHDR*>(lp), &result)) return result;
      return Default();
    }
    case WM_DISPLAYCHANGE:
      // LOWORD and HIWORD give width and height unsigned, unlike the coordinate messages.
      OnDisplayChange(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      return 0;
    case WM_NCCREATE:
      // Returning 0 from WM_NCCREATE makes creation fail.
      return OnNcCreate(reinterpret_cast<CREATESTRUCTA*>(lp)) ? 1 : 0;
    case WM_NCDESTROY:
      OnNcDestroy();
      return 0;
    case WM_NCCALCSIZE:
      OnNcCalcSize(wp, lp);
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(LoX(lp), HiY(lp));
    case WM_NCPAINT:
      OnNcPaint();
      return 0;
    case WM_NCACTIVATE:
      return OnNcActivate(wp != 0);
    case WM_NCMOUSEMOVE:
      OnNcMouseMove(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCLBUTTONDOWN:
      OnNcLButtonDown(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCLBUTTONUP:
      OnNcLButtonUp(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCLBUTTONDBLCLK:
      OnNcLButtonDblClk(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCRBUTTONDOWN:
      OnNcRButtonDown(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCRBUTTONUP:
      OnNcRButtonUp(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCRBUTTONDBLCLK:
      OnNcRButtonDblClk(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCMBUTTONDOWN:
      OnNcMButtonDown(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCMBUTTONUP:
      OnNcMButtonUp(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_NCMBUTTONDBLCLK:
      OnNcMButtonDblClk(static_cast<UINT>(wp), LoX(lp), HiY(lp));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wp), static_cast<UINT>(lp));
      return 0;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wp), static_cast<UINT>(lp));
      return 0;
    case WM_CHAR:
      OnChar(static_cast<UINT>(wp), static_cast<UINT>(lp));
      return 0;
    case WM_UNICHAR:
      // The middle argument is always 0 here.
      OnUniChar(static_cast<UINT>(wp), 0, static_cast<UINT>(lp));
      return 0;
    case WM_SYSKEYDOWN:
      OnSysKeyDown(static_cast<UINT>(wp), static_cast<UINT>(lp));
      return 0;
    case WM_SYSKEYUP:
      OnSysKeyUp(static_cast<UINT>(wp), static_cast<UINT>(lp));
      return 0;
    case WM_INITDIALOG:
      return OnInitDialog() ? 1 : 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_SYSCOMMAND:
      OnSysCommand(static_cast<UINT>(wp), lp);
      return 0;
    case WM_TIMER:
      OnTimer(wp);
      return 0;
    case WM_HSCROLL:
      OnHScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_VSCROLL:
      OnVScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_POWERBROADCAST:
      return OnPowerBroadcast(wp, lp);
    case WM_ENTERSIZEMOVE:
      OnEnterSizeMove();
      return 0;
    case WM_EXITSIZEMOVE:
      OnExitSizeMove();
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wp));
      return 0;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lp));
      return 0;
    default:
      break;
  }
  // The message != 0 tests keep message 0 from matching an ID that is still 0 before Initialize.
  if (message != 0 && message == g_taskbar_created) {
    OnTaskbarCreated();
    return 0;
  }
  // Registered messages are not constants, so they are matched after the switch.
  if (message != 0 && message == g_internal_message) return OnInternal(wp, lp);
  // Every message not handled above is handed on unchanged.
  return Default();
}

// Base operations: each hands the message to Default.
bool CWindowPolicy::OnCreate(CREATESTRUCTA*) { return true; }
void CWindowPolicy::OnDestroy() { Default(); }
void CWindowPolicy::OnMove(int, int) { Default(); }
void CWindowPolicy::OnSize(UINT, int, int) { Default(); }
void CWindowPolicy::OnActivate(UINT, HWND) { Default(); }
void CWindowPolicy::OnDevModeChange(const char*) { Default(); }
void CWindowPolicy::OnSetFocus(HWND) { Default(); }
void CWindowPolicy::OnKillFocus(HWND) { Default(); }
void CWindowPolicy::OnEnable(bool) { Default(); }
void CWindowPolicy::OnPaint() { Default(); }
void CWindowPolicy::OnClose() { Default(); }
bool CWindowPolicy::OnQueryEndSession(LPARAM) { return Default() != 0; }
bool CWindowPolicy::OnQueryOpen() { return Default() != 0; }
void CWindowPolicy::OnEndSession(bool, LPARAM) { Default(); }
bool CWindowPolicy::OnEraseBkgnd(HDC) { return Default() != 0; }
void CWindowPolicy::OnShowWindow(bool, UINT) { Default(); }
void CWindowPolicy::OnSettingChange(WPARAM, LPARAM) { Default(); }
void CWindowPolicy::OnActivateApp(bool, DWORD) { Default(); }
bool CWindowPolicy::OnSetCursor(LPARAM) { return Default() != 0; }
LRESULT CWindowPolicy::OnDrawItem(UINT, DRAWITEMSTRUCT*) { return Default(); }
LRESULT CWindowPolicy::OnMeasureItem(UINT, MEASUREITEMSTRUCT*) { return Default(); }
void CWindowPolicy::OnMouseMove(UINT, int, int) { Default(); }
void CWindowPolicy::OnLButtonDown(UINT, int, int) { Default(); }
void CWindowPolicy::OnLButtonUp(UINT, int, int) { Default(); }
void CWindowPolicy::OnLButtonDblClk(UINT, int, int) { Default(); }
void CWindowPolicy::OnRButtonDown(UINT, int, int) { Default(); }
void CWindowPolicy::OnRButtonUp(UINT, int, int) { Default(); }
void CWindowPolicy::OnRButtonDblClk(UINT, int, int) { Default(); }
void CWindowPolicy::OnMouseWheel(UINT, int, int, int) { Default(); }
void CWindowPolicy::OnMouseHover() { Default(); }
void CWindowPolicy::OnMouseLeave() { Default(); }
void CWindowPolicy::OnCaptureChanged(HWND) { Default(); }
void CWindowPolicy::OnParentNotify(UINT, UINT, LPARAM) { Default(); }
bool CWindowPolicy::OnSizing(UINT, RECT*) { return Default() != 0; }
void CWindowPolicy::OnMoving(RECT*) { Default(); }
// Returning false lets WindowProc call Default itself, so the message is handed on once.
bool CWindowPolicy::OnNotify(UINT, NMHDR*, LRESULT*) { return false; }
void CWindowPolicy::OnDisplayChange(UINT, int, int) { Default(); }
bool CWindowPolicy::OnNcCreate(CREATESTRUCTA*) { return Default() != 0; }
void CWindowPolicy::OnNcDestroy() { Default(); }
void CWindowPolicy::OnNcCalcSize(WPARAM, LPARAM) { Default(); }
LRESULT CWindowPolicy::OnNcHitTest(int, int) { return Default(); }
void CWindowPolicy::OnNcPaint() { Default(); }
LRESULT CWindowPolicy::OnNcActivate(bool) { return Default(); }
void CWindowPolicy::OnNcMouseMove(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcLButtonDown(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcLButtonUp(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcLButtonDblClk(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcRButtonDown(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcRButtonUp(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcRButtonDblClk(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcMButtonDown(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcMButtonUp(UINT, int, int) { Default(); }
void CWindowPolicy::OnNcMButtonDblClk(UINT, int, int) { Default(); }
void CWindowPolicy::OnKeyDown(UINT, UINT) { Default(); }
void CWindowPolicy::OnKeyUp(UINT, UINT) { Default(); }
void CWindowPolicy::OnChar(UINT, UINT) { Default(); }
void CWindowPolicy::OnUniChar(UINT, UINT, UINT) { Default(); }
void CWindowPolicy::OnSysKeyDown(UINT, UINT) { Default(); }
void CWindowPolicy::OnSysKeyUp(UINT, UINT) { Default(); }
bool CWindowPolicy::OnInitDialog() { return Default() != 0; }
void CWindowPolicy::OnCommand(UINT, UINT, HWND) { Default(); }
void CWindowPolicy::OnSysCommand(UINT, LPARAM) { Default(); }
void CWindowPolicy::OnTimer(UINT_PTR) { Default(); }
void CWindowPolicy::OnHScroll(UINT, UINT, HWND) { Default(); }
void CWindowPolicy::OnVScroll(UINT, UINT, HWND) { Default(); }
LRESULT CWindowPolicy::OnPowerBroadcast(WPARAM, LPARAM) { return Default(); }
void CWindowPolicy::OnEnterSizeMove() { Default(); }
void CWindowPolicy::OnExitSizeMove() { Default(); }
void CWindowPolicy::OnDropFiles(HDROP) { Default(); }
void CWindowPolicy::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWindowPolicy::OnTaskbarCreated() { Default(); }
// Steps are dropped by default; OnMouseWheel still hands the raw message on.
void CWindowPolicy::OnMouseWheelNotch(UINT, int, int, int) {}
// False reports a reflected item as not handled; OnInternal returns it as 0.
bool CWindowPolicy::OnReflectedDrawItem(DRAWITEMSTRUCT*) { return false; }
bool CWindowPolicy::OnReflectedMeasureItem(MEASUREITEMSTRUCT*) { return false; }

}  // namespace lib::wfc
