// The driver's view of the end of a day: the popup and the decision in the dump, and `next`,
// which collects the day result as the player would.
#include <string>

#include "engine/scene/Node.h"
#include "game/app/GameApp.h"
#include "game/app/JsonWriter.h"
#include "game/app/ScriptRunner.h"
#include "game/board/Game.h"
#include "game/run/GameController.h"

namespace {
// Longest wait for a decided day's result (its last flights), and for the next day to open or
// the lost run's page to turn.
constexpr float kMaxResultSeconds = 30;
constexpr float kMaxPageSeconds = 30;
// The popup reports a collected reward this long after the player's press.
constexpr float kCollectDelay = 0.3f;
constexpr float kCoinFlightDelay = 0.6f;

bool Open(const Game* g) {
    return g && g->CurGameStatus == Game::GameStatus::Gaming && g->CurCtrlStatus == Game::ControlStatus::Enable;
}
}  // namespace

void ScriptRunner::DumpDayResult(JsonWriter& j) {
    Game* g = m_app.CurrentGame();
    j.Key("Popup");
    if (const UILevelResultData* r = g ? g->RefusedDayResult() : nullptr) {
        (void)r;
        // Asked for but not shown: no screen shows it, so no panel is visible.
        j.BeginObject();
        j.FieldText("Type", "UILevelResult");
        j.Key("Panel");
        j.Null();
        j.EndObject();
    } else {
        j.Null();
    }
    j.Key("Decided");
    if (g && g->CurGameStatus == Game::GameStatus::Over && g->CurGameResult != Game::GameResult::None) {
        j.BeginObject();
        j.FieldText("CurGameStatus", Game::GameStatusName(g->CurGameStatus));
        j.FieldText("CurGameResult", Game::GameResultName(g->CurGameResult));
        j.EndObject();
    } else {
        j.Null();
    }
}

bool ScriptRunner::CollectDayResult() {
    Game* g = m_app.CurrentGame();
    GameController* gc = GameController::Instance;
    if (!g || !gc) {
        m_error = "next: no board is shown (use day first)";
        return false;
    }
    const eng::Handle<Game> board(g);
    RunUntil([&] { return !board.Get() || board.Get()->RefusedDayResult(); }, kMaxResultSeconds);
    g = board.Get();
    if (!g || !g->RefusedDayResult()) {
        m_error = g && g->CurGameStatus == Game::GameStatus::Over ? "next: the day result did not open"
                                                                  : "next: the day is not decided";
        return false;
    }
    const UILevelResultData data = *g->RefusedDayResult();
    if (!data.IsSucess) {
        // Refusing every help: the run ends, the hunter catches the animals and the page turns.
        data.Callback(0);
        RunUntil([&] { return !board.Get() || board.Get()->IsPageFlipOver(); }, kMaxPageSeconds);
        if (!board.Get() || !board.Get()->IsPageFlipOver()) {
            m_error = "next: the lost run's page did not turn";
            return false;
        }
        return true;
    }
    // The won-day control: the day's coins fly to the counter, and the board hears of it a moment later.
    const eng::Vec3 from = g->IconCoin.Get() ? g->IconCoin.Get()->WorldPosition() : g->GetNode().WorldPosition();
    gc->AddRewardCoin(GameController::CalculateCurRewardCoin(data.Level, data.LeftChance), from, kCoinFlightDelay);
    RunFrames((long long)(kCollectDelay / m_step + 0.5f));
    if (board.Get()) data.Callback(-1);
    const int day = data.Level + 1;
    RunUntil([&] { return gc->CurLevel == day && Open(gc->CurrentGame()); }, kMaxPageSeconds);
    if (gc->CurLevel != day || !Open(gc->CurrentGame())) {
        m_error = "next: day " + std::to_string(day) + " did not open to moves";
        return false;
    }
    return true;
}
