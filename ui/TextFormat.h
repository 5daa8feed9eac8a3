// The formats the windows give their texts (DrawText flags), by what the
// text is.
#pragma once

#include "OvWindows.h"

namespace ui {

// One line centred both ways: titles, buttons' labels, the frame's own
// texts.
constexpr UINT kCentredFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
// One line centred vertically at the left: a label beside its box or field.
constexpr UINT kLabelFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
// The same flush right: a label before its field, a figure before its unit.
constexpr UINT kRightLabelFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
// A block that breaks at its line ends and at the item's width (a text
// item's own format).
constexpr UINT kBlockFormat = DT_WORDBREAK;
// One line on the item's top edge, at the left, centred or at the right:
// figures laid along a bar.
constexpr UINT kTopLeftFormat = DT_LEFT | DT_SINGLELINE;
constexpr UINT kTopCentredFormat = DT_CENTER | DT_SINGLELINE;
constexpr UINT kTopRightFormat = DT_RIGHT | DT_SINGLELINE;

}  // namespace ui
