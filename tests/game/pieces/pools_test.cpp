#include <set>

#include "game/common/VersionManager.h"
#include "tests/game/pieces/PieceFixtures.h"

namespace piecetest {
namespace {

using Pools = PieceWorld;

TEST_F(Pools, ContentReadyBuildsFortyNineOfEachAnimalAndTenOfEachPropThenReleasesThePackage) {
    EXPECT_EQ(UnitsPool::Instance, pool);
    EXPECT_EQ(UnitsPropPool::Instance, propPool);
    BuildPools();
    EXPECT_EQ(pool->PoolLength(), 49);
    EXPECT_EQ(pool->GetLength(), 4);
    EXPECT_EQ(propPool->GetLength(), 9);
    EXPECT_EQ(pool->GetUnitSourceTypes(),
              (std::vector<UnitType>{UnitType::Chick, UnitType::Bear, UnitType::Frog, UnitType::Rabbit}));
    for (UnitType t : {UnitType::Chick, UnitType::Frog, UnitType::Rabbit, UnitType::Bear}) {
        SCOPED_TRACE(std::string(UnitTypeName(t)));
        ASSERT_EQ(pool->Pools[t].size(), 49u);
        EXPECT_EQ(pool->GetPoolLengthByType(int(t)), 49);
        for (auto& h : pool->Pools[t]) {
            ASSERT_NE(h.Get(), nullptr);
            EXPECT_EQ(h.Get()->Type, t);
            EXPECT_FALSE(h.Get()->GetNode().ActiveSelf());
            EXPECT_EQ(h.Get()->GetNode().Parent(), &pool->GetNode());
        }
    }
    for (int k = 1; k <= PROP_KIND_COUNT; ++k) {
        SCOPED_TRACE(k);
        auto& list = propPool->PoolsProp[UnitPropType(k)];
        ASSERT_EQ(list.size(), 10u);
        for (auto& h : list) {
            ASSERT_NE(h.Get()->Cfg, nullptr);
            EXPECT_EQ(h.Get()->Cfg->cfg.Id, k);  // its own row of the prop table
        }
    }
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Hunter)), 0);
    EXPECT_EQ(pool->GetObj(UnitType::Hunter), nullptr);
    EXPECT_EQ(templates.unloads["unit"], 2);  // once by each pool
}

TEST_F(Pools, HandingOutCyclesThroughTheListAndAReturnedPieceKeepsItsPlace) {
    BuildPools();
    auto& list = pool->Pools[UnitType::Frog];
    Unit* first = list[0].Get();
    Unit* second = list[1].Get();
    EXPECT_EQ(pool->GetObj(UnitType::Frog), first);
    EXPECT_EQ(list.back().Get(), first);  // handed out: last in line
    EXPECT_EQ(list.front().Get(), second);
    EXPECT_EQ(pool->GetObj(int(UnitType::Frog)), second);
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Frog)), 47);
    first->ReturnToPool();
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Frog)), 48);
    EXPECT_EQ(list[47].Get(), first);  // still where it was
    std::set<Unit*> seen{first, second};
    for (int i = 0; i < 47; ++i) seen.insert(pool->GetObj(UnitType::Frog));
    EXPECT_EQ(seen.size(), 49u);  // every piece once before any repeats
    // The front piece is now `first` again, free, so no growth yet.
    EXPECT_EQ(pool->GetObj(UnitType::Frog), first);
    EXPECT_EQ(list.size(), 49u);
}

TEST_F(Pools, AnExhaustedKindGrowsByOnePieceAndSaysSo) {
    BuildPools();
    std::vector<Unit*> out;
    for (int i = 0; i < 49; ++i) out.push_back(Take(UnitType::Bear, {i / 7, i % 7}));
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Bear)), 0);
    eng::LogCapture cap;
    Unit* extra = pool->GetObj(UnitType::Bear);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Type, UnitType::Bear);
    EXPECT_TRUE(extra->IsUsingOutOfPool);
    EXPECT_TRUE(extra->GetNode().ActiveSelf());
    EXPECT_EQ(extra->GetNode().Parent(), board);  // beside the busy front piece
    for (Unit* u : out) EXPECT_NE(extra, u);
    // A copy of a busy piece, with looks of its own.
    ASSERT_NE(extra->Outline.Get(), nullptr);
    EXPECT_TRUE(extra->GetNode().IsAncestorOf(extra->Outline.Get()));
    EXPECT_TRUE(extra->GetNode().IsAncestorOf(&extra->TextNum.Get()->GetNode()));
    EXPECT_NE(extra->animator.Get(), nullptr);
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_EQ(cap.Errors()[0], "UnitsPool GetObj: count is not enough:Bear");
    EXPECT_EQ(pool->Pools[UnitType::Bear].size(), 50u);
    // Given back, the grown pool keeps all fifty.
    extra->ReturnToPool();
    for (Unit* u : out) u->ReturnToPool();
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Bear)), 50);
}

TEST_F(Pools, AnExhaustedPropKindGrowsWithItsTableRow) {
    BuildPools();
    for (int i = 0; i < 10; ++i) TakeProp(UnitPropType::PropMeteorolite);
    eng::LogCapture cap;
    UnitProp* extra = propPool->GetObj(UnitPropType::PropMeteorolite);
    ASSERT_NE(extra, nullptr);
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_EQ(cap.Errors()[0], "UnitsPropPool GetObj: count is not enough:PropMeteorolite");
    ASSERT_NE(extra->Cfg, nullptr);
    EXPECT_EQ(extra->Cfg->cfg.Id, 9);
    EXPECT_EQ(extra->CurBlockTimes, 3);
    EXPECT_EQ(propPool->PoolsProp[UnitPropType::PropMeteorolite].size(), 11u);
}

TEST_F(Pools, ATemplateWithoutThePieceComponentIsSkippedWithAnError) {
    templates.makers["Frog"] = [](eng::Node& p) { return p.AddChild("NotAFrog"); };
    templates.makers["PropSnail"] = [](eng::Node& p) { return MakeAnimal(p, UnitType::Chick); };
    eng::LogCapture cap;
    BuildPools();
    EXPECT_TRUE(cap.Contains("UnitsPool Init Error:Obj hasn't Unit (Frog"));
    EXPECT_TRUE(cap.Contains("UnitsPropPool Init Error:Obj hasn't UnitProp (PropSnail"));
    EXPECT_EQ(pool->Pools.count(UnitType::Frog), 0u);
    EXPECT_EQ(pool->GetObj(UnitType::Frog), nullptr);
    EXPECT_EQ(propPool->GetObj(UnitPropType::PropSnail), nullptr);
    EXPECT_NE(pool->GetObj(UnitType::Rabbit), nullptr);  // the others are there
    EXPECT_EQ(pool->GetNode().FindChild("NotAFrog"), nullptr);
}

TEST_F(Pools, ARefreshDestroysThePiecesAndBuildsThePoolsAnew) {
    BuildPools();
    eng::Handle<Unit> old = pool->Pools[UnitType::Chick][0];
    Unit* onBoard = Take(UnitType::Chick);
    eng::Handle<Unit> onBoardHandle(onBoard);
    EventManager::SendEvent(EventName::AssetPackRefreshed);
    world.Frame(kDt);  // destruction happens at the end of the frame
    EXPECT_EQ(old.Get(), nullptr);
    EXPECT_EQ(onBoardHandle.Get(), nullptr);
    EXPECT_EQ(pool->Pools[UnitType::Chick].size(), 49u);
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Chick)), 49);
    EXPECT_EQ(propPool->PoolsProp[UnitPropType::PropIce].size(), 10u);
    EXPECT_EQ(templates.unloads["unit"], 4);
}

TEST_F(Pools, APieceDestroyedOutsideThePoolIsDroppedFromItsList) {
    BuildPools();
    Unit* u = Take(UnitType::Rabbit);
    // Rotate it to the front again while it is out, then lose it with its board.
    auto& list = pool->Pools[UnitType::Rabbit];
    std::rotate(list.begin(), list.end() - 1, list.end());
    ASSERT_EQ(list.front().Get(), u);
    board->DestroyImmediate();
    board = nullptr;
    eng::LogCapture cap;
    Unit* next = pool->GetObj(UnitType::Rabbit);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsUsingOutOfPool);
    EXPECT_EQ(list.size(), 48u);
    EXPECT_TRUE(cap.Contains("UnitsPool GetObj: a pooled piece was destroyed:Rabbit"));
}

TEST_F(Pools, PropsReturnUnderTheAnimalPoolsObject) {
    BuildPools();
    UnitProp* p = TakeProp(UnitPropType::PropCarrot);
    EXPECT_EQ(p->GetNode().Parent(), board);
    p->ReturnToPool();
    EXPECT_EQ(p->GetNode().Parent(), &pool->GetNode());
    EXPECT_FALSE(p->GetNode().ActiveSelf());
    EXPECT_EQ(propPool->GetPoolLengthByType(int(UnitPropType::PropCarrot)), 10);
}

TEST_F(Pools, APoolMadeWhenContentIsAlreadyReadyBuildsAtOnce) {
    LoadTables();
    VersionManager::IsInited = true;
    pool->GetNode().DestroyImmediate();
    EXPECT_EQ(UnitsPool::Instance, nullptr);
    UnitsPool& late = world.CreateNode("LatePool")->Add<UnitsPool>();
    EXPECT_EQ(UnitsPool::Instance, &late);
    world.Frame(kDt);
    EXPECT_EQ(late.Pools[UnitType::Chick].size(), 49u);
    // The destroyed pool no longer listens: one build per event.
    EventManager::SendEvent(EventName::AssetPackInited);
    EXPECT_EQ(EventManager::HandlerCount(EventName::AssetPackInited), 2u);  // the late pool and the prop pool
}

}  // namespace
}  // namespace piecetest
