// The version box; see AboutBox.h.
#include "shell/AboutBox.h"

#include "Log.h"

namespace shell {

namespace {

// The box ends through this flag rather than EndDialog: it is a modeless
// dialog run by our own loop, so that the loop's filters keep working.
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id != IDOK && id != IDCANCEL) return FALSE;
      auto* ended = reinterpret_cast<bool*>(GetWindowLongPtrA(dialog, DWLP_USER));
      if (ended) *ended = true;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Disables the owner for the box's life, as a modal dialog does, and gives
// it back before the box goes so that activation returns to it.
class COwnerDisabled final {
 public:
  explicit COwnerDisabled(HWND owner)
      : _owner(owner), _was_enabled(owner && IsWindowEnabled(owner)) {
    if (_was_enabled) EnableWindow(_owner, FALSE);
  }
  ~COwnerDisabled() {
    if (_was_enabled) EnableWindow(_owner, TRUE);
  }
  COwnerDisabled(const COwnerDisabled&) = delete;
  COwnerDisabled& operator=(const COwnerDisabled&) = delete;

 private:
  HWND _owner;  // not owned
  bool _was_enabled;
};

}  // namespace

bool ShowAboutBox(HINSTANCE instance, int dialog, HWND owner, CMessageLoop loop) {
  bool ended = false;
  const HWND box = CreateDialogParamA(instance, MAKEINTRESOURCEA(dialog), owner, &AboutProc,
                                      reinterpret_cast<LPARAM>(&ended));
  if (!box) {
    OV_LOG(kLogError, "バージョン情報の表示失敗[ERR:0x%08X]",
           static_cast<unsigned>(GetLastError()));
    return false;
  }
  {
    const COwnerDisabled disabled(owner);
    ShowWindow(box, SW_SHOW);
    loop.AddFilter([box](MSG& msg) { return IsDialogMessageA(box, &msg) != 0; });
    loop.RunUntil([&ended, box] { return ended || !IsWindow(box); });
  }
  if (IsWindow(box)) DestroyWindow(box);
  return true;
}

}  // namespace shell
