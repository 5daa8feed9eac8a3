// The scroll bars' test skin (ScrollBarTestSkin.txt beside this file, kept
// in git with LF) parsed as the programs read a skin. Header only: the test
// programs that use it link the toolkit and name the file's Windows path as
// OV_SCROLL_TEST_SKIN; the support library itself does not depend on the
// toolkit.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "SkinParser.h"

namespace ovtest {

// The parse error, if any, goes to *error.
inline ui::SkinDefinition LoadScrollBarTestSkin(std::string* error = nullptr) {
  std::ifstream file(OV_SCROLL_TEST_SKIN, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  // The skin reader splits at CR LF.
  std::string bytes;
  for (char c : read.str()) {
    if (c == '\r') continue;
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  ui::SkinDefinition definition;
  ui::SkinParseOutput output;
  const std::string parsed = ui::ParseSkinLines(
      "ScrollBarTestSkin.txt", ui::SplitSkinLines(bytes, false), &definition, &output);
  if (error) *error = parsed;
  return definition;
}

}  // namespace ovtest
