// The praise and warning banners of the board.
#include <utility>

#include "engine/anim/Animator.h"
#include "engine/scene/Node.h"
#include "game/board/Game.h"

// A banner listed in GameTips is passed to the overload below, so that it is also recorded; any
// other banner is shown without a record.
void Game::PlayGameTip(eng::Animator* banner) {
    if (!banner) return;
    for (size_t i = 0; i < GameTips.size() && i < size_t(GAME_TIP_COUNT); ++i)
        if (GameTips[i].Get() == banner) {
            PlayGameTip(GameTip(i));
            return;
        }
    banner->GetNode().SetActive(true);
    banner->SetTrigger("Play");
}

// The tip is recorded before its banner is looked up, so TakePlayedTips reports it even when the
// slot is empty.
void Game::PlayGameTip(GameTip t) {
    m_playedTips.push_back(t);
    const size_t i = size_t(t);
    eng::Animator* banner = i < GameTips.size() ? GameTips[i].Get() : nullptr;
    if (!banner) return;
    banner->GetNode().SetActive(true);
    banner->SetTrigger("Play");
}

std::vector<Game::GameTip> Game::TakePlayedTips() {
    // The board keeps its room for the next banners.
    std::vector<GameTip> out(m_playedTips);
    m_playedTips.clear();
    return out;
}
