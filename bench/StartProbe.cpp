// The smallest console program of the build, for bench/start_stress.sh: a
// start of it is almost nothing but Wine's own start of a process, so a
// failed start is Wine's and a few thousand of them take minutes, not hours.
// With "--hold" it says "ready" and stays until its input ends, so that the
// script can look at the running process (which loader mapped it).
#include "OvWindows.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "--hold") != 0) return 0;
  printf("ready\n");
  fflush(stdout);
  char buffer[64];
  DWORD read = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);  // not owned
  while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
  }
  return 0;
}
