#include "game/ui/UIPopupBase.h"

#include "game/common/SoundManager.h"
#include "game/ui/UIManager.h"

void UIPopupBase::Open(const std::any& parameterOpen, int siblingIndex) {
    if (playSoundWhenPopup) UIManager::PlayPopupSound();
    // In front of its layer: a plain screen that moved itself forward (the cover does) would
    // otherwise hide a popup made before it, which then stays open out of sight and takes the
    // next tap meant for it.
    if (siblingIndex < 0) GetNode().SetAsLastSibling();
    UIBase::Open(parameterOpen, siblingIndex);
}

void UIPopupBase::Close() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    UIBase::Close();
}
