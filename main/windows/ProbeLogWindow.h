// CProbeLogWindow ("Ostrovelle Probe"): the last probe-data uploads of the
// unit's user, read from the probe log in that user's data folder, as a
// read-only list (date and time, outcome, processing code). Modal over the
// window that opens it; follows OVEVSDChange to the new card's user. It
// belongs to the thread that runs DoModal.
#pragma once

#include <memory>
#include <string>

#include "ButtonListView.h"
#include "MainFrame.h"
#include "SkinDefinition.h"

class CProbeLogFile;

namespace ui {
class CSkinWindowItemScrollBar;
}  // namespace ui

namespace mainwin {

// Opens the probe log of the unit whose device number is given (drive: its
// card, 0 when unknown) over `owner` and returns when the user closed it;
// false when the window could not be made.
bool ShowProbeLogWindow(HWND owner, const std::string& device_no, char drive = 0);

// The probe log of the unit whose device number is given, read from where
// the core writes it (the data folder of the unit's user, ProbeLogFolderOf)
// without creating anything; null when the unit has no user here.
std::unique_ptr<CProbeLogFile> ReadUnitProbeLog(const std::string& device_no);

class CProbeLogWindow final : public mainwin::CMainFrame,
                              public ui::CButtonListViewListener,
                              public ui::CButtonListViewTableW {
 public:
  static const ui::FrameLook kLook;
  static const ui::SkinItemDescriptor kApplicationIcon;
  static const ui::SkinItemDescriptor kTitleStatic;
  static const ui::SkinItemDescriptor kBaseFrame;
  static const ui::SkinItemDescriptor kLogListFrame;
  static const ui::SkinItemDescriptor kLogList;
  static const ui::SkinItemDescriptor kLogListScrollBar;

  // Reads the probe log of the device number's user at once.
  explicit CProbeLogWindow(const std::string& device_no, char drive = 0);
  ~CProbeLogWindow() override;

  // Creates, shows and activates the window over its owner, runs until it
  // ends and destroys it. Throws CSkinWindowException or bad_alloc.
  void DoModal(HWND owner);
  // The first half of DoModal: the window, shown, without the loop.
  void Create(HWND owner);

  ui::CButtonListView* List() const { return _list; }
  ui::CSkinWindowItemScrollBar* ScrollBar() const { return _bar; }
  char Drive() const { return _drive; }
  const std::string& DeviceNo() const { return _device_no; }

  // The table of the list.
  int GetRowCount(ui::CButtonListView* view) override;
  bool IsActiveRow(ui::CButtonListView*, int) override { return false; }
  bool IsButtonEnabled(ui::CButtonListView*, int, int) override { return false; }
  bool IsButtonOn(ui::CButtonListView*, int, int) override { return false; }
  int GetButtonLabel(ui::CButtonListView*, int, int) override { return 0; }
  std::string GetCellText(ui::CButtonListView* view, int row, int column) override;
  COLORREF GetCellTextColor(ui::CButtonListView* view, int row, int column) override;
  std::string GetCellToolTip(ui::CButtonListView*, int, int) override { return std::string(); }
  int GetMinColumnWidth(ui::CButtonListView*) override { return 138; }

  // The listener: the list is read-only.
  void OnLayoutChanged(ui::CButtonListView*) override {}
  void OnMouseDown(ui::CButtonListView*, int, int, int, bool) override {}
  void OnDoubleClick(ui::CButtonListView*, int, int, int, bool) override {}
  void OnButtonClick(ui::CButtonListView*, int, int) override {}

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnCommand(UINT id, UINT code, HWND control) override;
  void OnAcceptOrCancel(int id, bool accept) override;
  bool Notify(int id, int code, int value) override;
  void OnMouseWheelNotch(UINT keys, int steps, int x, int y) override;
  void OnEndSession(bool ending, LPARAM lparam) override;
  void OnDestroy() override;
  void OnCardChange(char drive) override;
  void OnBadCardChange(WPARAM value) override;

 private:
  void LoadLog();
  void End();

  volatile bool _done = false;
  char _drive = 0;
  std::string _device_no;
  std::unique_ptr<CProbeLogFile> _log;           // null while the unit has no user
  ui::CButtonListView* _list = nullptr;          // owned by the window
  ui::CSkinWindowItemScrollBar* _bar = nullptr;  // owned by the window
};

}  // namespace mainwin
