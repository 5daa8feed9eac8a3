/*
 * Hands a base section's Font values down to the other sections of a skin definition, and runs a
 * nested message loop until a given window no longer exists.
 */
#include "EndSessionWaitingWindow.h"

#include "shell/MessageLoop.h"

namespace ui {

void InheritBaseFont(SkinDefinition& definition, const std::string& base_section) {
  if (!definition.HasSection(base_section)) return;
  const SkinSection& base = definition.Section(base_section);
  if (!base.Has("Font")) return;
  const SkinValues font = base.GetValues("Font");
  for (auto& entry : definition.Sections()) {
    if (entry.first == base_section) continue;
    SkinSection& section = entry.second;
    if (!section.Has("Font")) {
      section.Set("Font", font);
      continue;
    }
    SkinValues& own = section.Values("Font");
    // Only positions that both lists have are filled; neither list is lengthened.
    for (size_t i = 0; i < own.size() && i < font.size(); ++i)
      if (own[i].empty()) own[i] = font[i];
  }
}

void PumpUntilDestroyed(HWND window) {
  shell::RunNestedLoop([window] { return !::IsWindow(window); }, shell::NestedQuit::kHold);
}

}  // namespace ui
