// The notices' shared frame; see NoticeFrame.h.
#include "notices/NoticeFrame.h"

#include "SkinWindow.h"
#include "SkinWindowItemOverlay.h"
#include "SkinWindowItemStatic.h"

namespace mainwin {

// Sized once to the layout, then anchored on all four sides so it stretches with the window. The
// cast assumes CreateOverlay returns an overlay item.
void CNoticeFrame::CreateScreenOverlay(const ui::SkinDefinition& definition) {
  _screen_overlay = static_cast<ui::CSkinWindowItemOverlay*>(
      CreateOverlay(_items.screen_overlay.id, definition.GetSection(_items.screen_overlay)));
  const SIZE layout = GetLayoutSize();
  _screen_overlay->SetRect(0, 0, layout.cx, layout.cy);
  // The overlay hides the whole drawer, however wide the launcher is.
  CLayoutManager::AddItem(_items.screen_overlay.id, ui::kAnchorNear, ui::kAnchorNear,
                          ui::kAnchorFar, ui::kAnchorFar);
}

// Pairs the look's close, OK and cancel buttons with the question's own check box and texts. The
// screen overlay is created before the frame overlay.
void CNoticeFrame::CreateQuestionItems(const ui::SkinDefinition& definition,
                                       const QuestionItems& question) {
  ui::CreateButtonItem(definition, _items.application_icon, this);
  ui::CreateStaticItem(definition, _items.title, this);
  ui::CreateButtonItem(definition, Look().close, this);
  ui::CreateButtonItem(definition, Look().ok, this);
  ui::CreateButtonItem(definition, Look().cancel, this);
  CreateToggleButton(question.check_box.id, definition.GetSection(question.check_box));
  ui::CreateTextItem(definition, question.check_box_text, this, ui::kLabelFormat);
  ui::CreateTextItem(definition, question.question_text, this, ui::kBlockFormat);
  CreateScreenOverlay(definition);
  CreateFrameOverlay(definition);
  CLayoutManager::AddItem(Look().close.id, ui::kAnchorFar, ui::kAnchorNear, ui::kAnchorFar,
                          ui::kAnchorNear);
}

// The drawer handles its own timer ids; any other timer goes to the base frame.
void CNoticeFrame::OnTimer(UINT_PTR id) {
  if (!_drawer.OnTimer(id)) CMainFrame::OnTimer(id);
}

// A double click on the application icon is consumed and turned into OnIconDoubleClick; every
// other report goes to the base frame.
bool CNoticeFrame::Notify(int id, int code, int value) {
  if (id == _items.application_icon.id && code == ui::kReportDoubleClick) {
    OnIconDoubleClick();
    return true;
  }
  return CMainFrame::Notify(id, code, value);
}

}  // namespace mainwin
