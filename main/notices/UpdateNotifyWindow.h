// CUpdateNotifyWindow: asks the latest-version service whether a newer
// version of the program exists and, when one does, slides out above the
// launcher with the way to its download page. It is created hidden; the
// launcher hears when the inquiry has ended (0xB78) and when the window
// closes (0xB77), each with the result (1 newer, 2 up to date or no inquiry
// due, 0xFF00 cancelled, else a failure code).
//
// Threads: the window belongs to the launcher's thread; one inquiry thread
// asks the service and reports only by posting 0x8002 (result, 0). The
// named event "EventInquiryCancel" stops the inquiry; the window sets it
// and waits for the thread when it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "notices/NoticeFrame.h"
#include "server/ServerQuestion.h"
#include "SkinDefinition.h"

class COstrovelleConfig;

namespace mainwin {

namespace update {
constexpr uint32_t kNewer = 1;
constexpr uint32_t kUpToDate = 2;  // also when no inquiry is due
constexpr uint32_t kCancelled = 0xFF00;
constexpr uint32_t kParameterFailed = 0xFF05;
constexpr uint32_t kHttpSetupFailed = 0x10FF04;
constexpr uint32_t kNoUserAgent = 0x40FF07;
constexpr uint32_t kWaitFailed = 0x40FFFF;
constexpr uint32_t kTransferError = 0x100000;  // plus the client's error
constexpr uint32_t kServerError = 0x200000;    // or-ed with the analyzer's code
constexpr const char* kCancelEventName = "EventInquiryCancel";
// The heights of the drawer with and without the check box row.
constexpr int kHeightWithCheckBox = 172;
constexpr int kHeightWithoutCheckBox = 150;

// Whether the settings call for an inquiry at the local time `now`:
// `LauncherAutoUpdate` on and, when `NotifiesLater` is set, three days past
// `FinalConfirmationDate`. Settings that cannot be read call for one.
bool IsInquiryDue(const SYSTEMTIME& now);
// The three-day rule alone: true while `now` lies less than three days
// after a confirmation date that has a year.
bool IsWithinThreeDays(const SYSTEMTIME& confirmed, const SYSTEMTIME& now);
}  // namespace update

class CUpdateNotifyWindow final : public CNoticeFrame {
 public:
  static const ui::FrameLook kLook;
  static const NoticeItems kNotice;
  static const ui::SkinItemDescriptor kDispMsgCheckBox;
  static const ui::SkinItemDescriptor kDispMsgTextStatic;
  static const ui::SkinItemDescriptor kUpdateConfirmTextStatic;

  // drive: the card whose unit's user agent the inquiry sends; 0 for the
  // last user of the user list. cancel_event_name: tests give their own.
  CUpdateNotifyWindow(HWND owner, char drive,
                      const char* cancel_event_name = update::kCancelEventName);
  ~CUpdateNotifyWindow() override;

  // Loads the skin, creates the window hidden and starts the inquiry when
  // one is due; else the window closes with result 2. Throws
  // CSkinWindowException or bad_alloc.
  void Create(HWND owner);

  uint32_t Result() const { return _result; }
  const std::string& LatestVersion() const { return _version; }
  const std::string& Url() const { return _url; }
  bool DoNotShowAgain() const { return _do_not_show; }
  bool InquiryRunning() const { return _question.IsRunning(); }

 protected:
  // The inquiry ended: the worker owner posts its result as the second
  // word (0, result).
  void OnWorkerDone(uint32_t unused, uint32_t result) override;
  void OnDestroy() override;
  void OnClose() override;
  void OnCommand(UINT id, UINT code, HWND control) override;
  void OnAcceptOrCancel(int id, bool accept) override;

 private:
  class CInquiry;

  void CreateItems(const ui::SkinDefinition& definition);
  void SetTexts();
  bool StartInquiry();
  void JoinInquiry();
  void Update();
  void ToggleDoNotShow();
  void Close();
  void OpenFallbackPage() const;

  char _drive = 0;
  std::unique_ptr<CInquiry> _inquiry;  // outlives its question
  // The inquiry: its named, auto-reset cancel event and the window's own
  // stop event.
  CServerQuestion _question;
  std::string _version;
  std::string _url;
  std::string _user_agent;
  bool _do_not_show = false;
  uint32_t _result = 0;
};

}  // namespace mainwin
