#pragma once
// The game's thin service over a video-advert service: initialises it at start, shows an advert
// of one of two placements on request and calls the requester back when it is over. Offers,
// starts and completions go to analytics. One object for the whole process (Instance).
//
// A rewarded advert pays only when it was watched to the end: its callback runs on "finished"
// and never after a skip, a failure or a service error (the requesting screen stays as it was,
// as when no advert can be shown). An ordinary advert calls back whatever the result, so that
// what waits for it goes on. Each request calls back at most once.
//
//   AdsManager::Create(world, std::make_unique<HouseAdsService>(world));
//   AdsManager::Instance->PlayAds([] { ... }, true);
#include <functional>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/online/IAdsService.h"

namespace eng {
class World;
}

class AdsManager : public eng::Component, public IAdsListener {
public:
    using AdsCallback = std::function<void()>;

    static AdsManager* Instance;
    static inline std::string AdsGameIDs = "3170347";  // a setting: the game's id at the advert service
    static inline const std::string AdsPlacementIDs = "video";
    static inline const std::string AdsRewardedPlacementIDs = "rewardedVideo";

    AdsCallback adsCallback;
    bool isCurAdsRewarded = false;

    void PlayAds(AdsCallback callback, bool isRewarded);
    // An advert asked for by PlayAds is on screen (shown, not yet finished or failed).
    bool IsAdvertShowing() const { return m_showing; }

    // The service behind the manager; set before the manager is made (Create), or replaced later
    // (the scripted driver's adverts). The manager owns it.
    void SetService(std::unique_ptr<IAdsService> service);
    IAdsService* Service() const { return m_service.get(); }

    // IAdsListener: the service's notifications.
    void OnAdsReady(const std::string& placementId) override;
    void OnAdsDidError(const std::string& message) override;
    void OnAdsDidStart(const std::string& placementId) override;
    void OnAdsDidFinish(const std::string& placementId, ShowResult result) override;

    // The manager under the persistent root, over `service`, started at once.
    static AdsManager& Create(eng::World& world, std::unique_ptr<IAdsService> service);

    std::string_view TypeName() const override { return "AdsManager"; }
    static void Fields(eng::FieldTable<AdsManager>&) {}

protected:
    void Awake() override;  // creation hook: becomes Instance, initialises the service
    void OnDestroy() override;

private:
    void Initialize();
    AdsCallback TakeCallback();

    std::unique_ptr<IAdsService> m_service;
    bool m_awake = false;
    bool m_showing = false;
};
