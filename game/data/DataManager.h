#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/data/ITableSource.h"
#include "game/data/LevelDataParser.h"
#include "game/data/LocalizationData.h"
#include "game/data/PropDataParser.h"
#include "game/data/SceneData.h"
#include "game/data/SkillData.h"
#include "game/data/TalentData.h"

// The six game data tables, held class-wide and read-only once loaded.
// Usage: DataManager::SetDefaultSource(&src); DataManager::Init();
//        if (!DataManager::IsLoaded()) show(DataManager::LastError());
//        auto level = DataManager::GetLevelDataByLevel(day);
//
// A load replaces the tables only when every table it read is whole; otherwise the previous
// tables stay and LastError() tells what is wrong (table, row, line, attribute). Records are
// handed out as shared pointers, so a holder keeps a valid record across a reload.
class DataManager {
public:
    enum class Language { English, ChineseSimplified };

    struct SkillDataEx {
        ::SkillData SkillData;
        std::vector<std::string> SkillCost;  // the cost column split at ","
    };

    // Props in document order, as the manual lists them.
    using PropMap = std::vector<std::pair<int, std::shared_ptr<PropDataParser>>>;

    static inline const std::string abTag = "data";  // content package of the tables

    // Loads all six tables from the default source (or the given one), then tells the source it
    // is done and sends DataManagerInited. False, with the tables as before, when one is faulty.
    static bool Init();
    static bool Init(ITableSource& source);
    static void SetDefaultSource(ITableSource* source);  // not owned; none until set
    // Loads the six tables as Init does but keeps nothing and sends nothing: whether a content set
    // would load. False with the fault in `error`.
    static bool Check(ITableSource& source, std::string& error);
    // The same for the data package in a content set's folder; "" when its tables load.
    static std::string CheckContentFolder(const std::string& dir);

    // One table each from the default source, replacing its map when the table is whole.
    static bool InitLocalzation();
    static bool InitLevel();
    static bool InitSkill();
    static bool InitTalent();
    static bool InitScene();
    static bool InitProp();

    static bool IsLoaded();                 // a full load has succeeded
    static const std::string& ContentDigest();  // SHA-256 (hex) of the rule tables' texts in use (all but Localization); "" before a load
    static const std::string& LastError();  // the fault of the last failed load; "" after a good one

    static void SetLanguage(Language language);  // English unless set
    static Language GetLanguage();

    static std::string GetText(const std::string& id);
    static int GetLevelCount();
    static std::shared_ptr<LevelDataParser> GetLevelData(int id);
    static std::shared_ptr<LevelDataParser> GetLevelDataByLevel(int level);  // day numbers start at 1
    static int GetSkillCost(int id, int times);
    static std::shared_ptr<const TalentData> GetTalentData(int id, int level);
    static int GetTalentCount();
    static int GetTalentMaxLevel(int id);
    static std::shared_ptr<const SceneData> GetSceneData(int id);
    static std::shared_ptr<PropDataParser> GetPropData(int id);
    static const PropMap& GetAllPropData();

    static void ResetForTests();  // empty tables, no source, English, no error
};
