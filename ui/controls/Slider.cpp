/*
 * Builds a skinned slider item from a skin section and runs it. Checked validates the keys a
 * layout needs, Load reads the picture sets and acquires their images, and the mouse handlers move
 * a fraction of the track that Report turns into values for the window. The thumb and the second
 * marker are kept as fractions, and every conversion goes through the SliderMath functions.
 * Drawing and hit tests use only _sets[0], the horizontal set.
 */
#include "Slider.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "DIB.h"
#include "SkinItemResources.h"
#include "SkinKeySchema.h"
#include "SkinValues.h"

namespace ui {

namespace {

// A plain key holds two integers; a picture key holds a name and the x and y of its cut-out.
const std::vector<SkinParamKind> kPair = {kSkinInt, kSkinInt};
const std::vector<SkinParamKind> kPicture = {kSkinText, kSkinInt, kSkinInt};

// The key names of one set in the order they are tested.
const char* const kSetKeys[] = {
    "Position",     "Size",      "MinImage",         "MaxImage",
    "DisableImage", "ThumbSize", "NormalThumbImage", "DisableThumbImage",
    "HotThumbImage"};

struct SetName {
  int index;  // 0 horizontal, 1 vertical
  const char* suffix;
};

// The sets a layout fills, horizontal first, with the suffix of their keys.
std::vector<SetName> SetsOf(int layout) {
  // An unknown layout yields no sets, so only ToolTipText is checked and both sets keep their
  // empty defaults.
  switch (layout) {
    case kSliderLayoutVertical:
      return {{1, ""}};
    case kSliderLayoutHorizontal:
      return {{0, ""}};
    case kSliderLayoutBoth:
      return {{0, ".h"}, {1, ".v"}};
    default:
      return {};
  }
}

// Every key whose name contains "Image" is checked as a picture. For kSliderLayoutBoth that is
// nine keys with ".h", nine with ".v" and ToolTipText, 19 entries. The section is returned
// unchanged so the constructor can check and load in one expression.
const SkinSection& Checked(const SkinSection& section, int layout) {
  SkinSchemaTable table;
  for (const SetName& set : SetsOf(layout))
    for (const char* key : kSetKeys) {
      const std::string name = std::string(key) + set.suffix;
      const bool picture = std::string(key).find("Image") != std::string::npos;
      table.push_back({name, picture ? kPicture : kPair});
    }
  table.push_back({"ToolTipText", {kSkinText}});
  CheckSkinSection(section, table);
  return section;
}

// The cut-out is the given x and y plus the caller's size: with Size 100 8 and a picture at 10 20,
// the rectangle runs from 10,20 to 110,28.
SkinItemPicture PictureAt(const SkinSection& section, const std::string& key, POINT size) {
  SkinItemPicture picture;
  picture.name = section.GetValues(key).at(0);
  const int x = IntFromValues(section, key, 1);
  const int y = IntFromValues(section, key, 2);
  picture.rect = RECT{x, y, x + size.x, y + size.y};
  return picture;
}

// Blits the part of the piece's cut-out under the item rectangle `r`.
void BlitPiece(lib::wfc::CDIB& back, POINT origin, const SkinItemPicture& piece, const RECT& r) {
  // The same offset r.left is added to the cut-out, so item column p always shows picture column
  // p. An empty span, as when the position sits at an end, draws nothing.
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0 || !piece.IsSet()) return;
  CItemPicture source(piece.name);
  if (!source.Get()) return;
  back.BlitKeyed(origin.x + r.left, origin.y + r.top, width, height, *source.Get(),
                 piece.rect.left + r.left, piece.rect.top + r.top, lib::wfc::kMagenta);
}

}  // namespace

CSkinWindowItemSlider::CSkinWindowItemSlider(ISkinWindowItemAccessor* accessor, int id,
                                             const SkinSection& section,
                                             CSkinItemResources* resources, int layout)
    : CSkinWindowItem(accessor, id), _layout(layout) {
  Load(Checked(section, layout), resources);
}

void CSkinWindowItemSlider::Load(const SkinSection& section, CSkinItemResources* resources) {
  for (const SetName& name : SetsOf(_layout)) {
    const std::string s = name.suffix;
    SliderSet& set = _sets[name.index];
    set.rect = RectFromPositionSize(section, "Position" + s, "Size" + s);
    const POINT size = PointFromValues(section, "Size" + s);
    const POINT thumb = PointFromValues(section, "ThumbSize" + s);
    set.pictures[kSliderMax] = PictureAt(section, "MaxImage" + s, size);
    set.pictures[kSliderMin] = PictureAt(section, "MinImage" + s, size);
    // MaxImageSecond is optional and not in the schema, so it is checked on its own. Without it
    // the second marker reuses the MaxImage picture.
    if (section.Has("MaxImageSecond" + s)) {
      CheckSkinKeyIfPresent(section, {"MaxImageSecond" + s, kPicture});
      set.pictures[kSliderMaxSecond] = PictureAt(section, "MaxImageSecond" + s, size);
    } else {
      set.pictures[kSliderMaxSecond] = set.pictures[kSliderMax];
    }
    set.pictures[kSliderDisabled] = PictureAt(section, "DisableImage" + s, size);
    set.pictures[kSliderThumb] = PictureAt(section, "NormalThumbImage" + s, thumb);
    set.pictures[kSliderThumbDisabled] = PictureAt(section, "DisableThumbImage" + s, thumb);
    set.pictures[kSliderThumbHot] = PictureAt(section, "HotThumbImage" + s, thumb);
  }
  _tooltip = section.GetValues("ToolTipText").at(0);
  // Pictures of both sets are acquired; slots a layout left empty are skipped through IsSet.
  if (resources)
    for (const SliderSet& set : _sets)
      for (const SkinItemPicture& picture : set.pictures)
        if (picture.IsSet()) resources->Acquire(picture.name);
  const RECT& r = _sets[0].rect;
  SetBounds(r.left, r.top, r.right, r.bottom);
}

RECT CSkinWindowItemSlider::ThumbRect() const {
  const SliderSet& set = _sets[0];
  const int width = set.pictures[kSliderMax].Width();
  const int height = set.pictures[kSliderMax].Height();
  const int thumb = set.pictures[kSliderThumb].Width();
  // The thumb travels over the track less its own width, so at fraction 1 it ends flush. With a
  // track of 100, a thumb of 10 and position 0.5, left is Round(45) = 45, giving 45 to 55.
  const int left = SliderPixelOffset(_range, _position, width - thumb);
  return RECT{left, 0, left + thumb, height};
}

void CSkinWindowItemSlider::Report(int code) {
  const int value = SliderValueOfFraction(_range, _position);
  // Moves are sent only when the rounded value changes, so sub-step motion stays quiet. Releases
  // always reach the window.
  if (code == kSliderReportMoved && value == _last_reported) return;
  _last_reported = value;
  if (Accessor()) Accessor()->Notify(Id(), code, value);
}

INT_PTR CSkinWindowItemSlider::OnNotify(int code, INT_PTR value, INT_PTR extra) {
  switch (code) {
    case kSliderGetMinimum:
      return _range.minimum;
    case kSliderGetMaximum:
      return _range.maximum;
    case kSliderSetMinimum:
      // Bounds and step arrive in `extra`. The stored fractions are not rescaled: at position 0.5,
      // raising the maximum from 100 to 200 turns the reported 50 into 100.
      _range.minimum = static_cast<int>(extra);
      return 0;
    case kSliderSetMaximum:
      _range.maximum = static_cast<int>(extra);
      return 0;
    case kSliderSetStep:
      _range.step = std::max(static_cast<int>(extra), 1);
      return 0;
    case kSliderGetValue:
      return SliderValueOfFraction(_range, value == 1 ? _second : _position);
    case kSliderSetValue: {
      // The user's hand wins over the program while the thumb is held.
      if (_dragging) return 0;
      const double fraction = SliderFractionOfValue(_range, static_cast<int>(extra));
      double& target = value == 1 ? _second : _position;
      if (fraction != target) {
        target = fraction;
        // A later press on this value is no change to report.
        if (value != 1) _last_reported = SliderValueOfFraction(_range, fraction);
        Redraw();
      }
      return 0;
    }
    default:
      return CSkinWindowItem::OnNotify(code, value, extra);
  }
}

bool CSkinWindowItemSlider::MoveTo(POINT pt) {
  // Maps the pointer over the item's width rather than the track picture's. The result is already
  // stepped, so an equal fraction means no visible change.
  const double fraction =
      SliderFractionAtPoint(_range, pt.x, Width(), _sets[0].pictures[kSliderThumb].Width());
  if (fraction == _position) return false;
  _position = fraction;
  return true;
}

bool CSkinWindowItemSlider::OnLButtonDown(POINT pt) {
  if (!IsEnabled() || _dragging) return false;
  _dragging = true;
  // MoveTo's answer is not needed here, because Report drops a move whose value matches the last
  // one sent.
  MoveTo(pt);
  Report(kSliderReportMoved);
  Redraw();
  return true;
}

void CSkinWindowItemSlider::OnMouseMove(POINT pt) {
  if (!IsEnabled()) return;
  if (_dragging) {
    if (MoveTo(pt)) {
      Report(kSliderReportMoved);
      Redraw();
    }
    return;
  }
  // Outside a drag only the thumb's hot state is tracked, with a redraw just when it flips.
  const RECT thumb = ThumbRect();
  const bool hot = PtInRect(&thumb, pt) != 0;
  if (hot == _hot) return;
  _hot = hot;
  Redraw();
}

void CSkinWindowItemSlider::OnLButtonUp(POINT pt) {
  if (!IsEnabled() || !_dragging) return;
  _dragging = false;
  // The final point is applied before Released, so the window gets the value where the button came
  // up.
  MoveTo(pt);
  Report(kSliderReportReleased);
  Redraw();
}

void CSkinWindowItemSlider::OnLButtonCancel(POINT) {
  // The capture was taken away: the thumb stays where the last move put
  // it, and the window still hears that the drag is over.
  if (!_dragging) return;
  _dragging = false;
  _hot = false;
  Report(kSliderReportReleased);
  Redraw();
}

void CSkinWindowItemSlider::OnMouseLeave() {
  if (!IsEnabled()) return;
  // During a drag the thumb stays hot even though the pointer has left the item.
  _hot = _dragging;
  Redraw();
}

bool CSkinWindowItemSlider::OnSetCursor(POINT pt) {
  const RECT thumb = ThumbRect();
  // Only the thumb of an enabled, visible slider gets this cursor; elsewhere the base item
  // decides.
  if (IsEnabled() && IsVisible() && PtInRect(&thumb, pt)) {
    ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));
    return true;
  }
  return CSkinWindowItem::OnSetCursor(pt);
}

void CSkinWindowItemSlider::OnEnabledChanged() {
  if (!IsEnabled()) {
    // Disabling mid-drag ends the drag through the cancel path, so the window still receives
    // Released.
    if (_dragging) OnLButtonCancel(POINT{-1, -1});
    _hot = false;
  }
  Redraw();
}

void CSkinWindowItemSlider::Draw() {
  lib::wfc::CDIB* back = Accessor() ? Accessor()->GetBackBuffer() : nullptr;
  if (!back) return;
  const SliderSet& set = _sets[0];
  const bool enabled = IsEnabled();
  // A disabled slider draws all three track layers from the one DisableImage picture.
  const SkinItemPicture& a = set.pictures[enabled ? kSliderMax : kSliderDisabled];
  const SkinItemPicture& b = set.pictures[enabled ? kSliderMaxSecond : kSliderDisabled];
  const SkinItemPicture& c = set.pictures[enabled ? kSliderMin : kSliderDisabled];
  const SkinItemPicture& thumb =
      set.pictures[!enabled ? kSliderThumbDisabled : (_hot ? kSliderThumbHot : kSliderThumb)];
  const int length = a.Width();
  const int height = a.Height();
  const int p1 = SliderPixelOffset(_range, _position, length);
  const int p2 = SliderPixelOffset(_range, _second, length);
  const POINT origin = {X(), Y()};
  // Layers in order: MaxImage up to the position, MinImage from there to the end, then
  // MaxImageSecond up to the second marker over both. With length 100, position 0.3 and second
  // 0.6, that is columns 0–30, 30–100, then 0–60.
  BlitPiece(*back, origin, a, RECT{0, 0, p1, height});
  BlitPiece(*back, origin, c, RECT{p1, 0, length, height});
  BlitPiece(*back, origin, b, RECT{0, 0, p2, height});
  // Uses the same ThumbRect as the hit tests, so the thumb reacts where it is drawn; its cut-out
  // is copied whole.
  const RECT at = ThumbRect();
  if (!thumb.IsSet()) return;
  CItemPicture source(thumb.name);
  if (!source.Get()) return;
  back->BlitKeyed(origin.x + at.left, origin.y + at.top, thumb.Width(), thumb.Height(),
                  *source.Get(), thumb.rect.left, thumb.rect.top, lib::wfc::kMagenta);
}

CSkinWindowItem* CreateSlider(CSkinWindow* window, int id, const SkinSection& section, int layout) {
  // The window serves as the item's accessor and its resource source, and AddItem takes ownership
  // of the item.
  return window->AddItem(std::make_unique<CSkinWindowItemSlider>(
      window, id, section, window->GetItemResourceObject(), layout));
}

}  // namespace ui
