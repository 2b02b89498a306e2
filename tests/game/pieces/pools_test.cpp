#include <random>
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

TEST_F(Pools, HandingOutGoesRoundEveryFreePieceAndAReturnedPieceWaitsItsTurn) {
    BuildPools();
    Unit* first = pool->GetObj(UnitType::Frog);
    Unit* second = pool->GetObj(int(UnitType::Frog));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Frog)), 47);
    first->ReturnToPool();
    first->ReturnToPool();  // a second return changes nothing
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Frog)), 48);
    std::set<Unit*> seen{first, second};
    for (int i = 0; i < 47; ++i) seen.insert(pool->GetObj(UnitType::Frog));
    EXPECT_EQ(seen.size(), 49u);  // every piece once before any repeats
    // Only `first` is free now: handed out again, no growth.
    eng::LogCapture cap;
    EXPECT_EQ(pool->GetObj(UnitType::Frog), first);
    EXPECT_TRUE(cap.Errors().empty());
    EXPECT_EQ(pool->Pools[UnitType::Frog].size(), 49u);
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

// A full board refilled over and over: each cleared piece goes back before its cell is refilled
// with a random kind, so some piece of that kind is always free and the pool never grows.
TEST_F(Pools, ARefillChurnHandsOutFreePiecesWithoutGrowing) {
    BuildPools();
    std::mt19937 rng(7);
    const UnitType kinds[] = {UnitType::Chick, UnitType::Bear, UnitType::Frog, UnitType::Rabbit};
    std::vector<Unit*> grid;
    for (int i = 0; i < 49; ++i) grid.push_back(Take(kinds[rng() % 4], {i / 7, i % 7}));
    UnitProp* rock = TakeProp(UnitPropType::PropTombstone);
    eng::LogCapture cap;
    std::set<Unit*> onBoard;
    for (int n = 0; n < 1200; ++n) {
        const size_t cell = rng() % grid.size();
        grid[cell]->ReturnToPool();
        grid[cell] = Take(kinds[rng() % 4], {int(cell) / 7, int(cell) % 7});
        ASSERT_NE(grid[cell], nullptr);
        rock->ReturnToPool();
        rock = TakeProp(UnitPropType::PropTombstone);
        onBoard = std::set<Unit*>(grid.begin(), grid.end());
        ASSERT_EQ(onBoard.size(), grid.size()) << "a piece on the board was handed out again";
    }
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors().front();
    for (UnitType t : kinds) EXPECT_EQ(pool->Pools[t].size(), 49u) << UnitTypeName(t);
    EXPECT_EQ(propPool->PoolsProp[UnitPropType::PropTombstone].size(), 10u);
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
    eng::LogCapture cap;
    EventManager::SendEvent(EventName::AssetPackRefreshed);
    onBoard->ReturnToPool();  // the board gives it back before the frame ends: the new build refuses it
    world.Frame(kDt);         // destruction happens at the end of the frame
    EXPECT_EQ(old.Get(), nullptr);
    EXPECT_EQ(onBoardHandle.Get(), nullptr);
    EXPECT_EQ(pool->Pools[UnitType::Chick].size(), 49u);
    EXPECT_EQ(pool->GetPoolLengthByType(int(UnitType::Chick)), 49);
    for (int i = 0; i < 49; ++i) EXPECT_NE(pool->GetObj(UnitType::Chick), nullptr);
    EXPECT_TRUE(cap.Errors().empty());
    EXPECT_EQ(propPool->PoolsProp[UnitPropType::PropIce].size(), 10u);
    EXPECT_EQ(templates.unloads["unit"], 4);
}

TEST_F(Pools, APieceDestroyedOutsideThePoolIsDroppedFromItsList) {
    BuildPools();
    Take(UnitType::Rabbit);  // lost with its board
    board->DestroyImmediate();
    board = nullptr;
    // A free piece destroyed where it waits is passed over.
    Unit* waiting = pool->Pools[UnitType::Rabbit].back().Get();
    ASSERT_FALSE(waiting->IsUsingOutOfPool);
    waiting->GetNode().DestroyImmediate();
    eng::LogCapture cap;
    std::set<Unit*> out;
    for (int i = 0; i < 47; ++i) out.insert(pool->GetObj(UnitType::Rabbit));
    EXPECT_EQ(out.size(), 47u);
    EXPECT_EQ(out.count(nullptr), 0u);
    EXPECT_TRUE(cap.Errors().empty());
    // The destroyed free piece is passed over; both lost pieces leave the list, and with none
    // free the kind grows.
    Unit* grown = pool->GetObj(UnitType::Rabbit);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(grown->IsUsingOutOfPool);
    EXPECT_EQ(out.count(grown), 0u);
    EXPECT_EQ(cap.Errors(), (std::vector<std::string>{"UnitsPool GetObj: a pooled piece was destroyed:Rabbit",
                                                      "UnitsPool GetObj: a pooled piece was destroyed:Rabbit",
                                                      "UnitsPool GetObj: count is not enough:Rabbit"}));
    EXPECT_EQ(pool->Pools[UnitType::Rabbit].size(), 48u);  // 47 out and the new one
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
