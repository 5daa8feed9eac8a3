/*
 * Logs each skin failure's text before throwing it as CSkinWindowException, and shows the error
 * box only when a caught exception is of that type.
 */
#include "SkinException.h"

#include "Log.h"
#include "MessageBox.h"

namespace ui {

namespace {

const char kCaption[] = "Skin Load";

}  // namespace

void ShowSkinLoadBox(const std::exception& failure) {
  if (!dynamic_cast<const CSkinWindowException*>(&failure)) return;
  lib::wfc::MessageBox(nullptr, failure.what(), kCaption, MB_ICONERROR);
}

void ThrowSkinException(const std::string& text) {
  OV_LOG(kLogError, "Skin Load: %s", text.c_str());
  throw CSkinWindowException(text);
}

}  // namespace ui
