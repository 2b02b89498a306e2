#pragma once
// The default advert service: the game's own house advert, offline. After a short load it is
// ready for both placements; showing puts the card of the template "HouseAdvert" (package "ui")
// over everything. An ordinary advert can be skipped after SKIPPABLE_AFTER seconds; a rewarded
// one runs LENGTH seconds and then closes with "finished", and closing it early is "skipped". A
// card that cannot be made fails the advert. After each advert the next one loads.
// Constructed unsupported it stands for a device without adverts (the "not supported" path).
//   AdsManager::Create(world, std::make_unique<HouseAdsService>(world, true));
#include <memory>
#include <string>

#include "engine/scene/Object.h"
#include "game/online/IAdsService.h"

namespace eng {
class Node;
class World;
}  // namespace eng
class HouseAdvertCard;

class HouseAdsService : public IAdsService {
public:
    static constexpr float LOAD_SECONDS = 0.5f;
    static constexpr float SKIPPABLE_AFTER = 3.f;
    static constexpr float LENGTH = 5.f;

    HouseAdsService(eng::World& world, bool supported = true);
    ~HouseAdsService() override;

    bool IsSupported() const override { return m_supported; }
    void Initialize(const std::string& gameId) override;
    bool IsInitialized() const override { return m_initialized; }
    bool IsReady(const std::string& placementId) const override;
    void Show(const std::string& placementId) override;
    void SetListener(IAdsListener* listener) override { m_listener = listener; }
    std::string_view Network() const override { return "house"; }

    HouseAdvertCard* Card() const;  // the card on screen, or null

private:
    void Load();
    void Finish(const std::string& placementId, IAdsListener::ShowResult r);

    eng::World& m_world;
    bool m_supported;
    bool m_initialized = false;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_showing = false;
    IAdsListener* m_listener = nullptr;
    eng::Handle<eng::Node> m_card;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // timers outlive nothing
};
