/*
 * Loads the shipped tables through DataManager once for the whole suite and checks that they make
 * a playable game: targets that climb over the days, scenes and props that refer to each other,
 * prices that do not fall, and texts in both languages. The tests look rows up by id and follow
 * the links from day to scene to prop. DataManager is static state, so it is reset before the load
 * and after the last test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>
#include <set>

#include "engine/core/Log.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"

// The shipped tables: they load whole and make a playable game.
namespace {

const std::string kDir = BW_SOURCE_DIR "/content/data";

class ContentTablesTest : public ::testing::Test {
protected:
    // One load serves the whole suite, whose tests read the tables and do not change them. The
    // result is kept in loaded, and SetUp stops each test with LastError() if the load failed.
    static void SetUpTestSuite() {
        DataManager::ResetForTests();
        FileTableSource src(kDir);
        loaded = DataManager::Init(src);
    }
    static void TearDownTestSuite() { DataManager::ResetForTests(); }
    void SetUp() override { ASSERT_TRUE(loaded) << DataManager::LastError(); }
    static inline bool loaded = false;
};

TEST_F(ContentTablesTest, LevelsRampFromAGentleFirstDay) {
    const int count = DataManager::GetLevelCount();
    ASSERT_GE(count, 50);
    auto day1 = DataManager::GetLevelDataByLevel(1);
    // With 20 moves, for example, the target may be at most 60.
    EXPECT_LE(day1->cfg.Target, 3 * day1->cfg.Chance);  // a line of three per move is plenty
    for (const auto& s : day1->ListSceneInfo()) {
        auto scene = DataManager::GetSceneData(s.SceneId);
        bool hasProp = DataManager::GetPropData(scene->PropId) != nullptr;
        EXPECT_TRUE(!hasProp || s.PropProbability == 0) << "day 1 has no props";
    }
    auto last = DataManager::GetLevelDataByLevel(count);
    // How hard each day is is measured by the balancing bot (its curve check); here only the shape:
    // the targets grow several times over.
    EXPECT_GT(last->cfg.Target, 5 * day1->cfg.Target);
    for (int day = 1; day <= count; ++day) {
        SCOPED_TRACE(day);
        auto l = DataManager::GetLevelDataByLevel(day);
        ASSERT_NE(l, nullptr);
        EXPECT_GT(l->cfg.Score, 0);
        // The comparison reaches five days back, so a target may dip from one day to the next. Day
        // 6 is the first to be compared, with day 1.
        if (day > 5) {
            EXPECT_GT(l->cfg.Target, DataManager::GetLevelDataByLevel(day - 5)->cfg.Target);
        }
        const auto& scenes = l->ListSceneInfo();
        EXPECT_GE(scenes.size(), 2u);  // the board avoids repeating recent scenes
        for (const auto& s : scenes) {
            EXPECT_GE(s.PropProbability, 0);
            EXPECT_LE(s.PropProbability, 100);
            EXPECT_GE(s.PropRefreshProbability, 0);
            EXPECT_LE(s.PropRefreshProbability, 101);
            EXPECT_GE(s.PropMaxCount, 0);
            EXPECT_LE(s.PropMaxCount, 12);  // a board of 49 stays mostly animals
        }
    }
}

TEST_F(ContentTablesTest, ScenesUseEveryPropAndSomeHaveNone) {
    std::set<int> propsInScenes;
    int withoutProp = 0;
    std::set<std::string> assets;
    // Ids need not be consecutive: 0 to 99 are tried and the gaps skipped. A scene numbered 100 or
    // more would need a wider range.
    for (int id = 0; id < 100; ++id) {
        auto s = DataManager::GetSceneData(id);
        if (!s) continue;
        SCOPED_TRACE(s->EnName);
        EXPECT_FALSE(s->EnName.empty());
        EXPECT_FALSE(s->CnName.empty());
        // rfind with position 0 can match at the start alone, so this asks whether the name begins
        // with bg_.
        EXPECT_EQ(s->AssetId.rfind("bg_", 0), 0u);
        assets.insert(s->AssetId);
        if (DataManager::GetPropData(s->PropId))
            propsInScenes.insert(s->PropId);
        else
            ++withoutProp;
    }
    EXPECT_GE(assets.size(), 10u);
    EXPECT_EQ(propsInScenes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_GE(withoutProp, 2);

    // Every prop scene is actually played on some day with a chance of props.
    std::set<int> playedWithProps;
    for (int day = 1; day <= DataManager::GetLevelCount(); ++day) {
        for (const auto& s : DataManager::GetLevelDataByLevel(day)->ListSceneInfo()) {
            auto prop = DataManager::GetPropData(DataManager::GetSceneData(s.SceneId)->PropId);
            // A day counts for a prop when its scene entry allows at least one and either
            // probability is above 0; with PropMaxCount at 0 the probabilities make no difference.
            if (prop && s.PropMaxCount > 0 && (s.PropProbability > 0 || s.PropRefreshProbability > 0)) {
                playedWithProps.insert(prop->cfg.Id);
            }
        }
    }
    EXPECT_EQ(playedWithProps, propsInScenes);
}

TEST_F(ContentTablesTest, PropsHaveTheFunctionsTheBoardKnows) {
    const auto& props = DataManager::GetAllPropData();
    ASSERT_EQ(props.size(), 9u);
    int frozen = 0, addUnit = 0;
    for (const auto& [id, p] : props) {
        SCOPED_TRACE(p->cfg.EnName);
        EXPECT_EQ(id, p->cfg.Id);
        EXPECT_FALSE(p->cfg.AssetId.empty());
        EXPECT_FALSE(p->cfg.CnName.empty());
        EXPECT_FALSE(p->cfg.EnDes.empty());
        EXPECT_FALSE(p->cfg.CnDes.empty());
        EXPECT_GE(p->cfg.BlockTimes, 1);  // every prop can be cleared
        ASSERT_NE(DataManager::GetSceneData(p->cfg.BgSceneId), nullptr);
        const auto& f = p->PropFunc();
        // The optional parameters are tested before at(0) reads them. A prop is counted here when
        // its first parameter is 4.
        if (f.FuncOnCreateName == "frozen" && f.FuncOnCreateParams && f.FuncOnCreateParams->at(0) == 4) ++frozen;
        if (f.FuncName == "addUnit") {
            ++addUnit;
            // Ends the test before at(1) could read a second parameter that is not there.
            ASSERT_EQ(f.FuncParams->size(), 2u);
            EXPECT_GT(f.FuncParams->at(1), 0);
        }
        // A function name is optional, but one that is given must be addUnit, or frozen for the
        // create step; a new name in the table needs these checks changed too.
        if (f.FuncName) {
            EXPECT_EQ(*f.FuncName, "addUnit");
        }
        if (f.FuncOnCreateName) {
            EXPECT_EQ(*f.FuncOnCreateName, "frozen");
        }
    }
    EXPECT_GE(frozen, 1);
    EXPECT_GE(addUnit, 2);
}

TEST_F(ContentTablesTest, SkillsAndTalentsCoverEveryAnimal) {
    for (int animal = 0; animal < 4; ++animal) {
        SCOPED_TRACE(animal);
        int previous = 0;
        for (int times = 0; times < 8; ++times) {
            int price = DataManager::GetSkillCost(animal, times);
            // Prices may stay level but not fall: 10, 10, 15 passes and 10, 8 does not.
            EXPECT_GE(price, previous);
            EXPECT_GT(price, 0);
            previous = price;
        }
    }
    ASSERT_EQ(DataManager::GetTalentCount(), 5);
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        int max = DataManager::GetTalentMaxLevel(id);
        EXPECT_GE(max, 4);
        int previousCost = 0;
        for (int level = 0; level < max; ++level) {
            auto t = DataManager::GetTalentData(id, level);
            ASSERT_NE(t, nullptr);
            EXPECT_FALSE(t->Title.empty());
            EXPECT_FALSE(t->Title_En.empty());
            EXPECT_FALSE(t->Des.empty());
            EXPECT_FALSE(t->Des_En.empty());
            EXPECT_FALSE(t->Icon.empty());
            EXPECT_GT(t->IconScale, 0.0f);
            EXPECT_GT(t->FxScale, 0.0f);
            EXPECT_GT(t->FxScaleSpec, 0.0f);
            // With four levels, the costs at 0, 1 and 2 must rise, starting above 0; level 3 has
            // no next level, so its cost is not compared.
            if (level + 1 < max) {
                EXPECT_GT(t->Cost, previousCost);  // each next level costs more
                previousCost = t->Cost;
            }
        }
    }
    // The chick's effect grows with its talent.
    EXPECT_GT(DataManager::GetTalentData(0, 3)->FxScale, DataManager::GetTalentData(0, 0)->FxScale);
}

TEST_F(ContentTablesTest, EveryTextHasBothLanguages) {
    // The file is read directly, so the loop meets each Text row and not just the ids named below.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kDir + "/Localization.xml").c_str()));
    int rows = 0;
    for (pugi::xml_node t : doc.document_element().children("Text")) {
        SCOPED_TRACE(t.attribute("id").value());
        // pugixml gives an empty string for an attribute that is absent, so a missing translation
        // fails like an empty one.
        EXPECT_STRNE(t.attribute("us").value(), "");
        EXPECT_STRNE(t.attribute("cn").value(), "");
        ++rows;
    }
    EXPECT_GT(rows, 2);
    for (auto language : {DataManager::Language::English, DataManager::Language::ChineseSimplified}) {
        DataManager::SetLanguage(language);
        EXPECT_NE(DataManager::GetText("ShareTitle"), "");
        EXPECT_NE(DataManager::GetText("ShareText").find("{0}"), std::string::npos);
    }
    // The language outlasts the loop, so it is put back to English for whatever runs next.
    DataManager::SetLanguage(DataManager::Language::English);
}

}  // namespace
