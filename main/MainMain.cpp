// Entry of Ostrovelle_EV: everything else lives in main_lib.
#include "MainStartup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  return mainwin::RunMain(instance, command_line, mainwin::MainRunOptions());
}
