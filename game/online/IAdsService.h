#pragma once
// A video-advert service as the advert manager sees it: initialised with the game's identifier,
// ready or not per placement, shows an advert, and tells its listener (on the main thread) when
// an advert is ready, started or finished, and when something went wrong.
//   service.SetListener(&manager); service.Initialize("3170347"); if (service.IsReady("video")) service.Show("video");
#include <string>
#include <string_view>

class IAdsListener {
public:
    enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };
    static std::string_view ShowResultName(ShowResult r) {
        switch (r) {
            case ShowResult::Failed: return "Failed";
            case ShowResult::Skipped: return "Skipped";
            case ShowResult::Finished: return "Finished";
        }
        return "";
    }

    virtual ~IAdsListener() = default;
    virtual void OnAdsReady(const std::string& placementId) = 0;
    virtual void OnAdsDidError(const std::string& message) = 0;
    virtual void OnAdsDidStart(const std::string& placementId) = 0;
    virtual void OnAdsDidFinish(const std::string& placementId, ShowResult result) = 0;
};

class IAdsService {
public:
    virtual ~IAdsService() = default;
    virtual bool IsSupported() const = 0;  // false: this device shows no adverts at all
    virtual void Initialize(const std::string& gameId) = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsReady(const std::string& placementId) const = 0;
    virtual void Show(const std::string& placementId) = 0;
    virtual void SetListener(IAdsListener* listener) = 0;  // null: nobody is told
    virtual std::string_view Network() const = 0;         // the advert network, for analytics
};
