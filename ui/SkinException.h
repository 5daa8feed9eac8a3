// The one exception of the skin layer and the one way to raise it: every
// skin failure is logged and thrown with its text. The toolkit never tells
// the user: the program that catches the failure shows its "Skin Load" box,
// once. Safe on any thread.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace ui {

class CSkinWindowException : public std::runtime_error {
 public:
  explicit CSkinWindowException(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] void ThrowSkinException(const std::string& text);

// The "Skin Load" box with a skin failure's text, through the framework's
// replaceable handler; nothing for any other exception. For the program,
// where it catches the failure; never while holding the picture cache's
// lock (the box waits for the user).
void ShowSkinLoadBox(const std::exception& failure);

}  // namespace ui
