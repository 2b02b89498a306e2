/*
 * Builds each chase figure from its template on disk, in its running and its caught form, and
 * checks that animator, state machine and pictures agree. A template name goes from the resolver
 * through Load, which reads and caches the parsed file, and Make wraps an instance of it in a
 * small parent node. The body then idles for a few frames before it is told to run, and the caught
 * form is switched on afterwards and compared with the running one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "game/story/FSMAIControl.h"
#include "game/story/FSMMachine.h"
#include "game/story/StoryComponents.h"

namespace {

// The story figures as the board template uses them: instances of the templates in the source tree.
struct FigureTemplatesTest : ::testing::Test {
    eng::World world;
    std::map<std::string, std::shared_ptr<const eng::Template>> loaded;

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Returns null when the file is missing or empty, since ReadFile gives an empty string for
    // both. The null entry stays in the map, so the next request for that name tries the file
    // again, while a parsed template is handed out from the map.
    std::shared_ptr<const eng::Template> Load(std::string_view name) {
        auto& t = loaded[std::string(name)];
        if (!t) {
            const std::string text = ReadFile(std::string(BW_SOURCE_DIR) + "/content/templates/ui/" + std::string(name) + ".tmpl");
            if (text.empty()) return nullptr;
            t = eng::Template::Parse(text, std::string(name) + ".tmpl", "ui");
        }
        return t;
    }
    void SetUp() override {
        eng::RegisterEngineComponents();
        RegisterStoryComponents();
        // The resolver captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        eng::Templates::SetResolver([this](std::string_view tag, std::string_view name) -> std::shared_ptr<const eng::Template> {
            return tag == "ui" ? Load(name) : nullptr;
        });
    }
    void TearDown() override { eng::Templates::SetResolver(nullptr); }

    eng::Node* Make(const std::string& kind, bool caught) {
        // For "Frog" the wrapper asks for ui:FigureFrog, or for ui:FigureFrogCaught with
        // active="false". Both are named Fig, so one lookup serves either form.
        const std::string xml = "<template><node name=\"Strip\"><instance template=\"ui:Figure" + kind +
                                (caught ? "Caught\" name=\"Fig\" active=\"false\"/>" : "\" name=\"Fig\"/>") +
                                "</node></template>";
        auto t = eng::Template::Parse(xml, "Strip.tmpl", "ui");
        eng::Node* strip = eng::Templates::Instantiate(*t, nullptr);
        return strip ? strip->FindChild("Fig") : nullptr;
    }
};

TEST_F(FigureTemplatesTest, FiguresRunWhenSetRunningAndShowTheirCaughtLook) {
    const std::pair<const char*, UnitType> kinds[] = {{"Chick", UnitType::Chick}, {"Frog", UnitType::Frog},
                                                      {"Rabbit", UnitType::Rabbit}, {"Bear", UnitType::Bear},
                                                      {"Hunter", UnitType::Hunter}};
    for (auto [kind, type] : kinds) {
        SCOPED_TRACE(kind);
        eng::LogCapture cap;
        eng::Node* fig = Make(kind, false);
        ASSERT_NE(fig, nullptr);
        FSMMachine* m = fig->Get<FSMMachine>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Type, type);
        eng::Animator* ani = fig->Get<eng::Animator>();
        ASSERT_NE(ani, nullptr);
        EXPECT_EQ(m->Ani.Get(), ani);
        eng::Node* body = fig->FindChild("Body");
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->Get<eng::Picture>(), nullptr);
        EXPECT_FALSE(body->Get<eng::Picture>()->Sprite.empty());

        // The idle state is checked before the run begins, so that the later "Run" shows a change
        // made by SetState.
        world.RunFrames(3, 0.05f);
        EXPECT_EQ(ani->CurrentState(), "Idle");
        m->InitMachine();
        m->SetState(FSMAIControl::PerceptionType::Run);
        m->SetSpeed(FSMAIControl::UNIT_MOVE_SPEED);
        world.Frame(0.05f);
        EXPECT_EQ(ani->CurrentState(), "Run");
        // A hop goes up and comes down again, so a single sample could fall near the ground. The
        // highest of ten samples over 0.2 s is compared instead.
        float highest = 0;
        for (int i = 0; i < 10; ++i) {
            world.Frame(0.02f);
            highest = std::max(highest, body->LocalPosition().y);
        }
        EXPECT_GT(highest, 10.f);  // hops
        EXPECT_EQ(fig->LocalPosition(), eng::Vec3{});  // the clips leave the figure's own place to the chase

        eng::Node* caught = Make(kind, true);
        ASSERT_NE(caught, nullptr);
        // The caught form starts inactive and has to be switched on before the frames below, so
        // that its animator can reach "Caught".
        caught->SetActive(true);
        world.RunFrames(2, 0.05f);
        EXPECT_EQ(caught->Get<eng::Animator>()->CurrentState(), "Caught");
        // The four animals swap Body for a Caged picture with another sprite. The hunter is left
        // out of these checks.
        if (type != UnitType::Hunter) {
            EXPECT_FALSE(caught->FindChild("Body")->ActiveSelf());
            eng::Node* caged = caught->FindChild("Caged");
            ASSERT_NE(caged, nullptr);
            EXPECT_TRUE(caged->ActiveSelf());
            EXPECT_NE(caged->Get<eng::Picture>()->Sprite, body->Get<eng::Picture>()->Sprite);
        }
        EXPECT_TRUE(cap.Errors().empty()) << (cap.Errors().empty() ? "" : cap.Errors().front());
    }
}

}  // namespace
