/*
 * Runs one advert at a time through a cycle of load, show and finish. Initialize starts a timed
 * load, Show spends it and puts up the card, and the card's callback leads to Finish, which starts
 * the next load. The flags m_loading, m_loaded and m_showing hold the place in that cycle, and
 * deferred callbacks check a weak pointer to m_alive before touching the service.
 */
#include "game/online/HouseAdsService.h"

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/TimerManager.h"
#include "game/online/AdsManager.h"
#include "game/online/HouseAdvertCard.h"

HouseAdsService::HouseAdsService(eng::World& world, bool supported) : m_world(world), m_supported(supported) {}

HouseAdsService::~HouseAdsService() {
    *m_alive = false;
    if (eng::Node* n = m_card.Get()) n->Destroy();
}

void HouseAdsService::Initialize(const std::string&) {
    if (!m_supported) return;
    m_initialized = true;
    Load();
}

void HouseAdsService::Load() {
    if (m_loaded || m_loading) return;
    m_loading = true;
    std::weak_ptr<bool> alive = m_alive;
    TimerManager::SetTimeout(LOAD_SECONDS, true, [this, alive] {
        if (alive.expired()) return;
        m_loading = false;
        m_loaded = true;
        // m_loaded is already set here, so a listener may call Show from inside OnAdsReady.
        // m_listener is read again for the second call because the first may have changed it.
        if (m_listener) m_listener->OnAdsReady(AdsManager::AdsPlacementIDs);
        if (m_listener) m_listener->OnAdsReady(AdsManager::AdsRewardedPlacementIDs);
    });
}

bool HouseAdsService::IsReady(const std::string& placementId) const {
    const bool known = placementId == AdsManager::AdsPlacementIDs || placementId == AdsManager::AdsRewardedPlacementIDs;
    return m_initialized && m_loaded && !m_showing && known;
}

HouseAdvertCard* HouseAdsService::Card() const {
    eng::Node* n = m_card.Get();
    return n ? n->Get<HouseAdvertCard>() : nullptr;
}

void HouseAdsService::Show(const std::string& placementId) {
    if (!IsReady(placementId)) {
        if (m_listener) m_listener->OnAdsDidError("house advert not ready for " + placementId);
        return;
    }
    m_showing = true;
    // Spends the load: without this, the Load in Finish would return at once and no new OnAdsReady
    // would follow.
    m_loaded = false;
    const auto& resolve = eng::Templates::GetResolver();
    std::shared_ptr<const eng::Template> t = resolve ? resolve("ui", "HouseAdvert") : nullptr;
    eng::Node* n = t ? eng::Templates::Instantiate(*t, &m_world.PersistentRoot()) : nullptr;
    HouseAdvertCard* card = n ? n->Get<HouseAdvertCard>() : nullptr;
    if (!card) {
        eng::Log::Error("HouseAdsService Show error:no card template ui:HouseAdvert");
        if (n) n->Destroy();
        // Told on the next frame, like an advert that could not play.
        std::weak_ptr<bool> alive = m_alive;
        // m_showing stays true until Finish runs, so another Show before then is refused as not
        // ready.
        TimerManager::SetWaitOneFrame([this, alive, placementId] {
            if (!alive.expired()) Finish(placementId, IAdsListener::ShowResult::Failed);
        });
        return;
    }
    m_card = n->Self();
    const bool rewarded = placementId == AdsManager::AdsRewardedPlacementIDs;
    std::weak_ptr<bool> alive = m_alive;
    card->Begin(rewarded, LENGTH, SKIPPABLE_AFTER, [this, alive, placementId](IAdsListener::ShowResult r) {
        if (!alive.expired()) Finish(placementId, r);
    });
    if (m_listener) m_listener->OnAdsDidStart(placementId);
}

void HouseAdsService::Finish(const std::string& placementId, IAdsListener::ShowResult r) {
    if (eng::Node* n = m_card.Get()) n->Destroy();
    m_card = {};
    m_showing = false;
    // Begun before the listener is told, so a Show from inside OnAdsDidFinish is refused until the
    // new load completes.
    Load();
    if (m_listener) m_listener->OnAdsDidFinish(placementId, r);
}
