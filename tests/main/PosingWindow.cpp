// The test's posing window; see PosingWindow.h.
#include "PosingWindow.h"

#include <dbt.h>

namespace maintest {

// Where the test process runs the window framework, the framework registered
// the class first with its own procedure, which takes the window's user data
// for a framework window: the window is given this procedure before the
// object is bound to it.
CPosingWindow::CPosingWindow(const char* title) : _class(kFrameworkWindowClass, &Proc) {
  _hwnd = CreateWindowExA(0, _class.Name(), title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
  SetWindowLongPtrA(_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CPosingWindow::~CPosingWindow() {
  SetWindowLongPtrA(_hwnd, GWLP_USERDATA, 0);
  DestroyWindow(_hwnd);
}

std::vector<Recorded> CPosingWindow::Of(UINT message) const {
  std::vector<Recorded> out;
  for (const Recorded& m : _messages) {
    if (m.message == message) out.push_back(m);
  }
  return out;
}

LRESULT CALLBACK CPosingWindow::Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<CPosingWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, message, wp, lp);
  Recorded m;
  m.message = message;
  m.wparam = wp;
  m.lparam = lp;
  if (message == WM_DEVICECHANGE && lp) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lp);
    m.record_size = header->dbch_size;
    m.device_type = header->dbch_devicetype;
    if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
      m.unit_mask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lp)->dbcv_unitmask;
    }
  }
  self->_messages.push_back(m);
  if (message == WM_DEVICECHANGE) return TRUE;
  return DefWindowProcA(hwnd, message, wp, lp);
}

}  // namespace maintest
