/*
 * Keeps a screen's open flag and its node's active state in step; requests about other screens or
 * about destruction go to UIManager by kind.
 */
#include "game/ui/UIBase.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/ui/UIManager.h"

void UIBase::Open(const std::any&, int siblingIndex) {
    if (siblingIndex >= 0) GetNode().SetSiblingIndex(siblingIndex);
    // A repeated Open only reorders: the node is not activated again until Close has cleared the
    // flag.
    if (m_isOpen) return;
    m_isOpen = true;
    GetNode().SetActive(true);
}

void UIBase::Close() {
    GetNode().SetActive(false);
    m_isOpen = false;
}

void UIBase::OpenOtherUI(int uiType) { UIManager::OpenUI(UIType(uiType), CanvasType::CanvasTop, std::any(), -1); }

void UIBase::Destroy() { UIManager::DestroyUI(type); }

void UIBase::Start() {
    if (type == UIType::None) eng::Log::Error("UIBase type == None");
}

void UIBase::OnDestroy() { UIManager::RemoveUI(this); }

std::vector<std::string> UIBase::UITypeNames() {
    std::vector<std::string> names;
    names.reserve(UI_TYPE_COUNT);
    for (std::string_view n : UI_TYPE_NAMES) names.emplace_back(n);
    return names;
}
