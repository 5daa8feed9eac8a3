// The shipped skin texts with one file missing, in place of the skin text
// source while it lives: a window that loads that file fails as a program
// whose resources lost it would. Header only: the test programs that use it
// link the toolkit; the support library itself does not depend on it.
#pragma once

#include <string>
#include <utility>

#include "SkinSource.h"
#include "StringUtil.h"

namespace ovtest {

class CSkinWithoutFile final : public ui::ISkinTextSource {
 public:
  explicit CSkinWithoutFile(std::string missing)
      : _missing(std::move(missing)),
        _shipped(&ui::CurrentSkinTextSource()),
        _previous(ui::SetSkinTextSource(this)) {}
  ~CSkinWithoutFile() override { ui::SetSkinTextSource(_previous); }
  CSkinWithoutFile(const CSkinWithoutFile&) = delete;
  CSkinWithoutFile& operator=(const CSkinWithoutFile&) = delete;

  bool ReadText(const std::string& name, HMODULE module, ui::SkinTextBytes* out) override {
    if (ToUpper(name) == ToUpper(_missing)) return false;
    return _shipped->ReadText(name, module, out);
  }

 private:
  const std::string _missing;
  ui::ISkinTextSource* const _shipped;   // not owned
  ui::ISkinTextSource* const _previous;  // not owned
};

}  // namespace ovtest
