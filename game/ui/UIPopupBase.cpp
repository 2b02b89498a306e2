/*
 * Adds sounds to the base open and close, each played before the screen's own state and visibility
 * change.
 */
#include "game/ui/UIPopupBase.h"

#include "game/common/SoundManager.h"
#include "game/ui/UIManager.h"

void UIPopupBase::Open(const std::any& parameterOpen, int siblingIndex) {
    if (playSoundWhenPopup) UIManager::PlayPopupSound();
    UIBase::Open(parameterOpen, siblingIndex);
}

void UIPopupBase::Close() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    UIBase::Close();
}
