// The driver's view of the end of a day: the popup and the decision in the dump, and `next`,
// which collects the day result as the player would.
#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "game/app/GameApp.h"
#include "game/app/JsonWriter.h"
#include "game/app/ScriptRunner.h"
#include "game/board/Game.h"
#include "game/run/GameController.h"
#include "game/ui/UIManager.h"

namespace {
// Longest wait for a decided day's result (its last flights), and for the next day to open or
// the lost run's page to turn.
constexpr float kMaxResultSeconds = 30;
constexpr float kMaxPageSeconds = 30;
// The popup reports a collected reward this long after the player's press.
constexpr float kCollectDelay = 0.3f;
constexpr float kCoinFlightDelay = 0.6f;

// The name of a popup's visible panel: its first shown direct child named like one.
const eng::Node* VisiblePanel(const UIBase& popup) {
    const eng::Node& n = popup.GetNode();
    for (size_t i = 0; i < n.ChildCount(); ++i) {
        const eng::Node* c = n.Child(i);
        if (c && c->ActiveSelf() && (c->Name().rfind("Obj", 0) == 0 || c->Name().find("Panel") != std::string::npos))
            return c;
    }
    return nullptr;
}

bool DayResultShown() { return UIManager::IsOpen(UIType::UILevelResult); }

bool Open(const Game* g) {
    return g && g->CurGameStatus == Game::GameStatus::Gaming && g->CurCtrlStatus == Game::ControlStatus::Enable;
}
}  // namespace

void ScriptRunner::DumpDayResult(JsonWriter& j) {
    Game* g = m_app.CurrentGame();
    j.Key("Popup");
    if (UIBase* p = UIManager::OpenPopup()) {
        j.BeginObject();
        j.FieldText("Type", p->TypeName());
        j.Key("Panel");
        if (const eng::Node* panel = VisiblePanel(*p))
            j.Text(panel->Name());
        else
            j.Null();
        j.EndObject();
    } else if (g && g->RefusedDayResult()) {
        // Asked for but not shown (no such screen): nothing on screen, so no panel is visible.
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
    auto asked = [&] { return !board.Get() || board.Get()->RefusedDayResult() || DayResultShown(); };
    RunUntil(asked, kMaxResultSeconds);
    g = board.Get();
    if (!g || !asked()) {
        m_error = g && g->CurGameStatus == Game::GameStatus::Over ? "next: the day result did not open"
                                                                  : "next: the day is not decided";
        return false;
    }
    const bool won = g->CurGameResult == Game::GameResult::Win;
    const int day = gc->CurLevel + 1;
    if (UIBase* popup = DayResultShown() ? UIManager::GetUI(UIType::UILevelResult) : nullptr) {
        // The popup's own controls: collect (-1), or no more help (0).
        eng::Registry::Invoke(popup->GetNode(), "OnCallback", won ? "-1" : "0");
    } else if (const UILevelResultData* r = g->RefusedDayResult()) {
        const UILevelResultData data = *r;
        if (won) {
            // As the popup's collect does: the day's coins fly to the counter, and the board hears
            // of it a moment later.
            eng::Node* icon = g->IconCoin.Get();
            const eng::Vec3 from = icon ? icon->WorldPosition() : g->GetNode().WorldPosition();
            gc->AddRewardCoin(GameController::CalculateCurRewardCoin(data.Level, data.LeftChance), from,
                              kCoinFlightDelay);
            RunFrames((long long)(kCollectDelay / m_step + 0.5f));
            if (board.Get()) data.Callback(-1);
        } else {
            data.Callback(0);
        }
    }
    if (!won) {
        // The run ends: the hunter catches the animals and the page turns.
        RunUntil([&] { return !board.Get() || board.Get()->IsPageFlipOver(); }, kMaxPageSeconds);
        if (!board.Get() || !board.Get()->IsPageFlipOver()) {
            m_error = "next: the lost run's page did not turn";
            return false;
        }
        return true;
    }
    RunUntil([&] { return gc->CurLevel == day && Open(gc->CurrentGame()); }, kMaxPageSeconds);
    if (gc->CurLevel != day || !Open(gc->CurrentGame())) {
        m_error = "next: day " + std::to_string(day) + " did not open to moves";
        return false;
    }
    return true;
}
