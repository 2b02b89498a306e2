// The focus ring over a popup drawn as the game draws them: a full-size backdrop first, a panel
// of controls, and a confirmation with its own backdrop that can cover the panel.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "game/ui/FocusRing.h"

namespace {

struct FocusRingTest : ::testing::Test {
    eng::World world;
    eng::Node* popup = nullptr;
    eng::Node* confirm = nullptr;
    std::map<std::string, int> clicks;

    eng::Node* Add(eng::Node& parent, const std::string& name, eng::Vec2 size) {
        eng::Node* n = parent.AddChild(name);
        n->SetSize(size);
        return n;
    }
    eng::Button& AddButton(eng::Node& parent, const std::string& name, eng::Vec2 size = {200, 100}) {
        auto& b = Add(parent, name, size)->Add<eng::Button>();
        b.AddClickListener([this, name] { ++clicks[name]; });
        return b;
    }

    void SetUp() override {
        eng::Log::SetQuiet(true);
        popup = world.CreateNode("UIPopup");
        popup->SetSize({1080, 2340});
        AddButton(*popup, "Dim", {1080, 2340});
        eng::Node* panel = Add(*popup, "Panel", {900, 1200});
        AddButton(*panel, "BtnClose").GetNode().SetLocalPosition({390, 500, 0});
        // Drawn before the button beside it but lower on the screen: it is walked later.
        eng::Node* volume = Add(*panel, "Volume", {360, 56});
        volume->SetLocalPosition({0, -200, 0});
        AddButton(*panel, "BtnA").GetNode().SetLocalPosition({-100, 10, 0});
        AddButton(*panel, "BtnB").GetNode().SetLocalPosition({200, -10, 0});
        AddButton(*panel, "BtnOff").Interactable = false;
        auto& s = volume->Add<eng::Slider>();
        s.MaxValue = 100;
        s.WholeNumbers = true;
        s.Value = 50;
        confirm = Add(*popup, "ObjSure", {1080, 2340});
        AddButton(*confirm, "Dim", {1080, 2340});
        AddButton(*confirm, "BtnSure");
        AddButton(*confirm, "BtnCancel");
        confirm->SetActive(false);
        world.RunFrames(1, 1.f / 60);
    }

    std::vector<std::string> Walk(FocusRing& f, int steps, int dir = +1) {
        std::vector<std::string> out;
        for (int i = 0; i < steps; ++i) {
            f.Move(dir);
            out.push_back(f.Focused() ? f.Focused()->Name() : "");
        }
        return out;
    }
};

TEST_F(FocusRingTest, WalksTheReachableControlsAndSkipsBackdropsAndSwitchedOffOnes) {
    FocusRing& f = FocusRing::Ensure(world);
    f.SetRoot(popup);
    EXPECT_EQ(Walk(f, 5), (std::vector<std::string>{"BtnClose", "BtnA", "BtnB", "Volume", "BtnClose"}));
    EXPECT_EQ(Walk(f, 3, -1), (std::vector<std::string>{"Volume", "BtnB", "BtnA"}));

    // The ring is drawn on the focused control, and Enter clicks that control once.
    ASSERT_TRUE(f.Focused()->FindChild("FocusRingOutline"));
    f.Press();
    EXPECT_EQ(clicks["BtnA"], 1);
    EXPECT_EQ(clicks["Dim"], 0);

    // A confirmation drawn over the panel takes the panel's controls out of reach.
    confirm->SetActive(true);
    f.SetRoot(popup);
    EXPECT_EQ(f.Focused(), nullptr);
    EXPECT_EQ(Walk(f, 3), (std::vector<std::string>{"BtnSure", "BtnCancel", "BtnSure"}));
}

TEST_F(FocusRingTest, EscTakesTheScreensOwnWayOut) {
    FocusRing& f = FocusRing::Ensure(world);
    f.SetRoot(popup);
    confirm->SetActive(true);
    EXPECT_TRUE(f.Dismiss());
    EXPECT_EQ(clicks["BtnCancel"], 1);  // the confirmation's Cancel before the panel's Close
    confirm->SetActive(false);
    EXPECT_TRUE(f.Dismiss());
    EXPECT_EQ(clicks["BtnClose"], 1);

    // Without a Close, a backdrop that closes the screen does; one that only holds the pointer does not.
    popup->Find("Panel/BtnClose")->SetActive(false);
    EXPECT_FALSE(f.Dismiss());
    EXPECT_EQ(clicks["Dim"], 0);
    popup->FindChild("Dim")->Get<eng::Button>()->Operation = "Close";
    EXPECT_TRUE(f.Dismiss());
    EXPECT_EQ(clicks["Dim"], 1);
}

TEST_F(FocusRingTest, ArrowsMoveAFocusedSliderByATenth) {
    FocusRing& f = FocusRing::Ensure(world);
    f.SetRoot(popup);
    EXPECT_FALSE(f.Adjust(+1));  // nothing focused
    Walk(f, 4);
    auto* s = popup->Find("Panel/Volume")->Get<eng::Slider>();
    ASSERT_EQ(f.Focused(), &s->GetNode());
    EXPECT_TRUE(f.Adjust(+1));
    EXPECT_FLOAT_EQ(s->Value, 60);
    for (int i = 0; i < 8; ++i) f.Adjust(-1);
    EXPECT_FLOAT_EQ(s->Value, 0);
}

}  // namespace
