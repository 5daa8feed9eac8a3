// Pure arithmetic of the custom scroll bar; see the header.
#include "CustomScrollBarGeometry.h"

#include <algorithm>

namespace ui {
namespace scrollbar {

namespace {

// MulDiv answers -1 for a zero divisor; every caller here wants 0 then.
int Scale(int value, int numerator, int denominator) {
  if (denominator == 0) return 0;
  // MulDiv rounds the 64-bit product to the nearest integer, so Scale(10, 166, 100) gives 17 (16.6
  // rounded), not 16.
  return ::MulDiv(value, numerator, denominator);
}

// Widens the unsigned nPage so that subtracting it from nMax or a range stays signed and cannot
// wrap around.
long long Page(const SCROLLINFO& info) { return static_cast<long long>(info.nPage); }

}  // namespace

int EffectiveArrow(int start, int end, int arrow) {
  const int length = end - start;
  // Example: a bar from 0 to 30 with arrow 17 has 30 <= 34, so each arrow takes 15; with end 40
  // the arrow stays 17.
  return length <= 2 * arrow ? length / 2 : arrow;
}

// Example: start 0, end 200, arrow 17, range 0..99, page 10, min_thumb 8 gives a track from 17
// with length 166. The thumb size is max(MulDiv(10, 166, 100), 8) = 17. At position 45 the offset
// is MulDiv(45, 149, 90) = 75 (74.5 rounded), so the thumb starts at 92.
ThumbLayout LayoutThumb(int start, int end, int arrow, const SCROLLINFO& info, int min_thumb) {
  ThumbLayout layout;
  layout.track_start = start + arrow;
  layout.track_length = std::max(0, end - arrow - layout.track_start);
  layout.thumb_start = layout.track_start;
  const long long range = static_cast<long long>(info.nMax) - info.nMin + 1;
  if (info.nPage != 0) {
    // With a page but an empty or inverted range, the thumb keeps size 0 at the track start.
    if (range < 1) return layout;
    layout.thumb_size =
        std::max(Scale(static_cast<int>(info.nPage), layout.track_length, static_cast<int>(range)),
                 min_thumb);
  } else {
    layout.thumb_size = arrow;
  }
  if (range > 0) {
    const int free = layout.track_length - layout.thumb_size;
    // The number of position steps the free pixels stand for: the range minus one page, or minus
    // one without a page (0..99, page 10 gives 90).
    const int steps = static_cast<int>(range - (info.nPage != 0 ? Page(info) : 1));
    int offset = Scale(info.nPos - info.nMin, free, steps);
    if (offset < 0) offset = 0;
    // Keeps the thumb inside the track. When the thumb is longer than the track, free is negative
    // and the offset becomes 0.
    if (offset >= free) offset = std::max(free, 0);
    layout.thumb_start = layout.track_start + offset;
  }
  return layout;
}

// Arrows are tested first with the effective arrow, so a short bar answers as two arrow halves
// before any thumb layout is made.
int HitTestAlong(int start, int end, int arrow, const SCROLLINFO& info, int min_thumb, int x) {
  const int a = EffectiveArrow(start, end, arrow);
  if (x >= start && x < start + a) return kPartFirstArrow;
  if (x >= end - a && x < end) return kPartSecondArrow;
  const ThumbLayout layout = LayoutThumb(start, end, a, info, min_thumb);
  // A thumb that fills the whole track leaves nothing between the arrows to click.
  if (layout.thumb_size >= layout.track_length) return kPartNone;
  const int thumb_end = layout.thumb_start + layout.thumb_size;
  if (x >= layout.thumb_start && x < thumb_end) return kPartThumb;
  if (x >= start + a && x < layout.thumb_start) return kPartPageBefore;
  if (x >= thumb_end && x < end - a) return kPartPageAfter;
  return kPartNone;
}

int HitTestBar(const RECT& bar, bool vertical, int arrow, const SCROLLINFO& info, int min_thumb,
               POINT point) {
  const int across = vertical ? point.x : point.y;
  const int across_start = vertical ? bar.left : bar.top;
  const int across_end = vertical ? bar.right : bar.bottom;
  // Points beyond the bar's width across it are rejected here, so HitTestAlong only judges the
  // along-bar coordinate.
  if (across < across_start || across >= across_end) return kPartNone;
  if (vertical) return HitTestAlong(bar.top, bar.bottom, arrow, info, min_thumb, point.y);
  return HitTestAlong(bar.left, bar.right, arrow, info, min_thumb, point.x);
}

// Inverse of LayoutThumb: with the example there (thumb at 92, track from 17, 149 free pixels, 90
// positions), moved is 75 and the position is MulDiv(75, 90, 149) = 45. When the span is under 1,
// the raw pixel count is used and then clamped.
int TrackPosFromThumb(const ThumbLayout& layout, int thumb_start, const SCROLLINFO& info) {
  const int moved = thumb_start - layout.track_start;
  const long long span = static_cast<long long>(info.nMax) - info.nMin;
  int pos = moved;
  if (span >= 1) {
    const int positions = static_cast<int>(span - Page(info) + 1);
    pos = Scale(moved, positions, layout.track_length - layout.thumb_size);
  }
  // The request carries an absolute position, like the system bars send.
  pos += info.nMin;
  // The highest position where a whole page still fits: nMax - (page - 1), so 0..99 with page 10
  // gives 90; with page 0 it is nMax.
  const long long last = info.nMax - std::max<long long>(Page(info) - 1, 0);
  if (pos > last) pos = static_cast<int>(last);
  if (pos < info.nMin) pos = info.nMin;
  return pos;
}

int DragThumbStart(const RECT& snap_base, bool vertical, int press_start, int drag_offset,
                   const ThumbLayout& layout, POINT cursor) {
  RECT snap = snap_base;
  if (vertical) {
    InflateRect(&snap, 24, 48);
  } else {
    InflateRect(&snap, 48, 24);
  }
  // InflateRect widens both sides, so a vertical bar's snap area grows 24 across and 48 along. A
  // cursor outside it returns the thumb to where it was pressed.
  if (!PtInRect(&snap, cursor)) return press_start;
  const int along = vertical ? cursor.y : cursor.x;
  const int last = layout.track_start + layout.track_length - layout.thumb_size;
  // Example: track from 17 with length 166 and thumb 17 gives last 166; a cursor at 190 with drag
  // offset 5 gives min(185, 166) = 166.
  return std::max(layout.track_start, std::min(along - drag_offset, last));
}

bool CanScroll(const SCROLLINFO& info) {
  // Example: range 0..99 with page 10 scrolls; page 100 or a range 0..0 does not.
  return Page(info) <= info.nMax && info.nMax > info.nMin && info.nMax != 0;
}

bool IsOperable(int flags, const SCROLLINFO& info) {
  const int both = kFirstArrowDisabled | kSecondArrowDisabled;
  // Disabling both arrows always makes the bar inoperable; otherwise the keep-shown flag makes it
  // operable even when it cannot scroll.
  return (flags & both) != both && ((flags & kKeepShown) != 0 || CanScroll(info));
}

// The order of the steps matters: the range is set first so the page is clamped to the new range,
// and the page is set before the position so the position uses the new page.
int ApplyScrollInfo(SCROLLINFO& bar, const SCROLLINFO& given) {
  if (given.fMask & SIF_RANGE) {
    bar.nMin = given.nMin;
    bar.nMax = given.nMax;
  }
  if (given.fMask & SIF_PAGE) {
    const long long range = static_cast<long long>(bar.nMax) - bar.nMin + 1;
    // Example: range 0..99 holds 100, so a given page of 150 becomes 100.
    bar.nPage = static_cast<UINT>(std::max<long long>(0, std::min(Page(given), range)));
  }
  if (given.fMask & SIF_POS) {
    long long pos = std::max(given.nPos, bar.nMin);
    // Example: range 0..99 with page 10 lets the position go to 90 at most, so 95 becomes 90, and
    // -5 becomes nMin.
    pos = std::min<long long>(pos, static_cast<long long>(bar.nMax) - Page(bar) + 1);
    bar.nPos = static_cast<int>(pos);
  }
  return bar.nPos;
}

int ApplyScrollPos(SCROLLINFO& bar, int pos) {
  // Returns the position from before the clamp, as SetScrollPos answers.
  const int previous = bar.nPos;
  long long clamped = std::max(pos, bar.nMin);
  clamped = std::min<long long>(clamped, static_cast<long long>(bar.nMax) + 1 - Page(bar));
  bar.nPos = static_cast<int>(clamped);
  return previous;
}

bool WantsVisible(const SCROLLINFO& info) {
  // Example: 0..99 with page 10 asks to be shown; a page over nMax, an empty range or an all-zero
  // maximum and page asks to be hidden.
  return Page(info) <= info.nMax && !(info.nPage == 0 && info.nMax == 0) && info.nMax > info.nMin;
}

bool IsValidSize(int arrow, int width) {
  // Example: -2 and 256 pass; 0, -9 and 257 fail.
  const auto fits = [](int v) { return v != 0 && v >= -8 && v <= 256; };
  return fits(arrow) && fits(width);
}

// Example: -2 with a metric of 17 gives 34 pixels; a positive value is taken as pixels.
int ResolveMetric(int value, int metric) { return value < 0 ? -value * metric : value; }

int DefaultMinThumb(DWORD version) {
  if (version & 0x80000000u) return 8;  // Windows 9x
  // Otherwise the low byte of the GetVersion() result, the major version, decides: below 5 gives
  // 8, else 6.
  return (version & 0xFF) < 5 ? 8 : 6;
}

std::vector<PaintPart> LayoutPaint(int start, int end, int arrow, int flags, const SCROLLINFO& info,
                                   int min_thumb) {
  std::vector<PaintPart> parts;
  const bool scrolls = CanScroll(info);
  const bool keep = (flags & kKeepShown) != 0;
  // An arrow is drawn inactive when its flag is set, or when the bar cannot scroll and is not kept
  // shown.
  const bool first_inactive = (flags & kFirstArrowDisabled) || (!scrolls && !keep);
  const bool second_inactive = (flags & kSecondArrowDisabled) || (!scrolls && !keep);
  if (end - start <= 2 * arrow) {
    const int half = (end - start) / 2;
    parts.push_back({kPartFirstArrow, start, start + half, first_inactive});
    // Only an odd length leaves a one-pixel gap: 0..31 with arrow 17 gives halves of 15 and a
    // page-before part from 15 to 16.
    if (end - half > start + half)
      parts.push_back({kPartPageBefore, start + half, end - half, false});
    parts.push_back({kPartSecondArrow, end - half, end, second_inactive});
    return parts;
  }
  parts.push_back({kPartFirstArrow, start, start + arrow, first_inactive});
  const ThumbLayout layout = LayoutThumb(start, end, arrow, info, min_thumb);
  const int track_end = layout.track_start + layout.track_length;
  const int both = kFirstArrowDisabled | kSecondArrowDisabled;
  // A real thumb is drawn only when it has a size, fits in the track, the bar scrolls and not both
  // arrows are disabled.
  if (layout.thumb_size >= 1 && layout.thumb_size < layout.track_length && scrolls &&
      (flags & both) != both) {
    const int thumb_end = layout.thumb_start + layout.thumb_size;
    parts.push_back({kPartPageBefore, layout.track_start, layout.thumb_start, false});
    parts.push_back({kPartPageAfter, thumb_end, track_end, false});
    parts.push_back({kPartThumb, layout.thumb_start, thumb_end, false});
  } else if (keep && !scrolls && layout.track_length > min_thumb) {
    // A kept-shown bar that cannot scroll draws the thumb over the track except its last pixel,
    // which is painted as page after.
    parts.push_back({kPartPageAfter, track_end - 1, track_end, false});
    parts.push_back({kPartThumb, layout.track_start, track_end - 1, false});
  } else {
    // Otherwise the whole track is painted as one page-before part, with no thumb.
    parts.push_back({kPartPageBefore, layout.track_start, track_end, false});
  }
  parts.push_back({kPartSecondArrow, end - arrow, end, second_inactive});
  return parts;
}

}  // namespace scrollbar
}  // namespace ui
