// Skinned scroll bars over the engine; see the header.
#include "CustomScrollBar.h"

#include <algorithm>
#include <new>

#include "Log.h"

namespace ui {

namespace {
// SetWindowPos flags that leave size, place, z-order and activation alone, so a call has an effect
// only when SWP_FRAMECHANGED is added.
constexpr UINT kFramePos = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
}

// Runs before the members are destroyed; _bitmap is declared after _dc and so is destroyed first,
// and this puts the DC's first bitmap back before that happens.
CCustomScrollBar::~CCustomScrollBar() {
  if (_dc && _replaced) SelectObject(_dc->Get(), _replaced);
}

// Works in a fixed order: memory DC, the bitmap named by the skin's resource id, selecting it into
// the DC, then the engine's install on the control and the bar sizes. A failure before Install
// leaves the control untouched.
bool CCustomScrollBar::Attach(HWND control) {
  _control = control;
  try {
    // Any exception from building the memory DC is treated as the DC not being created.
    _dc = std::make_unique<lib::wfc::CMemDC>();
  } catch (...) {
    OV_LOG(kLogError, "CreateCompatibleDC()失敗");
    return false;
  }
  // Width and height 0 keep the resource's own size, and LR_CREATEDIBSECTION loads it as a DIB
  // section.
  _bitmap.Reset(static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr),
                                                MAKEINTRESOURCEA(_info.ResourceId()), IMAGE_BITMAP,
                                                0, 0, LR_CREATEDIBSECTION)));
  if (!_bitmap) {
    OV_LOG(kLogError, "スクロールバーのbitmapイメージ読込失敗");
    // A null _dc is what OnCustomDraw checks, so a failed attach draws nothing from the skin.
    _dc.reset();
    return false;
  }
  // The displaced bitmap is kept so the destructor can restore it.
  _replaced = SelectObject(_dc->Get(), _bitmap.Get());
  Install(control);
  // The arrow length comes from the button's cx and the bar thickness from its cy, and the minimum
  // thumb is the smaller of the two. Hot tracking makes the engine report CDIS_HOT, which selects
  // row 1 of the bitmap.
  const SIZE button = _info.ButtonSize();
  SetStyle(control, SB_BOTH, kScrollStyleHotTrack);
  SetSize(control, SB_BOTH, button.cx, button.cy);
  SetMinThumbSize(control, SB_BOTH, std::min(button.cx, button.cy));
  return true;
}

void CCustomScrollBar::Enable(BOOL enable) {
  // Covers both bars. The engine keeps only the arrow-disable bits and repaints only if they
  // change.
  EnableScrollBar(_control, SB_BOTH, enable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}

// The :: calls reach the system's bars, which hold the control's own scroll information. The
// unqualified SetScrollInfo calls below are the engine's static versions, which update its copies
// and show or hide its own bars.
void CCustomScrollBar::Refresh() {
  // Showing the system bars makes the control resize and call back into
  // OnMessage; the guard keeps that from starting another refresh.
  if (_refreshing) return;
  _refreshing = true;
  ::ShowScrollBar(_control, SB_BOTH, TRUE);
  // The masks are set again on each call because they also decide which fields the engine's
  // SetScrollInfo applies below.
  _vert.fMask = SIF_ALL | SIF_TRACKPOS;
  _horz.fMask = SIF_ALL | SIF_TRACKPOS;
  ::GetScrollInfo(_control, SB_VERT, &_vert);
  ::GetScrollInfo(_control, SB_HORZ, &_horz);
  ::ShowScrollBar(_control, SB_BOTH, FALSE);
  // A bar without a page gets an empty range at 0; for example nMin 0, nMax 500, nPage 0 becomes
  // nMax 0, nPos 0.
  for (SCROLLINFO* copy : {&_vert, &_horz}) {
    if (copy->nPage == 0) {
      copy->nMax = 0;
      copy->nPos = 0;
    }
  }
  SetScrollInfo(_control, SB_VERT, &_vert, TRUE);
  SetScrollInfo(_control, SB_HORZ, &_horz, TRUE);
  _refreshing = false;
}

// Moves the bar's copy by the request, clamps it to [nMin, nMax] and stores it. For example nPos
// 10 with nPage 20 and SB_PAGEDOWN gives 30, which nMax 25 cuts to 25.
int CCustomScrollBar::OnScroll(WPARAM request, int bar, SCROLLINFO& copy) {
  int pos = copy.nPos;
  switch (LOWORD(request)) {
    case SB_LINEUP:
      pos -= 1;
      break;
    case SB_LINEDOWN:
      pos += 1;
      break;
    case SB_PAGEUP:
      pos -= static_cast<int>(copy.nPage);
      break;
    case SB_PAGEDOWN:
      pos += static_cast<int>(copy.nPage);
      break;
    case SB_THUMBTRACK:
      // The thumb position is read from HIWORD as a signed 16-bit value.
      pos = static_cast<short>(HIWORD(request));
      break;
    case SB_TOP:
      pos = copy.nMin;
      break;
    case SB_BOTTOM:
      pos = copy.nMax;
      break;
    // Other codes, such as SB_THUMBPOSITION and SB_ENDSCROLL, keep the position but still clamp
    // and store it.
    default:
      break;
  }
  copy.nPos = std::max(copy.nMin, std::min(pos, copy.nMax));
  return SetScrollPos(_control, bar, copy.nPos, TRUE);
}

void CCustomScrollBar::Redraw(bool frame_changed) {
  SetWindowPos(_control, nullptr, 0, 0, 0, 0, kFramePos | (frame_changed ? SWP_FRAMECHANGED : 0));
}

// Ignored while Refresh runs, because Refresh's own show and hide call back here. WM_SIZE reads
// the scroll information again, and input messages only recompute the frame. The range test covers
// the client mouse-button messages and WM_MOUSEWHEEL.
LRESULT CCustomScrollBar::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  (void)lparam;
  if (_refreshing) return 0;
  ::ShowScrollBar(_control, SB_BOTH, FALSE);
  switch (message) {
    case WM_SIZE:
      Refresh();
      Redraw(true);
      break;
    case WM_NOTIFY:
    case WM_KEYDOWN:
      Redraw(true);
      break;
    case WM_HSCROLL:
      OnScroll(wparam, SB_HORZ, _horz);
      break;
    case WM_VSCROLL:
      OnScroll(wparam, SB_VERT, _vert);
      break;
    default:
      if (message >= WM_LBUTTONDOWN && message <= WM_XBUTTONUP) Redraw(true);
      break;
  }
  return 0;
}

// Returning CDRF_SKIPDEFAULT at CDDS_PREPAINT makes the engine send one CDDS_ITEMPREPAINT per part
// instead of drawing its default look. The bitmap row is 0 for normal and disabled parts, 1 for
// hot and 2 for pressed.
LRESULT CCustomScrollBar::OnCustomDraw(const CustomScrollBarDraw* draw) {
  if (!draw) return 0;
  if (draw->stage == CDDS_PREPAINT) return CDRF_SKIPDEFAULT;
  if (draw->stage != CDDS_ITEMPREPAINT || !_dc) return 0;
  const int row = draw->state == CDIS_HOT ? 1 : draw->state == CDIS_SELECTED ? 2 : 0;
  const RECT& to = draw->rect;
  const auto blit = [&](const RECT& dest, const RECT& src) {
    StretchBlt(draw->dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top,
               _dc->Get(), src.left, src.top, src.right - src.left, src.bottom - src.top, SRCCOPY);
  };
  if (draw->bar == SB_BOTH) {
    blit(to, _info.CornerRect());
    return CDRF_SKIPDEFAULT;
  }
  if (draw->bar != SB_HORZ && draw->bar != SB_VERT) return 0;
  const int bar = static_cast<int>(draw->bar);
  // Every part except the thumb (item 5) is a single cut stretched to the part's rectangle.
  if (draw->item != 5) {
    blit(to, _info.GetPartRect(bar, row, static_cast<int>(draw->item)));
    return CDRF_SKIPDEFAULT;
  }
  // The thumb: both ends at their own length, the middle stretched between.
  const RECT& first = _info.GetPartRect(bar, row, 5);
  const RECT& middle = _info.GetPartRect(bar, row, 6);
  const RECT& last = _info.GetPartRect(bar, row, 7);
  // Vertical example: a thumb at 100–160 with end cuts 8 pixels tall gives a at 100–108, z at
  // 152–160 and m at 108–152. When the thumb is shorter than its two ends, m is empty and skipped,
  // and the ends overlap.
  RECT a = to, m = to, z = to;
  if (bar == SB_VERT) {
    a.bottom = a.top + (first.bottom - first.top);
    z.top = z.bottom - (last.bottom - last.top);
    m.top = a.bottom;
    m.bottom = z.top;
  } else {
    a.right = a.left + (first.right - first.left);
    z.left = z.right - (last.right - last.left);
    m.left = a.right;
    m.right = z.left;
  }
  blit(a, first);
  if (m.bottom > m.top && m.right > m.left) blit(m, middle);
  blit(z, last);
  return CDRF_SKIPDEFAULT;
}

std::unique_ptr<CCustomScrollBar> CreateCustomScrollBar(const SkinDefinition& skin,
                                                        const std::string& section) {
  std::unique_ptr<CCustomScrollBar> bar;
  try {
    bar = std::make_unique<CCustomScrollBar>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // A missing or broken section throws from here, as the header says; only allocation failure
  // returns null.
  bar->Info().Load(skin.GetSection(section));
  return bar;
}

}  // namespace ui
