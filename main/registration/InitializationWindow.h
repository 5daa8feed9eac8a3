// CInitializationWindow ("Ostrovelle UserEntry", "初期設定"): the first
// start's registration. The user opens the registration web page or enters
// nickname and password; a user-check thread (RegistrationCheck.h) asks the
// service and stores the user. On success CInitCompleteWindow confirms it,
// the window closes and the program starts again into the launcher.
//
// Threads: the window belongs to the program's main thread; the one
// user-check thread reports only by posting 0x8004. Closing the window (by
// the user or at log-off) sets the named event "EventInitializationCancel"
// and the window's own stop signal and closes at once: a check still under
// way (a server that does not answer holds it up to the HTTP client's stop
// limit) is handed, with the events it waits on, to a thread that awaits
// its end and then deletes it; the window's thread never waits for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MainFrame.h"
#include "MainWindow.h"
#include "registration/RegistrationCheck.h"
#include "server/ServerQuestion.h"
#include "SkinDefinition.h"

namespace ui {
class CSkinWindowItemEditBox;
}  // namespace ui

namespace mainwin {

class CInitializationWindow final : public mainwin::CMainFrame, public IMainWindow {
 public:
  static const ui::FrameLook kLook;
  static const ui::SkinItemDescriptor kApplicationIcon;
  static const ui::SkinItemDescriptor kTitleStatic;
  static const ui::SkinItemDescriptor kRightTriangleImage;
  static const ui::SkinItemDescriptor kRegistConfirmButton;
  static const ui::SkinItemDescriptor kRegistUserCaptionTextStatic;
  static const ui::SkinItemDescriptor kRegistUserTextStatic;
  static const ui::SkinItemDescriptor kConfirmCaptionTextStatic;
  static const ui::SkinItemDescriptor kConfirmTextStatic;
  static const ui::SkinItemDescriptor kNickNameTextStatic;
  static const ui::SkinItemDescriptor kPasswordTextStatic;
  static const ui::SkinItemDescriptor kNickNameEdit;
  static const ui::SkinItemDescriptor kPasswordEdit;

  // cancel_event_name: tests give their own.
  explicit CInitializationWindow(const char* cancel_event_name = mainwin::regist::kCancelEventName);
  ~CInitializationWindow() override;

  // Loads the skin, creates the window (hidden), focuses the nickname and
  // looks up the unit's cards. Throws CSkinWindowException or bad_alloc.
  void Create(HWND owner);

  // IMainWindow: the start-up's registration window, whose end also ends
  // the program's message loop.
  void SetUnitModel(uint8_t) override {}
  bool CreateMainWindow() override;
  HWND WindowHandle() const override { return Handle(); }
  bool WantsRestart() const override { return _registered; }

  bool RegistrationPending() const { return _pending; }
  bool CheckRunning() const { return _question.IsRunning(); }
  bool OkEnabled();
  ui::CSkinWindowItemEditBox* NicknameEdit() const { return _nickname_edit; }
  ui::CSkinWindowItemEditBox* PasswordEdit() const { return _password_edit; }
  // The result of the last finished check.
  uint32_t LastResult() const { return _last_result; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnClose() override;
  void OnDestroy() override;
  void OnCommand(UINT id, UINT code, HWND control) override;
  void OnTimer(UINT_PTR id) override;
  void OnAcceptOrCancel(int id, bool accept) override;
  bool Notify(int id, int code, int value) override;
  bool OnQueryEndSession(LPARAM lparam) override;
  void OnEndSession(bool ending, LPARAM lparam) override;

 private:
  void CreateItems(const ui::SkinDefinition& definition);
  void UpdateOkButton();
  void PressOk();
  void OpenRegistrationPage();
  void CloseByButton();
  void StartCheck();
  void StopCheck();
  void OnCheckDone(uint32_t result);
  void ShowCodeBox(uint32_t code);

  bool _pending = true;
  bool _registered = false;
  bool _ends_loop = false;
  bool _ending = false;
  bool _shown = false;
  std::unique_ptr<mainwin::regist::CUserCheck> _check;  // outlives its question
  // The user check: its named, auto-reset cancel event and the window's
  // own stop event.
  CServerQuestion _question;
  ui::CSkinWindowItemEditBox* _nickname_edit = nullptr;  // owned by the window
  ui::CSkinWindowItemEditBox* _password_edit = nullptr;  // owned by the window
  mainwin::regist::UnitCard _card;
  std::string _nickname;
  uint32_t _last_result = 0;
};

}  // namespace mainwin
