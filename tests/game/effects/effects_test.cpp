// Particle flights to the target counter, the contact and animation relays, the effect pool and the
// shipped effect templates.
#include <cmath>

#include "FxFixture.h"
#include "engine/anim/Animator.h"
#include "engine/render/ParticleEmitter.h"
#include "game/effects/FxCoinCalculator.h"
#include "game/effects/FxController.h"
#include "game/effects/OnAniEventDispatch.h"
#include "game/effects/SkillScale.h"

namespace {

using fxtest::FxWorld;
using fxtest::kDt;
using FxType = FxPool::FxType;

TEST_F(FxWorld, EveryParticleOfAFlightLowersTheCounterOnceAndTheLastEndSendsOverOnce) {
    eng::Node* fx = Fly({-400, -600, 0}, 5);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(ParticleMoveToTarget::LiveCount(), 1);
    GameFxManager watch(fxLayer);
    EXPECT_FALSE(watch.IsAllOver());
    const float t = RunUntilOver();
    // RunUntilOver gives up at 10 s, so a result under 3 also shows that the flight ended by
    // itself.
    EXPECT_LT(t, 3.f) << "the flight should end well within its particles' lifetime";
    ASSERT_EQ(sink->contacts.size(), 5u);
    for (const std::string& c : sink->contacts) EXPECT_EQ(c, "TargetReduce");
    EXPECT_EQ(overEvents, 1);
    EXPECT_TRUE(watch.IsAllOver());
    EXPECT_EQ(ParticleMoveToTarget::LiveCount(), 0);
    // The particles do not all arrive in one frame: the shown count goes down one by one.
    EXPECT_GT(sink->contactFrames.back(), sink->contactFrames.front());
    // Nothing more happens later: the flight is over, back in the pool.
    world.RunFor(2, kDt);
    EXPECT_EQ(sink->contacts.size(), 5u);
    EXPECT_EQ(overEvents, 1);
    // fx may still be read here because an ended flight is given back to the pool rather than
    // destroyed: it is inactive and hangs under another parent.
    EXPECT_FALSE(fx->ActiveSelf());
    EXPECT_NE(fx->Parent(), fxLayer);
}

TEST_F(FxWorld, ManyFlightsAtOnceSendOverOncePerFlightAndTheLayerIsOverOnlyAfterTheLast) {
    int particles = 0;
    GameFxManager watch(fxLayer);
    for (int i = 0; i < 12; ++i) {
        // Sizes run 1, 2, 3, 4 three times over, 30 particles in 12 flights, started side by side
        // from x -540 to 450.
        const int n = 1 + i % 4;
        particles += n;
        Fly({-540.f + 90.f * float(i), -500.f + 40.f * float(i % 3), 0}, n);
    }
    int framesWithFlights = 0;
    while (!watch.IsAllOver() && framesWithFlights < 600) {
        world.Frame(kDt);
        ++framesWithFlights;
        // While the layer still holds a flight, at least one over event must be outstanding; the
        // twelfth may come only in the frame that empties the layer.
        if (!watch.IsAllOver()) {
            EXPECT_LT(overEvents, 12);
        }
    }
    EXPECT_EQ(overEvents, 12);
    EXPECT_EQ(int(sink->contacts.size()), particles);
    // Equal to the warm count means two things: every copy came back, and twelve at once did not
    // make the pool grow, since grown copies would stay in it.
    EXPECT_EQ(pool->FreeCount(FxType::FxUnitDisappear), pool->WarmCounts[size_t(FxType::FxUnitDisappear)]);
}

TEST_F(FxWorld, ParticlesTakeTheFlightsColour) {
    const eng::Color orange{1, 0.5f, 0, 1};
    eng::Node* fx = Fly({0, -300, 0}, 3, orange);
    world.RunFrames(3, kDt);
    std::vector<eng::Particle> ps;
    const int n = fx->Get<eng::ParticleEmitter>()->GetParticles(ps);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < n; ++i) EXPECT_EQ(ps[size_t(i)].color, orange);
    auto* sparkles = fx->Find("Sparkles")->Get<eng::ParticleEmitter>();
    EXPECT_EQ(sparkles->StartColor, orange);
}

// A flight built by hand: particles that stand still unless steered, one fixed step per frame.
struct SteeredFlight : FxWorld {
    eng::ParticleEmitter* emitter = nullptr;
    ParticleMoveToTarget* flight = nullptr;
    eng::Node* fx = nullptr;
    // Also used as the frame length, so that one Frame runs exactly one fixed step and a test can
    // measure single steps.
    static constexpr float kStep = 0.02f;

    // Builds the flight under the effect layer but outside the pool. The emitter gives its
    // particles no speed of their own and a life of 30 s, so whatever movement a test sees comes
    // from the steering and no particle dies of age meanwhile.
    void Make(eng::Vec3 from, float delayControl, float speed, float acceleration) {
        world.GetTime().fixedDeltaTime = kStep;
        fx = fxLayer->AddChild("Hand");
        // Inactive while it is built: the components must not start before their fields are set
        // and Init has given the target.
        fx->SetActive(false);
        emitter = &fx->Add<eng::ParticleEmitter>();
        // The burst size written here does not last: Init asks for 2 particles, and the emitter
        // then holds 2.
        emitter->Bursts = "0:1";
        emitter->StartSpeedMin = emitter->StartSpeedMax = 0;
        emitter->StartLifetimeMin = emitter->StartLifetimeMax = 30;
        emitter->Duration = 0.01f;
        flight = &fx->Add<ParticleMoveToTarget>();
        flight->delayControl = delayControl;
        flight->speed = speed;
        flight->acceleration = acceleration;
        fx->SetWorldPosition(from);
        flight->Init(counter, 2, false, {});
        fx->SetActive(true);
    }
    // NaN stands for no particle: it fails every near or equal check, so a lost particle cannot
    // pass as one standing still.
    eng::Vec3 First() {
        std::vector<eng::Particle> ps;
        return emitter->GetParticles(ps) > 0 ? ps[0].position : eng::Vec3{NAN, NAN, NAN};
    }
};

TEST_F(SteeredFlight, NoSteeringBeforeDelayControlThenTheStepGrowsLinearlyFromSpeed) {
    // Straight above the start and far away: movement shows in y alone, and ten steps of roughly 4
    // to 24 units cannot reach it.
    counter->SetLocalPosition({0, 2000, 0});
    Make({0, 0, 0}, 0.5f, 4, 100);
    world.Frame(kStep);  // the start, the burst
    ASSERT_EQ(emitter->ParticleCount(), 2);
    int steered = 0;
    for (int i = 0; i < 60 && steered < 10; ++i) {
        const float before = First().y;
        const float timerBefore = flight->timer;
        world.Frame(kStep);
        ASSERT_NEAR(flight->timer - timerBefore, kStep, 1e-5f) << "one fixed step a frame";
        if (flight->timer < flight->delayControl) {
            EXPECT_FLOAT_EQ(First().y, before) << "moved before delayControl, at " << flight->timer;
            continue;
        }
        // Each step moves speed + acceleration x (seconds steered so far).
        const float expect = flight->speed + flight->acceleration * (flight->timer - flight->delayControl);
        // With speed 4 and acceleration 100, a timer of 0.54 is 0.04 s past the delay and gives a
        // step of 4 + 100 x 0.04 = 8. The growth is per step; the speed is not multiplied by the
        // step's length.
        EXPECT_NEAR(First().y - before, expect, 1e-3f) << "at " << flight->timer;
        EXPECT_FLOAT_EQ(flight->curSpeed, expect);
        ++steered;
    }
    EXPECT_EQ(steered, 10);
}

TEST_F(SteeredFlight, AParticleCloserThanOneStepLandsExactlyOnTheTarget) {
    // About 36 units away, less than the step of 50: an unclamped step would overshoot, and the
    // particle would swing around the target.
    counter->SetLocalPosition({30, 20, 0});
    counter->Get<eng::Collider2D>()->SetEnabled(false);  // keep the particle to look at it
    Make({0, 0, 0}, 0, 50, 0);
    world.RunFrames(3, kStep);
    const eng::Vec3 p = First();
    const eng::Vec3 t = counter->WorldPosition();
    EXPECT_FLOAT_EQ(p.x, t.x);
    EXPECT_FLOAT_EQ(p.y, t.y);
}

TEST_F(SteeredFlight, AFlightWithoutTargetLogsItAndStillEndsWhenItsParticlesAreGone) {
    eng::LogCapture cap;
    world.GetTime().fixedDeltaTime = kStep;
    eng::Node* f = pool->GetFx(FxType::FxUnitDisappear, fxLayer);
    f->Get<ParticleMoveToTarget>()->Init(nullptr, 2, false, {});
    f->SetActive(true);
    // The missing target is reported on activation, before a frame has run.
    EXPECT_TRUE(cap.Contains("ParticleMoveToTarget target == null:"));
    EXPECT_LT(RunUntilOver(6), 6.f);  // ends when its particles are gone: no day waits for it forever
    EXPECT_EQ(overEvents, 1);
    EXPECT_TRUE(sink->contacts.empty());
}

TEST_F(FxWorld, CopiesAreReusedAndOnlyARunDryKindMakesMore) {
    const int warm = pool->FreeCount(FxType::FxCoin);
    ASSERT_GT(warm, 0);
    eng::Node* a = pool->GetFx(FxType::FxCoin, fxLayer);
    EXPECT_EQ(a->Parent(), fxLayer);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_EQ(pool->FreeCount(FxType::FxCoin), warm - 1);
    a->SetLocalPosition({5, 5, 0});
    FxPool::Recycle(*a);
    EXPECT_EQ(pool->FreeCount(FxType::FxCoin), warm);
    eng::Node* b = pool->GetFx(FxType::FxCoin, fxLayer);
    EXPECT_EQ(a, b) << "the copy given back is handed out again";
    EXPECT_FLOAT_EQ(b->LocalPosition().x, 0) << "at its template's own place";
    FxPool::Recycle(*b);
    FxPool::Recycle(*b);  // twice changes nothing
    EXPECT_EQ(pool->FreeCount(FxType::FxCoin), warm);

    std::vector<eng::Node*> taken;
    // Takes the whole warm stock and two more; the last two have to be made on demand, as the pool
    // is empty by then.
    for (int i = 0; i < warm + 2; ++i) taken.push_back(pool->GetFx(FxType::FxCoin, fxLayer));
    for (eng::Node* n : taken) ASSERT_NE(n, nullptr);
    EXPECT_EQ(pool->FreeCount(FxType::FxCoin), 0);
    for (eng::Node* n : taken) FxPool::Recycle(*n);
    EXPECT_EQ(pool->FreeCount(FxType::FxCoin), warm + 2) << "the pool keeps what it grew";
}

TEST_F(FxWorld, ARefreshedPoolDestroysTheCopiesOfTheOldTemplatesWhenTheyComeBack) {
    eng::Node* old = pool->GetFx(FxType::FxUnitDisappear, fxLayer);
    // The handle, not the pointer, is asked at the end: it goes empty once the node is destroyed,
    // when old may no longer be used.
    const eng::Handle<eng::Node> h = old->Self();
    // The refresh rebuilds the stock while this copy is out. Its return must not put a node of the
    // old template among the new ones, which the free count checks.
    EventManager::SendEvent(EventName::AssetPackRefreshed);
    FxPool::Recycle(*old);
    world.Frame(kDt);
    EXPECT_FALSE(h.Get());
    EXPECT_EQ(pool->FreeCount(FxType::FxUnitDisappear), pool->WarmCounts[size_t(FxType::FxUnitDisappear)]);
    EXPECT_GE(templates.unloads, 2) << "the package is released after each build";
}

// Calls the relay by hand with made-up contacts, so no flight is needed. A contact has to carry
// the relay's tag and meet it interactable; it then goes to MsgTarget if one is set, otherwise to
// the sink on the ancestor board, and not to both.
TEST_F(FxWorld, ContactsCountOnlyWithTheRelaysTagAndWhileItIsInteractable) {
    struct Case {
        const char* emitterTag;
        bool interactable;
        bool viaMsgTarget;
        size_t boardCalls;
        size_t targetCalls;
    } cases[] = {
        {"FxTarget", true, false, 1, 0},
        {"FxCoin", true, false, 0, 0},
        {"FxTarget", false, false, 0, 0},
        {"FxTarget", true, true, 0, 1},
    };
    eng::Node* other = world.CreateNode("Other");
    auto& otherSink = other->Add<fxtest::EventSink>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.emitterTag) + (c.interactable ? "" : " not interactable") +
                     (c.viaMsgTarget ? " MsgTarget" : ""));
        sink->contacts.clear();
        otherSink.contacts.clear();
        relay->Interactable = c.interactable;
        relay->MsgTarget = c.viaMsgTarget ? other->Self() : eng::Handle<eng::Node>();
        eng::ParticleContact contact;
        contact.otherTag = c.emitterTag;
        relay->OnParticleContact(contact);
        EXPECT_EQ(sink->contacts.size(), c.boardCalls);
        EXPECT_EQ(otherSink.contacts.size(), c.targetCalls);
    }
}

TEST_F(FxWorld, AnimationEventsReachTheNearestHandlerAboveByNameOrNumber) {
    eng::Node* fx = fxLayer->AddChild("Fx");
    auto& relayAni = fx->Add<OnAniEventDispatch>();
    relayAni.OnEvent(std::string_view("FxEggBomb"));
    // A number is looked up as the event's value: 10 arrives as LastPageFilpHalf, by name.
    relayAni.OnEvent(std::string_view("10"));
    relayAni.Interactable = false;
    relayAni.OnEvent(std::string_view("FxBearClaw"));
    relayAni.Interactable = true;
    eng::LogCapture cap;
    relayAni.OnEvent(std::string_view("NoSuchEvent"));
    // Of the four calls two arrive, in order: the one made while not interactable is dropped, and
    // the unknown name is logged and not delivered.
    EXPECT_EQ(sink->aniEvents, (std::vector<std::string>{"FxEggBomb", "LastPageFilpHalf"}));
    EXPECT_TRUE(cap.Contains("OnAniEventDispatch OnEvent error:NoSuchEvent"));
}

TEST(FxCoinCalculator, ParticlesPerAmount) {
    // The pairs hold both edges of each step: a threshold belongs to the higher count, as 249
    // gives 4 and 250 gives 5. Below 100, negative amounts included, it is 3; from 2000 on it
    // stays at 10.
    const std::pair<int, int> cases[] = {{0, 3},   {99, 3},   {100, 4},  {249, 4},   {250, 5},   {349, 5},
                                         {350, 6}, {599, 6},  {600, 7},  {799, 7},   {800, 8},   {1099, 8},
                                         {1100, 9}, {1999, 9}, {2000, 10}, {100000, 10}, {-5, 3}};
    for (auto [coins, particles] : cases) EXPECT_EQ(FxCoinCalculator::CalCoinCount(coins), particles) << coins;
}

// The skill effects, played as the skills do, under the board: each raises its hit once and hides
// itself at its end (back in the pool); the rabbit's keeps turning until taken away.
TEST_F(FxWorld, SkillEffectsRaiseTheirHitOnceAndHideThemselvesAtTheEnd) {
    struct Case {
        FxType type;
        const char* hit;
    } cases[] = {
        {FxType::FxSkillBombEgg, "FxEggBomb"},      {FxType::FxSkillBearClaw_1, "FxBearClaw"},
        {FxType::FxSkillBearClaw_2, "FxBearClaw"}, {FxType::FxSkillBearClaw_3, "FxBearClaw"},
        {FxType::FxSkillBearClaw_4, "FxBearClaw"}, {FxType::FxSkillFrog, "FxFrogTongue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FxPool::FxTypeName(c.type)));
        // Kinds with an Animator are played at two values of Lv, and both must raise the same
        // single hit.
        for (int lv : {0, 3}) {
            sink->aniEvents.clear();
            const int free = pool->FreeCount(c.type);
            eng::Node* fx = pool->GetFx(c.type, board);
            ASSERT_NE(fx, nullptr);
            if (auto* s = fx->Get<SkillScale>()) s->SetScale(1.5f, 2);
            if (auto* a = fx->Get<eng::Animator>()) a->SetInteger("Lv", lv);
            fx->Get<FxController>()->Play();
            EXPECT_TRUE(fx->ActiveInHierarchy());
            world.RunFor(2, kDt);
            EXPECT_EQ(sink->aniEvents, std::vector<std::string>{c.hit});
            EXPECT_FALSE(fx->ActiveSelf());
            EXPECT_EQ(pool->FreeCount(c.type), free);
        }
    }
    sink->aniEvents.clear();
    eng::Node* rabbit = pool->GetFx(FxType::FxSkillRabbit, board);
    rabbit->Get<FxController>()->Play();
    world.RunFor(2, kDt);
    EXPECT_TRUE(rabbit->ActiveInHierarchy());
    EXPECT_TRUE(sink->aniEvents.empty());
}

TEST_F(FxWorld, SkillScaleSizesItsTwoGroupsOfParts) {
    eng::Node* fx = pool->GetFx(FxType::FxSkillBombEgg, board);
    auto* s = fx->Get<SkillScale>();
    ASSERT_NE(s, nullptr);
    // The first number goes to BoomArea and the second to ShockArea, on x and y; z becomes 0.
    s->SetScale(1.25f, 0.5f);
    EXPECT_EQ(fx->Find("BoomArea")->LocalScale(), (eng::Vec3{1.25f, 1.25f, 0}));
    EXPECT_EQ(fx->Find("ShockArea")->LocalScale(), (eng::Vec3{0.5f, 0.5f, 0}));
}

TEST_F(FxWorld, EveryKindHasItsTemplateAndNoneLogsAnError) {
    for (int i = 0; i < FxPool::FX_TYPE_COUNT; ++i) {
        SCOPED_TRACE(std::string(FxPool::FxTypeName(FxType(i))));
        auto t = pool->GetFxSource(FxType(i));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ErrorCount(), 0);
    }
    for (FxType flight : {FxType::FxUnitDisappear, FxType::FxCoin}) {
        eng::Node* fx = pool->GetFx(flight, fxLayer);
        ASSERT_NE(fx->Get<ParticleMoveToTarget>(), nullptr);
        auto* e = fx->Get<eng::ParticleEmitter>();
        ASSERT_NE(e, nullptr);
        // CollideWith names the tag of the collider a flight can hit. FxUnitDisappear needs
        // TargetUI, the tag the fixture gives its counter; with another tag its arrivals there
        // would not be counted.
        EXPECT_TRUE(e->Collision);
        EXPECT_EQ(e->CollideWith, flight == FxType::FxCoin ? "CoinUI" : "TargetUI");
        FxPool::Recycle(*fx);
    }
}

}  // namespace

namespace {

// A package without the coin flight: the pool stores an empty entry for it, says so, and hands
// out nothing of that kind; the other kinds work.
struct NoCoinTemplates : fxtest::FileFxTemplates {
    std::shared_ptr<const eng::Template> GetTemplate(const std::string& tag, const std::string& name) override {
        return name == "FxCoin" ? nullptr : FileFxTemplates::GetTemplate(tag, name);
    }
};

TEST_F(FxWorld, AKindMissingFromThePackageIsLoggedAndHandsOutNothing) {
    NoCoinTemplates missing;
    FxPool::SetTemplateSource(&missing);
    eng::LogCapture cap;
    pool->InitPool(nullptr);
    EXPECT_TRUE(cap.Contains("FxPool InitPool error:no template FxCoin.tmpl in package fx"));
    EXPECT_EQ(pool->FreeCount(FxType::FxCoin), 0);
    EXPECT_EQ(pool->GetFx(FxType::FxCoin, fxLayer), nullptr);
    EXPECT_EQ(pool->GetFxSource(FxType::FxCoin), nullptr);
    // Asking for the kind logs a line of its own, besides the one from InitPool, and gives null,
    // so callers have to check.
    EXPECT_TRUE(cap.Contains("FxPool GetFx error:no template FxCoin"));
    EXPECT_NE(pool->GetFx(FxType::FxUnitDisappear, fxLayer), nullptr);
}

}  // namespace
