/*
 * Picks which cell of the picture grid an animation shows and moves it on with the window's tick.
 * Start only arms the run, the first later OnTick fixes the time origin, and AnimationFrameAt maps
 * the time since then to a frame; a redraw happens only when that frame changes. WantsTicks keeps
 * the window's tick coming while the run lasts, and the enabled flag starts and stops it. Mouse
 * events go to the window as reports, and a press never takes the capture.
 */
#include "SkinWindowItemAnimation.h"

namespace ui {

int AnimationFrameAt(DWORD tick, DWORD start_tick, DWORD time, int frames, int start_frame) {
  // A skin that gives no time or no cells shows its first cell still rather
  // than dividing by zero.
  if (time == 0 || frames <= 0) return 0;
  // Unsigned subtraction survives a wrap of the tick count: a start of 0xFFFFFF00 and a tick of
  // 0x100 give 0x200.
  const DWORD elapsed = tick - start_tick;
  const DWORD step = (elapsed / time) % static_cast<DWORD>(frames);
  // With time 100, 4 frames, start_frame 2 and 350 ms elapsed, step is 3 and the frame is (3 + 2)
  // % 4 = 1.
  return static_cast<int>((step + static_cast<DWORD>(start_frame)) % static_cast<DWORD>(frames));
}

CSkinWindowItemAnimation::CSkinWindowItemAnimation(ISkinWindowItemAccessor* accessor, int id,
                                                   AnimationLook look,
                                                   CSkinItemResources* resources)
    : CSkinWindowItem(accessor, id), _look(std::move(look)), _resources(resources) {
  SetBounds(_look.rect.left, _look.rect.top, _look.rect.right, _look.rect.bottom);
}

void CSkinWindowItemAnimation::OnMouseMove(POINT) {
  if (Accessor()) Accessor()->Notify(Id(), kReportMouseMove, 0);
}

bool CSkinWindowItemAnimation::OnLButtonDown(POINT) {
  if (Accessor()) Accessor()->Notify(Id(), kReportPress, 0);
  return false;
}

void CSkinWindowItemAnimation::OnMouseLeave() {
  if (Accessor()) Accessor()->Notify(Id(), kReportMouseLeave, 0);
}

void CSkinWindowItemAnimation::OnTick(DWORD tick) {
  if (!_running) return;
  // Start clears _started, so the origin is the first tick after it.
  if (!_started) {
    _started = true;
    _start_tick = tick;
  }
  const int frame =
      AnimationFrameAt(tick, _start_tick, static_cast<DWORD>(_look.time), Frames(), _start_frame);
  if (frame == _frame) return;
  _frame = frame;
  Redraw();
}

void CSkinWindowItemAnimation::OnEnabledChanged() {
  if (Enabled())
    Start();
  else
    Stop();
  Redraw();
}

void CSkinWindowItemAnimation::Start() {
  _started = false;
  _start_tick = 0;
  // Stop sets _frame to 0, so a run restarted after Stop begins at frame 0.
  _start_frame = _frame;
  _running = true;
  WakeTicks();
}

void CSkinWindowItemAnimation::Stop() {
  _running = false;
  _frame = 0;
  Redraw();
}

RECT CSkinWindowItemAnimation::CellRect(int frame) const {
  // With 3 columns, frame 4 is column 1, row 1. Zero columns put every frame in the first cell.
  const int column = _look.columns > 0 ? frame % _look.columns : 0;
  const int row = _look.columns > 0 ? frame / _look.columns : 0;
  const int left = _look.origin.x + column * Width();
  const int top = _look.origin.y + row * Height();
  return RECT{left, top, left + Width(), top + Height()};
}

}  // namespace ui
