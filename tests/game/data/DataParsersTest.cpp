/*
 * Checks how text columns turn into values: level scene lists paired with odds, prop function
 * columns split into a name and parameters, and the number and split helpers of DataText
 * underneath. Both parsers wrap a raw record, build their result on the first read and reuse it
 * until the setter replaces it. Used directly, they log a faulty column and keep what came before
 * the fault, whereas a DataManager load refuses the whole table. The two Make helpers fill in only
 * what a case needs.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/data/DataText.h"
#include "game/data/LevelDataParser.h"
#include "game/data/PropDataParser.h"

namespace {

// Id 4 is what the logged messages show as Id(4), so changing it here breaks the expected text
// below.
LevelDataParser MakeLevel(std::string sceneIds, std::string odds) {
    LevelData d;
    d.Id = 4;
    d.Chance = 10;
    d.Target = 20;
    d.SceneIds = std::move(sceneIds);
    d.PropProbabilities = std::move(odds);
    return LevelDataParser(d);
}

using SI = LevelDataParser::SceneInfo;

// Pairing goes by position: scene i takes odds entry i, and a scene beyond the last entry takes
// the first one. Only the first three numbers of an entry are read, so the trailing x in the
// blanks case causes no error.
TEST(LevelDataParserTest, SceneInfosPairScenesWithOddsFallingBackToTheFirstEntry) {
    struct Case {
        const char* sceneIds;
        const char* odds;
        std::vector<SI> expect;
    } cases[] = {
        {"1|2|3", "50,10,2", {{1, 50, 10, 2}, {2, 50, 10, 2}, {3, 50, 10, 2}}},
        {"4|5", "1,2,3|4,5,6", {{4, 1, 2, 3}, {5, 4, 5, 6}}},
        {"4|5|6", "1,2,3|4,5,6", {{4, 1, 2, 3}, {5, 4, 5, 6}, {6, 1, 2, 3}}},  // third scene borrows P[0]
        {"7", "1,2,3|4,5,6", {{7, 1, 2, 3}}},                                  // extra entries unused
        {" 8 | 9", " 10 , 20 ,3,77,x", {{8, 10, 20, 3}, {9, 10, 20, 3}}},      // blanks, numbers past three ignored
        {"-1", "0,0,0", {{-1, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sceneIds) + " / " + c.odds);
        LevelDataParser p = MakeLevel(c.sceneIds, c.odds);
        EXPECT_EQ(p.ListSceneInfo(), c.expect);
    }
}

// Equal addresses show that the second read returns the stored list and not a new one. Both
// references point into p, so they are used only before the setter replaces the contents.
TEST(LevelDataParserTest, ListIsBuiltOnceAndTheSetterReplacesIt) {
    LevelDataParser p = MakeLevel("1|2", "5,5,5");
    const std::vector<SI>& first = p.ListSceneInfo();
    const std::vector<SI>& second = p.ListSceneInfo();
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(first.size(), 2u);

    // The overload that takes a list is the setter. It wins over the columns, so scenes 1 and 2 do
    // not come back on the next read.
    p.ListSceneInfo({{9, 1, 1, 1}});
    ASSERT_EQ(p.ListSceneInfo().size(), 1u);
    EXPECT_EQ(p.ListSceneInfo()[0].SceneId, 9);
}

TEST(LevelDataParserTest, MalformedColumnsAreLoggedAndKeepEntriesBeforeTheFault) {
    struct Case {
        const char* sceneIds;
        const char* odds;
        // Parsing stops at the first fault, so later entries are lost even when they are well
        // formed: 1|x|3 keeps scene 1 and drops scene 3.
        size_t kept;
        const char* message;
    } cases[] = {
        {"1|x|3", "1,2,3", 1,
         "LevelDataParser ListSceneInfo error:Id(4) attribute SceneIds: scene 2 \"x\" is not an integer"},
        {"1|2", "1,2,3|4,5", 1, "attribute PropProbabilities: entry \"4,5\" for scene 2 needs three numbers"},
        {"1", "1,,3", 0, "attribute PropProbabilities: \"\" in entry \"1,,3\" is not an integer"},
        {"", "1,2,3", 0, "attribute SceneIds: scene 1 \"\" is not an integer"},  // an absent column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sceneIds) + " / " + c.odds);
        LevelDataParser p = MakeLevel(c.sceneIds, c.odds);
        eng::LogCapture cap;
        EXPECT_EQ(p.ListSceneInfo().size(), c.kept);
        // The message prints the first logged line, with a check for an empty list because
        // indexing one would be undefined.
        EXPECT_TRUE(cap.Contains(c.message)) << (cap.Errors().empty() ? "" : cap.Errors()[0]);
        // A second read must return the stored partial list. Parsing again would log the fault
        // twice.
        p.ListSceneInfo();
        EXPECT_EQ(cap.Errors().size(), 1u);  // the fault is met once, on the first read
    }
}

PropDataParser MakeProp(std::string func, std::string onCreate) {
    PropData d;
    d.Id = 3;
    d.Func = std::move(func);
    d.FuncOnCreate = std::move(onCreate);
    return PropDataParser(d);
}

// An absent name differs from an empty one: an empty column gives no name at all, while :7 gives a
// name that is present but empty. Without a colon there are no parameters, so that optional stays
// unset and does not hold an empty list.
TEST(PropDataParserTest, FunctionColumnsSplitIntoNameAndOptionalParameters) {
    using Params = std::optional<std::vector<int>>;
    struct Case {
        const char* column;
        std::optional<std::string> name;
        Params params;
    } cases[] = {
        {"addUnit:1,2", "addUnit", std::vector<int>{1, 2}},
        {"frozen", "frozen", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"frozen:4", "frozen", std::vector<int>{4}},
        {"addUnit: 2 , 5 :9", "addUnit", std::vector<int>{2, 5}},  // pieces after a second ":" ignored
        {":7", "", std::vector<int>{7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The same text goes through each column in turn with the other left empty. This shows
        // that both follow the same rules and that neither writes into the other's fields.
        PropDataParser asFunc = MakeProp(c.column, "");
        EXPECT_EQ(asFunc.PropFunc().FuncName, c.name);
        EXPECT_EQ(asFunc.PropFunc().FuncParams, c.params);
        EXPECT_FALSE(asFunc.PropFunc().FuncOnCreateName.has_value());
        EXPECT_FALSE(asFunc.PropFunc().FuncOnCreateParams.has_value());

        PropDataParser onCreate = MakeProp("", c.column);
        EXPECT_EQ(onCreate.PropFunc().FuncOnCreateName, c.name);
        EXPECT_EQ(onCreate.PropFunc().FuncOnCreateParams, c.params);
        EXPECT_FALSE(onCreate.PropFunc().FuncName.has_value());
    }
}

TEST(PropDataParserTest, FuncIsBuiltOnceAndTheSetterReplacesIt) {
    PropDataParser p = MakeProp("addUnit:2,5", "frozen:4");
    const auto& first = p.PropFunc();
    EXPECT_EQ(&first, &p.PropFunc());
    EXPECT_EQ(first.FuncParams, (std::vector<int>{2, 5}));
    EXPECT_EQ(first.FuncOnCreateParams, std::vector<int>{4});

    PropDataParser::PropFuncClass replaced;
    replaced.FuncName = "other";
    // The setter replaces the whole value and does not merge: the frozen function from the column
    // is gone afterwards.
    p.PropFunc(replaced);
    EXPECT_EQ(p.PropFunc().FuncName, "other");
    EXPECT_FALSE(p.PropFunc().FuncOnCreateName.has_value());
}

// The fault costs only the parameters from x onward: the name and the 1 stay, the 3 is dropped,
// and FuncOnCreate is split as usual.
TEST(PropDataParserTest, BadParameterIsLoggedAndTheOtherColumnStillSplits) {
    PropDataParser p = MakeProp("addUnit:1,x,3", "frozen:4");
    eng::LogCapture cap;
    const auto& f = p.PropFunc();
    EXPECT_TRUE(cap.Contains(
        "PropDataParser PropFunc error:Id(3) attribute Func: parameter \"x\" of \"addUnit:1,x,3\" is not an integer"));
    EXPECT_EQ(f.FuncName, "addUnit");
    EXPECT_EQ(f.FuncParams, std::vector<int>{1});
    EXPECT_EQ(f.FuncOnCreateParams, std::vector<int>{4});
}

// The whole text must be a number, with blanks around it and one leading sign allowed. An integer
// one above 2147483647 gives no value and does not wrap round. Decimals accept a point but no
// comma, exponent, inf or nan, so the result does not depend on the locale.
TEST(DataTextTest, NumbersAreStrictDecimals) {
    struct IntCase {
        const char* text;
        std::optional<int> value;
    } ints[] = {{"12", 12},
                {" -7 ", -7},
                {"+3", 3},
                {"0", 0},
                {"", std::nullopt},
                {" ", std::nullopt},
                {"1x", std::nullopt},
                {"1.0", std::nullopt},
                {"0x10", std::nullopt},
                {"+-1", std::nullopt},
                {"2147483647", 2147483647},
                {"2147483648", std::nullopt}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DataText::ParseInt(c.text), c.value);
    }
    struct FloatCase {
        const char* text;
        std::optional<float> value;
    } floats[] = {{"1.5", 1.5f},         {"2", 2.0f},           {" -0.25", -0.25f},
                  {"+1.0", 1.0f},        {"1,5", std::nullopt}, {"inf", std::nullopt},
                  {"nan", std::nullopt}, {"1e3", std::nullopt}, {"", std::nullopt}};
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.text);
        // Exact comparison works because 1.5, 2, -0.25 and 1 have exact binary forms; a case such
        // as 0.1 would need the matching float literal.
        EXPECT_EQ(DataText::ParseFloat(c.text), c.value);
    }
    // Empty pieces are kept, so n separators always give n + 1 pieces. An empty text gives one
    // empty piece, which is why an absent SceneIds column is reported as a bad scene 1. The pieces
    // are views into the argument, so that text must outlive them.
    EXPECT_EQ(DataText::Split("1||2", '|'), (std::vector<std::string_view>{"1", "", "2"}));
    EXPECT_EQ(DataText::Split("", '|'), (std::vector<std::string_view>{""}));
}

}  // namespace
