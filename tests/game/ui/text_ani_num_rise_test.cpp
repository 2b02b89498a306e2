// The number roll-up label: what it shows while it counts, at its end, on a restart and after a delay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "game/effects/EffectComponents.h"
#include "game/ui/TextAniNumRise.h"

namespace {

constexpr float kDt = 1.f / 60;

// Label and counter share one node, and completes counts how often a count reaches its end. SetUp
// runs one frame, so each case begins with started components.
struct RollUp : ::testing::Test {
    eng::World world;
    eng::Label* label = nullptr;
    TextAniNumRise* rise = nullptr;
    int completes = 0;
    void SetUp() override {
        eng::Log::SetQuiet(true);
        eng::RegisterEngineComponents();
        RegisterEffectComponents();
        eng::Node* n = world.CreateNode("TextTarget");
        label = &n->Add<eng::Label>();
        rise = &n->Add<TextAniNumRise>();
        rise->OnComplete.Add([this] { ++completes; });
        world.Frame(kDt);
    }
    // Needs a label that begins with a number; std::stoi throws on other text.
    int Shown() const { return std::stoi(label->Text); }
};

TEST_F(RollUp, CountsInWholeNumbersBelowTheEndAndEndsExactlyOnIt) {
    rise->From = 0;
    rise->To = 60;
    rise->DoPlay();
    EXPECT_EQ(label->Text, "0");
    int last = 0;
    int frames = 0;
    // The limit of 100 frames ends the loop if the count never finishes, and the checks below then
    // fail.
    while (rise->IsPlaying() && frames < 100) {
        world.Frame(kDt);
        ++frames;
        if (rise->IsPlaying()) {
            // Before the full duration has passed the label may show at most 59. In a frame where
            // t has reached Duration but the count is still playing, 60 is allowed as well.
            EXPECT_LE(Shown(), 59 + (rise->t >= rise->Duration ? 1 : 0));
            EXPECT_GE(Shown(), last);
            last = Shown();
        }
    }
    EXPECT_EQ(label->Text, "60");
    EXPECT_EQ(completes, 1);
    EXPECT_FLOAT_EQ(rise->From, 60) << "the next count starts where this one ended";
    // The finish may come between half a frame and three and a half frames after Duration, which
    // leaves room for the start and the closing frame.
    EXPECT_NEAR(float(frames) * kDt, rise->Duration + 2 * kDt, 1.5f * kDt);
}

// The second DoPlay begins at From, still 10 because the first count never ended, and not at the
// number on show. The interrupted count does not report completion, so completes ends at 1.
TEST_F(RollUp, PlayingAgainRestartsFromFromInsteadOfRunningTwoCounts) {
    rise->From = 10;
    rise->To = 20;
    rise->DoPlay();
    world.RunFrames(9, kDt);
    ASSERT_GT(Shown(), 10);
    rise->To = 5;  // counting down works the same way
    rise->DoPlay();
    EXPECT_EQ(label->Text, "10");
    world.RunFrames(40, kDt);
    EXPECT_EQ(label->Text, "5");
    EXPECT_EQ(completes, 1);
}

TEST_F(RollUp, WaitsItsDelayAndWritesNothingWhileHidden) {
    rise->From = 0;
    rise->To = 100;
    rise->Delay = 0.5f;
    rise->DoPlay();
    // At 0.45 s the 0.5 s delay is still running, so the label holds the starting number.
    world.RunFor(0.45f, kDt);
    EXPECT_EQ(label->Text, "0");
    world.RunFor(1, kDt);
    EXPECT_EQ(label->Text, "100");

    rise->GetNode().SetActive(false);
    rise->To = 7;
    rise->DoPlay();  // the object is hidden: no count starts
    EXPECT_EQ(label->Text, "100");
    EXPECT_FALSE(rise->IsPlaying());
}

// Showing the node is enough to start the count, and the first number is written at once, before
// any frame runs.
TEST_F(RollUp, AutoPlayCountsEachTimeItIsShown) {
    rise->AutoPlay = true;
    rise->From = 1;
    rise->To = 3;
    rise->GetNode().SetActive(false);
    rise->GetNode().SetActive(true);
    EXPECT_EQ(label->Text, "1");
    world.RunFor(1, kDt);
    EXPECT_EQ(label->Text, "3");
}

// Rounding goes towards minus infinity, so -0.5 gives -1 and not 0. Large whole numbers appear
// without an exponent, and 1.1 shows no extra float digits.
TEST(RollUpText, WholeNumbersAreRoundedDownAndDecimalsKeepTheirShortestForm) {
    const struct {
        float v;
        bool isInt;
        const char* text;
    } cases[] = {{59.99f, true, "59"}, {-0.5f, true, "-1"}, {1234567.f, true, "1234567"},
                 {0.25f, false, "0.25"}, {3.f, false, "3"}, {1.1f, false, "1.1"}};
    // The same string serves all rows, so FormatValue has to replace its content and not append to
    // it.
    std::string s;
    for (const auto& c : cases) {
        TextAniNumRise::FormatValue(c.v, c.isInt, s);
        EXPECT_EQ(s, c.text) << c.v;
    }
}

}  // namespace
