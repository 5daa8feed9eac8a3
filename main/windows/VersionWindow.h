// CVersionWindow: a small modal window with the program's version ("Ver."
// and the product version of the program file). Enter, Escape, a release of
// the left button anywhere in it and its close button end it. It belongs to
// the thread that runs DoModal.
#pragma once

#include "MainFrame.h"
#include "SkinDefinition.h"

namespace mainwin {

class CVersionWindow final : public mainwin::CMainFrame {
 public:
  static const ui::FrameLook kLook;
  static const ui::SkinItemDescriptor kTitleStatic;
  static const ui::SkinItemDescriptor kBaseFrame;
  static const ui::SkinItemDescriptor kVersionImage;
  static const ui::SkinItemDescriptor kVersionText;
  static const ui::SkinItemDescriptor kCorporateImage;

  CVersionWindow();
  ~CVersionWindow() override;

  // Creates the window over its owner, shows it and runs until it ends.
  // Throws CSkinWindowException or bad_alloc.
  void DoModal(HWND owner);
  // The first half of DoModal: the window, filled and shown, without the loop.
  void Create(HWND owner);

  // The text VersionText shows.
  std::string VersionText();

 protected:
  void OnCommand(UINT id, UINT code, HWND control) override;
  void OnLButtonUp(UINT keys, int x, int y) override;
  void OnAcceptOrCancel(int id, bool accept) override;
  void OnDestroy() override;

 private:
  void End();

  volatile bool _done = false;
};

}  // namespace mainwin
