// What skin failures leave while a capture lives: the toolkit logs each one
// ("Skin Load: " and its text) and throws it, and only the program that
// catches it shows its box. Boxes are answered as by CMessageBoxCapture, so
// none waits for a person; the log goes to a file of the capture's own.
// ExpectOneSkinLoadBox checks what a program shows for an ASCII failure
// text.
#pragma once

#include <gtest/gtest.h>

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

// What a program's catch shows for a failure it caught: the one failure
// logged, and one "Skin Load" box with its text.
inline void ExpectOneSkinLoadBox(const CSkinFailureCapture& failures, const std::string& text) {
  EXPECT_EQ(failures.Logged(), std::vector<std::string>{text});
  const std::vector<CapturedBox> boxes = failures.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::wstring(text.begin(), text.end()));
  EXPECT_EQ(boxes[0].caption, L"Skin Load");
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONERROR));
}

}  // namespace ovtest
