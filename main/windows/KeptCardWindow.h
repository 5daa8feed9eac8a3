// CKeptCardWindow: what the launcher's settings and card-information windows
// share. Such a window is made once, owned by the launcher, and kept: its
// close box, its icon's double click and WM_CLOSE only hide it. The launcher
// shows it again with the card's drive letter (0: none), and while it lives
// it follows the card change (OVEVSDChange); the key combinations the
// launcher answers go on to the owner. ShowKeptWindow is the launcher's way
// in. It belongs to the launcher's thread.
#pragma once

#include <memory>
#include <utility>

#include "MainFrame.h"
#include "SkinDefinition.h"

namespace mainwin {

class CKeptCardWindow : public mainwin::CMainFrame {
 public:
  char Drive() const { return _drive; }

 protected:
  // look: the window's common items (kept in a static table); icon_id: the
  // application icon whose double click hides the window.
  CKeptCardWindow(const ui::FrameLook& look, int icon_id);

  // Loads the skin, makes the items and the hidden window titled `title`,
  // owned by `owner` and centred over it. Throws CSkinWindowException or
  // bad_alloc.
  void CreateFromSkin(HWND owner, const char* skin_file, const ui::SkinItemDescriptor& base,
                      const char* title);
  // Centres the window over its owner and brings it to the front.
  void ShowInFront();
  void Hide();

  // The window's items, from its skin.
  virtual void CreateItems(const ui::SkinDefinition& definition) = 0;
  // The card changed to the drive `drive`.
  void OnCardChange(char drive) override = 0;

  bool Notify(int id, int code, int value) override;
  // The window lives as long as the launcher: closing only hides it.
  void OnClose() override;

  char _drive = 0;  // the card's drive letter, 0 for none

 private:
  const int _icon_id;
};

// Makes the window in `slot` on first use (from `args`, owned by `owner`)
// and shows it for the card of `drive` (0: none). The slot keeps the window
// for the launcher's life. Throws as the window's Create does.
template <class Window, class... Args>
Window& ShowKeptWindow(std::unique_ptr<Window>& slot, HWND owner, char drive, Args&&... args) {
  if (!slot || !slot->Handle()) {
    slot = std::make_unique<Window>(std::forward<Args>(args)...);
    slot->Create(owner);
  }
  slot->Show(drive);
  return *slot;
}

}  // namespace mainwin
