/*
 * Shows and hides a screen by switching its node on and off, and leaves opening other kinds,
 * destroying and forgetting screens to UIManager.
 */
#include "game/ui/UIBase.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

void UIBase::Open(const std::any&, int siblingIndex) {
    if (siblingIndex >= 0) GetNode().SetSiblingIndex(siblingIndex);
    if (m_isOpen) return;
    // Set before the activation, so code run by SetActive already finds the screen open; Close
    // clears it after hiding.
    m_isOpen = true;
    GetNode().SetActive(true);
}

void UIBase::Close() {
    GetNode().SetActive(false);
    m_isOpen = false;
}

void UIBase::OpenOtherUI(std::string_view uiType) {
    UIType t = UIType::None;
    if (!UITypeFromText(uiType, t)) {
        // The message the manager gives for a kind it has no screen of.
        eng::Log::Error("UIManager OpenUI error:" + std::string(uiType));
        return;
    }
    UIManager::OpenUI(t, CanvasType::CanvasTop, std::any(), -1);
}

void UIBase::Destroy() { UIManager::DestroyUI(type); }

void UIBase::Start() {
    if (type == UIType::None) eng::Log::Error("UIBase type == None");
}

void UIBase::OnDestroy() { UIManager::RemoveUI(this); }
