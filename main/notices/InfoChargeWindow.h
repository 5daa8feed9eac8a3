// CInfoChargeWindow: the question before the program ends or the card is
// ejected, whether the traffic information is to be fetched first
// ("Ostrovelle Info"). It slides out of the launcher's top edge like the
// other notices and runs modally; Ask gives the answer. With the launcher's
// automatic update switched off ([Setting] LauncherAutoUpdate 0) it closes
// at once with no.
//
// The window belongs to the thread that asks.
#pragma once

#include "notices/NoticeFrame.h"
#include "SkinDefinition.h"

namespace mainwin {

class CInfoChargeWindow final : public CNoticeFrame {
 public:
  static const ui::FrameLook kLook;
  static const NoticeItems kNotice;
  static const ui::SkinItemDescriptor kDispMsgCheckBox;
  static const ui::SkinItemDescriptor kDispMsgTextStatic;
  static const ui::SkinItemDescriptor kUpdateConfirmTextStatic;

  CInfoChargeWindow();
  ~CInfoChargeWindow() override;

  // Creates the window above `owner`, runs until it closes and destroys
  // it; true for yes. A skin that cannot be loaded is logged and answers
  // no.
  static bool Ask(HWND owner);

  // The halves of Ask. Create throws CSkinWindowException or bad_alloc; it
  // shows the question unless the settings answer it (the window then
  // closes by itself).
  void Create(HWND owner);
  void RunModal();
  // Whether the settings let the question show; logs as the launcher's
  // settings check.
  static bool CheckIniFile();

  bool AnswerYes() const { return _yes; }
  bool Done() const { return _done; }
  bool CheckBoxOn() const { return _check_box; }
  std::string QuestionText();

 protected:
  void OnClose() override;
  void OnKeyDown(UINT key, UINT flags) override;
  void OnCommand(UINT id, UINT code, HWND control) override;
  void OnAcceptOrCancel(int id, bool accept) override;
  void OnIconDoubleClick() override;
  void OnDestroy() override;

 private:
  void CreateItems(const ui::SkinDefinition& definition);
  void End(bool yes);

  bool _yes = false;
  bool _check_box = false;
  volatile bool _done = false;
};

}  // namespace mainwin
