// The names by which the three programs (and the tools that stand in for a
// user) find one another: the windows' classes and titles, the
// single-instance mutexes, the registered window messages, and the map
// charge's progress blocks and answer events. Each process registers a
// message by its name; the ids then agree across processes. Constants only,
// usable from any thread.
#pragma once

#include "OvWindows.h"

#include <cstdint>

// The running core is found by exactly this pair.
constexpr const char kCoreWindowClass[] = "OSTROVELLEEVCORE";
constexpr const char kCoreWindowTitle[] = "Ostrovelle Core";
constexpr const char kCoreMutexName[] = "MN_OstrovelleEV_Core";
// The exit code of a second start of the core that found no core of the
// installed program to take its requests (another program holds the core's
// name, or the core never showed its window): nothing it was asked for runs.
// A platform error, as the starting program shows it beside its message.
constexpr uint32_t kCoreNotHandedOverExitCode = 183;  // ERROR_ALREADY_EXISTS

// The window framework's class: the launcher, the registration window, the
// launcher's notices, the probe log and the music manager's windows are
// found by it and their titles.
constexpr const char kFrameworkWindowClass[] = "WFC-OstrovelleEVDefaultWindowClass";
constexpr const char kLauncherTitle[] = "Ostrovelle";
constexpr const char kRegistrationTitle[] = "Ostrovelle UserEntry";
constexpr const char kMapNoticeTitle[] = "Ostrovelle Map";
constexpr const char kInfoNoticeTitle[] = "Ostrovelle Info";
constexpr const char kProbeLogTitle[] = "Ostrovelle Probe";
constexpr const char kMusicManualTitle[] = "Ostrovelle Music Manual";
constexpr const char kMusicSettingTitle[] = "Ostrovelle Music Setting";

// The hidden start-up windows of the main program and the music manager.
constexpr const char kMainStartupClass[] = "OSTROVELLEEVLAUNCHER";
constexpr const char kMainStartupTitle[] = "Ostrovelle ";
constexpr const char kMusicStartupClass[] = "OSTROVELLEEVMUSIC";
constexpr const char kMusicStartupTitle[] = "Ostrovelle Music ";

// One instance of each mode: the main program for a registered user or for
// the registration, the music manager's manual transfer or its settings.
constexpr const char kMainRegisteredMutex[] = "MN_OstrovelleEV";
constexpr const char kMainRegistrationMutex[] = "MN_OstrovelleEV_Init";
constexpr const char kMusicManualMutex[] = "MN_OstrovelleEV_Music";
constexpr const char kMusicSettingMutex[] = "MN_OstrovelleEV_MusicSetting";

// wParam 0, lParam the kind.
constexpr const char kMsgRequestCharge[] = "OVEVRequestCharge";
constexpr const char kMsgRequestAbort[] = "OVEVRequestAbort";
// wParam 0, lParam 0.
constexpr const char kMsgRequestEnd[] = "OVEVRequestEnd";
// Sent, not posted: answers the OR of the reserved kinds.
constexpr const char kMsgRequestReconfirm[] = "OVEVRequestReconfirm";
// wParam the drive letter, lParam the notify window.
constexpr const char kMsgReConstCoreManager[] = "OVEVReConstCoreManager";
// wParam the percent, lParam the kind.
constexpr const char kMsgNotifyProgress[] = "OVEVNotifyProgress";
// wParam the error word (kind << 24 | code), lParam a detail.
constexpr const char kMsgNotifyError[] = "OVEVNotifyError";
// wParam the worker's thread handle (0: ended inside its start), lParam the
// kind. Stays inside the core.
constexpr const char kMsgNotifyFinish[] = "OVEVNotifyFinish";
constexpr const char kMsgMapLicense[] = "OVEVMapLicense";
constexpr const char kMsgMapDownload[] = "OVEVMapDownload";
constexpr const char kMsgMapVerify[] = "OVEVMapVerify";
constexpr const char kMsgNoSendProbe[] = "OVEVNoSendProbe";
// wParam the phase: 3 card check, 1 download, 2 transfer.
constexpr const char kMsgMapProgressStart[] = "OVEVMapProgressStart";
constexpr const char kMsgMapProgressEnd[] = "OVEVMapProgressEnd";
// wParam 1 download block written, 2 transfer block written.
constexpr const char kMsgMapProgress[] = "OVEVMapProgress";

// The main program's card change: wParam the card's drive letter (0: no
// card), lParam 1 when the charges are to start.
constexpr const char kMsgSDChange[] = "OVEVSDChange";
// Any process can post the card change, so a window takes only "no card"
// or a drive letter A to Z from it.
constexpr bool IsSDChangeDrive(WPARAM drive) {
  return drive == 0 || (drive >= 'A' && drive <= 'Z');
}
// The one decoding of a card change for every window that takes it: false
// for a value that is not one, else the drive letter ('\0' for no card).
constexpr bool DecodeSDChange(WPARAM wparam, char* drive) {
  if (!IsSDChangeDrive(wparam)) return false;
  *drive = static_cast<char>(wparam);
  return true;
}

// The map charge's progress blocks: eight 32-bit words each, created by the
// core, read by the main program under the block's "_MTX_EXT" mutex.
constexpr const char kMapChargeDLProgress[] = "OVEVMapChargeDLProgress";
constexpr const char kMapChargeTRProgress[] = "OVEVMapChargeTRProgress";
constexpr uint32_t kMapChargeProgressSize = 32;

// The yes events of the map charge's questions; each no event is the name
// with "No" appended. The core creates them, the main program opens the
// one of its answer and sets it.
constexpr const char kMapLicenseEvent[] = "Global\\EVOVMapLicense";
constexpr const char kMapDownloadEvent[] = "Global\\EVOVMapDownload";
constexpr const char kMapVerifyEvent[] = "Global\\EVOVMapVerify";
constexpr const char kMapProbeEvent[] = "Global\\EVOVMapProbe";
constexpr const char kMapAnswerNoSuffix[] = "No";

// The id of a registered message, asked of the system once per process and
// name: the id stays the same while the system runs, and each asking is a
// round trip to the Wine server (window procedures compare every message
// they get with several of these). 0 when the system gives none; a failed
// registration is asked again next time.
UINT RegisterOvMessage(const char* name);
