// Binding of window objects to their handles and the dispatch barrier.
#include "Window.h"

#include <algorithm>

#include "Log.h"
#include "MessageBox.h"
#include "Placement.h"

namespace lib::wfc {

namespace {

// Saves the thread's current message, makes this one current and puts the
// saved one back afterwards, also when a handler throws.
class CDispatchScope final {
 public:
  // A thread without a record (InitThread not run) dispatches without tracking, and Default then
  // hands nothing on.
  CDispatchScope(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) : _record(GetThreadRecord()) {
    if (!_record) return;
    _saved = _record->current;
    ++_record->depth;
    // Nesting matters: a handler that sends a message to a window of its own thread re-enters
    // here, and the outer message comes back afterwards, so OnActivate's Default after its
    // SendMessageA still hands on WM_ACTIVATE.
    _record->current = {hwnd, message, wp, lp, GetMessageTime(), GetMessagePos(), 0};
  }
  ~CDispatchScope() {
    if (!_record) return;
    _record->current = _saved;
    --_record->depth;
  }
  CDispatchScope(const CDispatchScope&) = delete;
  CDispatchScope& operator=(const CDispatchScope&) = delete;

 private:
  ThreadRecord* _record;
  CurrentMessage _saved;
};

}  // namespace

CWindow::~CWindow() {
  // The window normally went first; a window still alive must no longer
  // reach this object.
  if (_hwnd && IsWindow(_hwnd)) Detach();
}

LRESULT CALLBACK CWindow::FrameworkProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NCCREATE) {
    // Messages before WM_NCCREATE find no object and go to DefWindowProcA; from here on the
    // user-data slot holds the object that Create passed as the creation parameter.
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  } else if (message == WM_INITDIALOG) {
    // For a dialog, the object comes as the WM_INITDIALOG parameter.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, lp);
  }
  auto* self = reinterpret_cast<CWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, message, wp, lp);
  // A window made through Create learns its handle from its first message with an object, before
  // CreateWindowExA returns.
  if (!self->_hwnd) self->_hwnd = hwnd;
  return self->Dispatch(hwnd, message, wp, lp);
}

LRESULT CWindow::Dispatch(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  try {
    // The scope ends before any catch block runs, so the saved message is back even when a handler
    // throws.
    CDispatchScope scope(hwnd, message, wp, lp);
    if (message == WM_INITDIALOG) CenterWindow(nullptr);
    if (message == WM_DESTROY) EnableIME(true);
    result = WindowProc(message, wp, lp);
  } catch (const std::exception& e) {
    LogEscapedException(e.what());
    // No exception crosses into the system; -1 from WM_CREATE makes CreateWindowExA fail, which
    // Create turns into CCallFailed.
    result = message == WM_CREATE ? -1 : 0;
  } catch (...) {
    LogEscapedException("unknown exception");
    result = message == WM_CREATE ? -1 : 0;
  }
  // Detaching after the handler, also after a throw, leaves no object in the slot once the window
  // is gone.
  if (message == WM_NCDESTROY) Detach();
  return result;
}

HWND CWindow::Create(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu) {
  // `this` rides along as the creation parameter that FrameworkProc stores at WM_NCCREATE; a null
  // class name takes kDefaultWindowClass.
  const HWND hwnd =
      CreateWindowExA(ex_style, class_name ? class_name : kDefaultWindowClass, title, style, x, y,
                      width, height, parent, menu, GetInstanceHandle(), this);
  if (!hwnd) ThrowCallFailed("CreateWindowExA");
  return hwnd;
}

HWND CWindow::Create(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                     int y, int width, int height) {
  return Create(ex_style, class_name, title, style, x, y, width, height, nullptr, nullptr);
}

LRESULT CALLBACK CWindow::FrameworkProcW(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  // Only attached windows get here: the object is bound already.
  auto* self = reinterpret_cast<CWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wp, lp);
  return self->Dispatch(hwnd, message, wp, lp);
}

void CWindow::Attach(HWND hwnd) { Bind(hwnd, false); }

void CWindow::AttachWide(HWND hwnd) { Bind(hwnd, true); }

CWindow* CWindow::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  // Read with the width it was set with: the other width gives a thunk.
  const bool narrow =
      GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&FrameworkProc);
  const bool wide =
      GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&FrameworkProcW);
  if (!narrow && !wide) return nullptr;
  // Only the procedure reads depend on width; the user-data value is the same either way.
  return reinterpret_cast<CWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void CWindow::Bind(HWND hwnd, bool wide) {
  // The framework procedure finds one object per window: one bound already
  // goes below this one rather than being cut off.
  _below = FromHandle(hwnd);
  // Example: attaching B to a window that A already holds puts B above A; the framework procedure
  // then reaches B, and B's Default reaches A.
  if (_below) _below->_above = this;
  _wide = wide;
  if (wide) {
    _previous_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    // User data is set before the procedure is swapped, so the first message through the framework
    // procedure finds this object.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkProcW));
  } else {
    _previous_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkProc));
  }
  _hwnd = hwnd;
}

HWND CWindow::Detach() {
  EnableIME(true);
  // Not the top: the window's procedure and user data still name the top object, so only the links
  // change; if this was the bottom, the object above takes over its original procedure.
  if (_above) {
    // From the middle: the object above now hands on to what this one did.
    _above->_previous_proc = _previous_proc;
    _above->_below = _below;
    if (_below) _below->_above = _above;
  } else if (_hwnd) {
    if (_previous_proc) {
      if (_wide)
        SetWindowLongPtrW(_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(_previous_proc));
      else
        SetWindowLongPtrA(_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(_previous_proc));
    }
    // The object below, if any, becomes the top one the framework procedure finds; with none the
    // slot is cleared.
    SetWindowLongPtrA(_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(_below));
    if (_below) _below->_above = nullptr;
  }
  _above = nullptr;
  _below = nullptr;
  _previous_proc = nullptr;
  _wide = false;
  const HWND hwnd = _hwnd;
  _hwnd = nullptr;
  return hwnd;
}

HWND CWindow::GetTopLevelParent() { return GetTopLevelWindow(_hwnd); }

LRESULT CWindow::Default() {
  if (!_hwnd) return 0;
  const ThreadRecord* record = GetThreadRecord();
  if (!record) return 0;
  // Hands on whatever message the innermost CDispatchScope of this thread made current.
  const CurrentMessage& m = record->current;
  return CallPreviousProc(m.message, m.wparam, m.lparam);
}

LRESULT CWindow::CallPreviousProc(UINT message, WPARAM wp, LPARAM lp) {
  if (!_hwnd) return 0;
  // An object below gets the message through Dispatch, with its own scope, so its Default in turn
  // reaches the next one down; only the bottom object calls the saved procedure, with its own
  // width.
  if (_below) return _below->Dispatch(_hwnd, message, wp, lp);
  if (_wide) {
    if (_previous_proc) return CallWindowProcW(_previous_proc, _hwnd, message, wp, lp);
    return DefWindowProcW(_hwnd, message, wp, lp);
  }
  if (_previous_proc) return CallWindowProcA(_previous_proc, _hwnd, message, wp, lp);
  return DefWindowProcA(_hwnd, message, wp, lp);
}

void CWindow::OnActivate(UINT state, HWND other) {
  // Command 3 of OnInternal keeps the frames of this window and its linked windows in step.
  ActivationSync sync = {state != WA_INACTIVE, other};
  ::SendMessageA(_hwnd, InternalMessage(), 3, reinterpret_cast<LPARAM>(&sync));
  Default();
}

void CWindow::OnEnable(bool enabled) {
  ::SendMessageA(_hwnd, InternalMessage(), 4, enabled);
  Default();
}

LRESULT CWindow::OnInternal(WPARAM command, LPARAM argument) {
  // Commands: 0 a reflected draw or measure message, 1 and 2 link and unlink a window, 3 from
  // OnActivate, 4 from OnEnable; unknown commands return 0.
  switch (command) {
    case 0: {
      const auto* inner = reinterpret_cast<const ReflectedMessage*>(argument);
      if (inner->message == WM_DRAWITEM)
        return OnReflectedDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(inner->lparam));
      if (inner->message == WM_MEASUREITEM)
        return OnReflectedMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(inner->lparam));
      return 0;
    }
    case 1:
      // Linking the same window twice adds it twice; command 2 removes one copy.
      _linked.push_back(reinterpret_cast<HWND>(argument));
      return 0;
    case 2: {
      const auto it = std::find(_linked.begin(), _linked.end(), reinterpret_cast<HWND>(argument));
      if (it != _linked.end()) _linked.erase(it);
      return 0;
    }
    case 3: {
      const auto* sync = reinterpret_cast<const ActivationSync*>(argument);
      std::vector<HWND> all = _linked;
      all.push_back(_hwnd);
      // Example: activation moving from this window to a linked one keeps every frame active
      // (TRUE); moving to an outside window sends each of them the new state.
      const bool among = std::find(all.begin(), all.end(), sync->other) != all.end();
      for (const HWND w : all) ::SendMessageA(w, WM_NCACTIVATE, among ? TRUE : sync->active, 0);
      return 0;
    }
    case 4:
      // Only linked windows follow here; this window's own enabling is left to Default.
      for (const HWND w : _linked) ::EnableWindow(w, argument != 0);
      return 0;
    default:
      return 0;
  }
}

std::string CWindow::GetWindowTextA() const {
  // The length is an upper bound; the +1 gives room for the terminator, and the resize keeps only
  // what was copied.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(_hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(_hwnd, &text[0], (int)text.size())));
  return text;
}

std::wstring CWindow::GetWindowTextW() const {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(_hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(_hwnd, &text[0], (int)text.size())));
  return text;
}

int CWindow::MessageBox(const char* text, UINT type) {
  return lib::wfc::MessageBox(_hwnd, text, type);
}

void CWindow::CenterWindow(HWND other) { lib::wfc::CenterWindow(_hwnd, other); }

void CWindow::EnableIME(bool enable) {
  if (!IsWindow(_hwnd)) return;
  if (!enable) {
    // The context is saved only once, so disabling twice cannot lose it to the null a second call
    // would return.
    if (!_saved_ime) _saved_ime = ImmAssociateContext(_hwnd, nullptr);
  } else if (_saved_ime) {
    ImmAssociateContext(_hwnd, _saved_ime);
    _saved_ime = nullptr;
  }
}

bool PostCommand(HWND window, UINT id) {
  // High word 1 is the notification code; lParam 0 names no control.
  return ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 1), 0) != FALSE;
}

HWND CreatePlainWindowA(DWORD ex_style, const char* class_name, const char* title, DWORD style,
                        int x, int y, int w, int h, HWND parent, UINT_PTR id) {
  // No creation parameter: in a framework class such a window finds no object and runs on
  // DefWindowProcA.
  const HWND hwnd = CreateWindowExA(ex_style, class_name, title, style, x, y, w, h, parent,
                                    reinterpret_cast<HMENU>(id), GetInstanceHandle(), nullptr);
  if (!hwnd) ThrowCallFailed("CreateWindowExA");
  return hwnd;
}

HWND CreatePlainWindowW(DWORD ex_style, const wchar_t* class_name, const wchar_t* title,
                        DWORD style, int x, int y, int w, int h, HWND parent, UINT_PTR id) {
  const HWND hwnd = CreateWindowExW(ex_style, class_name, title, style, x, y, w, h, parent,
                                    reinterpret_cast<HMENU>(id), GetInstanceHandle(), nullptr);
  if (!hwnd) ThrowCallFailed("CreateWindowExW");
  return hwnd;
}

}  // namespace lib::wfc
