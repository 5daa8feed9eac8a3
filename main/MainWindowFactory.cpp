// The product's main windows; see MainWindow.h.
#include "registration/InitializationWindow.h"
#include "launcher/LauncherWindow.h"
#include "MainWindow.h"

namespace mainwin {

MainWindowPtr MakeLauncherWindow() { return std::make_unique<mainwin::CLauncherWindow>(); }

MainWindowPtr MakeRegistrationWindow() {
  return std::make_unique<mainwin::CInitializationWindow>();
}

}  // namespace mainwin
