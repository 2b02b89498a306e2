#pragma once
// The game's analytics events: each is one JSON object on one line ({"event": name, "time": UTC
// wall-clock time, then the event's own fields in order}), handed to the sink. The default sink
// appends to "analytics.jsonl" in the writable data folder; without a sink events are dropped.
//   Analytics::SetSink(std::make_shared<FileAnalyticsSink>(path));
//   Analytics::AdOffer(true, "house", "rewardedVideo");
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class IAnalyticsSink {
public:
    virtual ~IAnalyticsSink() = default;
    virtual void Write(std::string_view line) = 0;  // one complete JSON object, no line break
};

// Appends each line to a file, flushed at once, so a crash loses at most the line being written.
class FileAnalyticsSink : public IAnalyticsSink {
public:
    explicit FileAnalyticsSink(std::string path) : m_path(std::move(path)) {}
    void Write(std::string_view line) override;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_reported = false;  // one error line for a file that cannot be written
};

class Analytics {
public:
    using Value = std::variant<bool, int, std::string>;
    using Fields = std::vector<std::pair<std::string, Value>>;

    static void SetSink(std::shared_ptr<IAnalyticsSink> sink);
    static IAnalyticsSink* Sink();
    static void Send(std::string_view event, const Fields& fields);

    // The standard events.
    static void LevelStart(int level) { Send("level_start", {{"level", level}}); }
    static void LevelComplete(int level) { Send("level_complete", {{"level", level}}); }
    static void AdOffer(bool rewarded, std::string_view network, std::string_view placement) {
        Send("ad_offer", AdFields(rewarded, network, placement));
    }
    static void AdStart(bool rewarded, std::string_view network, std::string_view placement) {
        Send("ad_start", AdFields(rewarded, network, placement));
    }
    static void AdComplete(bool rewarded, std::string_view network, std::string_view placement) {
        Send("ad_complete", AdFields(rewarded, network, placement));
    }
    static void StoreOpened(std::string_view storeType) { Send("store_opened", {{"store_type", std::string(storeType)}}); }
    static void ItemAcquired(std::string_view currencyType, int amount, std::string_view itemId) {
        Send("item_acquired", {{"currency_type", std::string(currencyType)}, {"amount", amount}, {"item_id", std::string(itemId)}});
    }

    // The line an event becomes, without the time (tests and tools).
    static std::string Line(std::string_view event, const Fields& fields, std::string_view time);

private:
    static Fields AdFields(bool rewarded, std::string_view network, std::string_view placement) {
        return {{"rewarded", rewarded}, {"network", std::string(network)}, {"placement", std::string(placement)}};
    }
};
