// CNoticeFrame: what the notices that slide out of the launcher's top edge
// share over the program's frame: the items every notice has (the
// application icon, whose double click closes it, the title and the screen
// overlay), the drawer that slides the notice out and fades that overlay,
// and the items of a yes/no question, which the update notice and the
// information-charge question make alike. Belongs to the launcher's thread.
#pragma once

#include "Drawer.h"
#include "MainFrame.h"
#include "SkinDefinition.h"

namespace ui {
class CSkinWindowItemOverlay;
}  // namespace ui

namespace mainwin {

// The items every notice has, under its own ids.
struct NoticeItems {
  ui::SkinItemDescriptor application_icon;
  ui::SkinItemDescriptor title;
  ui::SkinItemDescriptor screen_overlay;
};

// A yes/no question's items beside the look's close, OK and cancel buttons.
struct QuestionItems {
  const ui::SkinItemDescriptor& check_box;
  const ui::SkinItemDescriptor& check_box_text;
  const ui::SkinItemDescriptor& question_text;
};

class CNoticeFrame : public CMainFrame {
 public:
  const CDrawer& Drawer() const { return _drawer; }
  ui::CSkinWindowItemOverlay* ScreenOverlay() const { return _screen_overlay; }

 protected:
  // Both outlive the window (each notice keeps its own in static tables).
  CNoticeFrame(const ui::FrameLook& look, const NoticeItems& items)
      : CMainFrame(look), _items(items) {}

  const NoticeItems& Items() const { return _items; }
  // The overlay the drawer fades, kept over the whole window as it is
  // resized. Throws CSkinWindowException.
  void CreateScreenOverlay(const ui::SkinDefinition& definition);
  // A question's items in the skin's order, the frame overlay last, the
  // close button kept at the top right. Throws CSkinWindowException.
  void CreateQuestionItems(const ui::SkinDefinition& definition, const QuestionItems& question);
  // Slides the window out of the owner's top edge to `height`.
  void OpenDrawer(HWND owner, int height) {
    _drawer.Open(Handle(), owner, height, _screen_overlay);
  }
  void StopDrawer() { _drawer.Stop(); }
  // The application icon's double click; it closes the notice.
  virtual void OnIconDoubleClick() { PostMessageA(WM_CLOSE); }

  void OnTimer(UINT_PTR id) override;
  bool Notify(int id, int code, int value) override;

 private:
  const NoticeItems& _items;
  CDrawer _drawer;
  ui::CSkinWindowItemOverlay* _screen_overlay = nullptr;  // owned by the window
};

}  // namespace mainwin
