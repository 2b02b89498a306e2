/*
 * Follows an advert request from PlayAds through the advert service to the caller's callback, the
 * log and the analytics lines. A scripted service first tests the manager alone: the test sends
 * each start, finish or error notice itself and then checks what the manager did with it. The
 * house service then runs for real, with its card and countdown driven by world frames. The last
 * test needs no world and checks the text that the analytics file sink writes. The analytics sink,
 * the template resolver and the manager instance are global, so set-up order matters and the
 * fixtures put the first two back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../ui/UIFixture.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/ui/Label.h"
#include "game/common/EventManager.h"
#include "game/online/AdsManager.h"
#include "game/online/Analytics.h"
#include "game/online/HouseAdsService.h"
#include "game/online/HouseAdvertCard.h"
#include "game/online/OnlineComponents.h"
#include "game/data/DataManager.h"

namespace {

using Result = IAdsListener::ShowResult;

// Remembers every analytics line.
struct MemorySink : IAnalyticsSink {
    // Grows across the whole test, so table-driven tests clear it at the start of each round to
    // see one request's events alone.
    std::vector<std::string> lines;
    void Write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (auto& l : lines) {
            // The 9 is the length of the searched key with its quotes and colon, so a lands on the
            // first letter of the value and the next quote ends it. Each line must hold the key,
            // because the result of find is not checked.
            const auto a = l.find("\"event\":\"") + 9;
            out.push_back(l.substr(a, l.find('"', a) - a));
        }
        return out;
    }
};

// A service the test steers: supported or not, initialised or not, ready or not; it tells the
// manager only what the test makes it tell.
struct FakeService : IAdsService {
    // By default an advert can be shown at once; a test turns flags off to reach the refusals.
    bool supported = true, initialized = true, ready = true;
    int initializeCalls = 0;
    std::vector<std::string> shown;
    // Not owned. The tests send notices through it, which stands in for an advert network calling
    // back.
    IAdsListener* listener = nullptr;
    bool IsSupported() const override { return supported; }
    // Only counts. The initialized flag stays as the test set it, so a repeated request still
    // finds the service uninitialised.
    void Initialize(const std::string&) override { ++initializeCalls; }
    bool IsInitialized() const override { return initialized; }
    bool IsReady(const std::string&) const override { return ready; }
    // Records the placement and sends no notice, so the advert counts as running until the test
    // reports its start and end.
    void Show(const std::string& p) override { shown.push_back(p); }
    void SetListener(IAdsListener* l) override { listener = l; }
    std::string_view Network() const override { return "fake"; }
};

// Base for the manager tests: a UI world, an analytics sink held in memory and counters for the
// two refusal events. The manager is not made here, because each test picks the service it is
// created with.
struct AdsTest : uitest::UIWorld {
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    FakeService* fake = nullptr;
    int notInitialized = 0, notReady = 0;
    // Listener object for the event manager. It is registered by address, so c1 and c2 are fixture
    // members that last as long as the test, and each adds to the fixture's own count.
    struct Counter {
        int* n;
        void On(void*) { ++*n; }
    } c1{&notInitialized}, c2{&notReady};

    // The sink and the listeners are in place before any manager exists, so nothing it reports
    // from its creation on is missed.
    void SetUp() override {
        UIWorld::SetUp();
        RegisterOnlineComponents();
        Analytics::SetSink(sink);
        EventManager::AddEventListener(EventName::AdsNotInitialized, CommonEvent::Of(&c1, &Counter::On));
        EventManager::AddEventListener(EventName::AdsPlacementNotReady, CommonEvent::Of(&c2, &Counter::On));
    }
    // Takes the memory sink out of the global slot first, so that it does not outlive this test
    // there.
    void TearDown() override {
        Analytics::SetSink(nullptr);
        UIWorld::TearDown();
    }
    // The raw pointer is taken before the move, since the manager owns the service afterwards. One
    // frame runs before the manager is handed over, and the tests then use fake->listener without
    // checking it.
    AdsManager& WithFake() {
        auto s = std::make_unique<FakeService>();
        fake = s.get();
        AdsManager& m = AdsManager::Create(world, std::move(s));
        world.Frame(uitest::kDt);
        return m;
    }
};

// Sends each of the four endings to a rewarded and an ordinary request. Only the finished one pays
// the rewarded request, while an ordinary request is called back after all four, so a failed
// advert does not hold the player up.
TEST_F(AdsTest, ARewardedAdvertPaysOnlyWhenWatchedToTheEndAnOrdinaryOneAlwaysGoesOn) {
    AdsManager& m = WithFake();
    struct Case {
        const char* path;
        bool rewarded;
        bool calledBack;
        std::vector<std::string> events;  // analytics
    };
    // Every ending reports the offer and the start, and ad_complete is expected only after a
    // finished advert, whether or not the request was rewarded.
    const Case cases[] = {
        {"finished", true, true, {"ad_offer", "ad_start", "ad_complete"}},
        {"finished", false, true, {"ad_offer", "ad_start", "ad_complete"}},
        {"skipped", true, false, {"ad_offer", "ad_start"}},
        {"skipped", false, true, {"ad_offer", "ad_start"}},
        {"failed", true, false, {"ad_offer", "ad_start"}},
        {"failed", false, true, {"ad_offer", "ad_start"}},
        {"error", true, false, {"ad_offer", "ad_start"}},
        {"error", false, true, {"ad_offer", "ad_start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.rewarded ? " rewarded" : " ordinary"));
        sink->lines.clear();
        fake->shown.clear();
        int calls = 0;
        m.PlayAds([&] { ++calls; }, c.rewarded);
        const std::string placement = c.rewarded ? "rewardedVideo" : "video";
        ASSERT_EQ(fake->shown, std::vector<std::string>{placement});
        EXPECT_EQ(calls, 0);  // nothing before the advert ends
        // Capturing starts after PlayAds, so the log checks below see only what the notices
        // caused.
        eng::LogCapture cap;
        fake->listener->OnAdsDidStart(placement);
        const std::string path = c.path;
        // An error notice carries a message but no placement, so the manager has to relate it to
        // the current request itself.
        if (path == "error")
            fake->listener->OnAdsDidError("boom");
        else
            fake->listener->OnAdsDidFinish(placement, path == "finished" ? Result::Finished
                                                      : path == "skipped"  ? Result::Skipped
                                                                           : Result::Failed);
        EXPECT_EQ(calls, c.calledBack ? 1 : 0);
        // A later notice never calls the same request back again.
        fake->listener->OnAdsDidError("late");
        // Even a full finish for the same placement must not pay now: a rewarded request that was
        // skipped stays at 0 calls, and one already paid stays at 1.
        fake->listener->OnAdsDidFinish(placement, Result::Finished);
        EXPECT_EQ(calls, c.calledBack ? 1 : 0);
        EXPECT_TRUE(cap.Contains("AdsManager.OnAdsDidStart:" + placement));
        if (path == "error") {
            EXPECT_TRUE(cap.Contains("AdsManager.OnAdsDidError:boom"));
        }
        if (path == "failed") {
            EXPECT_TRUE(cap.Contains("AdsManager.OnAdsDidFinish:" + placement + " Failed"));
            EXPECT_TRUE(cap.Contains("AdsManager Video Did Failed!"));
        }
        if (path == "skipped") {
            EXPECT_TRUE(cap.Contains("AdsManager Video Skipped."));
        }
        if (path == "finished") {
            EXPECT_TRUE(cap.Contains("AdsManager Video Completed."));
        }
        std::vector<std::string> events = sink->Events();
        // Cuts the list to the expected length, for example to two entries after a skip. The min
        // keeps resize from padding a short list with empty strings, so a missing event shows up
        // as a difference in size.
        events.resize(std::min(events.size(), c.events.size()));  // the late notices add their own
        EXPECT_EQ(events, c.events);
    }
}

// Runs three reasons for having no advert, each rewarded and ordinary. The ordinary callback comes
// inside PlayAds itself, with no frame or notice needed, and the rewarded one does not come at
// all.
TEST_F(AdsTest, WithoutAnAdvertOnlyTheOrdinaryRequestGoesOn) {
    AdsManager& m = WithFake();
    struct Case {
        const char* what;
        bool supported, initialized, ready;
        const char* error;  // the path's error line (rewarded form)
        int notInitialized, notReady;
        // Expected Initialize calls during the request. Only a supported but uninitialised service
        // is tried again; an unsupported one gets 0, though it raises the same event.
        int initializeAgain;
    };
    const Case cases[] = {
        {"none ready", true, true, false, "ads not IsReady:AdsPlacementIDs(rewardedVideo", 0, 1, 0},
        {"not initialised", true, false, true, "ads not initialized:AdsGameIDs(3170347", 1, 0, 1},
        {"not supported", false, false, false, "ads not isSupported:False", 1, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool rewarded : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (rewarded ? " rewarded" : " ordinary"));
            // One manager serves all six rounds, so flags, counters and sink are set afresh each
            // time. The shown list is never cleared, because no round may add to it.
            fake->supported = c.supported;
            fake->initialized = c.initialized;
            fake->ready = c.ready;
            fake->initializeCalls = 0;
            notInitialized = notReady = 0;
            sink->lines.clear();
            eng::LogCapture cap;
            int calls = 0;
            m.PlayAds([&] { ++calls; }, rewarded);
            EXPECT_TRUE(fake->shown.empty());
            EXPECT_EQ(calls, rewarded ? 0 : 1);
            EXPECT_EQ(notInitialized, c.notInitialized);
            EXPECT_EQ(notReady, c.notReady);
            EXPECT_EQ(fake->initializeCalls, c.initializeAgain);
            std::string line = c.error;
            // Only the not-ready message names the placement, so only that line differs for an
            // ordinary request.
            if (!rewarded && c.notReady) line = "ads not IsReady:AdsPlacementIDs(video";
            // Compares the whole list, so exactly one error line is allowed and its text must
            // match to the last character, open bracket included.
            EXPECT_EQ(cap.Errors(), std::vector<std::string>{line});
            // The offer is reported even though no advert could be shown, and nothing may follow
            // it.
            EXPECT_EQ(sink->Events(), std::vector<std::string>{"ad_offer"});
            // A notice of some other advert does not pay this request later.
            fake->listener->OnAdsDidFinish("rewardedVideo", Result::Finished);
            EXPECT_EQ(calls, rewarded ? 0 : 1);
        }
    }
}

// Checks the state straight after Create, without running a frame, so initialising has to happen
// during creation.
TEST_F(AdsTest, StartUpInitialisesASupportedServiceOnly) {
    for (bool supported : {true, false}) {
        SCOPED_TRACE(supported);
        eng::LogCapture cap;
        auto s = std::make_unique<HouseAdsService>(world, supported);
        HouseAdsService* house = s.get();
        AdsManager& m = AdsManager::Create(world, std::move(s));
        EXPECT_EQ(AdsManager::Instance, &m);
        EXPECT_EQ(house->IsInitialized(), supported);
        EXPECT_TRUE(supported ? cap.Contains("Ads has Initialized!") : cap.Errors() == std::vector<std::string>{"ads not support!"});
        // Removes the first round's manager at once, so the second round creates its own without
        // another one in the world. Neither m nor house may be used after this.
        m.GetNode().DestroyImmediate();
    }
}

// The house advert with its shipped card.
struct HouseAdvert : AdsTest {
    // The resolver found at set-up. It is global, so TearDown puts it back, also after a test that
    // installs its own.
    eng::Templates::Resolver previous;
    // Owned by the manager; valid only while that manager lives.
    HouseAdsService* house = nullptr;
    // The resolver is set before the manager exists, so the service can find its card template
    // from the first request on.
    void SetUp() override {
        AdsTest::SetUp();
        previous = eng::Templates::GetResolver();
        eng::Templates::SetResolver(uitest::SourceTemplate);
        auto s = std::make_unique<HouseAdsService>(world);
        house = s.get();
        AdsManager::Create(world, std::move(s));
    }
    void TearDown() override {
        eng::Templates::SetResolver(previous);
        AdsTest::TearDown();
    }
    void RunFor(float seconds) { world.RunFor(seconds, uitest::kDt); }
    // Gives an empty string when there is no card or its label is unset, so a missing card fails
    // the text comparison instead of crashing the test.
    std::string CloseText() {
        HouseAdvertCard* c = house->Card();
        return c && c->TextClose.Get() ? c->TextClose.Get()->Text : "";
    }
    std::string Countdown() {
        HouseAdvertCard* c = house->Card();
        return c && c->TextCountdown.Get() ? c->TextCountdown.Get()->Text : "";
    }
    // Asks for the state in the hierarchy, so a button under a hidden parent also counts as not
    // shown.
    bool CloseShown() {
        HouseAdvertCard* c = house->Card();
        return c && c->BtnClose.Get() && c->BtnClose.Get()->GetNode().ActiveInHierarchy();
    }
};

// Plays four adverts in a row through the real service, each loaded by letting time pass. The
// expected texts fit a five second video whose remaining seconds are rounded up: after 3.1 s there
// are 1.9 s left, shown as 2.
TEST_F(HouseAdvert, LoadsThenShowsItsCardWithTheRealTimings) {
    EXPECT_FALSE(house->IsReady("video"));
    RunFor(HouseAdsService::LOAD_SECONDS + 0.05f);
    ASSERT_TRUE(house->IsReady("video"));
    ASSERT_TRUE(house->IsReady("rewardedVideo"));

    struct Case {
        const char* what;
        bool rewarded;
        float closeAt;  // seconds after the start at which the player presses close; < 0: never
        int calls;      // callbacks
        const char* finish;
    };
    const Case cases[] = {
        {"ordinary watched", false, -1, 1, "AdsManager.OnAdsDidFinish:video Finished"},
        {"ordinary skipped after 3 s", false, 3.2f, 1, "AdsManager.OnAdsDidFinish:video Skipped"},
        {"rewarded watched", true, -1, 1, "AdsManager.OnAdsDidFinish:rewardedVideo Finished"},
        {"rewarded closed early", true, 2.f, 0, "AdsManager.OnAdsDidFinish:rewardedVideo Skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFor(HouseAdsService::LOAD_SECONDS + 0.05f);  // the next advert has loaded
        ASSERT_TRUE(house->IsReady(c.rewarded ? "rewardedVideo" : "video"));
        eng::LogCapture cap;
        int calls = 0;
        AdsManager::Instance->PlayAds([&] { ++calls; }, c.rewarded);
        ASSERT_NE(house->Card(), nullptr);
        world.Frame(uitest::kDt);
        EXPECT_EQ(Countdown(), c.rewarded ? "Reward in 5 s" : "Skip in 3 s");
        // A rewarded advert offers its close button from the start, an ordinary one only once its
        // skip time has passed.
        EXPECT_EQ(CloseShown(), c.rewarded);
        // An ordinary advert cannot be skipped in its first three seconds.
        if (!c.rewarded) {
            // Still inside the three seconds. OnClose is called directly although the button is
            // hidden, to show that the card itself refuses. The next 0.6 s bring the total to 3.1
            // s, just past the limit.
            RunFor(2.5f);
            house->Card()->OnClose();
            EXPECT_NE(house->Card(), nullptr);
            EXPECT_FALSE(CloseShown());
            RunFor(0.6f);
            EXPECT_TRUE(CloseShown());
            EXPECT_EQ(Countdown(), "Ends in 2 s");
        }
        if (c.closeAt >= 0) {
            // An ordinary advert has already run 2.5 + 0.6 = 3.1 s, so closing at 3.2 s needs only
            // 0.1 s more. A rewarded one has run a single frame and waits its full 2 s.
            RunFor(c.closeAt - (c.rewarded ? 0.f : 3.1f));
            house->Card()->OnClose();
            if (c.rewarded) {
                // The first early close only says that the reward needs the whole video; it goes on.
                world.Frame(uitest::kDt);
                ASSERT_NE(house->Card(), nullptr);
                EXPECT_EQ(Countdown(), "The reward comes only when the video is watched to the end.\nReward in 3 s");
                EXPECT_EQ(CloseText(), "Close anyway");
                // The second close is final: the advert ends as skipped and the callback is not
                // made.
                house->Card()->OnClose();
            }
        } else {
            // A full length on top of the time already played, so the end is surely passed.
            RunFor(HouseAdsService::LENGTH);
        }
        world.Frame(uitest::kDt);
        EXPECT_EQ(house->Card(), nullptr);
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(cap.Contains(c.finish));
    }
}

// In Chinese, an early close of a rewarded video says so in Chinese, and the video watched on
// to its end after that still pays.
TEST_F(HouseAdvert, AnEarlyCloseWarnsInTheDisplayLanguageAndWatchingOnStillPays) {
    // Set before the request, so the card is made with this language in force.
    DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
    RunFor(HouseAdsService::LOAD_SECONDS + 0.05f);
    ASSERT_TRUE(house->IsReady("rewardedVideo"));
    int calls = 0;
    AdsManager::Instance->PlayAds([&] { ++calls; }, true);
    world.Frame(uitest::kDt);
    EXPECT_EQ(Countdown(), "5秒后获得奖励");
    EXPECT_EQ(CloseText(), "关闭");
    // One second in, four remain, which is the number expected under the warning.
    RunFor(1.f);
    house->Card()->OnClose();
    world.Frame(uitest::kDt);
    EXPECT_EQ(Countdown(), "只有完整看完视频才能获得奖励。\n4秒后获得奖励");
    EXPECT_EQ(CloseText(), "仍然关闭");
    // The card is left open after the warning. One second has gone already, so a full length more
    // carries the video past its end.
    RunFor(HouseAdsService::LENGTH);
    EXPECT_EQ(house->Card(), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(HouseAdvert, ACardThatCannotBeMadeFailsTheAdvert) {
    // Finds no template for any name, so the service cannot build its card even though the advert
    // has loaded.
    eng::Templates::SetResolver([](std::string_view, std::string_view) { return std::shared_ptr<const eng::Template>(); });
    for (bool rewarded : {false, true}) {
        SCOPED_TRACE(rewarded);
        RunFor(HouseAdsService::LOAD_SECONDS + 0.05f);
        ASSERT_TRUE(house->IsReady(rewarded ? "rewardedVideo" : "video"));
        eng::LogCapture cap;
        int calls = 0;
        AdsManager::Instance->PlayAds([&] { ++calls; }, rewarded);
        EXPECT_EQ(house->Card(), nullptr);
        // The callback is checked only after two frames, so the failure need not arrive inside
        // PlayAds. It then counts like any failed advert: the ordinary request goes on, the
        // rewarded one is not paid.
        world.Frame(uitest::kDt);
        world.Frame(uitest::kDt);
        EXPECT_EQ(calls, rewarded ? 0 : 1);
        EXPECT_TRUE(cap.Contains("HouseAdsService Show error:no card template ui:HouseAdvert"));
        EXPECT_TRUE(cap.Contains("AdsManager Video Did Failed!"));
        // The manager must be free again, since the next round makes a new request on it.
        EXPECT_FALSE(AdsManager::Instance->IsAdvertShowing());
    }
}

TEST(AnalyticsFile, AppendsOneJsonObjectALine) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bw_analytics_test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "analytics.jsonl";
    // The sink appends, so lines left by an earlier run would spoil the count of three.
    std::filesystem::remove(file);
    Analytics::SetSink(std::make_shared<FileAnalyticsSink>(file.string()));
    Analytics::AdOffer(true, "house", "rewardedVideo");
    Analytics::LevelComplete(4);
    // The quotes in the item name test the escaping.
    Analytics::ItemAcquired("soft", 1, "Buy \"Talent\"");
    Analytics::SetSink(nullptr);
    Analytics::LevelStart(5);  // no sink: dropped
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    // A search from the end limited to position 0 is a prefix test. The time value changes from
    // run to run, so this check stops at its opening quote and the next one starts at its closing
    // quote.
    EXPECT_EQ(lines[0].rfind("{\"event\":\"ad_offer\",\"time\":\"", 0), 0u);
    EXPECT_NE(lines[0].find("\",\"rewarded\":true,\"network\":\"house\",\"placement\":\"rewardedVideo\"}"), std::string::npos);
    EXPECT_NE(lines[1].find("\"event\":\"level_complete\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"level\":4}"), std::string::npos);
    // In the file itself each inner quote has one backslash before it, so the line stays valid
    // JSON.
    EXPECT_NE(lines[2].find("\"item_id\":\"Buy \\\"Talent\\\"\"}"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
