// The notices' shared items; see QuestionItems.h.
#include "notices/QuestionItems.h"

#include "Drawer.h"
#include "SkinWindow.h"
#include "SkinWindowItemStatic.h"

namespace mainwin {

// Builds the same items as CNoticeFrame::CreateQuestionItems for a plain CMainFrame. The returned
// overlay stays owned by the window.
ui::CSkinWindowItemOverlay* CreateQuestionItems(CMainFrame* window,
                                                const ui::SkinDefinition& definition,
                                                const QuestionItems& items) {
  ui::CreateButtonItem(definition, items.application_icon, window);
  ui::CreateStaticItem(definition, items.title, window);
  ui::CreateButtonItem(definition, items.close_button, window);
  ui::CreateButtonItem(definition, items.ok_button, window);
  ui::CreateButtonItem(definition, items.cancel_button, window);
  window->CreateToggleButton(items.check_box.id, definition.GetSection(items.check_box));
  // Formats are set after creation through a cast, which assumes CreateStaticItem made static
  // items for both texts.
  static_cast<ui::CSkinWindowItemStatic*>(
      ui::CreateStaticItem(definition, items.check_box_text, window))
      ->SetFormat(kLabelFormat);
  static_cast<ui::CSkinWindowItemStatic*>(
      ui::CreateStaticItem(definition, items.question_text, window))
      ->SetFormat(kBlockFormat);
  ui::CSkinWindowItemOverlay* overlay =
      CreateScreenOverlay(window, definition, items.screen_overlay);
  window->CreateFrameOverlay(definition);
  // Keeps the close button at the top right, and stretches the screen overlay over the whole
  // window on every resize.
  window->ui::CLayoutManager::AddItem(items.close_button.id, ui::kAnchorFar, ui::kAnchorNear,
                                      ui::kAnchorFar, ui::kAnchorNear);
  window->ui::CLayoutManager::AddItem(items.screen_overlay.id, ui::kAnchorNear, ui::kAnchorNear,
                                      ui::kAnchorFar, ui::kAnchorFar);
  return overlay;
}

}  // namespace mainwin
