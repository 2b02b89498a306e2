#pragma once
// An advert service whose adverts end the way a script says, one frame after they are shown:
// finished, skipped or failed; or no advert is ever ready. The scripted driver's `advert`.
//   manager.SetService(std::make_unique<ScriptedAdsService>(ScriptedAdsService::Mode::Skip));
#include <memory>
#include <string>

#include "game/online/IAdsService.h"

class ScriptedAdsService : public IAdsService {
public:
    enum class Mode { Finish, Skip, Fail, None };
    explicit ScriptedAdsService(Mode mode) : m_mode(mode) {}
    ~ScriptedAdsService() override { *m_alive = false; }

    void SetMode(Mode m) { m_mode = m; }
    Mode GetMode() const { return m_mode; }
    int Shown() const { return m_shown; }

    bool IsSupported() const override { return true; }
    void Initialize(const std::string&) override { m_initialized = true; }
    bool IsInitialized() const override { return m_initialized; }
    bool IsReady(const std::string&) const override { return m_initialized && m_mode != Mode::None; }
    void Show(const std::string& placementId) override;
    void SetListener(IAdsListener* listener) override { m_listener = listener; }
    std::string_view Network() const override { return "scripted"; }

private:
    Mode m_mode;
    bool m_initialized = false;
    int m_shown = 0;
    IAdsListener* m_listener = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
