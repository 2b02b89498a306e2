/*
 * Pins down the order and timing rules of the static event bus: handlers run in the order they
 * were added, and a send works on the list as it stood when it began. Handlers append their names
 * to a shared log, and the tests compare that log after one or two sends. The fixture empties the
 * bus before and after each test, because handlers hold raw pointers to objects local to a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"

namespace {

// A handler made from an Owner is identified by the object together with the method, so two owners
// with the same method stay distinct. The log and the owner must both outlive the last send that
// reaches them.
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

// The list is a, b, a before the removal. Taking out the last a leaves a, b, whereas taking out
// the first would leave b, a, so the log tells the two apart.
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
    // c was not added, so this removal finds no match and both remaining handlers stay.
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
    // The handler adds late and removes itself while it is being sent to. The first send still
    // goes on to second and leaves late out; the next one runs second and late but not this
    // handler. The removal passes a null function, which works because the owner pointer and the
    // number alone identify a handler.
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

// What one handler does to the list during a send; the send itself walks the list as it began.
TEST_F(EventsTest, ASendWalksTheListAsItWasWhenItBegan) {
    struct Case {
        const char* name;
        void (*during)(Owner& a, Owner& b, Owner& c);
        // first is the log expected from the send in which the change is made, second the log from
        // the send after it.
        std::vector<std::string> first, second;
    } cases[] = {
        {"removes a later handler",
         [](Owner&, Owner& b, Owner&) {
             EventManager::RemoveEventListener(EventName::Common, CommonEvent::Of(&b, &Owner::OnEvent));
         },
         {"a", "b", "c"}, {"a", "c"}},
        {"removes the last handler",
         [](Owner&, Owner&, Owner& c) {
             EventManager::RemoveEventListener(EventName::Common, CommonEvent::Of(&c, &Owner::OnEvent));
         },
         {"a", "b", "c"}, {"a", "b"}},
        {"adds handlers",
         [](Owner& a, Owner&, Owner& c) {
             // Handlers already on the list are added again, so the next send gives a, b, c
             // followed by c, c, a.
             for (int i = 0; i < 2; ++i) EventManager::AddEventListener(EventName::Common, CommonEvent::Of(&c, &Owner::OnEvent));
             EventManager::AddEventListener(EventName::Common, CommonEvent::Of(&a, &Owner::OnEvent));
         },
         {"a", "b", "c"}, {"a", "b", "c", "c", "c", "a"}},
    };
    for (const Case& k : cases) {
        // With room to spare the list never moves, so a walk of the live list goes wrong
        // plainly; without it the list moves under the walk.
        for (bool roomy : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (roomy ? ", roomy list" : ", tight list"));
            EventManager::ResetForTests();
            log.clear();
            Owner pad{&log, "pad"};
            if (roomy) {
                // Sixteen handlers are added and taken off again to grow the list beforehand. The
                // largest case needs only seven places, the four handlers below and three added
                // during the send.
                for (int i = 0; i < 16; ++i) EventManager::AddEventListener(EventName::Common, CommonEvent::Of(&pad, &Owner::OnEvent));
                EventManager::RemoveAllEventListener(EventName::Common);
            }
            Owner a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
            bool done = false;
            // This handler is added first, so the change happens before a, b and c have run. The
            // done flag limits it to the first send, and the second then shows its lasting effect.
            EventManager::AddEventListener(EventName::Common, CommonEvent(&done, 0, [&](void*) {
                if (!done) k.during(a, b, c);
                done = true;
            }));
            EventManager::AddEventListener(EventName::Common, CommonEvent::Of(&a, &Owner::OnEvent));
            EventManager::AddEventListener(EventName::Common, CommonEvent::Of(&b, &Owner::OnEvent));
            EventManager::AddEventListener(EventName::Common, CommonEvent::Of(&c, &Owner::OnEvent));
            EventManager::SendEvent(EventName::Common);
            EXPECT_EQ(log, k.first);
            log.clear();
            EventManager::SendEvent(EventName::Common);
            EXPECT_EQ(log, k.second);
        }
    }
}

// A scene object whose handler is on the bus and which leaves the bus when destroyed, as the
// screens and the board do.
class Listener : public eng::Component {
public:
    // Adding the component only puts it on the bus, so log and name may be filled in afterwards,
    // but they must be set before the first send.
    std::vector<std::string>* log = nullptr;
    std::string name;
    void OnEvent(void*) { log->push_back(name); }

protected:
    void Awake() override { EventManager::AddEventListener(EventName::Common, CommonEvent::Of(this, &Listener::OnEvent)); }
    void OnDestroy() override {
        EventManager::RemoveEventListener(EventName::Common, CommonEvent::Of(this, &Listener::OnEvent));
    }
};

// Leaving the bus does not by itself stop a handler in the running send, as the removal cases
// above show. A destroyed object is different: calling its handler would use freed memory, so the
// same send has to skip it.
TEST_F(EventsTest, AHandlerWhoseObjectAnEarlierHandlerDestroyedIsSkipped) {
    eng::World world;
    eng::Node* first = world.CreateNode("first");
    eng::Node* doomed = world.CreateNode("doomed");
    // The destroyer runs again in the second send, when the node is gone. The handle then gives
    // null, where a raw pointer would dangle.
    eng::Handle<eng::Node> doomedHandle = doomed->Self();
    EventManager::AddEventListener(EventName::Common, CommonEvent(&log, 0, [&](void*) {
        log.push_back("destroyer");
        if (eng::Node* n = doomedHandle.Get()) n->DestroyImmediate();
    }));
    for (eng::Node* n : {first, doomed}) {
        auto& l = n->Add<Listener>();
        l.log = &log;
        l.name = n->Name();
    }
    Owner after{&log, "after"};
    EventManager::AddEventListener(EventName::Common, CommonEvent::Of(&after, &Owner::OnEvent));
    EventManager::SendEvent(EventName::Common);
    EXPECT_EQ(log, (std::vector<std::string>{"destroyer", "first", "after"}));
    EXPECT_FALSE(doomedHandle);
    log.clear();
    EventManager::SendEvent(EventName::Common);
    EXPECT_EQ(log, (std::vector<std::string>{"destroyer", "first", "after"}));
}

TEST_F(EventsTest, DataReachesHandlers) {
    void* seen = nullptr;
    int payload = 7;
    EventManager::AddEventListener(EventName::Common, CommonEvent(&seen, 0, [&](void* d) { seen = d; }));
    EventManager::SendEvent(EventName::Common, &payload);
    EXPECT_EQ(seen, &payload);
}

}  // namespace
