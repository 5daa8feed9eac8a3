// Reading the skinned scroll bar's section; see the header.
#include "CustomScrollBarInfoItem.h"

#include <cstdlib>

#include "SkinKeySchema.h"

namespace ui {

namespace {

SkinKeySchema Ints(const char* key, size_t count) {
  // One schema entry: the key and `count` integer parameters.
  return {key, std::vector<SkinParamKind>(count, kSkinInt)};
}

const SkinSchemaTable& Schema() {
  // Built once on first use. Image keys take eight integers (four x, y points), thumb sizes take
  // width and height, and thumb parts take the lengths of the first end, the middle and the last
  // end.
  static const SkinSchemaTable table = {
      Ints("ResourceID", 1),        Ints("ButtonSize", 2),     Ints("HorzThumbSize", 2),
      Ints("VertThumbSize", 2),     Ints("HorzThumbPart", 3),  Ints("VertThumbPart", 3),
      Ints("LeftButtonImage", 8),   Ints("TopButtonImage", 8), Ints("RightButtonImage", 8),
      Ints("BottomButtonImage", 8), Ints("HorzThumbImage", 8), Ints("VertThumbImage", 8),
      Ints("HorzPageImage", 4),     Ints("VertPageImage", 4),  Ints("BottomRightImage", 4),
  };
  return table;
}

int Value(const SkinSection& section, const char* key, size_t index) {
  // Does no index check of its own and relies on the schema check in Load; text that is not a
  // number reads as 0.
  return std::atoi(section.GetValues(key)[index].c_str());
}

RECT Rect(const SkinSection& section, const char* key) {
  // Four values read in left, top, right, bottom order.
  return {Value(section, key, 0), Value(section, key, 1), Value(section, key, 2),
          Value(section, key, 3)};
}

}  // namespace

void CCustomScrollBarInfoItem::Load(const SkinSection& section) {
  // Must come before every Value call below, because Value indexes without checking.
  CheckSkinSection(section, Schema());
  _resource_id = Value(section, "ResourceID", 0);
  _button = {Value(section, "ButtonSize", 0), Value(section, "ButtonSize", 1)};
  _corner = Rect(section, "BottomRightImage");
  struct BarKeys {
    const char* first;
    const char* second;
    const char* thumb;
    const char* thumb_size;
    const char* thumb_part;
    const char* page;
  };
  // Index 0 holds the horizontal keys and index 1 the vertical ones, matching the bar index of
  // GetPartRect.
  const BarKeys keys[2] = {
      {"LeftButtonImage", "RightButtonImage", "HorzThumbImage", "HorzThumbSize", "HorzThumbPart",
       "HorzPageImage"},
      {"TopButtonImage", "BottomButtonImage", "VertThumbImage", "VertThumbSize", "VertThumbPart",
       "VertPageImage"},
  };
  for (int bar = 0; bar < 2; ++bar) {
    const BarKeys& k = keys[bar];
    const int w = Value(section, k.thumb_size, 0);
    const int h = Value(section, k.thumb_size, 1);
    const int a = Value(section, k.thumb_part, 0);
    const int b = Value(section, k.thumb_part, 1);
    const int c = Value(section, k.thumb_part, 2);
    const RECT page = Rect(section, k.page);
    // The fourth point of each image key (pressed and hot) is not drawn.
    for (int row = 0; row < kRows; ++row) {
      RECT* parts = _parts[bar][row];
      // Row r reads the point at 2r and 2r+1: normal 0 and 1, hot 2 and 3, pressed 4 and 5.
      const size_t at = static_cast<size_t>(row) * 2;
      const int fx = Value(section, k.first, at), fy = Value(section, k.first, at + 1);
      const int sx = Value(section, k.second, at), sy = Value(section, k.second, at + 1);
      parts[0] = {fx, fy, fx + _button.cx, fy + _button.cy};
      parts[1] = {sx, sy, sx + _button.cx, sy + _button.cy};
      // Both page parts share one source rectangle, and part 4 gets the empty rectangle.
      parts[2] = page;
      parts[3] = page;
      parts[4] = _empty;
      const int x = Value(section, k.thumb, at), y = Value(section, k.thumb, at + 1);
      if (bar == 0) {
        // The horizontal thumb is cut along x: x 0, w 40, a 4, b 32, c 4 gives 0..4, 4..36 and
        // 36..40. The vertical thumb is cut the same way along y using h.
        parts[5] = {x, y, x + a, y + h};
        parts[6] = {x + a, y, x + a + b, y + h};
        parts[7] = {x + w - c, y, x + w, y + h};
      } else {
        parts[5] = {x, y, x + w, y + a};
        parts[6] = {x, y + a, x + w, y + a + b};
        parts[7] = {x, y + h - c, x + w, y + h};
      }
    }
  }
}

const RECT& CCustomScrollBarInfoItem::GetPartRect(int bar, int row, int part) const {
  // The fallback is a member, so the returned reference stays valid as long as the object lives.
  if (bar < 0 || bar > 1 || row < 0 || row >= kRows || part < 0 || part >= kParts) return _empty;
  return _parts[bar][row][part];
}

}  // namespace ui
