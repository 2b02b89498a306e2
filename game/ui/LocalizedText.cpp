/*
 * Looks Id up on each enable and overwrites the label only with non-empty text.
 */
#include "game/ui/LocalizedText.h"

#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "game/data/DataManager.h"

void LocalizedText::Refresh() {
    eng::Label* l = GetNode().Get<eng::Label>();
    if (!l || Id.empty()) return;
    const std::string text = DataManager::GetText(Id);
    if (!text.empty()) l->Text = text;
}
