// ILauncherMenu, the fold-out menu as the launcher drives it, and
// CLauncherMenu, the menu window (CMenuWindow) behind it: it builds the root
// menu with its sub-menus from the shipped menu skin, marks the entries that
// need a card (settings, both music entries, card information), hangs the
// root at the right of the launcher's menu button and follows the launcher
// when it moves. Clicks and hovers reach the launcher as the two messages it
// names. It belongs to the launcher's thread.
#pragma once

#include <memory>

#include "menu/FoldOutMenu.h"
#include "OvWindows.h"

namespace mainwin {

// The fold-out menu as the launcher drives it.
class ILauncherMenu {
 public:
  virtual ~ILauncherMenu() = default;
  // Makes the menu for the launcher, which gets clicks and hovers as the
  // two messages. Throws CSkinWindowException.
  virtual void Build(HWND launcher, UINT click_message, UINT hover_message) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // The menu's window, null while it does not exist; it is told of every
  // card change.
  virtual HWND MenuWindow() const = 0;
  // Hangs the menu at a screen point (the launcher's menu button).
  virtual void MoveTo(POINT anchor) = 0;
  // Enabled once the version check allows it.
  virtual void Enable(bool) {}
};

class CLauncherMenu final : public ILauncherMenu {
 public:
  // Whether a menu entry needs a card (sub -1: a main button).
  static bool NeedsCard(int main, int sub);

  CLauncherMenu() = default;
  ~CLauncherMenu() override = default;
  CLauncherMenu(const CLauncherMenu&) = delete;
  CLauncherMenu& operator=(const CLauncherMenu&) = delete;

  // ILauncherMenu.
  void Build(HWND launcher, UINT click_message, UINT hover_message) override;
  bool IsOpen() const override { return _menu && _menu->IsOpen(); }
  void Open() override;
  void Close() override;
  HWND MenuWindow() const override { return _menu ? _menu->Handle() : nullptr; }
  void MoveTo(POINT anchor) override;
  void Enable(bool enabled) override {
    if (_menu) _menu->Enable(enabled);
  }

  CMenuWindow* Root() const { return _menu.get(); }

 private:
  std::unique_ptr<CMenuWindow> _menu;
};

// The launcher's system menu at a screen point (a right click on its icon):
// restore greyed, move and minimise enabled. The command chosen, 0 for none.
UINT TrackLauncherSystemMenu(HWND launcher, POINT screen);

}  // namespace mainwin
