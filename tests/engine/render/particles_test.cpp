/*
 * Steps particle emitters through a headless world with fixed frame times and checks how many
 * particles live, where they are and whom they touch. The fixture seeds the shared effect
 * randomness before each test, so counts and positions can be compared exactly. Emitters are set
 * up before the first frame runs, since bursts and delays are timed from there. Contacts are
 * watched from both ends, by listeners on the emitter and on the collider's node.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Collider2D.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/scene/World.h"

using namespace eng;

namespace {
// Stands on a collider's node and hears contacts from that side, where otherTag is the emitter's
// tag.
class ContactLog : public Component, public ParticleContactListener {
public:
    std::vector<std::string> tags;
    void OnParticleContact(const ParticleContact& c) override { tags.push_back(c.otherTag); }
};

struct Particles : ::testing::Test {
    HeadlessPlatform platform;
    World world;
    void SetUp() override {
        EffectRandom::Seed(11);
        world.SetPlatform(&platform);
    }
    ParticleEmitter& Emitter(const char* name = "Fx") {
        Node* n = world.CreateNode(name);
        ParticleEmitter& e = n->Add<ParticleEmitter>();
        // Ten seconds outlasts the runs below, so a particle count is the number emitted unless a
        // test shortens the life or kills on contact.
        e.StartLifetimeMin = e.StartLifetimeMax = 10;
        return e;
    }
};
}  // namespace

TEST_F(Particles, BurstsDelayAndStoppedState) {
    ParticleEmitter& e = Emitter();
    e.Bursts = "0:5; 0.5:3";
    e.StartDelay = 0.3f;
    e.StartLifetimeMin = e.StartLifetimeMax = 2;
    e.Duration = 1;
    world.RunFor(0.2f, 0.1f);
    EXPECT_EQ(e.ParticleCount(), 0);  // still in the start delay
    EXPECT_FALSE(e.IsStopped());
    world.RunFor(0.2f, 0.1f);  // t = 0.1 after the delay
    EXPECT_EQ(e.ParticleCount(), 5);
    // Now 0.6 s past the delay: the burst at 0.5 has added its 3 to the first 5.
    world.RunFor(0.5f, 0.1f);
    EXPECT_EQ(e.ParticleCount(), 8);
    world.RunFor(0.5f, 0.1f);  // the run ended, particles still alive
    EXPECT_FALSE(e.IsEmitting());
    EXPECT_FALSE(e.IsStopped());
    // The last burst came 0.5 s after the delay and lives 2 s, so by 3.1 s nothing is left and the
    // emitter counts as stopped.
    world.RunFor(2.f, 0.1f);
    EXPECT_TRUE(e.IsStopped());
    // Replaces the count of every burst and keeps their times.
    e.SetBurstCount(4);
    EXPECT_EQ(e.Bursts, "0:4; 0.5:4");
    e.Play();
    // The delay counts again after Play: 0.5 s of running is 0.2 s into the bursts, so just the
    // first one has fired.
    world.RunFor(0.5f, 0.1f);
    EXPECT_EQ(e.ParticleCount(), 4);
}

TEST_F(Particles, LoopingCyclesAndRateEmitDeterministically) {
    ParticleEmitter& loop = Emitter("Loop");
    loop.Bursts = "0:2";
    loop.Duration = 0.5f;
    loop.Looping = true;
    ParticleEmitter& rate = Emitter("Rate");
    rate.EmissionRate = 10;
    rate.Duration = 1;
    world.RunFor(1.2f, 0.1f);
    EXPECT_EQ(loop.ParticleCount(), 6);  // cycles starting at 0, 0.5 and 1.0
    // 10 a second for a Duration of 1 s; the last 0.2 s of the run add nothing.
    EXPECT_EQ(rate.ParticleCount(), 10);
    std::vector<Particle> first;
    rate.GetParticles(first);

    // The same seed and frames give the same particles.
    World again;
    again.SetPlatform(&platform);
    // The first run has used the shared generator, so it is seeded again, and both emitters are
    // rebuilt in the same order with the same settings even though only the second is compared.
    EffectRandom::Seed(11);
    ParticleEmitter& loop2 = again.CreateNode("Loop")->Add<ParticleEmitter>();
    loop2.StartLifetimeMin = loop2.StartLifetimeMax = 10;
    loop2.Bursts = "0:2";
    loop2.Duration = 0.5f;
    loop2.Looping = true;
    ParticleEmitter& rate2 = again.CreateNode("Rate")->Add<ParticleEmitter>();
    rate2.StartLifetimeMin = rate2.StartLifetimeMax = 10;
    rate2.EmissionRate = 10;
    rate2.Duration = 1;
    again.RunFor(1.2f, 0.1f);
    std::vector<Particle> second;
    rate2.GetParticles(second);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].position, second[i].position);
}

TEST_F(Particles, LivePositionsCanBeReadAndWritten) {
    ParticleEmitter& e = Emitter();
    e.Bursts = "0:6";
    // Without speed the frame after the write leaves the positions exactly as written.
    e.StartSpeedMin = e.StartSpeedMax = 0;
    world.Frame(0.1f);
    std::vector<Particle> ps;
    ASSERT_EQ(e.GetParticles(ps), 6);
    for (Particle& p : ps) p.position = {50, 60, 0};
    // Handing back 4 of the 6 particles drops the other two.
    e.SetParticles(ps.data(), 4);
    world.Frame(0.1f);
    ASSERT_EQ(e.GetParticles(ps), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ps[size_t(i)].position, (Vec3{50, 60, 0}));
}

TEST_F(Particles, ContactsReachBothSidesOncePerParticleAndCollider) {
    ParticleEmitter& e = Emitter();
    e.GetNode().SetTag("Fx");
    e.Bursts = "0:5";
    e.Direction = 0;
    e.Spread = 0;
    // With no spread all five fly along x. At 1000 a second they need about 0.2 s, or 12 frames,
    // to cross the 200 wide target, yet each may report it once. Within the second they also pass
    // the circle at 600, which the tag filter must leave out.
    e.StartSpeedMin = e.StartSpeedMax = 1000;
    e.Collision = true;
    e.CollideWith = "Target";
    e.KillOnContact = false;
    std::vector<std::string> emitterSide;
    std::vector<Node*> colliders;
    e.AddContactListener([&](const ParticleContact& c) {
        emitterSide.push_back(c.otherTag);
        colliders.push_back(c.collider.Get());
    });
    Node* target = world.CreateNode("TextTarget");
    target->SetTag("Target");
    target->SetLocalPosition({300, 0});
    target->SetSize({200, 100});  // particles stay inside for several frames
    target->Add<Collider2D>();
    ContactLog& targetLog = target->Add<ContactLog>();
    Node* other = world.CreateNode("Other");
    other->SetTag("Wall");
    other->SetLocalPosition({600, 0});
    other->Add<Collider2D>().Shape = Collider2D::ShapeKind::Circle;
    other->Add<ContactLog>();
    world.RunFor(1.f, 1.f / 60);
    EXPECT_EQ(emitterSide, std::vector<std::string>(5, "Target"));
    EXPECT_EQ(colliders, std::vector<Node*>(5, target));
    EXPECT_EQ(targetLog.tags, std::vector<std::string>(5, "Fx"));
    EXPECT_TRUE(other->Get<ContactLog>()->tags.empty());  // wrong tag

    // Killed on contact: the particles end at the collider.
    e.KillOnContact = true;
    e.CollideWith.clear();
    // The first five live for 10 s and would still be counted at the end, so they are removed
    // before the second run.
    e.Clear();
    e.Play();
    world.RunFor(1.f, 1.f / 60);
    EXPECT_EQ(targetLog.tags.size(), 10u);
    EXPECT_EQ(e.ParticleCount(), 0);
    // The filter is empty now, but the particles die at the target, before they get as far as this
    // collider.
    EXPECT_TRUE(other->Get<ContactLog>()->tags.empty());
}

TEST_F(Particles, ListenerMayDestroyTheEmitterAtOnce) {
    ParticleEmitter& e = Emitter();
    e.Bursts = "0:5";
    // The particles stay where they start, on the target, so several contacts are due when the
    // first listener call destroys their emitter.
    e.StartSpeedMin = e.StartSpeedMax = 0;
    e.Collision = true;
    Node* target = world.CreateNode("Target");
    target->Add<Collider2D>();
    int heard = 0;
    // A handle can be asked whether the node still exists; the reference e is dangling once the
    // node is destroyed.
    const Handle<Node> fx = e.GetNode().Self();
    target->Get<Collider2D>()->AddContactListener([&](const ParticleContact&) {
        ++heard;
        if (Node* n = fx.Get()) n->DestroyImmediate();
    });
    world.RunFrames(3, 0.1f);
    EXPECT_FALSE(fx.Get());
    EXPECT_EQ(heard, 1);  // the other contacts died with their emitter
}
