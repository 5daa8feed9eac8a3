// CLogUploadWindow: asks the user's consent to send the programs' logs. It
// is created hidden and first asks the log-upload service whether this
// unit's logs are wanted at all; only then it slides out above its parent,
// the launcher. Yes uploads the logs and shows the outcome; whatever
// happens, the window tells its parent the outcome when it closes (0xB98:
// outcome, detail).
//
// Threads: the window and its upload object belong to the launcher's
// thread; the upload's workers report only by posted messages. Closing
// stops a running job and waits for it before the object goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/AplLogUpload.h"
#include "notices/NoticeFrame.h"
#include "SkinDefinition.h"

namespace mainwin {

class CLogUploadWindow final : public CNoticeFrame {
 public:
  // The outcome's category: every job end is reported with it.
  static constexpr uint32_t kOutcomeCategory = 0x90000000;
  static const ui::FrameLook kLook;
  static const NoticeItems kNotice;
  static const ui::SkinItemDescriptor kYesButton;
  static const ui::SkinItemDescriptor kUpdateConfirmTextStatic;
  static const char kConsentText[];

  // cancel_event_name: the upload's cancel event; tests give their own.
  explicit CLogUploadWindow(const char* cancel_event_name = mainwin::logupload::kCancelEventName);
  ~CLogUploadWindow() override;

  // The unit whose logs are sent; called before Create. False, with a log
  // line and nothing changed, for a missing value.
  bool SetLogUploadInfo(uint32_t ccid, const char* user_agent, const char* device_no);
  // Loads the skin, creates the window hidden (owned by the parent) and
  // starts the permission check. Throws CSkinWindowException or bad_alloc.
  void Create(HWND parent);

  uint32_t Outcome() const { return _outcome; }
  uint32_t Detail() const { return _detail; }

 protected:
  // The permission check ended (result, detail).
  void OnWorkerDone(uint32_t result, uint32_t detail) override;
  // The upload ended (result, detail).
  void OnUploadDone(uint32_t result, uint32_t detail) override;
  void OnDestroy() override;
  void OnClose() override;
  void OnCommand(UINT id, UINT code, HWND control) override;
  void OnAcceptOrCancel(int id, bool accept) override;

 private:
  void CreateItems(const ui::SkinDefinition& definition);
  // Makes the upload object when there is none and hands it the unit;
  // false (outcome set) when the unit is incomplete.
  bool PrepareUpload();
  void Upload();
  void EndWith(uint32_t result, uint32_t detail);

  std::string _cancel_event_name;
  std::string _device_no;
  std::string _user_agent;
  uint32_t _ccid = 0;
  std::unique_ptr<CAplLogUpload> _upload;
  uint32_t _outcome = 0;
  uint32_t _detail = 0;
};

}  // namespace mainwin
