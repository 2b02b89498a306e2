/*
 * Loads the game's rule, scene, prop and text tables from a table source into one process-wide
 * state and answers lookups from it. A full load fills a separate set: each loader checks its own
 * rows, then the references between tables are followed, and only a complete success replaces the
 * live set and sends DataManagerInited. A dry run takes the same path on a scratch set, so content
 * can be judged without touching the one in use. Reloading a single table uses the same loader but
 * swaps in just that table's maps, with no cross-table check and no event. Lookups find nothing
 * until a load has succeeded.
 */
#include "game/data/DataManager.h"

#include <algorithm>
#include <functional>
#include <map>

#include "engine/content/ContentManifest.h"
#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "engine/core/Log.h"
#include "game/common/EventManager.h"
#include "game/data/DataText.h"
#include "game/data/LevelDataContainer.h"
#include "game/data/LocalizationDataContainer.h"
#include "game/data/PackageTableSource.h"
#include "game/data/PropDataContainer.h"
#include "game/data/SceneDataContainer.h"
#include "game/data/SkillDataContainer.h"
#include "game/data/TableReader.h"
#include "game/data/TalentDataContainer.h"

namespace {

// One complete set of tables, filled aside and then moved into the live state. The maps are
// ordered on purpose: FirstGap walks their keys in ascending order.
struct Tables {
    std::map<std::string, LocalizationData> dicLocalzationData;
    std::map<int, std::shared_ptr<LevelDataParser>> levelData;
    std::map<int, DataManager::SkillDataEx> skillData;
    std::map<int, std::map<int, std::shared_ptr<const TalentData>>> talentData;
    std::map<int, std::shared_ptr<const SceneData>> sceneData;
    DataManager::PropMap propData;
    std::map<int, size_t> propIndex;  // Id -> place in propData

    // Where each level and prop row stood, for faults found across tables.
    std::map<int, std::string> levelWhere;
    std::map<int, std::string> propWhere;
    std::string digest;  // SHA-256 of the tables' texts as read, hex
};

// What the process keeps between calls. The default source is borrowed: it is called and released
// here but never deleted.
struct State {
    Tables tables;
    ITableSource* defaultSource = nullptr;
    DataManager::Language language = DataManager::Language::English;
    // Set only by a full Init. A later Init that fails leaves it true, since the earlier tables
    // are still in place.
    bool loaded = false;
    std::string lastError;
};

// The state is built on the first call, so it is ready even for code that runs during static
// initialisation.
State& S() {
    static State state;
    return state;
}

using Loader = bool (*)(ITableSource&, Tables&, std::string&);

// The rule tables' texts a full load reads, in order, for their digest (a replay names the rules
// it was played with).
std::string& DigestInput() {
    // One buffer shared by all loads. Single-table loads append to it too, which is why LoadAll
    // empties it before it starts.
    static std::string text;
    return text;
}

// Fetches and opens one document; the error is the full log line.
bool OpenTable(ITableSource& source, TableReader& r, const char* op, const char* root, const char* row,
               std::string& error) {
    std::optional<std::string> text = source.ReadTable(r.Table());
    // Only a missing text is an error here; an empty one goes on to Open, which decides whether it
    // is a valid document.
    if (!text) {
        error = std::string("DataManager ") + op + " error:" + r.Table() + " cannot be read from the table source";
        return false;
    }
    if (r.Table() != "Localization") {  // texts shape nothing a replay checks
        // The name goes in before the text, so Level adds "Level", a newline, its text and another
        // newline. The digest therefore depends on table names and load order as well as content:
        // reordering the loaders in LoadAll changes it for identical tables.
        DigestInput() += r.Table();
        DigestInput() += '\n';
        DigestInput() += *text;
        DigestInput() += '\n';
    }
    if (!r.Open(*text, root, row)) {
        error = std::string("DataManager ") + op + " error:" + r.Error();
        return false;
    }
    return true;
}

// Turns the reader's recorded fault into the full log line. It returns false so that a loader can
// report and leave in one statement.
bool Failed(const char* op, const TableReader& r, std::string& error) {
    error = std::string("DataManager ") + op + " error:" + r.Error();
    return false;
}

// Ids that must run 0 .. n-1 without gaps, given as the ordered keys of a map.
template <class Map>
std::optional<int> FirstGap(const Map& m) {
    // Compares each key with its position: keys 0, 1, 3 give 2, and keys 1, 2 give 0. An empty map
    // has no gap, so a table that must have rows needs its own check.
    int expect = 0;
    for (const auto& kv : m) {
        if (kv.first != expect) return expect;
        ++expect;
    }
    return std::nullopt;
}

// Ids only have to be unique here; the first repeated one rejects the whole table.
bool LoadLocalization(ITableSource& source, Tables& t, std::string& error) {
    const char* op = "InitLocalzation";
    TableReader r("Localization");
    if (!OpenTable(source, r, op, "Localization", "Text", error)) return false;
    LocalizationDataContainer c;
    if (!c.Read(r)) return Failed(op, r, error);
    t.dicLocalzationData.clear();
    for (size_t i = 0; i < c.LocalizationTexts.size(); ++i) {
        LocalizationData& d = c.LocalizationTexts[i];
        if (t.dicLocalzationData.count(d.id)) {
            r.Fail(i, "id", "duplicate key \"" + d.id + "\"");
            return Failed(op, r, error);
        }
        // The key is copied first because moving d into the map takes its id along.
        std::string key = d.id;
        t.dicLocalzationData.emplace(std::move(key), std::move(d));
    }
    return true;
}

// Besides unique ids this demands at least one row and an unbroken run from 0, as levels are
// looked up by day number.
bool LoadLevel(ITableSource& source, Tables& t, std::string& error) {
    const char* op = "InitLevel";
    TableReader r("Level");
    if (!OpenTable(source, r, op, "LevelCollection", "Level", error)) return false;
    LevelDataContainer c;
    if (!c.Read(r)) return Failed(op, r, error);
    t.levelData.clear();
    t.levelWhere.clear();
    for (size_t i = 0; i < c.levelDatas.size(); ++i) {
        // Read out before the row is moved into its parser below.
        int id = c.levelDatas[i].Id;
        if (t.levelData.count(id)) {
            r.Fail(i, "Id", "duplicate key " + std::to_string(id));
            return Failed(op, r, error);
        }
        t.levelData.emplace(id, std::make_shared<LevelDataParser>(std::move(c.levelDatas[i])));
        // Keeps the row's position as text, because the reader is gone by the time CheckReferences
        // may have to name this row.
        t.levelWhere.emplace(id, r.Where(i));
    }
    // Day d plays row d-1, and days past the end play the last row: the rows must be 0 .. n-1.
    if (t.levelData.empty()) {
        r.FailTable("has no Level rows");
        return Failed(op, r, error);
    }
    if (std::optional<int> gap = FirstGap(t.levelData)) {
        // With ids 0, 1 and 3 there are three rows, so the message asks for 0 to 2 and names 2 as
        // missing.
        r.FailTable("attribute Id: ids must run 0 to " + std::to_string(t.levelData.size() - 1) + " without gaps, " +
                    std::to_string(*gap) + " is missing");
        return Failed(op, r, error);
    }
    return true;
}

// Skill ids must be unique but may have gaps, since they are looked up by id alone.
bool LoadSkill(ITableSource& source, Tables& t, std::string& error) {
    const char* op = "InitSkill";
    TableReader r("Skill");
    if (!OpenTable(source, r, op, "SkillCollection", "Skill", error)) return false;
    SkillDataContainer c;
    if (!c.Read(r)) return Failed(op, r, error);
    t.skillData.clear();
    for (size_t i = 0; i < c.skillDatas.size(); ++i) {
        SkillData& d = c.skillDatas[i];
        if (t.skillData.count(d.Id)) {
            r.Fail(i, "id", "duplicate key " + std::to_string(d.Id));
            return Failed(op, r, error);
        }
        DataManager::SkillDataEx ex;
        // A Cost of "10,20,30" becomes three strings, turned into numbers only when GetSkillCost
        // asks. This has to run before d is moved away on the next line.
        for (std::string_view price : DataText::Split(d.Cost, ',')) ex.SkillCost.emplace_back(price);
        ex.SkillData = std::move(d);
        t.skillData.emplace(ex.SkillData.Id, std::move(ex));
    }
    return true;
}

// Groups rows by talent id and then by level; the pair must be unique. Both the ids and the levels
// within each id must run from 0, while a table with no rows passes.
bool LoadTalent(ITableSource& source, Tables& t, std::string& error) {
    const char* op = "InitTalent";
    TableReader r("Talent");
    if (!OpenTable(source, r, op, "TalentCollection", "Talent", error)) return false;
    TalentDataContainer c;
    if (!c.Read(r)) return Failed(op, r, error);
    t.talentData.clear();
    for (size_t i = 0; i < c.TalentDatas.size(); ++i) {
        TalentData& d = c.TalentDatas[i];
        // Creates the inner map on an id's first row, so every talent in a successfully loaded
        // table has at least one level.
        auto& levels = t.talentData[d.Id];
        if (levels.count(d.Level)) {
            r.Fail(i, "level",
                   "duplicate key: talent " + std::to_string(d.Id) + " already has level " + std::to_string(d.Level));
            return Failed(op, r, error);
        }
        int level = d.Level;
        levels.emplace(level, std::make_shared<const TalentData>(std::move(d)));
    }
    // The profile asks for talents 0 .. count-1 and each level up to its maximum.
    if (std::optional<int> gap = FirstGap(t.talentData)) {
        r.FailTable("attribute id: talent ids must run 0 to " + std::to_string(t.talentData.size() - 1) +
                    " without gaps, " + std::to_string(*gap) + " is missing");
        return Failed(op, r, error);
    }
    for (const auto& [id, levels] : t.talentData) {
        if (std::optional<int> gap = FirstGap(levels)) {
            r.FailTable("attribute level: levels of talent " + std::to_string(id) + " must run 0 to " +
                        std::to_string(levels.size() - 1) + " without gaps, " + std::to_string(*gap) + " is missing");
            return Failed(op, r, error);
        }
    }
    return true;
}

// Scene ids may have gaps. Whether the scenes that levels and props name exist is checked later,
// once all tables are read.
bool LoadScene(ITableSource& source, Tables& t, std::string& error) {
    const char* op = "InitScene";
    TableReader r("Scene");
    if (!OpenTable(source, r, op, "SceneCollection", "Scene", error)) return false;
    SceneDataContainer c;
    if (!c.Read(r)) return Failed(op, r, error);
    t.sceneData.clear();
    for (size_t i = 0; i < c.sceneDatas.size(); ++i) {
        int id = c.sceneDatas[i].Id;
        if (t.sceneData.count(id)) {
            r.Fail(i, "Id", "duplicate key " + std::to_string(id));
            return Failed(op, r, error);
        }
        t.sceneData.emplace(id, std::make_shared<const SceneData>(std::move(c.sceneDatas[i])));
    }
    return true;
}

// Props are kept in table order in propData, with propIndex giving quick access by id.
bool LoadProp(ITableSource& source, Tables& t, std::string& error) {
    const char* op = "InitProp";
    TableReader r("Prop");
    if (!OpenTable(source, r, op, "Root", "Prop", error)) return false;
    PropDataContainer c;
    if (!c.Read(r)) return Failed(op, r, error);
    t.propData.clear();
    t.propIndex.clear();
    t.propWhere.clear();
    for (size_t i = 0; i < c.PropDatas.size(); ++i) {
        int id = c.PropDatas[i].Id;
        if (t.propIndex.count(id)) {
            r.Fail(i, "Id", "duplicate key " + std::to_string(id));
            return Failed(op, r, error);
        }
        // The size before the append is the new row's place: the first prop gets 0, the second 1.
        // It must be taken before the row is added.
        t.propIndex.emplace(id, t.propData.size());
        t.propData.emplace_back(id, std::make_shared<PropDataParser>(std::move(c.PropDatas[i])));
        t.propWhere.emplace(id, r.Where(i));
    }
    return true;
}

// References between tables that the board and the manual follow without checks.
bool CheckReferences(const Tables& t, std::string& error) {
    for (const auto& [id, level] : t.levelData) {
        // SceneIds of "2|5" is read as 2 and then 5, and each must have a Scene row; the first one
        // missing ends the check.
        DataText::Pieces scenes(level->cfg.SceneIds, '|');
        std::string_view piece;
        while (scenes.Next(piece)) {
            int sceneId = DataText::ParseInt(piece).value_or(0);  // the level load checked the numbers
            if (!t.sceneData.count(sceneId)) {
                // The at() call finds its entry because LoadLevel fills levelData and levelWhere
                // with the same ids.
                error = "DataManager Init error:Level " + t.levelWhere.at(id) +
                        " attribute SceneIds: no Scene row with Id " + std::to_string(sceneId);
                return false;
            }
        }
    }
    for (const auto& [id, prop] : t.propData) {
        if (!t.sceneData.count(prop->cfg.BgSceneId)) {
            error = "DataManager Init error:Prop " + t.propWhere.at(id) +
                    " attribute BgSceneId: no Scene row with Id " + std::to_string(prop->cfg.BgSceneId);
            return false;
        }
    }
    return true;
}

// The message stays readable through LastError until a later load succeeds or another failure
// replaces it.
void Fail(const std::string& error) {
    S().lastError = error;
    eng::Log::Error(error);
}

// One table from the default source; `take` moves the loaded map into the live tables.
bool InitOne(const char* op, Loader load, const std::function<void(Tables&)>& take) {
    ITableSource* source = S().defaultSource;
    if (!source) {
        Fail(std::string("DataManager ") + op + " error:no table source");
        return false;
    }
    Tables fresh;
    std::string error;
    bool ok = load(*source, fresh, error);
    // Released before the result is looked at, so a failed load lets go of the source too.
    source->Release();
    if (!ok) {
        Fail(error);
        return false;
    }
    // Reached only after a successful load, so a failed reload leaves the live table as it was.
    take(fresh);
    S().lastError.clear();
    return true;
}

// Stops at the first failure, so error describes that one alone. CheckReferences must come last
// because it needs the levels, scenes and props together.
bool LoadAll(ITableSource& source, Tables& t, std::string& error) {
    DigestInput().clear();
    const bool ok = LoadLocalization(source, t, error) && LoadLevel(source, t, error) && LoadSkill(source, t, error) &&
           LoadTalent(source, t, error) && LoadScene(source, t, error) && LoadProp(source, t, error) &&
           CheckReferences(t, error);
    // Set only for a set that passed every check; a failed load leaves the digest of t empty.
    if (ok) t.digest = eng::ContentSigning::Sha256Hex(DigestInput().data(), DigestInput().size());
    // Swapping with an empty string gives the buffer's memory back, which clear() would keep.
    std::string().swap(DigestInput());
    return ok;
}

}  // namespace

// The loaded set is dropped on return. Live tables, LastError and the loaded flag stay untouched,
// no event is sent, and the reason for a refusal is only in error.
bool DataManager::Check(ITableSource& source, std::string& error) {
    Tables scratch;
    const bool ok = LoadAll(source, scratch, error);
    source.Release();
    return ok;
}

// Returns an empty string when the folder's tables load and agree with each other, else the
// reason, which is the form VersionManager's ContentCheck expects.
std::string DataManager::CheckContentFolder(const std::string& dir) {
    const std::string path = eng::DeviceInfo::Join(dir, abTag + ".pack");
    std::shared_ptr<eng::Package> pack = eng::Package::Open(path, abTag);
    if (!pack) return "its " + abTag + ".pack cannot be opened";
    PackageTableSource source(pack);
    std::string error;
    if (!Check(source, error)) return error;
    return {};
}

// Empty until a full load has succeeded. The reference is to live state, so copy the text to
// compare it across a reload.
const std::string& DataManager::ContentDigest() { return S().tables.digest; }

bool DataManager::Init() {
    if (!S().defaultSource) {
        Fail("DataManager Init error:no table source");
        return false;
    }
    return Init(*S().defaultSource);
}

bool DataManager::Init(ITableSource& source) {
    eng::Log::Info("DataManager Init");
    Tables fresh;
    std::string error;
    bool ok = LoadAll(source, fresh, error);
    source.Release();
    if (!ok) {
        Fail(error);
        return false;
    }
    // All tables change together, so lookups never mix two sets. Rows already handed out as shared
    // pointers stay alive with their old values.
    S().tables = std::move(fresh);
    S().loaded = true;
    S().lastError.clear();
    const Tables& t = S().tables;
    eng::Log::Info("DataManager Init done: " + std::to_string(t.levelData.size()) + " levels, " +
                   std::to_string(t.sceneData.size()) + " scenes, " + std::to_string(t.propData.size()) + " props, " +
                   std::to_string(t.skillData.size()) + " skills, " + std::to_string(t.talentData.size()) +
                   " talents, " + std::to_string(t.dicLocalzationData.size()) + " texts");
    // Sent last, so that listeners find the new tables and IsLoaded already in place.
    EventManager::SendEvent(EventName::DataManagerInited);
    return true;
}

// The source must outlive every load that uses it. With null, Init without an argument and the
// single-table loads fail with "no table source".
void DataManager::SetDefaultSource(ITableSource* source) { S().defaultSource = source; }

bool DataManager::InitLocalzation() {
    return InitOne("InitLocalzation", &LoadLocalization,
                   [](Tables& f) { S().tables.dicLocalzationData = std::move(f.dicLocalzationData); });
}

bool DataManager::InitLevel() {
    // levelWhere moves along with levelData so that the positions keep describing the rows in use.
    return InitOne("InitLevel", &LoadLevel, [](Tables& f) {
        S().tables.levelData = std::move(f.levelData);
        S().tables.levelWhere = std::move(f.levelWhere);
    });
}

bool DataManager::InitSkill() {
    return InitOne("InitSkill", &LoadSkill, [](Tables& f) { S().tables.skillData = std::move(f.skillData); });
}

bool DataManager::InitTalent() {
    return InitOne("InitTalent", &LoadTalent, [](Tables& f) { S().tables.talentData = std::move(f.talentData); });
}

bool DataManager::InitScene() {
    return InitOne("InitScene", &LoadScene, [](Tables& f) { S().tables.sceneData = std::move(f.sceneData); });
}

bool DataManager::InitProp() {
    // The three must move together: propIndex holds places in propData and would point at wrong
    // rows beside another list.
    return InitOne("InitProp", &LoadProp, [](Tables& f) {
        S().tables.propData = std::move(f.propData);
        S().tables.propIndex = std::move(f.propIndex);
        S().tables.propWhere = std::move(f.propWhere);
    });
}

bool DataManager::IsLoaded() { return S().loaded; }
const std::string& DataManager::LastError() { return S().lastError; }

void DataManager::SetLanguage(Language language) { S().language = language; }
DataManager::Language DataManager::GetLanguage() { return S().language; }

// An unknown id gives an empty string without a log line. Any language other than
// ChineseSimplified gets the us text.
std::string DataManager::GetText(const std::string& id) {
    const auto& texts = S().tables.dicLocalzationData;
    auto it = texts.find(id);
    if (it == texts.end()) return "";
    return S().language == Language::ChineseSimplified ? it->second.cn : it->second.us;
}

int DataManager::GetLevelCount() { return int(S().tables.levelData.size()); }

std::shared_ptr<LevelDataParser> DataManager::GetLevelData(int id) {
    const auto& levels = S().tables.levelData;
    auto it = levels.find(id);
    return it == levels.end() ? nullptr : it->second;
}

// Day 1 is row 0. Nothing is clamped here: with 10 rows, day 11 asks for id 10 and gets null, as
// does day 0.
std::shared_ptr<LevelDataParser> DataManager::GetLevelDataByLevel(int level) { return GetLevelData(level - 1); }

// Price of the next use after `times` earlier steps in the list. Each failure logs an error and
// returns 0, so a caller cannot tell it from a price of 0 by the value alone.
int DataManager::GetSkillCost(int id, int times) {
    // Must come before the cast to size_t below, where -1 would turn into a huge number and pick
    // the last price.
    if (times < 0) {
        eng::Log::Error("GetSkillCost error:times < 0");
        return 0;
    }
    const auto& skills = S().tables.skillData;
    auto it = skills.find(id);
    if (it == skills.end()) {
        eng::Log::Error("GetSkillCost error:skillData !ContainsKey id(" + std::to_string(id));
        return 0;
    }
    const std::vector<std::string>& cost = it->second.SkillCost;
    // Without this check, size() - 1 would wrap around for an empty list.
    if (cost.empty()) {
        eng::Log::Error("GetSkillCost error:no price for id(" + std::to_string(id));
        return 0;
    }
    // Past the end the last price repeats: with prices 10, 20, 30, times 0 gives 10 and times 5 is
    // held at index 2, giving 30.
    size_t index = std::min(cost.size() - 1, size_t(times));
    std::optional<int> price = DataText::ParseInt(cost[index]);
    if (!price) {
        eng::Log::Error("GetSkillCost error:bad price \"" + cost[index] + "\" for id(" + std::to_string(id));
        return 0;
    }
    return *price;
}

// Unlike the level, scene and prop lookups, a miss here is logged before null is returned.
std::shared_ptr<const TalentData> DataManager::GetTalentData(int id, int level) {
    const auto& talents = S().tables.talentData;
    auto it = talents.find(id);
    if (it != talents.end()) {
        auto lv = it->second.find(level);
        if (lv != it->second.end()) return lv->second;
    }
    eng::Log::Error("GetTalentData error:talentData !ContainsKey id(" + std::to_string(id) + "),level(" +
                    std::to_string(level));
    return nullptr;
}

// Since ids run from 0 without gaps, valid ids are those below this count.
int DataManager::GetTalentCount() { return int(S().tables.talentData.size()); }

int DataManager::GetTalentMaxLevel(int id) {
    const auto& talents = S().tables.talentData;
    auto it = talents.find(id);
    if (it == talents.end()) {
        eng::Log::Error("GetTalentMaxLevel error:talentData !ContainsKey id(" + std::to_string(id));
        return 0;
    }
    return int(it->second.size());
}

std::shared_ptr<const SceneData> DataManager::GetSceneData(int id) {
    const auto& scenes = S().tables.sceneData;
    auto it = scenes.find(id);
    return it == scenes.end() ? nullptr : it->second;
}

// Goes through propIndex to the place in propData, so no scan of the list is needed; an unknown id
// gives null.
std::shared_ptr<PropDataParser> DataManager::GetPropData(int id) {
    const Tables& t = S().tables;
    auto it = t.propIndex.find(id);
    return it == t.propIndex.end() ? nullptr : t.propData[it->second].second;
}

// Gives the live list in table order. Do not keep iterators or element references across Init or
// InitProp, which replace its contents.
const DataManager::PropMap& DataManager::GetAllPropData() { return S().tables.propData; }

// Forgets the default source without releasing it, so a test must set one again before calling
// Init without an argument.
void DataManager::ResetForTests() {
    State& s = S();
    s.tables = Tables{};
    s.defaultSource = nullptr;
    s.language = Language::English;
    s.loaded = false;
    s.lastError.clear();
}
