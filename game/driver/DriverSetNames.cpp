/*
 * Ties each settable name to a function that writes the value and, where something shows it,
 * refreshes that. FindDriverSetName picks the table entry, and its flags tell the caller which
 * pointer to use: `apply` for plain numbers and booleans, `applyNamed` for text and name families.
 * Board counters go to the current Game, run values to GameController::Instance and profile values
 * through UserInfo. A setter that can't do its work returns false with a message in `error`.
 */
#include "game/driver/DriverSetNames.h"

#include "engine/scene/Node.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/run/GameController.h"
#include "game/ui/TextAniNumRise.h"
#include "game/data/DataManager.h"
#include "game/run/UserInfo.h"
#include "engine/storage/SettingsStore.h"

#include <cstdlib>

namespace {

Game* Board(GameApp& app, std::string& error) {
    Game* g = app.CurrentGame();
    if (!g) error = "no board is shown (use day first)";
    return g;
}

// A board counter: sets the field, then refreshes what shows it.
template <int Game::*Field, void (*Refresh)(Game&)>
bool SetBoardCounter(GameApp& app, long long v, std::string& error) {
    // Field and Refresh are template arguments, so each instance is a plain function that fits the
    // `apply` pointer, which can't carry captured state.
    Game* g = Board(app, error);
    if (!g) return false;
    g->*Field = int(v);
    // Runs after the write, because the refresh functions read the new value back from the board.
    Refresh(*g);
    return true;
}

// Profile values, each through the profile's own operation so that it is stored as the game stores it.
bool SetCoin(GameApp&, long long v, std::string&) {
    // UpdateCoin is given the difference, not the total: with 30 coins, a value of 100 passes 70.
    UserInfo::UpdateCoin(int(v) - UserInfo::Coin);
    return true;
}
bool SetMaxScore(GameApp&, long long v, std::string& error) {
    if (v < UserInfo::MaxScore) {
        error = "the best score only rises (it is " + std::to_string(UserInfo::MaxScore) + ")";
        return false;
    }
    // UpdateData takes score and day together, so the day goes back in unchanged. A value equal to
    // the current best is accepted.
    UserInfo::UpdateData(int(v), UserInfo::MaxDay);
    return true;
}
bool SetMaxDay(GameApp&, long long v, std::string& error) {
    if (v < UserInfo::MaxDay) {
        error = "the best day only rises (it is " + std::to_string(UserInfo::MaxDay) + ")";
        return false;
    }
    UserInfo::UpdateData(UserInfo::MaxScore, int(v));
    return true;
}
bool SetSound(GameApp&, long long v, std::string&) {
    UserInfo::ChangeSound(v != 0);
    return true;
}
bool SetMusic(GameApp&, long long v, std::string&) {
    UserInfo::ChangeMusic(v != 0);
    return true;
}
bool SetGuide(GameApp&, long long v, std::string&) {
    if (v) {
        UserInfo::GuideShowed();
    } else {  // never shown: the key the guide writes is gone
        // The flag in memory and the stored key both have to go, or the running game and its store
        // would disagree.
        UserInfo::IsGuideShowed = false;
        UserInfo::Store().DeleteKey(UserInfo::KEY_GUIDE);
    }
    return true;
}
bool SetTalent(std::string_view name, long long v, const std::string&, std::string& error) {
    // The id is cut off by the length of TALENT_KEY_PREFIX, so that constant must be as long as
    // the table's "Talent_" for "Talent_3" to give 3.
    const int id = std::atoi(std::string(name.substr(UserInfo::TALENT_KEY_PREFIX.size())).c_str());
    if (id < 0 || id >= DataManager::GetTalentCount()) {
        error = "no talent " + std::to_string(id);
        return false;
    }
    // The maximum itself is excluded: if GetTalentMaxLevel returns 5, levels 0 to 4 are accepted.
    if (v < 0 || v >= DataManager::GetTalentMaxLevel(id)) {
        error = "talent " + std::to_string(id) + " has levels 0 to " + std::to_string(DataManager::GetTalentMaxLevel(id) - 1);
        return false;
    }
    // The table of levels may not exist yet and has to be made before it is indexed. The level is
    // then set in memory and saved, so both hold the same number.
    if (!UserInfo::TalentInfo) UserInfo::TalentInfo.emplace();
    (*UserInfo::TalentInfo)[id] = int(v);
    UserInfo::SaveTalentLevel(id, int(v));
    return true;
}
bool SetLanguage(std::string_view, long long, const std::string& text, std::string&) {
    UserInfo::SaveLanguageInfo(text);
    UserInfo::InitLanguage();  // the stored choice takes effect as at a start
    return true;
}

void NothingShown(Game&) {}
void ShowChance(Game& g) { g.RefreshTextChance(); }
void ShowProgress(Game& g) { g.RefreshTargetProgress(); }
void ShowTarget(Game& g) { TextAniNumRise::ShowOn(g.TextTarget.Get(), float(g.CurTargetUINum)); }
void ShowScore(Game& g) { TextAniNumRise::ShowOn(g.TextScore.Get(), float(g.CurScore)); }

GameController* Run(std::string& error) {
    GameController* gc = GameController::Instance;
    if (!gc) error = "there is no run controller";
    return gc;
}

// A run value: sets it on the run controller, then refreshes what shows it on the shown board.
template <class T, T GameController::*Field, void (*Refresh)(Game&)>
bool SetRunValue(GameApp& app, long long v, std::string& error) {
    GameController* gc = Run(error);
    if (!gc) return false;
    // For a bool field the conversion makes any non-zero number true.
    gc->*Field = T(v);
    // A run value can be set with no board shown; the refresh is then skipped and the call still
    // succeeds.
    if (Game* g = app.CurrentGame()) Refresh(*g);
    return true;
}

void ShowCoin(Game& g) {
    // The coins are the run's, not the board's, so they come from the controller, with 0 when
    // there is none.
    TextAniNumRise::ShowOn(g.TextCoin.Get(), float(GameController::Instance ? GameController::Instance->CurRewardCoin : 0));
}

}  // namespace

const std::vector<DriverSetName>& DriverSetNames() {
    // Built on the first call and kept until the program ends, so the pointers FindDriverSetName
    // returns stay valid. Rows for text or a prefix leave `apply` null and must be called through
    // `applyNamed`.
    static const std::vector<DriverSetName> names = {
        {"CurChance", false, &SetBoardCounter<&Game::CurChance, &ShowChance>},
        {"CurChanceTotal", false, &SetBoardCounter<&Game::CurChanceTotal, &NothingShown>},
        {"CurTargetTotal", false, &SetBoardCounter<&Game::CurTargetTotal, &ShowProgress>},
        {"CurTargetNum", false, &SetBoardCounter<&Game::CurTargetNum, &ShowProgress>},
        {"CurTargetUINum", false, &SetBoardCounter<&Game::CurTargetUINum, &ShowTarget>},
        {"CurScore", false, &SetBoardCounter<&Game::CurScore, &ShowScore>},
        // The run's: spins and the restored life are read by the day result when it opens; the
        // carried chances by the next day's board when it is prepared.
        {"CurTurnTableChance", false, &SetRunValue<int, &GameController::CurTurnTableChance, &NothingShown>},
        {"HasRestoredLife", true, &SetRunValue<bool, &GameController::HasRestoredLife, &NothingShown>},
        {"CurRewardCoin", false, &SetRunValue<int, &GameController::CurRewardCoin, &ShowCoin>},
        {"curLeftChance", false, &SetRunValue<int, &GameController::curLeftChance, &NothingShown>},
        {"Coin", false, &SetCoin},
        {"MaxScore", false, &SetMaxScore},
        {"MaxDay", false, &SetMaxDay},
        {"IsSoundOn", true, &SetSound},
        {"IsMusicOn", true, &SetMusic},
        {"IsGuideShowed", true, &SetGuide},
        {"Talent_", false, nullptr, false, true, &SetTalent},
        {"UserLanguageInfo", false, nullptr, true, false, &SetLanguage},
    };
    return names;
}

const DriverSetName* FindDriverSetName(std::string_view name) {
    for (const DriverSetName& n : DriverSetNames()) {
        if (n.name == name && !n.isPrefix) return &n;
        // The name must be longer than the prefix and end in digits only: "Talent_12" matches,
        // while "Talent_" and "Talent_1a" do not.
        if (n.isPrefix && name.size() > n.name.size() && name.substr(0, n.name.size()) == n.name &&
            name.find_first_not_of("0123456789", n.name.size()) == std::string_view::npos)
            return &n;
    }
    return nullptr;
}
