#pragma once
// The day result as the driver sees it: open or not, and which of its panels shows.
#include "engine/scene/Object.h"
#include "engine/scene/Node.h"
#include "game/screens/UILevelResult.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

inline UILevelResult* DayResult() {
    return UIManager::IsOpen(UIType::UILevelResult) ? dynamic_cast<UILevelResult*>(UIManager::GetUI(UIType::UILevelResult))
                                                    : nullptr;
}

inline bool PanelShown(const eng::Handle<eng::Node>& h) { return h.Get() && h.Get()->ActiveInHierarchy(); }
