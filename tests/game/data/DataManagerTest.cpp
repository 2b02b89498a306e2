/*
 * Drives the static DataManager through loads of six small XML tables held in memory, then checks
 * its lookups, its messages and what stays in use after a failed load. A test edits strings in a
 * DataTestTables, turns them into a MemoryTableSource and passes that to Init, or registers it
 * with SetDefaultSource for the calls that take no source. DataManager and EventManager keep
 * static state, so the fixture resets both around each test. A counter fed by the
 * DataManagerInited event shows whether a load announced itself, and a LogCapture must exist
 * before the call whose messages it is to hold.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/data/MemoryTableSource.h"
#include "tests/game/data/DataTestTables.h"

namespace {

// Lives at file level because the listener is a plain function with no fixture to reach. It adds
// up over all loads of a test, so a test that loads more than once compares totals or takes the
// count beforehand.
int g_initedEvents = 0;
void OnDataManagerInited(void*) { ++g_initedEvents; }

class DataManagerTest : public ::testing::Test {
protected:
    // The resets come before the listener is added, so a test starts with nothing loaded, one
    // registration of OnDataManagerInited and a count of 0. With a second registration a single
    // load would count twice.
    void SetUp() override {
        eng::Log::SetQuiet(true);
        DataManager::ResetForTests();
        EventManager::ResetForTests();
        g_initedEvents = 0;
        EventManager::AddEventListener(EventName::DataManagerInited, CommonEvent(&OnDataManagerInited));
    }
    // Repeats the resets so that the tables and the listener of this test do not reach whatever
    // runs next in the same process. Quiet mode is lifted last, so the resets still run under it.
    void TearDown() override {
        DataManager::ResetForTests();
        EventManager::ResetForTests();
        eng::Log::SetQuiet(false);
    }
    // Loads whatever the fixture's tables hold at this moment, so edits to them must come first.
    // The source is a local that is gone on return, which means the lookups made afterwards work
    // without it. A failed ASSERT in here leaves only this helper; the calling test goes on and
    // fails at its own checks.
    void LoadGood() {
        MemoryTableSource src = tables.Source();
        ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
    }
    // GoogleTest builds a new fixture object for each test, so a test may change these strings
    // without putting them back.
    DataTestTables tables;
};

TEST_F(DataManagerTest, InitLoadsAllTablesThenReleasesSourceAndSendsEvent) {
    MemoryTableSource src = tables.Source();
    EXPECT_FALSE(DataManager::IsLoaded());
    ASSERT_TRUE(DataManager::Init(src));
    EXPECT_TRUE(DataManager::IsLoaded());
    EXPECT_EQ(DataManager::LastError(), "");
    // One release per Init is the rule for sources: the same count is expected when a load fails.
    EXPECT_EQ(src.Releases(), 1);
    EXPECT_EQ(g_initedEvents, 1);
    EXPECT_EQ(DataManager::GetLevelCount(), 2);
    EXPECT_EQ(DataManager::GetTalentCount(), 2);
    // A fatal check, because the two lines below dereference the result and a null would end the
    // whole test run instead of one test.
    ASSERT_NE(DataManager::GetSceneData(2), nullptr);
    EXPECT_EQ(DataManager::GetSceneData(2)->EnName, "Snowfield");
    EXPECT_EQ(DataManager::GetSceneData(2)->PropId, 8);
    EXPECT_EQ(DataManager::abTag, "data");
}

TEST_F(DataManagerTest, InitWithoutArgumentUsesDefaultSource) {
    {
        // The capture sits in its own block so that it ends before the load below, which is
        // expected to succeed.
        eng::LogCapture cap;
        EXPECT_FALSE(DataManager::Init());
        EXPECT_TRUE(cap.Contains("DataManager Init error:no table source"));
    }
    MemoryTableSource src = tables.Source();
    // Only the address is handed over, so src has to stay alive until the Init call on the next
    // line has read from it.
    DataManager::SetDefaultSource(&src);
    EXPECT_TRUE(DataManager::Init());
    EXPECT_EQ(DataManager::GetLevelCount(), 2);
}

TEST_F(DataManagerTest, GetTextFollowsLanguageAndMissingKeyIsEmpty) {
    LoadGood();
    // No language was chosen yet, so this also pins English as the language in use after a reset.
    EXPECT_EQ(DataManager::GetText("ShareTitle"), "Share");
    EXPECT_EQ(DataManager::GetText("NoSuchKey"), "");
    // Switching needs no reload: the same id yields the other column at the next lookup.
    DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
    EXPECT_EQ(DataManager::GetText("ShareTitle"), "分享");
    EXPECT_EQ(DataManager::GetText("ShareText"), "跑了{0}天");
    EXPECT_EQ(DataManager::GetText("NoSuchKey"), "");
    EXPECT_EQ(DataManager::GetText("OnlyEnglish"), "");  // a missing column reads as empty
}

// Filled texts: each {n} once, in one pass; a count of 1 takes the row's _One form when there is one.
TEST_F(DataManagerTest, FilledTextsReplaceEachPlaceholderOnceAndWordACountOfOne) {
    // Replaced before LoadGood, which builds its source from the current strings. Days has a _One
    // partner and Coins has none, so both paths for a count of 1 are covered.
    tables.Localization =
        "<Localization>\n"
        "<Text id=\"Days\" us=\"{0} days, {1}\" cn=\"{0}天，{1}\"/>\n"
        "<Text id=\"Days_One\" us=\"{0} day, {1}\" cn=\"{0}天，{1}\"/>\n"
        "<Text id=\"Coins\" us=\"{0} coins {2}\" cn=\"{0}金币{2}\"/>\n"
        "</Localization>\n";
    LoadGood();
    struct Case {
        DataManager::Language language;
        const char* id;
        // Used twice in the call below: as the count that picks the row and, turned into text, as
        // argument 0. For n = 1 the id Days leads to the row Days_One, giving \"1 day\", while
        // Coins stays on its own row and gives \"1 coins\".
        long long n;
        const char* want;
    } const cases[] = {
        {DataManager::Language::English, "Days", 8, "8 days, {0}{1}"},  // an argument is never read again
        {DataManager::Language::English, "Days", 1, "1 day, {0}{1}"},
        {DataManager::Language::English, "Coins", 1, "1 coins {2}"},   // no _One row; {2} without an argument stays
        {DataManager::Language::ChineseSimplified, "Days", 1, "1天，{0}{1}"},
        {DataManager::Language::English, "NoSuchKey", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        DataManager::SetLanguage(c.language);
        // Argument 1 is itself the text {0}{1}. Filling \"{0} days, {1}\" with 8 must give \"8
        // days, {0}{1}\"; a filler that ran over its own output would turn the inserted {0} into
        // another 8.
        EXPECT_EQ(DataManager::GetTextCount(c.id, c.n, {std::to_string(c.n), "{0}{1}"}), c.want);
    }
}

TEST_F(DataManagerTest, LevelLookupsByIdAndByDay) {
    LoadGood();
    // Days count from 1 and ids from 0, so day 1 is the row with Id 0. With two levels, day 2 is
    // Id 1, while days 0 and 3 lie outside the table and give null.
    auto day1 = DataManager::GetLevelDataByLevel(1);
    ASSERT_NE(day1, nullptr);
    EXPECT_EQ(day1->cfg.Id, 0);
    EXPECT_EQ(day1->cfg.Chance, 20);
    EXPECT_EQ(day1->cfg.Target, 30);
    EXPECT_EQ(day1->cfg.Score, 200);
    EXPECT_EQ(DataManager::GetLevelDataByLevel(DataManager::GetLevelCount())->cfg.Id, 1);
    EXPECT_EQ(DataManager::GetLevelDataByLevel(DataManager::GetLevelCount() + 1), nullptr);
    EXPECT_EQ(DataManager::GetLevelDataByLevel(0), nullptr);
    // Ids without a row give null in these three lookups, so callers have to test the result
    // before using it.
    EXPECT_EQ(DataManager::GetLevelData(7), nullptr);
    EXPECT_EQ(DataManager::GetSceneData(99), nullptr);
    EXPECT_EQ(DataManager::GetPropData(5), nullptr);
}

TEST_F(DataManagerTest, SkillCostByUseCount) {
    LoadGood();
    struct Case {
        // Skill 0 has the prices 10,20,30,40,50 and times is the index into them: 1 gives 20 and 4
        // gives 50. From 5 on the last price stays in force, so 100 uses still cost 50. Skill 1
        // has the single price 7, which therefore holds for 3 uses as well.
        int id, times, expect;
    } cases[] = {{0, 0, 10}, {0, 1, 20}, {0, 4, 50}, {0, 5, 50}, {0, 100, 50}, {1, 0, 7}, {1, 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.times));
        EXPECT_EQ(DataManager::GetSkillCost(c.id, c.times), c.expect);
    }
    // Created after the loop, so that the error count below covers just the two bad calls.
    eng::LogCapture cap;
    // A bad call costs 0 and logs a line. A caller can't tell that 0 from a real price, since
    // prices may be 0 too.
    EXPECT_EQ(DataManager::GetSkillCost(0, -1), 0);
    EXPECT_TRUE(cap.Contains("GetSkillCost error:times < 0"));
    EXPECT_EQ(DataManager::GetSkillCost(3, 0), 0);
    // Fatal, because the next line indexes the second entry.
    ASSERT_EQ(cap.Errors().size(), 2u);
    EXPECT_EQ(cap.Errors()[1], "GetSkillCost error:skillData !ContainsKey id(3");
}

TEST_F(DataManagerTest, TalentsMapByLevelWhateverTheRowOrder) {
    LoadGood();
    // The maximum is a count of levels: talent 0 has levels 0, 1 and 2 and yields 3, so the
    // highest valid level is one less.
    EXPECT_EQ(DataManager::GetTalentMaxLevel(0), 3);
    EXPECT_EQ(DataManager::GetTalentMaxLevel(1), 1);
    // The rows stand in the order 2, 0, 1 in the table, so taking the row at position level would
    // return the wrong record. Cost shows that the whole row came along: level 2 must cost 100 * 3
    // = 300.
    for (int level = 0; level < 3; ++level) {
        auto t = DataManager::GetTalentData(0, level);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Level, level);
        EXPECT_EQ(t->Cost, 100 * (level + 1));
    }
    auto top = DataManager::GetTalentData(0, 2);
    EXPECT_FLOAT_EQ(top->IconScale, 1.5f);
    EXPECT_FLOAT_EQ(top->FxScale, 1.7f);
    EXPECT_FLOAT_EQ(top->FxScaleSpec, 1.4f);
    EXPECT_EQ(top->Title, "蛋");
    EXPECT_EQ(top->Title_En, "Egg");
    EXPECT_EQ(top->Icon, "egg");
    // This row has des_en but no scale columns, which makes it the one to show how absent numbers
    // read.
    auto frog = DataManager::GetTalentData(1, 0);
    EXPECT_EQ(frog->Des_En, "Long");
    EXPECT_FLOAT_EQ(frog->IconScale, 0.0f);  // missing number columns stay 0

    eng::LogCapture cap;
    EXPECT_EQ(DataManager::GetTalentData(0, 3), nullptr);
    EXPECT_EQ(DataManager::GetTalentData(4, 0), nullptr);
    ASSERT_EQ(cap.Errors().size(), 2u);
    EXPECT_EQ(cap.Errors()[0], "GetTalentData error:talentData !ContainsKey id(0),level(3");
    EXPECT_EQ(cap.Errors()[1], "GetTalentData error:talentData !ContainsKey id(4),level(0");
    // Asked after the captured errors were counted, because this call logs as well and would spoil
    // the expected count of two.
    EXPECT_EQ(DataManager::GetTalentMaxLevel(4), 0);  // a caller error: logged, no crash
}

TEST_F(DataManagerTest, PropsKeepDocumentOrder) {
    LoadGood();
    // The list is indexed by position, not by prop id: props[0] is the first row and its key is 8.
    // A container sorted by key would put prop 1 in front.
    const DataManager::PropMap& props = DataManager::GetAllPropData();
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].first, 8);
    EXPECT_EQ(props[1].first, 1);
    EXPECT_EQ(props[1].second->cfg.EnName, "Rice");
    // Compares the records themselves, so the lookup by id and the ordered list must share one
    // object per prop.
    EXPECT_EQ(DataManager::GetPropData(1), props[1].second);
    const auto& ice = DataManager::GetPropData(8)->PropFunc();
    EXPECT_EQ(ice.FuncOnCreateName, "frozen");
    // The attribute reads \"frozen:4\": the part before the colon becomes the name, the rest the
    // list of integers.
    EXPECT_EQ(ice.FuncOnCreateParams, std::vector<int>{4});
    // An attribute that is present but empty leaves the name unset; it does not become an empty
    // name.
    EXPECT_FALSE(ice.FuncName.has_value());
}

TEST_F(DataManagerTest, ReloadReplacesTablesButHeldRecordsStayValid) {
    LoadGood();
    // These two stand for records that a caller keeps while the tables are loaded again.
    auto oldDay1 = DataManager::GetLevelData(0);
    auto oldScene = DataManager::GetSceneData(1);
    const auto& oldInfos = oldDay1->ListSceneInfo();
    // Row 1 names the scenes 1|2|3 but gives odds for the first only, and there are still three
    // entries, one per scene.
    ASSERT_EQ(oldInfos.size(), 3u);

    DataTestTables changed;
    // The 11 is the length of Target=\"30\" and the 6 below that of Meadow. If the fixture no
    // longer held the text, find would return npos and replace would throw, so the test can't pass
    // on unchanged tables.
    changed.Level.replace(changed.Level.find("Target=\"30\""), 11, "Target=\"99\"");
    changed.Scene.replace(changed.Scene.find("Meadow"), 6, "Field!");
    MemoryTableSource src = changed.Source();
    ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
    // One event from LoadGood and one from this load.
    EXPECT_EQ(g_initedEvents, 2);

    EXPECT_EQ(DataManager::GetLevelData(0)->cfg.Target, 99);
    // A reload must build new records. Writing 99 into the old one would satisfy the line above
    // yet change what a holder sees.
    EXPECT_NE(DataManager::GetLevelData(0), oldDay1);
    EXPECT_EQ(DataManager::GetSceneData(1)->EnName, "Field!");
    // What the board held before the refresh is still whole and unchanged.
    EXPECT_EQ(oldDay1->cfg.Target, 30);
    EXPECT_EQ(oldDay1->ListSceneInfo().size(), 3u);
    EXPECT_EQ(oldScene->EnName, "Meadow");
}

// A faulty table is reported as one line naming table, row, line and attribute, the tables of
// the last good load stay, and no ready event goes out.
TEST_F(DataManagerTest, FaultyTablesAreReportedAndKeepLastGoodState) {
    // Each case damages one table in one place and leaves the other five valid, so the message can
    // come only from that change.
    struct Case {
        const char* name;
        // A pointer to member picks the string to damage, so one loop serves all six tables.
        std::string DataTestTables::*table;
        std::string from, to;  // replace the first `from` with `to`; empty `from` replaces the whole text
        // Compared as a prefix, which lets the truncated case stop before the column number.
        // Faults of a whole table carry no row: with talent level 1 changed to 5 the three levels
        // are 2, 0 and 5, so 0 to 2 is required and 1 is missing. References to scenes are
        // reported by Init itself, not by the step of one table, as they need two tables.
        std::string expect;
    } cases[] = {
        {"bad integer", &DataTestTables::Level, "Chance=\"18\"", "Chance=\"18x\"",
         "DataManager InitLevel error:Level row 2 (line 3) attribute Chance: \"18x\" is not an integer"},
        {"integer out of range", &DataTestTables::Level, "Score=\"300\"", "Score=\"99999999999\"",
         "DataManager InitLevel error:Level row 2 (line 3) attribute Score: \"99999999999\" is not an integer"},
        {"empty integer", &DataTestTables::Scene, "PropId=\"8\"", "PropId=\"\"",
         "DataManager InitScene error:Scene row 2 (line 3) attribute PropId: \"\" is not an integer"},
        {"duplicate level", &DataTestTables::Level, "Id=\"1\"", "Id=\"0\"",
         "DataManager InitLevel error:Level row 2 (line 3) attribute Id: duplicate key 0"},
        {"duplicate text", &DataTestTables::Localization, "id=\"ShareText\"", "id=\"ShareTitle\"",
         "DataManager InitLocalzation error:Localization row 2 (line 3) attribute id: duplicate key \"ShareTitle\""},
        {"duplicate talent level", &DataTestTables::Talent, "level=\"1\"", "level=\"2\"",
         "DataManager InitTalent error:Talent row 3 (line 4) attribute level: duplicate key: talent 0 already has "
         "level 2"},
        {"duplicate prop", &DataTestTables::Prop, "Id=\"1\"", "Id=\"8\"",
         "DataManager InitProp error:Prop row 2 (line 3) attribute Id: duplicate key 8"},
        {"duplicate scene", &DataTestTables::Scene, "Id=\"2\"", "Id=\"1\"",
         "DataManager InitScene error:Scene row 2 (line 3) attribute Id: duplicate key 1"},
        {"duplicate skill", &DataTestTables::Skill, "id=\"1\"", "id=\"0\"",
         "DataManager InitSkill error:Skill row 2 (line 3) attribute id: duplicate key 0"},
        {"comma decimal", &DataTestTables::Talent, "iconScale=\"1.5\"", "iconScale=\"1,5\"",
         "DataManager InitTalent error:Talent row 1 (line 2) attribute iconScale: \"1,5\" is not a decimal number"},
        {"short odds entry", &DataTestTables::Level, "PropProbabilities=\"50,10,2\"", "PropProbabilities=\"50,10\"",
         "DataManager InitLevel error:Level row 1 (line 2) attribute PropProbabilities: entry \"50,10\" for scene 1 "
         "needs three numbers"},
        {"empty scene piece", &DataTestTables::Level, "SceneIds=\"1|2|3\"", "SceneIds=\"1||3\"",
         "DataManager InitLevel error:Level row 1 (line 2) attribute SceneIds: scene 2 \"\" is not an integer"},
        {"missing list column", &DataTestTables::Level, "SceneIds=\"1|2|3\"", "",
         "DataManager InitLevel error:Level row 1 (line 2) attribute SceneIds: missing"},
        {"no chances", &DataTestTables::Level, "Chance=\"20\"", "Chance=\"0\"",
         "DataManager InitLevel error:Level row 1 (line 2) attribute Chance: must be 1 to 1000, is 0"},
        // Values the rules add up or multiply: far beyond any content they would overflow a day.
        {"chances that overflow a day", &DataTestTables::Level, "Chance=\"20\"", "Chance=\"2147483647\"",
         "DataManager InitLevel error:Level row 1 (line 2) attribute Chance: must be 1 to 1000, is 2147483647"},
        {"a target past any day", &DataTestTables::Level, "Target=\"60\"", "Target=\"1000001\"",
         "DataManager InitLevel error:Level row 2 (line 3) attribute Target: must be 1 to 1000000, is 1000001"},
        {"a negative bonus", &DataTestTables::Level, "Score=\"200\"", "Score=\"-1\"",
         "DataManager InitLevel error:Level row 1 (line 2) attribute Score: must be 0 to 1000000, is -1"},
        {"odds over a hundred percent", &DataTestTables::Level, "PropProbabilities=\"50,10,2\"", "PropProbabilities=\"101,10,2\"",
         "DataManager InitLevel error:Level row 1 (line 2) attribute PropProbabilities: the chance for scene 1 must be 0 to 100, is 101"},
        {"more props than cells", &DataTestTables::Level, "PropProbabilities=\"50,10,2\"", "PropProbabilities=\"50,10,50\"",
         "DataManager InitLevel error:Level row 1 (line 2) attribute PropProbabilities: the most props for scene 1 must be 0 to 49, is 50"},
        {"a price past any charge", &DataTestTables::Skill, "10,20,30", "10,2000000000,30",
         "DataManager InitSkill error:Skill row 1 (line 2) attribute cost: price must be 0 to 1000000, is 2000000000"},
        {"a talent cost past any balance", &DataTestTables::Talent, "cost=\"300\"", "cost=\"2147483647\"",
         "DataManager InitTalent error:Talent row 1 (line 2) attribute cost: must be 0 to 10000000, is 2147483647"},
        {"a negative talent cost", &DataTestTables::Talent, "cost=\"300\"", "cost=\"-300\"",
         "DataManager InitTalent error:Talent row 1 (line 2) attribute cost: must be 0 to 10000000, is -300"},
        {"a talent level past the last", &DataTestTables::Talent, "level=\"2\"", "level=\"2147483647\"",
         "DataManager InitTalent error:Talent row 1 (line 2) attribute level: must be 0 to 99, is 2147483647"},
        {"an effect scale past the page", &DataTestTables::Talent, "fxScale=\"1.7\"", "fxScale=\"1000.5\"",
         "DataManager InitTalent error:Talent row 1 (line 2) attribute fxScale: must be 0 to 100, is 1000.5"},
        {"a prop that never breaks", &DataTestTables::Prop, "BlockTimes=\"1\"", "BlockTimes=\"100\"",
         "DataManager InitProp error:Prop row 1 (line 2) attribute BlockTimes: must be -1 to 99, is 100"},
        {"a prop adding more than a board", &DataTestTables::Prop, "addUnit:0,3", "addUnit:0,2147483647",
         "DataManager InitProp error:Prop row 2 (line 3) attribute Func: \"addUnit\" count must be 0 to 49, is 2147483647"},
        {"empty price", &DataTestTables::Skill, "10,20,30", "10,,30",
         "DataManager InitSkill error:Skill row 1 (line 2) attribute cost: price \"\" is not an integer"},
        {"missing key", &DataTestTables::Skill, "id=\"1\" ", "",
         "DataManager InitSkill error:Skill row 2 (line 3) attribute id: missing"},
        {"addUnit short", &DataTestTables::Prop, "addUnit:0,3", "addUnit:0",
         "DataManager InitProp error:Prop row 2 (line 3) attribute Func: \"addUnit\" needs two parameters (animal "
         "kind, count)"},
        {"addUnit bad kind", &DataTestTables::Prop, "addUnit:0,3", "addUnit:6,3",
         "DataManager InitProp error:Prop row 2 (line 3) attribute Func: \"addUnit\" animal kind must be 0 to 3, is 6"},
        {"frozen bad parameter", &DataTestTables::Prop, "frozen:4", "frozen:x",
         "DataManager InitProp error:Prop row 1 (line 2) attribute FuncOnCreate: parameter \"x\" of \"frozen:x\" is "
         "not an integer"},
        {"prop kind", &DataTestTables::Prop, "Id=\"1\"", "Id=\"10\"",
         "DataManager InitProp error:Prop row 2 (line 3) attribute Id: prop kind must be 1 to 9, is 10"},
        {"level gap", &DataTestTables::Level, "Id=\"1\"", "Id=\"2\"",
         "DataManager InitLevel error:Level attribute Id: ids must run 0 to 1 without gaps, 1 is missing"},
        {"talent level gap", &DataTestTables::Talent, "level=\"1\"", "level=\"5\"",
         "DataManager InitTalent error:Talent attribute level: levels of talent 0 must run 0 to 2 without gaps, 1 is "
         "missing"},
        {"unknown scene", &DataTestTables::Level, "SceneIds=\"1| 2 \"", "SceneIds=\"1|9\"",
         "DataManager Init error:Level row 2 (line 3) attribute SceneIds: no Scene row with Id 9"},
        {"unknown manual scene", &DataTestTables::Prop, "BgSceneId=\"3\"", "BgSceneId=\"4\"",
         "DataManager Init error:Prop row 2 (line 3) attribute BgSceneId: no Scene row with Id 4"},
        {"wrong root", &DataTestTables::Scene, "", "<Scenes>\n<Scene Id=\"1\"/>\n</Scenes>\n",
         "DataManager InitScene error:Scene root element is <Scenes>, expected <SceneCollection>"},
        {"truncated", &DataTestTables::Talent, "",
         "<TalentCollection>\n<Talent id=\"0\" level=\"0\"/>\n<Talent id=\"0\" le",
         "DataManager InitTalent error:Talent line 3 column "},
        {"empty document", &DataTestTables::Prop, "", "",
         "DataManager InitProp error:Prop line 1 column 1: XML error: No document element found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back a good load for each case, so a case can't lean on what an earlier one left.
        // The listener stays registered, as EventManager is not reset here.
        DataManager::ResetForTests();
        LoadGood();
        // Taken after LoadGood, whose own event is already in the total and must not be blamed on
        // the faulty load.
        int eventsBefore = g_initedEvents;

        DataTestTables bad;
        // Binds by reference, so the edits below land in bad before Source reads it.
        std::string& text = bad.*c.table;
        if (c.from.empty()) {
            text = c.to;
        } else {
            size_t at = text.find(c.from);
            // Catches a case whose text no longer occurs in the fixture; without it replace would
            // throw on npos. Being fatal, it also ends the cases that follow.
            ASSERT_NE(at, std::string::npos);
            text.replace(at, c.from.size(), c.to);
        }
        MemoryTableSource src = bad.Source();
        eng::LogCapture cap;
        EXPECT_FALSE(DataManager::Init(src));
        EXPECT_EQ(DataManager::LastError().rfind(c.expect, 0), 0u) << DataManager::LastError();
        // A fault is logged once and the load stops there, with no follow-up lines from later
        // steps. The next line ties the logged text to LastError.
        ASSERT_EQ(cap.Errors().size(), 1u);
        EXPECT_EQ(cap.Errors()[0], DataManager::LastError());
        EXPECT_EQ(src.Releases(), 1);
        EXPECT_EQ(g_initedEvents, eventsBefore);
        // The last good tables stay in use.
        EXPECT_TRUE(DataManager::IsLoaded());
        EXPECT_EQ(DataManager::GetLevelCount(), 2);
        EXPECT_EQ(DataManager::GetLevelData(1)->cfg.Chance, 18);
        EXPECT_EQ(DataManager::GetText("ShareTitle"), "Share");
        EXPECT_EQ(DataManager::GetAllPropData().size(), 2u);
        EXPECT_EQ(DataManager::GetTalentMaxLevel(0), 3);
    }
}

TEST_F(DataManagerTest, MissingTableIsReportedAndNothingIsLoaded) {
    MemoryTableSource src = tables.Source();
    // Source returned a separate object, so only this copy lacks the table and the fixture's
    // strings stay whole.
    src.Remove("Skill");
    EXPECT_FALSE(DataManager::Init(src));
    EXPECT_EQ(DataManager::LastError(), "DataManager InitSkill error:Skill cannot be read from the table source");
    EXPECT_FALSE(DataManager::IsLoaded());
    EXPECT_EQ(DataManager::GetLevelCount(), 0);  // not even the tables read before the fault
    EXPECT_EQ(g_initedEvents, 0);
}

TEST_F(DataManagerTest, SingleTableInitReplacesOnlyThatTableWhenWhole) {
    LoadGood();
    DataTestTables next;
    // Skill is valid but shorter than the loaded one. Level has an odds entry \"x\" where three
    // numbers are needed, so the same source serves a success and a failure.
    next.Skill = "<SkillCollection>\n<Skill id=\"0\" cost=\"99\"/>\n</SkillCollection>\n";
    next.Level =
        "<LevelCollection>\n<Level Id=\"0\" Chance=\"1\" Target=\"1\" SceneIds=\"1\" PropProbabilities=\"x\"/>\n"
        "</LevelCollection>\n";
    MemoryTableSource src = next.Source();
    // InitSkill and InitLevel take no source here and read the default one, unlike LoadGood, which
    // passed its own.
    DataManager::SetDefaultSource(&src);

    EXPECT_TRUE(DataManager::InitSkill());
    // The new row has a single price, so three uses still cost 99.
    EXPECT_EQ(DataManager::GetSkillCost(0, 3), 99);
    EXPECT_EQ(DataManager::GetSkillCost(1, 0), 0);  // the new table has no skill 1

    EXPECT_FALSE(DataManager::InitLevel());
    EXPECT_NE(
        DataManager::LastError().find("DataManager InitLevel error:Level row 1 (line 2) attribute PropProbabilities"),
        std::string::npos);
    EXPECT_EQ(DataManager::GetLevelCount(), 2);  // kept
    // One release for InitSkill and one for InitLevel, although the second failed.
    EXPECT_EQ(src.Releases(), 2);
    EXPECT_EQ(g_initedEvents, 1);  // only the full load announces itself
}

}  // namespace
