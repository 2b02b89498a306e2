#include <fstream>
#include <sstream>

#include "engine/content/DeviceInfo.h"
#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "game/common/AssetPackManager.h"
#include "tests/game/pieces/PieceFixtures.h"

// The shipped piece templates of package "unit": they read without errors and make pieces with
// every part wired, which then behave as the code-built ones do.
namespace piecetest {
namespace {

std::shared_ptr<const eng::Template> ReadTemplate(const std::string& name) {
    std::ifstream in(std::string(BW_SOURCE_DIR) + "/content/templates/unit/" + name + ".tmpl");
    if (!in) return nullptr;
    std::stringstream ss;
    ss << in.rdbuf();
    return eng::Template::Parse(ss.str(), name + ".tmpl", "unit");
}

// The pools' own way to their templates: AssetPackManager, here reading the authored files as
// loose built-in assets (<dir>/unit/<Kind>.tmpl) instead of the built package.
struct ShippedUnitTemplates : PieceWorld {
    void SetUp() override {
        PieceWorld::SetUp();
        eng::DeviceInfo::SetResourcesDir(std::string(BW_SOURCE_DIR) + "/content/templates");
        world.CreateNode("Assets")->Add<AssetPackManager>().Type = AssetPackManager::AssetLoadType::Resources;
        UnitTemplates::SetSource(nullptr);
    }
    void TearDown() override {
        PieceWorld::TearDown();
        AssetPackManager::ResetForTests();
        eng::DeviceInfo::ResetForTests();
    }
};

// The shipped template `name` made under `parent`; null (with the failure recorded) when it does
// not read, does not instantiate or logs an error line.
eng::Node* InstantiateCleanly(const std::string& name, eng::Node* parent) {
    eng::LogCapture cap;
    auto tmpl = ReadTemplate(name);
    EXPECT_NE(tmpl, nullptr);
    if (!tmpl) return nullptr;
    EXPECT_EQ(tmpl->ErrorCount(), 0);
    eng::Node* n = eng::Templates::Instantiate(*tmpl, parent);
    EXPECT_NE(n, nullptr);
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
    return cap.Errors().empty() ? n : nullptr;
}

TEST_F(ShippedUnitTemplates, EveryPieceTemplateReadsCleanlyAndIsWired) {
    for (UnitType t : {UnitType::Chick, UnitType::Frog, UnitType::Rabbit, UnitType::Bear}) {
        const std::string name(UnitTypeName(t));
        SCOPED_TRACE(name);
        eng::Node* n = InstantiateCleanly(name, board);
        ASSERT_NE(n, nullptr);
        Unit* u = n->Get<Unit>();
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->Type, t);
        EXPECT_NE(u->Outline.Get(), nullptr);
        EXPECT_NE(u->TextNum.Get(), nullptr);
        EXPECT_NE(u->Frozen.Get(), nullptr);
        EXPECT_NE(u->aniFrozen.Get(), nullptr);
        EXPECT_NE(u->animator.Get(), nullptr);
        EXPECT_FALSE(u->Outline.Get()->ActiveSelf());
        EXPECT_FALSE(u->Frozen.Get()->ActiveSelf());
    }
    for (int k = 1; k <= PROP_KIND_COUNT; ++k) {
        const auto t = UnitPropType(k);
        const std::string name(UnitPropTypeName(t));
        SCOPED_TRACE(name);
        eng::Node* n = InstantiateCleanly(name, board);
        ASSERT_NE(n, nullptr);
        UnitProp* p = n->Get<UnitProp>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Type, UnitType::Prop);
        EXPECT_EQ(p->TypeProp, t);
        EXPECT_NE(p->Outline.Get(), nullptr);
        ASSERT_FALSE(p->ObjStatus.empty());
        for (auto& look : p->ObjStatus) EXPECT_NE(look.Get(), nullptr);
        if (t == UnitPropType::PropTombstone) {
            EXPECT_EQ(p->ObjStatus.size(), 2u);
        }
    }
}

TEST_F(ShippedUnitTemplates, ShippedPiecesShowTheirLooks) {
    eng::LogCapture cap;
    BuildPools();
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
    ASSERT_EQ(pool->Pools[UnitType::Frog].size(), 49u);
    ASSERT_EQ(propPool->PoolsProp[UnitPropType::PropTombstone].size(), 10u);
    Unit* u = Take(UnitType::Frog);
    // Selected: outline and glow.
    u->BeAnimated(true);
    Run(0.05f);
    EXPECT_TRUE(u->GetNode().Find("Outline")->ActiveSelf());
    EXPECT_TRUE(u->GetNode().Find("Selected")->ActiveSelf());
    u->BeAnimated(false);
    Run(0.05f);
    EXPECT_FALSE(u->GetNode().Find("Selected")->ActiveSelf());
    u->BeHint(true);
    Run(0.05f);
    EXPECT_TRUE(u->GetNode().Find("Hint")->ActiveSelf());
    u->BeHint(false);
    // Number label.
    u->AddNum(1);
    EXPECT_EQ(u->TextNum.Get()->Text, "+1");
    EXPECT_TRUE(u->TextNum.Get()->GetNode().ActiveSelf());
    // Ice that breaks on the first clear.
    u->BeFrozen();
    Run(0.05f);
    EXPECT_TRUE(u->Frozen.Get()->ActiveSelf());
    EXPECT_EQ(u->BeClear(), 0.f);
    Run(0.4f);
    EXPECT_FALSE(u->Frozen.Get()->ActiveSelf());
    // A tombstone cracks, then fades.
    UnitProp* t = TakeProp(UnitPropType::PropTombstone, {0, 0});
    EXPECT_EQ(t->CurBlockTimes, 2);
    EXPECT_EQ(t->BeClear(), 0.f);
    EXPECT_FALSE(t->GetNode().Find("Body/StatusIntact")->ActiveSelf());
    EXPECT_TRUE(t->GetNode().Find("Body/StatusCracked")->ActiveSelf());
    EXPECT_NEAR(t->BeClear(), 0.2f, 1e-6f);
    Run(0.3f);
    EXPECT_TRUE(WasCleared(t));
}

}  // namespace
}  // namespace piecetest
