// A message-only window that stands in for the manual window: it collects
// every OVEVMusicManual a worker posts (taking each posted request back as
// the window would) and pumps this thread's messages until a condition
// holds; and the screenshots of a program's window taken from this test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DIB.h"
#include "manual/MusicFileThreadRequest.h"
#include "OvWindows.h"

namespace musicmanualtest {

struct Posted {
  WPARAM code = 0;
  LPARAM value = 0;  // the percentage of a progress message
  // The request a result message carried; null for progress.
  std::shared_ptr<ovmusic::CMusicFileThreadRequest> request;
};

class CResultWindow final {
 public:
  CResultWindow();
  ~CResultWindow();
  CResultWindow(const CResultWindow&) = delete;
  CResultWindow& operator=(const CResultWindow&) = delete;

  HWND Handle() const { return _hwnd; }
  // Pumps every message of the thread (ovtest::PumpUntil) until done()
  // holds; false after the limit.
  bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms = 20000);
  // Pumps until a result (not progress) of this kind has arrived.
  bool WaitResult(WPARAM kind, DWORD limit_ms = 20000);
  // Pumps what has already been posted.
  void Drain();

  const std::vector<Posted>& Messages() const { return _posted; }
  std::vector<Posted> Results(WPARAM kind) const;
  std::vector<int> Percentages() const;
  // Messages whose lParam was no live posted request.
  int Refused() const { return _refused; }
  void Clear() { _posted.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

  HWND _hwnd = nullptr;
  UINT _message = 0;
  std::vector<Posted> _posted;
  int _refused = 0;
};

// Keeps the X screen with a window of another process on it as
// build/screens/<name>.png, as every window test's pictures are kept: the
// window is put over the others and painted by its own thread, and the
// picture is taken once the screen shows it painted. False, with the
// reason, when no picture was kept or the window's part of it is blank
// (a handful of colours at most: white, black or a bare background).
bool SaveScreenshot(HWND window, const char* name, std::string* why = nullptr);

// Whether a picture shows a painted window in the rectangle, not a blank
// one (the picture's own pixels, the window's rectangle on the screen).
bool LooksPainted(const lib::wfc::CDIB& picture, const RECT& rect);

template <typename T>
T* As(const Posted& posted) {
  return dynamic_cast<T*>(posted.request.get());
}

}  // namespace musicmanualtest
