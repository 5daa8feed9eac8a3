// CChargeChain: what the launcher does between its start and the charges,
// and what it shows of them. The chain runs once per launcher start: log
// upload (CLogUploadWindow, 0xB98) -> version check (CUpdateNotifyWindow,
// 0xB78) -> automatic update (0xB77) -> charge start, the core started with
// the kinds the version check allows. The chain also keeps each kind's state
// image and status type from the core's progress and result reports (and
// the launcher's charging animation running between them), the
// status line (0x739) with its dots, and the map charge's phase, percent,
// time left and speed read from the core's progress blocks.
//
// The launcher owns one chain, decodes the chain's messages in its window
// procedure and hands each to the typed call below, and hands it every
// timer first (OnTimer). What the chain needs of its launcher is
// IChargeChainHost. Main thread of the launcher.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Handle.h"
#include "MapDownloadRequest.h"
#include "launcher/MapProgress.h"
#include "OvWindows.h"

namespace mainwin {

class CLogUploadWindow;
class CUpdateNotifyWindow;

// What the charge chain asks of the launcher that owns it.
class IChargeChainHost {
 public:
  virtual ~IChargeChainHost() = default;

  // The window the chain's own requests are posted to, its timers run on
  // and its windows and boxes are owned by.
  virtual HWND ChainWindow() const = 0;
  // The current card, 0 for none.
  virtual char CurrentDrive() const = 0;
  // The launcher is closing or the session ends: no new window.
  virtual bool IsEnding() const = 0;
  // The automatic-update step ended: the menu is enabled when `enable`,
  // and told of the current card either way.
  virtual void ReleaseMenu(bool enable) = 0;
  // The charges start anyway: the five-minute refresh question goes.
  virtual void CancelRefreshQuestion() = 0;
  // A core the chain started: its reports count while it runs.
  virtual void WatchCore(CHandle process) = 0;
  // The traffic charge an eject waited for has ended: the card goes now.
  virtual void EjectNow() = 0;
  // The charging animation over the card icon.
  virtual void ShowCharging(bool charging) = 0;
  // The frame of a kind's state image (slot as charge::KindSlot).
  virtual int KindFrame(int slot) = 0;
  virtual void SetKindFrame(int slot, int frame) = 0;
  // The status line's text.
  virtual void ShowStatusLine(const std::string& text) = 0;
  // The card line shown while no status type is on the line.
  virtual std::string CardStatusText() const = 0;
};

class CChargeChain final {
 public:
  // Private messages of the launcher that the chain handles.
  static constexpr UINT kStatusMessage = 0x739;          // status type, 0
  static constexpr UINT kAutoUpdateDoneMessage = 0xB77;  // from the update window
  static constexpr UINT kServerCheckedMessage = 0xB78;   // from the update window
  static constexpr UINT kLogUploadDoneMessage = 0xB98;   // message code, error
  // The launcher's registered requests to its own window: each starts one
  // step of the chain (the charge start also comes from the menu).
  static constexpr const char kRequestLogUpLoad[] = "OVEVRequestLogUpLoad";
  static constexpr const char kRequestVersionCheck[] = "OVEVRequestVersionCheck";
  static constexpr const char kRequestAutoUpdate[] = "OVEVRequestAutoUpdate";
  static constexpr const char kRequestStartCharge[] = "OVEVRequestStartCharge";
  // Timers.
  static constexpr UINT_PTR kStateTimer = 0x1234;  // running state image, 500 ms
  static constexpr UINT_PTR kDotsTimer = 0x1235;   // dot counter, 1000 ms
  static constexpr UINT_PTR kModeTimer = 0x1238;   // display-mode step
  static constexpr UINT_PTR kCountdownTimer = 0x1239;
  static constexpr UINT_PTR kAfterTrafficCloseTimer = 0x123A;  // one shot, 1000 ms

  // After-traffic modes: what a finished traffic charge does.
  static constexpr int kAfterTrafficNone = 0;
  static constexpr int kAfterTrafficEject = 1;
  static constexpr int kAfterTrafficClose = 2;

  explicit CChargeChain(IChargeChainHost* host);
  ~CChargeChain();
  CChargeChain(const CChargeChain&) = delete;
  CChargeChain& operator=(const CChargeChain&) = delete;

  // Replaces the core's start (tests); null: the installed core.
  void SetCoreStarter(CoreStarter start);
  // Cancel events of the two windows (tests give their own); null: the
  // product's.
  void SetCancelEvents(const char* log_upload, const char* inquiry);

  // Once the window exists: posts the chain's first step. The state image's
  // and the dots' timers run only while a charge or a running line has them
  // change something (FollowTimers).
  void Start();
  // The chain's own requests (kRequest*), posted to the launcher's window.
  void OnLogUploadRequest();
  void OnVersionCheckRequest();
  void OnAutoUpdateRequest();
  void OnStartChargeRequest();
  // The windows' reports: the log-upload window closed (message code,
  // error), the version inquiry ended, the update notice closed.
  void OnLogUploadDone(uint32_t code, uint32_t error);
  void OnServerChecked();
  void OnAutoUpdateDone();
  // The status line is to show a status type (0: what runs).
  void OnStatus(int type);
  // The core's reports: a kind's progress, a result word with its platform
  // error, and the map charge's phase start, progress block and phase end.
  void OnProgress(uint32_t percent, uint32_t kind);
  void OnResult(uint32_t word, uint32_t platform_error);
  void OnPhaseStart(WPARAM phase);
  void OnMapProgress(WPARAM block, LPARAM detail);
  void OnPhaseEnd(WPARAM phase);
  // The launcher's timer; true when it was one of the chain's.
  bool OnTimer(UINT_PTR id);
  // The window goes: timers stop, the chain's windows close.
  void OnDestroy();
  // The launcher was restored: the update notice and the log-upload window,
  // while they are open, show again over it (minimising hid them).
  void OnRestored();

  // Creates the update window for the current card when there is none yet
  // (a card found for the first time); true when it was created now.
  bool StartVersionCheck();
  // Starts the core for the current card with the kinds the version check
  // allows (the card change's start and the refresh).
  void StartChargesByVersion();
  // The exit or eject request's traffic charge: the mode is kept until the
  // charge reports. When the core cannot be started the mode is dropped and
  // the eject or close follows at once.
  void StartAfterTraffic(int mode);
  int AfterTrafficMode() const { return _after_traffic; }
  // What the end of a traffic charge started elsewhere (the information
  // charge's question) is to do; kAfterTrafficNone forgets it.
  void ExpectAfterTraffic(int mode) { _after_traffic = mode; }
  // The card changed: every state image idle, the kinds' types forgotten,
  // no charge running.
  void ResetKinds();
  // The core ended: a charge that never reported its result fails (its
  // state, line and box), a map phase ends, and an exit or eject waiting
  // for the traffic charge goes on. True when anything was running.
  bool OnCoreEnded(uint32_t exit_code);

  // 1 newer, 2 up to date (or no inquiry due), else a failure; 0 before the
  // update window exists.
  uint32_t VersionResult() const;
  CUpdateNotifyWindow* UpdateWindow() const { return _update.get(); }
  CLogUploadWindow* LogUploadWindow() const { return _log_upload.get(); }
  int CurrentType() const { return _current_type; }
  int ShownType() const { return _shown_type; }
  int Dots() const { return _dots; }
  uint32_t RunningKind() const { return _running_kind; }
  uint32_t RunningPercent() const { return _running_percent; }
  bool IsCharging() const { return _charging; }
  // Whether the state image's and the dots' timers are set.
  bool IsStateTicking() const { return _state_ticking; }
  bool IsDotsTicking() const { return _dots_ticking; }
  // The kind's last status type (running or result), 0 when none.
  int KindType(uint32_t kind) const;
  const mainwin::mapprogress::Record& MapRecord() const { return _record; }

  // Redraws the status line when no hint is on it.
  void RefreshStatusLine();

 private:
  void _Post(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
  bool _SetTimer(UINT_PTR id, UINT ms);
  void _KillTimer(UINT_PTR id);
  void _StopCharging();
  void _OnStateTick();
  void _AfterTraffic();
  // Sets or kills the state image's and the dots' timers by what runs; the
  // line is refreshed once when its dots stop.
  void _FollowTimers();
  void _StartMapTimers();
  void _StopMapTimers();
  void _SetState(int slot, int frame);
  int _StateFrame(int slot) const;
  bool _Start(uint32_t kinds);
  void _SetCurrentType(int type);
  void _RemoveCardUser();

  IChargeChainHost* _host;  // owns the chain; not owned
  CoreStarter _start;
  const char* _log_upload_event = nullptr;
  const char* _inquiry_event = nullptr;

  std::unique_ptr<CLogUploadWindow> _log_upload;
  std::unique_ptr<CUpdateNotifyWindow> _update;
  bool _server_checked = false;

  const UINT _msg_log_upload;
  const UINT _msg_version_check;
  const UINT _msg_auto_update;
  const UINT _msg_start_charge;

  int _current_type = 0;
  int _shown_type = 0;
  int _dots = 0;
  uint32_t _running_kind = 0;
  uint32_t _running_percent = 0;
  bool _charging = false;
  bool _state_ticking = false;  // timer kStateTimer is set
  bool _dots_ticking = false;   // timer kDotsTimer is set
  std::map<uint32_t, int> _kind_types;
  int _after_traffic = kAfterTrafficNone;
  mainwin::mapprogress::Record _record;
};

}  // namespace mainwin
