#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/common/EventManager.h"

namespace {

struct Owner {
    std::vector<std::string>* log;
    std::string name;
    void OnEvent(void*) { log->push_back(name); }
};

struct EventsTest : ::testing::Test {
    void SetUp() override { EventManager::ResetForTests(); }
    void TearDown() override { EventManager::ResetForTests(); }
    std::vector<std::string> log;
};

TEST_F(EventsTest, HandlersRunInAddOrderAndTwiceWhenAddedTwice) {
    Owner a{&log, "a"}, b{&log, "b"};
    EventManager::AddEventListener(EventName::RefreshCoin, CommonEvent::Of(&a, &Owner::OnEvent));
    EventManager::AddEventListener(EventName::RefreshCoin, CommonEvent::Of(&b, &Owner::OnEvent));
    EventManager::AddEventListener(EventName::RefreshCoin, CommonEvent::Of(&a, &Owner::OnEvent));
    EventManager::SendEvent(EventName::RefreshCoin);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(EventsTest, RemoveTakesOutTheLastAddedOccurrenceOnly) {
    Owner a{&log, "a"}, b{&log, "b"};
    EventManager::AddEventListener(EventName::RefreshCoin, CommonEvent::Of(&a, &Owner::OnEvent));
    EventManager::AddEventListener(EventName::RefreshCoin, CommonEvent::Of(&b, &Owner::OnEvent));
    EventManager::AddEventListener(EventName::RefreshCoin, CommonEvent::Of(&a, &Owner::OnEvent));
    EventManager::RemoveEventListener(EventName::RefreshCoin, CommonEvent::Of(&a, &Owner::OnEvent));
    EventManager::SendEvent(EventName::RefreshCoin);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    // Another owner's identical method is a different handler.
    Owner c{&log, "c"};
    EventManager::RemoveEventListener(EventName::RefreshCoin, CommonEvent::Of(&c, &Owner::OnEvent));
    EXPECT_EQ(EventManager::HandlerCount(EventName::RefreshCoin), 2u);
}

TEST_F(EventsTest, SendingWithoutHandlersOrAfterRemovingAllDoesNothing) {
    EventManager::SendEvent(EventName::StaticLogHide);  // no entry at all
    Owner a{&log, "a"};
    EventManager::AddEventListener(EventName::UserInfoInited, CommonEvent::Of(&a, &Owner::OnEvent));
    EventManager::RemoveAllEventListener(EventName::UserInfoInited);
    EventManager::SendEvent(EventName::UserInfoInited);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(EventManager::HandlerCount(EventName::UserInfoInited), 0u);
}

TEST_F(EventsTest, ChangesDuringASendCountFromTheNextSend) {
    Owner late{&log, "late"};
    int firstRuns = 0;
    CommonEvent first(&firstRuns, 1, [&](void*) {
        ++firstRuns;
        EventManager::AddEventListener(EventName::LastPageFlipHalf, CommonEvent::Of(&late, &Owner::OnEvent));
        EventManager::RemoveEventListener(EventName::LastPageFlipHalf, CommonEvent(&firstRuns, 1, nullptr));
    });
    Owner second{&log, "second"};
    EventManager::AddEventListener(EventName::LastPageFlipHalf, first);
    EventManager::AddEventListener(EventName::LastPageFlipHalf, CommonEvent::Of(&second, &Owner::OnEvent));
    EventManager::SendEvent(EventName::LastPageFlipHalf);
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
    log.clear();
    EventManager::SendEvent(EventName::LastPageFlipHalf);
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"second", "late"}));
}

TEST_F(EventsTest, DataReachesHandlers) {
    void* seen = nullptr;
    int payload = 7;
    EventManager::AddEventListener(EventName::Common, CommonEvent(&seen, 0, [&](void* d) { seen = d; }));
    EventManager::SendEvent(EventName::Common, &payload);
    EXPECT_EQ(seen, &payload);
}

}  // namespace
