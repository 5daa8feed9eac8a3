// Device-context owners and the state saver.
#include "DC.h"

#include "_WindowPolicy.h"

namespace lib::wfc {

int CDC::DrawTextA(const char* text, RECT* rect, UINT format) {
  // Length -1 has the text measured up to its terminator; DT_NOPREFIX shows '&' as itself.
  return ::DrawTextA(_dc, text, -1, rect, format | DT_NOPREFIX);
}

int CDC::DrawTextW(const wchar_t* text, RECT* rect, UINT format) {
  return ::DrawTextW(_dc, text, -1, rect, format | DT_NOPREFIX);
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  const HGDIOBJ previous = ::SelectObject(_dc, object);
  // Both null and HGDI_ERROR count as failure here.
  if (!previous || previous == HGDI_ERROR) ThrowCallFailed("SelectObject");
  return previous;
}

namespace {
HDC MakeMemDC(HDC compatible) {
  const HDC dc = ::CreateCompatibleDC(compatible);
  if (!dc) ThrowCallFailed("CreateCompatibleDC");
  return dc;
}
HDC WindowDC(HWND window) {
  const HDC dc = ::GetDC(window);
  if (!dc) ThrowCallFailed("GetDC");
  return dc;
}
}  // namespace

// A failure throws while the base is being built, so the destructor never runs on a null DC.
CMemDC::CMemDC(HDC compatible) : CDC(MakeMemDC(compatible)) {}
CMemDC::~CMemDC() { ::DeleteDC(_dc); }

CClientDC::CClientDC(HWND window) : CDC(WindowDC(window)), _window(window) {}
CClientDC::~CClientDC() { ::ReleaseDC(_window, _dc); }

// GetWindowDC is not checked here; the destructor releases only a DC it got.
CWindowDC::CWindowDC(HWND window) : CDC(::GetWindowDC(window)), _window(window) {}
CWindowDC::~CWindowDC() {
  if (_dc) ::ReleaseDC(_window, _dc);
}

// When BeginPaint fails the constructor throws, so the destructor and its EndPaint never run.
CPaintDC::CPaintDC(HWND window) : CDC(nullptr), _window(window), _paint() {
  _dc = ::BeginPaint(window, &_paint);
  if (!_dc) ThrowCallFailed("BeginPaint");
}
CPaintDC::~CPaintDC() { ::EndPaint(_window, &_paint); }

void CDCStateSaver::SetBkMode(int mode) {
  const int previous = ::SetBkMode(_dc.Get(), mode);
  // Only the first previous value is kept: SetBkMode(TRANSPARENT) then SetBkMode(OPAQUE) still
  // restores the mode from before both. A failed call, answering 0, keeps nothing.
  if (!_saved_mode && previous != 0) {
    _saved_mode = true;
    _mode = previous;
  }
}

void CDCStateSaver::SetTextColor(COLORREF colour) {
  const COLORREF previous = ::SetTextColor(_dc.Get(), colour);
  if (!_saved_colour && previous != CLR_INVALID) {
    _saved_colour = true;
    _colour = previous;
  }
}

void CDCStateSaver::SelectObject(int slot, HGDIOBJ object) {
  if (slot < 0 || slot >= kSlots) ThrowBadArgument("CDCStateSaver::SelectObject slot", slot);
  const HGDIOBJ previous = _dc.SelectObject(object);
  // A slot keeps the object first replaced in it; later selections there change nothing
  // remembered.
  if (!_objects[slot]) _objects[slot] = previous;
}

void CDCStateSaver::Restore() {
  // Selections go back newest slot first, the opposite order of a typical
  // font-then-bitmap setup.
  for (int slot = kSlots - 1; slot >= 0; --slot) {
    if (_objects[slot]) ::SelectObject(_dc.Get(), _objects[slot]);
    _objects[slot] = nullptr;
  }
  if (_saved_colour) ::SetTextColor(_dc.Get(), _colour);
  if (_saved_mode) ::SetBkMode(_dc.Get(), _mode);
  // Flags and slots are cleared, so the destructor's call after an explicit Restore puts nothing
  // back twice.
  _saved_colour = false;
  _saved_mode = false;
}

}  // namespace lib::wfc
