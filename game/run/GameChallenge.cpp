// One-day challenges: the day a day code names, played alone and counted for nothing.
#include <cstdio>

#include "engine/core/Log.h"
#include "game/data/DataManager.h"
#include "game/run/GameController.h"
#include "game/ui/UIType.h"

namespace {

// The result is still null when the last record cannot be found either, so callers test it.
std::shared_ptr<LevelDataParser> LevelOfDay(int day) {
    // Past the end of the table every day is played with the last record, as the board does.
    auto level = DataManager::GetLevelDataByLevel(day);
    if (!level) level = DataManager::GetLevelDataByLevel(DataManager::GetLevelCount());
    return level;
}

// Two upper-case digits of the low byte: 5 gives "05", and 300, which is 0x12C, gives "2C".
std::string Hex2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", unsigned(v) & 0xFFu);
    return buf;
}

}  // namespace

// Checks the code from the outside in: its form, its content tag, its day, its scene. `fault` and
// `reason` may be null; when given, they are set on success too, to None and to empty text.
std::optional<ChallengeDay> GameController::ResolveDayCode(std::string_view text, DayCode::Fault* fault,
                                                           std::string* reason) {
    auto fail = [&](DayCode::Fault f, std::string why) -> std::optional<ChallengeDay> {
        if (fault) *fault = f;
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    DayCode::Parsed p = DayCode::Parse(text);
    if (!p.code) return fail(p.fault, p.reason);
    const DayCode& c = *p.code;
    const int tag = DataManager::RulesTag();
    // Comes before the day and scene checks, because a scene index has a meaning only within the
    // table it was made from.
    if (c.content != tag)
        return fail(DayCode::Fault::Content, "the code was made with other game content (content " + Hex2(c.content) +
                                                 ", this game has " + Hex2(tag) + ")");
    if (c.day < 1) return fail(DayCode::Fault::Day, "the code names day 0: days start at 1");
    const auto level = LevelOfDay(c.day);
    const size_t count = level ? level->ListSceneInfo().size() : 0;
    // The index counts from 0 and the message from 1: index 2 on a day with two scenes is reported
    // as scene 3. The cast turns a negative index into a huge one, which fails here as well.
    if (size_t(c.sceneIndex) >= count)
        return fail(DayCode::Fault::Scene, "the code names scene " + std::to_string(c.sceneIndex + 1) + " of day " +
                                               std::to_string(c.day) + ", which has " + std::to_string(count));
    const int sceneId = level->ListSceneInfo()[size_t(c.sceneIndex)].SceneId;
    if (!DataManager::GetSceneData(sceneId))
        return fail(DayCode::Fault::Scene, "the code's scene " + std::to_string(sceneId) + " is not in this game");
    if (fault) *fault = DayCode::Fault::None;
    if (reason) reason->clear();
    // The code is formatted afresh from its parsed fields, not copied from `text`.
    return ChallengeDay{DayCode::Format(c).value_or(std::string()), c.seed, c.day, sceneId};
}

// The way back from ResolveDayCode: finds the scene's position in the day's list. If a scene is
// listed twice the first position is used; if it is not listed there is no code.
std::optional<std::string> GameController::DayCodeOf(int day, int sceneId, uint32_t seed) {
    const auto level = LevelOfDay(day);
    if (!level) return std::nullopt;
    const auto& scenes = level->ListSceneInfo();
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].SceneId == sceneId) return DayCode::Format({DataManager::RulesTag(), day, int(i), seed});
    return std::nullopt;
}

void GameController::InitChallenge(const ChallengeDay& c) {
    eng::Log::Info("StartChallenge:" + c.Code + " day " + std::to_string(c.Day) + " scene " +
                   std::to_string(c.SceneId));
    // Must come before the assignments below, since it resets NextDaySeed and sets the turntable
    // chances from the player's talent.
    InitNewGame();
    Challenge = c;
    NextDaySeed = c.Seed;
    // Nothing carries into the day and no talent helps it: the same day for every player.
    CurScore = 0;
    CurRewardCoin = 0;
    curLeftChance = 0;
    HasRestoredLife = false;
    // The same number InitNewGame arrives at for a talent level of 0.
    CurTurnTableChance = 1;
    if (SkillManager) SkillManager->Init();
    passedLevels.clear();
    RecordScenesBefore(c.Day);
    // Brings the list to Day - 1 entries, with 0 for days that have none, so the challenge's scene
    // lands at the day's own place. For day 5 that is four entries and then the scene. Day must be
    // at least 1, which ResolveDayCode ensures.
    passedLevels.resize(size_t(c.Day - 1), 0);
    passedLevels.push_back(c.SceneId);
    CurLevel = c.Day - 1;
}

RunBoard* GameController::StartChallenge(const ChallengeDay& c) {
    // Whatever was on the page goes; a run saved by the player stays saved.
    Challenge = c;
    ClearGame();
    InitChallenge(c);
    // InitChallenge left CurLevel one below the day. The board is prepared for CurLevel + 1, and
    // StartNewGamePanel then raises CurLevel to match.
    ReadyNewGamePanel(true);
    StartNewGamePanel();
    return CurGame.Get();
}

void GameController::EndChallenge() {
    if (!Challenge) return;
    eng::Log::Info("EndChallenge:" + Challenge->Code);
    DestroyScreen(UIType::UILevelResult);
    ClearGame();
    OpenScreen(UIType::UIStart, CanvasType::CanvasTop, std::any(true), -1);
}

// Gives 0 for each talent during a challenge and the profile's level otherwise. Code that asks
// Profile() directly bypasses this, as InitNewGame does.
int GameController::TalentLevel(int talentId) {
    if (Instance && Instance->Challenge) return 0;
    return Profile().GetTalentLevel(talentId);
}
