// What skin failures leave while a capture lives: the toolkit logs each one
// ("Skin Load: " and its text) and throws it, and only the program that
// catches it shows its box. Boxes are answered as by CMessageBoxCapture, so
// none waits for a person; the log goes to a file of the capture's own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "MessageBoxCapture.h"
#include "TestSupport.h"

namespace ovtest {

class CSkinFailureCapture final {
 public:
  explicit CSkinFailureCapture(std::vector<int> answers = {}) : _boxes(std::move(answers)) {}

  // The texts of the failures logged so far, in order.
  std::vector<std::string> Logged() const {
    static const std::string kPrefix = "Skin Load: ";
    std::vector<std::string> texts;
    for (const std::string& message : _log.Errors()) {
      if (message.compare(0, kPrefix.size(), kPrefix) == 0) {
        texts.push_back(message.substr(kPrefix.size()));
      }
    }
    return texts;
  }
  std::vector<CapturedBox> Boxes() const { return _boxes.Boxes(); }

 private:
  CMessageBoxCapture _boxes;
  CLogCapture _log;
};

}  // namespace ovtest
