// Another program's post to a window, as any process on the desktop may
// make it: registers the named message and posts it once.
//
//   main_test_poster <window> <message name> <wParam> <lParam>
//
// The window and both parameters are hexadecimal. Exit code: 0 posted, 1 a
// bad command line, 2 the post failed.
#include "OvWindows.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool ParseHex(const char* text, unsigned long long* value) {
  char* end = nullptr;
  *value = strtoull(text, &end, 16);
  return end && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long window = 0;
  unsigned long long wparam = 0;
  unsigned long long lparam = 0;
  if (argc != 5 || !ParseHex(argv[1], &window) || !ParseHex(argv[3], &wparam) ||
      !ParseHex(argv[4], &lparam)) {
    fprintf(stderr, "usage: main_test_poster <window> <message name> <wParam> <lParam>\n");
    return 1;
  }
  const UINT message = RegisterWindowMessageA(argv[2]);
  if (message == 0 || !PostMessageA(reinterpret_cast<HWND>(static_cast<UINT_PTR>(window)), message,
                                    static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam))) {
    fprintf(stderr, "main_test_poster: the post failed (error %lu)\n",
            static_cast<unsigned long>(GetLastError()));
    return 2;
  }
  return 0;
}
