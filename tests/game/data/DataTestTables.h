/*
 * Supplies a set of tables that loads without error, as the common starting point for tests that
 * then break or vary one of them. The strings are plain public members to be edited in place, and
 * Source packs their current contents into a table source. The rows refer to each other by id, and
 * tests rely on exact attribute texts and row positions, so a change here can shift expected
 * messages elsewhere.
 */
#pragma once
#include <string>

#include "game/data/MemoryTableSource.h"

// Six small, valid tables; every row stands on its own line, the root on line 1, so row k of a
// table is on line k + 1.
struct DataTestTables {
    std::string Localization =
        "<Localization>\n"
        "<Text id=\"ShareTitle\" us=\"Share\" cn=\"分享\"/>\n"
        "<Text id=\"ShareText\" us=\"We ran {0} days\" cn=\"跑了{0}天\"/>\n"
        "<Text id=\"OnlyEnglish\" us=\"Hello\"/>\n"
        "<Text id=\"SkillMergeFirst\" us=\"Merge first\" cn=\"先合成\"/>\n"
        "</Localization>\n";
    // Row 2 has blanks around its numbers and a fourth number in its last odds entry, and the
    // table still loads. Target=\"30\" and Chance=\"18\" are among the texts that tests search
    // for.
    std::string Level =
        "<LevelCollection>\n"
        "<Level Id=\"0\" Chance=\"20\" Target=\"30\" Score=\"200\" SceneIds=\"1|2|3\" PropProbabilities=\"50,10,2\"/>\n"
        "<Level Id=\"1\" Chance=\"18\" Target=\"60\" Score=\"300\" SceneIds=\"1| 2 \" PropProbabilities=\"5,6,7| 8 , 9 "
        ",10,99\"/>\n"
        "</LevelCollection>\n";
    // One skill with several prices and one with a single price, for costs that depend on earlier
    // uses.
    std::string Skill =
        "<SkillCollection>\n"
        "<Skill id=\"0\" cost=\"10,20,30,40,50\"/>\n"
        "<Skill id=\"1\" cost=\"7\"/>\n"
        "</SkillCollection>\n";
    // Levels of talent 0 out of order on purpose.
    std::string Talent =
        "<TalentCollection>\n"
        "<Talent id=\"0\" level=\"2\" title=\"蛋\" title_en=\"Egg\" icon=\"egg\" iconScale=\"1.5\" cost=\"300\" "
        "fxScale=\"1.7\" fxScaleSpec=\"1.4\"/>\n"
        "<Talent id=\"0\" level=\"0\" title=\"蛋\" title_en=\"Egg\" icon=\"egg\" iconScale=\"1\" cost=\"100\" "
        "fxScale=\"1\" fxScaleSpec=\"1\"/>\n"
        "<Talent id=\"0\" level=\"1\" title=\"蛋\" title_en=\"Egg\" icon=\"egg\" iconScale=\"1\" cost=\"200\" "
        "fxScale=\"1.3\" fxScaleSpec=\"1.2\"/>\n"
        "<Talent id=\"1\" level=\"0\" title=\"舌\" title_en=\"Tongue\" des=\"长\" des_en=\"Long\" icon=\"frog\" "
        "cost=\"50\"/>\n"
        "</TalentCollection>\n";
    // Ids 1 to 3 are what Level and Prop point at; dropping one makes a full load fail.
    std::string Scene =
        "<SceneCollection>\n"
        "<Scene Id=\"1\" AssetId=\"bg_meadow\" CnName=\"草地\" EnName=\"Meadow\" PropId=\"0\"/>\n"
        "<Scene Id=\"2\" AssetId=\"bg_snow\" CnName=\"雪原\" EnName=\"Snowfield\" PropId=\"8\"/>\n"
        "<Scene Id=\"3\" AssetId=\"bg_farm\" CnName=\"农场\" EnName=\"Farm\" PropId=\"1\"/>\n"
        "</SceneCollection>\n";
    // Prop 8 before prop 1: the table keeps document order.
    std::string Prop =
        "<Root>\n"
        "<Prop Id=\"8\" AssetId=\"prop_ice\" BlockTimes=\"1\" FuncOnCreate=\"frozen:4\" Func=\"\" EnName=\"Ice\" "
        "BgSceneId=\"2\"/>\n"
        "<Prop Id=\"1\" AssetId=\"prop_rice\" BlockTimes=\"1\" Func=\"addUnit:0,3\" EnName=\"Rice\" BgSceneId=\"3\"/>\n"
        "</Root>\n";

    // Builds a new source on each call, so edits made to the strings afterwards need another call.
    MemoryTableSource Source() const {
        MemoryTableSource s;
        s.Set("Localization", Localization);
        s.Set("Level", Level);
        s.Set("Skill", Skill);
        s.Set("Talent", Talent);
        s.Set("Scene", Scene);
        s.Set("Prop", Prop);
        return s;
    }
};
