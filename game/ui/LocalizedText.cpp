#include "game/ui/LocalizedText.h"

#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "game/data/DataManager.h"

void LocalizedText::Refresh() {
    eng::Label* l = GetNode().Get<eng::Label>();
    if (!l || Id.empty()) return;
    // Shown again on every enable (a banner's each play): unchanged, it costs no copy and no layout.
    const std::string& text = DataManager::GetTextRef(Id);
    if (!text.empty() && l->Text != text) l->Text = text;
}
