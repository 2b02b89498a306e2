/*
 * Runs the screen manager inside a test world: templates are written as XML text, turned into
 * screens through the engine's registry, and then opened, closed, destroyed and looked up through
 * the static UIManager calls. Those calls act on the one current manager, so a test first builds
 * one, by Standard(), by hand or by Create. Results are read from the node tree (parent, order,
 * active flag), from the sounds the test device recorded and from captured log lines. The last
 * test needs no world: it checks how screen kinds turn into names and numbers and back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <any>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "engine/content/DeviceInfo.h"
#include "engine/content/Templates.h"
#include "game/common/AssetPackManager.h"
#include "game/ui/UIType.h"

namespace {

using uitest::UIWorld;

// A plain screen and a popup that remember what their own Open was given.
struct TestScreen : UIBase {
    std::vector<int> opened;  // the int parameter of each Open (-1 when none)
    void Open(const std::any& p, int siblingIndex) override {
        // The type is asked first because any_cast to int throws when the any is empty or holds
        // something else. An empty parameter has the type void and so records -1.
        opened.push_back(p.type() == typeid(int) ? std::any_cast<int>(p) : -1);
        UIBase::Open(p, siblingIndex);
    }
    std::string_view TypeName() const override { return "TestScreen"; }
    // Only the base class's fields go into the table, so a template can't set opened; it changes
    // through Open alone.
    static void Fields(eng::FieldTable<TestScreen>& f) { BaseFields(f); }
};
struct TestPopup : UIPopupBase {
    // Counts calls of Open on this one copy. Opening UIShop and then opening it again while it is
    // open gives 2.
    int opens = 0;
    void Open(const std::any& p, int siblingIndex) override {
        ++opens;
        UIPopupBase::Open(p, siblingIndex);
    }
    std::string_view TypeName() const override { return "TestPopup"; }
    static void Fields(eng::FieldTable<TestPopup>& f) { PopupFields(f); }
};

// Builds a one-node template. The node is named after the kind and starts inactive, which lets a
// test see that opening is what shows it. The cls text becomes the component's tag, so it must be
// a registered class name, and extra is pasted in as further attributes without any escaping, so
// its quotes have to be complete.
std::string ScreenXml(const std::string& cls, const std::string& type, const std::string& extra = "") {
    return "<template><node name=\"" + type + "\" active=\"false\"><" + cls + " type=\"" + type + "\" " + extra +
           "/></node></template>";
}

struct UIManagerTest : UIWorld {
    void SetUp() override {
        UIWorld::SetUp();
        // The names given here must match the class names passed to ScreenXml, and both classes
        // are registered before any template that mentions them is made.
        eng::Registry::Register<TestScreen>("TestScreen");
        eng::Registry::Register<TestPopup>("TestPopup");
    }
    // Two plain screens and three popups, of which UIManual has its opening sound turned off. The
    // kinds left out matter too: the error cases count on UITalent, UIGame and UIStart having no
    // template here.
    UIManager& Standard() {
        return Manager({Tmpl(ScreenXml("TestScreen", "UIBlackScreen"), "UIBlackScreen"),
                        Tmpl(ScreenXml("TestScreen", "UIResult"), "UIResult"),
                        Tmpl(ScreenXml("TestPopup", "UIRank"), "UIRank"),
                        Tmpl(ScreenXml("TestPopup", "UIShop"), "UIShop"),
                        Tmpl(ScreenXml("TestPopup", "UIManual", "playSoundWhenPopup=\"false\""), "UIManual")});
    }
    std::vector<std::string> Plays() const { return device.Plays(); }
};

TEST_F(UIManagerTest, APlainScreenIsMadeOnceAndReopenedWithEachParameter) {
    Standard();
    UIBase* a = UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::CanvasTop, 1, -1);
    UIBase* b = UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::CanvasTop, 2, -1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Both parameters arrived at the same object in order, so the second call ran Open again and
    // did more than show the node.
    EXPECT_EQ(static_cast<TestScreen*>(a)->opened, (std::vector<int>{1, 2}));
    EXPECT_TRUE(a->IsOpen());
    EXPECT_TRUE(a->GetNode().ActiveSelf());  // the template's copy was hidden; opening shows it
    // A second copy made by the second call would raise this to 2.
    EXPECT_EQ(UIManager::Layer(CanvasType::CanvasTop)->ChildCount(), 1u);
    EXPECT_EQ(a->GetNode().Parent(), UIManager::Layer(CanvasType::CanvasTop));

    UIManager::CloseUI(UIType::UIBlackScreen);
    EXPECT_FALSE(UIManager::IsOpen(UIType::UIBlackScreen));
    EXPECT_FALSE(a->GetNode().ActiveSelf());
    EXPECT_EQ(UIManager::GetUI(UIType::UIBlackScreen), a);  // closed screens stay registered
}

TEST_F(UIManagerTest, LayersAndSiblingOrder) {
    Standard();
    eng::Node* main = UIManager::Layer(CanvasType::Canvas);
    // The two boards give the layer an order to disturb. Placing the result screen at 0 pushes
    // them to 1 and 2.
    main->AddChild("Board1");
    main->AddChild("Board2");
    UIBase* result = UIManager::OpenUI(UIType::UIResult, CanvasType::Canvas, {}, 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetNode().SiblingIndex(), 0);  // beneath the day boards
    // Default is the main layer; -1 leaves the order alone.
    UIBase* black = UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::Default, {}, -1);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->GetNode().Parent(), main);
    // The result screen is at 0 and the boards at 1 and 2, so a screen added at the end lands on
    // 3.
    EXPECT_EQ(black->GetNode().SiblingIndex(), 3);
    // Reopening with an index moves the open screen again.
    UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::Canvas, {}, 1);
    EXPECT_EQ(black->GetNode().SiblingIndex(), 1);
}

TEST_F(UIManagerTest, OnePopupAtATimeWithItsSounds) {
    Standard();
    // The cast holds because Standard() gives UIRank a TestPopup component; the same cast on a
    // kind made from TestScreen would be undefined behaviour.
    auto* rank = static_cast<TestPopup*>(UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop, {}, -1));
    ASSERT_NE(rank, nullptr);
    // The new copy is registered before it opens, so it is closed (a click) and then pops up.
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Btn", "Popup"}));
    EXPECT_EQ(UIManager::OpenPopup(), rank);

    // Empties the record so that the next comparison covers just the action that follows.
    device.calls.clear();
    // Two popups are registered once this copy is made, UIRank and UIShop itself, which accounts
    // for the two clicks expected below.
    auto* shop = static_cast<TestPopup*>(UIManager::OpenUI(UIType::UIShop, CanvasType::CanvasTop, {}, -1));
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE(rank->IsOpen());
    EXPECT_FALSE(rank->GetNode().ActiveSelf());
    EXPECT_TRUE(shop->IsOpen());
    EXPECT_TRUE(UIManager::HasPopupUIOpen());
    // Every registered popup is closed (one click each on the one effect channel), then the pop.
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Btn", "Btn", "Popup"}));

    // Opening the open popup closes it and opens it again, running its Open anew.
    device.calls.clear();
    UIManager::OpenUI(UIType::UIShop, CanvasType::CanvasTop, {}, -1);
    EXPECT_EQ(shop->opens, 2);
    EXPECT_TRUE(shop->IsOpen());
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Btn", "Btn", "Popup"}));

    // A plain screen opening leaves the popup open.
    UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::CanvasTop, {}, -1);
    EXPECT_TRUE(shop->IsOpen());
    std::vector<UIType> open;
    // The order counts in the comparison as well. UIRank is still registered but closed, so it
    // must not appear.
    for (UIBase* ui : UIManager::OpenScreens()) open.push_back(ui->type);
    EXPECT_EQ(open, (std::vector<UIType>{UIType::UIShop, UIType::UIBlackScreen}));

    // A popup whose template turns its sound off opens without it, and closes with the click.
    device.calls.clear();
    UIManager::OpenUI(UIType::UIManual, CanvasType::CanvasTop, {}, -1);
    const std::vector<std::string> plays = Plays();
    // Only the pop is counted, so this check doesn't depend on how many clicks the closing of the
    // other popups makes.
    EXPECT_EQ(std::count(plays.begin(), plays.end(), "Popup"), 0);
    UIManager::CloseAllPopupUI();
    EXPECT_FALSE(UIManager::HasPopupUIOpen());
    EXPECT_TRUE(UIManager::IsOpen(UIType::UIBlackScreen));
}

TEST_F(UIManagerTest, APopupOpensInFrontOfAPlainScreenThatMovedItselfForward) {
    Standard();
    UIBase* rank = UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop);
    // Closing keeps the copy and its node, so the opens in the loop reuse a node that lies behind
    // the cover.
    UIManager::CloseUI(rank);
    UIBase* cover = UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::CanvasTop);
    ASSERT_TRUE(rank && cover);
    cover->GetNode().SetAsLastSibling();  // as the story book's cover does when a run starts
    // The first pass opens the closed popup, the second opens it while it is already open and in
    // front; both must leave it ahead of the cover.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop);
        EXPECT_GT(rank->GetNode().SiblingIndex(), cover->GetNode().SiblingIndex());
    }
    // An index given by the caller still places it.
    UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop, {}, 0);
    EXPECT_EQ(rank->GetNode().SiblingIndex(), 0);
}

TEST_F(UIManagerTest, ErrorsAreOneLineAndGiveNone) {
    Standard();
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the result is none / nothing happened
        const char* line;            // "" = silent
    };
    // The rows share one manager and run in order with no reset between them. UIRank has to stay
    // unregistered throughout, since four rows depend on that, so a row that opened it would
    // change the meaning of those after it.
    const std::vector<Case> cases = {
        {"open without template", [] { return !UIManager::OpenUI(UIType::UITalent, CanvasType::CanvasTop); },
         "UIManager OpenUI error:UITalent"},
        {"close unregistered", [] { UIManager::CloseUI(UIType::UIRank); return true; }, "UIManager CloseUI error:UIRank"},
        {"get unregistered", [] { return !UIManager::GetUI(UIType::UIRank); }, "UIManager GetUI error:UIRank"},
        {"source missing", [] { return !UIManager::GetUISource(UIType::UIGame); }, "UIManager GetUISource error:UIGame"},
        {"create by unknown type", [] { return !UIManager::CreateUI(UIType::UIStart, CanvasType::CanvasTop); },
         "UIManager CreateUI error:UIStart can not find in preloadUis"},
        {"destroy unregistered", [] { UIManager::DestroyUI(UIType::UIRank); return true; }, ""},
        {"is-open unregistered", [] { return !UIManager::IsOpen(UIType::UIRank); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::LogCapture cap;
        EXPECT_TRUE(c.call());
        if (*c.line) {
            // The fatal check on the size keeps the index below from reading an empty list.
            ASSERT_EQ(cap.Errors().size(), 1u);
            EXPECT_EQ(cap.Errors()[0], c.line);
        } else {
            // A silent row may write no line of any level, which is stricter than having no
            // errors.
            EXPECT_TRUE(cap.Lines().empty());
        }
    }
}

TEST_F(UIManagerTest, ALayerPastTheRootsIsRefusedByBothOperations) {
    {
        // A manager with the main layer only.
        eng::World::ConstructionScope scope(world);
        eng::Node* n = world.PersistentRoot().AddChild("OneLayer");
        // The lists are filled after Add, so the manager must not start up before the scope
        // closes; otherwise it would find them empty.
        auto& m = n->Add<UIManager>();
        m.canvases = {n->AddChild("Canvas")->Self()};
        m.preloadUis = {Tmpl(ScreenXml("TestPopup", "UIRank"), "UIRank")};
    }
    eng::LogCapture cap;
    EXPECT_EQ(UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop), nullptr);
    // Two lines in this order: creating the copy is refused with the reason, then opening reports
    // that it got no screen.
    EXPECT_EQ(cap.Errors(), (std::vector<std::string>{"UIManager CreateUI error:Instance.canvases.Length <=CanvasTop",
                                                      "UIManager OpenUI error:UIRank"}));
}

TEST_F(UIManagerTest, DestroyedScreensAreMadeAfreshAndTheOldOneNeverUnregistersTheNew) {
    Standard();
    UIBase* first = UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop);
    ASSERT_NE(first, nullptr);
    // The raw pointer dangles once the old copy is gone, while the handle can still be asked and
    // then gives null.
    const eng::Handle<UIBase> old(first);
    UIManager::DestroyUI(UIType::UIRank);
    EXPECT_FALSE(UIManager::IsOpen(UIType::UIRank));
    // Opened again in the same frame, before the old copy is gone at the frame's end.
    UIBase* second = UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The old copy goes away at the end of this frame. Both copies are of kind UIRank, so its
    // removal must not take out the entry that now belongs to the second.
    Frames(1);
    EXPECT_FALSE(old.Get());
    EXPECT_EQ(UIManager::GetUI(UIType::UIRank), second);
    EXPECT_TRUE(UIManager::IsOpen(UIType::UIRank));

    // Destroying through the screen itself goes through the manager too.
    second->Destroy();
    Frames(1);
    eng::LogCapture cap;
    EXPECT_EQ(UIManager::GetUI(UIType::UIRank), nullptr);
    // Zero children shows that the nodes of both copies have left the layer, not just their
    // entries in the manager.
    EXPECT_EQ(UIManager::Layer(CanvasType::CanvasTop)->ChildCount(), 0u);
}

TEST_F(UIManagerTest, StartUpRegistersScreensAlreadyInTheLayersClosed) {
    // The capture starts before the manager is made because the two counts are logged while it
    // starts up.
    eng::LogCapture cap;
    UIManager* made = nullptr;
    {
        eng::World::ConstructionScope scope(world);
        eng::Node* n = world.PersistentRoot().AddChild("UIManager");
        eng::Node* top = n->AddChild("CanvasTop");
        eng::Node* placed = top->AddChild("Placed");
        placed->Add<TestScreen>().type = UIType::UILoading;
        // An inactive node under a layer: the search for placed screens has to look at hidden
        // nodes too, or the count below would be 1.
        eng::Node* nameless = top->AddChild("Nameless");
        nameless->SetActive(false);
        nameless->Add<TestScreen>().type = UIType::UIStartup;
        auto& m = n->Add<UIManager>();
        m.canvases = {n->AddChild("Canvas")->Self(), n->AddChild("CanvasBg")->Self(), top->Self()};
        m.preloadUis = {Tmpl(ScreenXml("TestPopup", "UIRank"), "UIRank"), Tmpl(ScreenXml("TestPopup", "UIShop"), "UIShop")};
        made = &m;
    }
    EXPECT_EQ(UIManager::Instance, made);
    EXPECT_TRUE(cap.Contains("ui count: 2"));
    EXPECT_TRUE(cap.Contains("dicPreloadUis count: 2"));
    UIBase* placed = UIManager::GetUI(UIType::UILoading);
    ASSERT_NE(placed, nullptr);
    EXPECT_FALSE(placed->IsOpen());
    EXPECT_TRUE(placed->GetNode().ActiveSelf());  // keeps the state the scene gave it
    EXPECT_NE(UIManager::GetUI(UIType::UIStartup), nullptr);  // hidden ones too
}

TEST_F(UIManagerTest, AppTemplatesWinOverPackageOnesAndTheFirstPackageOneWins) {
    namespace fs = std::filesystem;
    // The process id keeps two test runs on one machine from sharing, and deleting, the same
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("bw_ui_pkg_" + std::to_string(::getpid()));
    fs::create_directories(dir / "ui");
    std::ofstream(dir / "ui" / "RankA.tmpl") << ScreenXml("TestPopup", "UIRank");
    std::ofstream(dir / "ui" / "ShopA.tmpl") << ScreenXml("TestPopup", "UIShop");
    std::ofstream(dir / "ui" / "ShopB.tmpl") << ScreenXml("TestPopup", "UIShop");
    eng::DeviceInfo::SetResourcesDir(dir.string());
    AssetPackManager::ResetForTests();
    {
        eng::World::ConstructionScope scope(world);
        world.PersistentRoot().AddChild("AssetPackManager")->Add<AssetPackManager>().Type =
            AssetPackManager::AssetLoadType::Resources;
    }
    // Carries the same kind as RankA but its own name, so a lookup can tell which of the two won.
    const auto appRank = Tmpl(ScreenXml("TestPopup", "UIRank"), "AppRank");
    eng::LogCapture cap;
    // Five sources leave two kinds. UIRank comes from the app's template and RankA gives way,
    // UIShop comes from ShopA and the later ShopB gives way, and Missing has no file and only adds
    // an error line.
    UIManager::Create(world, {"RankA", "ShopA", "ShopB", "Missing"}, {appRank});
    EXPECT_TRUE(cap.Contains("dicPreloadUis count: 2"));
    EXPECT_EQ(UIManager::GetUISource(UIType::UIRank), appRank);
    ASSERT_NE(UIManager::GetUISource(UIType::UIShop), nullptr);
    EXPECT_EQ(UIManager::GetUISource(UIType::UIShop)->Name(), "ShopA.tmpl");
    EXPECT_TRUE(cap.Contains("UIManager Start error:no template ui:Missing"));
    // The resources folder and the pack manager are shared by the whole process, so they are put
    // back before the folder they refer to is deleted.
    eng::DeviceInfo::ResetForTests();
    AssetPackManager::ResetForTests();
    fs::remove_all(dir);
}

TEST_F(UIManagerTest, AScreenWithoutAKindSaysSo) {
    Standard();
    eng::LogCapture cap;
    // No template sets the type here, so the screen still has the kind None when the frame runs.
    world.CreateNode("Odd")->Add<TestScreen>();
    Frames(1);
    EXPECT_TRUE(cap.Contains("UIBase type == None"));
}

}  // namespace

// A control set on a template opens a screen by the kind's name; a number, as templates written
// before names carry it, still opens the same screen.
TEST_F(UIManagerTest, ControlsOpenScreensByNameAndOldTemplatesByNumber) {
    Standard();
    UIBase* from = UIManager::OpenUI(UIType::UIBlackScreen, CanvasType::Canvas);
    ASSERT_NE(from, nullptr);
    // The operation is found by its name in the registry and called with text, so the test depends
    // on that name staying OpenOtherUI.
    const eng::OpInfo* op = eng::Registry::Of(*from)->FindOp("OpenOtherUI");
    ASSERT_NE(op, nullptr);
    struct Case {
        const char* argument;
        UIType opens;       // None: nothing opens
        const char* error;  // "" = silent
    };
    // UIRank is given by name and by its number, 18. UIRanks is one letter too long, which shows
    // that names must match whole, and 99 lies past the last kind. Both bad texts are repeated
    // unchanged in the error.
    const Case cases[] = {
        {"UIRank", UIType::UIRank, ""},
        {"18", UIType::UIRank, ""},
        {"UIManual", UIType::UIManual, ""},
        {"UIRanks", UIType::None, "UIManager OpenUI error:UIRanks"},
        {"99", UIType::None, "UIManager OpenUI error:99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Closes what the row before opened. Without this a popup left open would make the check
        // for a bad argument fail, and a repeated UIRank would pass without being opened.
        UIManager::CloseAllPopupUI();
        eng::LogCapture cap;
        op->call(*from, c.argument);
        if (c.opens != UIType::None) {
            EXPECT_TRUE(UIManager::IsOpen(c.opens));
            // The popup goes to the top layer although the screen that asked for it sits on the
            // main one.
            EXPECT_EQ(UIManager::GetUI(c.opens)->GetNode().Parent(), UIManager::Layer(CanvasType::CanvasTop));
        } else {
            EXPECT_FALSE(UIManager::HasPopupUIOpen());
        }
        if (*c.error) {
            ASSERT_EQ(cap.Errors().size(), 1u);
            EXPECT_EQ(cap.Errors()[0], c.error);
        } else {
            EXPECT_TRUE(cap.Errors().empty());
        }
    }
}

// Every kind is read back from its own name and number; the manager's package templates are the
// kinds' own, with the settings popup's template under its class name.
TEST(ScreenTable, NamesAndNumbersReadBackAndTemplatesAreListedOnce) {
    const std::vector<std::string> names = UITypeNames();
    // The list is indexed by the kind's number below, so a wrong length has to stop the test here.
    ASSERT_EQ(names.size(), size_t(UI_TYPE_COUNT));
    for (int v = 0; v < UI_TYPE_COUNT; ++v) {
        SCOPED_TRACE(names[size_t(v)]);
        EXPECT_EQ(UITypeName(UIType(v)), names[size_t(v)]);
        UIType byName = UIType::None, byNumber = UIType::None;
        EXPECT_TRUE(UITypeFromText(names[size_t(v)], byName));
        EXPECT_TRUE(UITypeFromText(std::to_string(v), byNumber));
        EXPECT_EQ(int(byName), v);
        EXPECT_EQ(int(byNumber), v);
    }
    EXPECT_EQ(UITypeName(UIType::UISettings), "UISettings");
    // One past the last kind gives an empty name.
    EXPECT_EQ(UITypeName(UIType(UI_TYPE_COUNT)), "");
    UIType t = UIType::UIRank;
    // In turn: nothing at all, a negative number, a number past the end, a valid number with a
    // letter after it, and a name in the wrong case. 18x fails though 18 alone is UIRank, so the
    // whole text has to be the number.
    for (const char* bad : {"", "-1", "26", "18x", "uirank"}) EXPECT_FALSE(UITypeFromText(bad, t)) << bad;
    EXPECT_EQ(t, UIType::UIRank);  // untouched on failure

    std::vector<std::string> templates = UIPackageTemplates();
    // Sorting takes the order out of the comparison, while a template listed twice would still
    // make the lists differ.
    std::sort(templates.begin(), templates.end());
    EXPECT_EQ(templates, (std::vector<std::string>{"UIBlackScreen", "UIContinue", "UIDayCode", "UIGuide", "UILevelResult",
                                                   "UILoading", "UIManual", "UIPropIntro", "UIRank", "UIResult", "UISetting",
                                                   "UIStart", "UITalent"}));
}
