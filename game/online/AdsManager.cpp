/*
 * Carries an advert request from PlayAds to the service and turns the service's notices back into
 * a call of the requester's callback. The callback and its rewarded flag are members shared by the
 * request and the notices, so a new request replaces both. PlayAds itself, an error notice or a
 * finish notice takes the callback, and whichever comes first empties it. Awake ties the service,
 * its listener and Instance together, and OnDestroy unties them.
 */
#include "game/online/AdsManager.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"
#include "game/online/Analytics.h"

AdsManager* AdsManager::Instance = nullptr;

void AdsManager::Awake() {
    // A node directly under the scene root would go with its scene; one made by Create already
    // hangs under the persistent root.
    if (GetNode().Parent() == &GetWorld().SceneRoot()) GetNode().DontDestroyOnLoad();
    Instance = this;
    m_awake = true;
    Initialize();
}

void AdsManager::OnDestroy() {
    if (m_service) m_service->SetListener(nullptr);
    // Another manager may have taken Instance over since, so it is cleared only by its current
    // holder.
    if (Instance == this) Instance = nullptr;
}

void AdsManager::Initialize() {
    if (!m_service) {
        eng::Log::Error("ads not support!");
        return;
    }
    // Listening starts first, so that notices sent during the service's own Initialize arrive.
    m_service->SetListener(this);
    if (m_service->IsSupported()) {
        m_service->Initialize(AdsGameIDs);
        eng::Log::Info("Ads has Initialized!");
    } else {
        eng::Log::Error("ads not support!");
    }
}

void AdsManager::SetService(std::unique_ptr<IAdsService> service) {
    if (m_service) m_service->SetListener(nullptr);
    m_service = std::move(service);
    // Before Awake the service is only stored, because Awake initialises it; afterwards a
    // replacement is started here.
    if (m_awake) Initialize();
}

AdsManager::AdsCallback AdsManager::TakeCallback() {
    AdsCallback cb = std::move(adsCallback);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    adsCallback = nullptr;
    return cb;
}

void AdsManager::PlayAds(AdsCallback callback, bool isRewarded) {
    isCurAdsRewarded = isRewarded;
    const std::string& placement = isRewarded ? AdsRewardedPlacementIDs : AdsPlacementIDs;
    adsCallback = std::move(callback);
    IAdsService* s = m_service.get();
    Analytics::AdOffer(isRewarded, s ? s->Network() : "none", placement);

    if (s && s->IsInitialized() && s->IsReady(placement)) {
        // Set before Show, so a service that reports the end from inside Show still leaves the
        // flag false.
        m_showing = true;
        s->Show(placement);  // the callback follows with the finish notification
        return;
    }
    // No advert: the game goes on without an ordinary one; a rewarded one gives nothing, not even
    // through the notices of a later advert.
    if (AdsCallback cb = TakeCallback(); cb && !isRewarded) cb();
    if (s && s->IsSupported()) {
        if (!s->IsInitialized()) {
            EventManager::SendEvent(EventName::AdsNotInitialized);
            eng::Log::Error("ads not initialized:AdsGameIDs(" + AdsGameIDs);
            s->Initialize(AdsGameIDs);
            return;
        }
        EventManager::SendEvent(EventName::AdsPlacementNotReady);
        eng::Log::Error("ads not IsReady:AdsPlacementIDs(" + placement);
        return;
    }
    EventManager::SendEvent(EventName::AdsNotInitialized);
    eng::Log::Error("ads not isSupported:False");
}

void AdsManager::OnAdsReady(const std::string& placementId) { eng::Log::Info("AdsManager OnAdsReady:" + placementId); }

void AdsManager::OnAdsDidError(const std::string& message) {
    m_showing = false;
    // An error never pays a rewarded advert.
    if (AdsCallback cb = TakeCallback(); cb && !isCurAdsRewarded) cb();
    eng::Log::Error("AdsManager.OnAdsDidError:" + message);
}

void AdsManager::OnAdsDidStart(const std::string& placementId) {
    eng::Log::Info("AdsManager.OnAdsDidStart:" + placementId);
    Analytics::AdStart(isCurAdsRewarded, m_service ? m_service->Network() : "none", placementId);
}

void AdsManager::OnAdsDidFinish(const std::string& placementId, ShowResult result) {
    eng::Log::Info("AdsManager.OnAdsDidFinish:" + placementId + " " + std::string(ShowResultName(result)));
    m_showing = false;
    // Copied first, because the callback may call PlayAds and change the flag before the
    // completion is reported below.
    const bool rewarded = isCurAdsRewarded;
    AdsCallback cb = TakeCallback();
    // A skipped ordinary advert runs its callback; a skipped rewarded one has it taken and
    // dropped.
    if (cb && (!rewarded || result == ShowResult::Finished)) cb();
    switch (result) {
        case ShowResult::Failed: eng::Log::Error("AdsManager Video Did Failed!"); break;
        case ShowResult::Skipped: eng::Log::Info("AdsManager Video Skipped."); break;
        case ShowResult::Finished:
            Analytics::AdComplete(rewarded, m_service ? m_service->Network() : "none", placementId);
            eng::Log::Info("AdsManager Video Completed.");
            break;
    }
}

AdsManager& AdsManager::Create(eng::World& world, std::unique_ptr<IAdsService> service) {
    eng::World::ConstructionScope scope(world);
    auto& m = world.PersistentRoot().AddChild("AdsManager")->Add<AdsManager>();
    m.m_service = std::move(service);
    return m;
}
