/*
 * Replays a fixed outcome with no card or countdown: Show picks the result at once, and a
 * one-frame timer delivers start and finish together.
 */
#include "game/online/ScriptedAdsService.h"

#include "game/common/TimerManager.h"

void ScriptedAdsService::Show(const std::string& placementId) {
    ++m_shown;
    // Fixed now, so a later SetMode does not alter this advert; None also gives Failed.
    const IAdsListener::ShowResult r = m_mode == Mode::Finish ? IAdsListener::ShowResult::Finished
                                       : m_mode == Mode::Skip ? IAdsListener::ShowResult::Skipped
                                                              : IAdsListener::ShowResult::Failed;
    std::weak_ptr<bool> alive = m_alive;
    TimerManager::SetWaitOneFrame([this, alive, placementId, r] {
        if (alive.expired() || !m_listener) return;
        m_listener->OnAdsDidStart(placementId);
        m_listener->OnAdsDidFinish(placementId, r);
    });
}
