#include "game/driver/ScriptRunner.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/common/JsonWriter.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/driver/DriverCommands.h"
#include "game/run/ReplayRecorder.h"
#include "game/online/BackendManager.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitProp.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"
#include "game/run/GameController.h"
#include "game/screens/UIRank.h"
#include "game/screens/UIResult.h"
#include "game/screens/UISetting.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {
// A day is ready when the board accepts moves; a day that never gets there is an error.
constexpr float kMaxDayStartSeconds = 30;
// The most frames one wait may run (as many as the frames command may ask for).
constexpr long long kMaxWaitFrames = 10000000;
constexpr int kMaxShareFrames = 30;         // press -> screenshot written
constexpr int kMaxRankWaitSeconds = 15;  // wall seconds for the backend's leaderboard
constexpr int kMaxUpdateWaitSeconds = 300;  // wall seconds for a whole content update
// Pointer travel of a scripted swipe: one cell, well above the recogniser's shortest swipe.
constexpr float kSwipeCells = 1;
}  // namespace

ScriptRunner::ScriptRunner(eng::World& world, Injector inject, GameApp& app, float step, std::ostream& out)
    : m_world(world), m_inject(std::move(inject)), m_app(app), m_step(step), m_out(out), m_startTime(world.GetTime().time) {}

bool ScriptRunner::Run(const std::vector<DriverCommand>& commands) {
    for (const DriverCommand& c : commands)
        if (!Execute(c)) {
            m_error = "line " + std::to_string(c.line) + ": " + m_error;
            return false;
        }
    return true;
}

void ScriptRunner::RunFrames(long long n) {
    for (long long i = 0; i < n; ++i) m_world.Frame(m_step);
}

void ScriptRunner::RunUntil(const std::function<bool()>& done, float maxSeconds) {
    const long long limit = (long long)std::ceil(maxSeconds / m_step);
    for (long long i = 0; i < limit && !done(); ++i) m_world.Frame(m_step);
}

bool ScriptRunner::Execute(const DriverCommand& c) {
    const DriverCommandSpec* spec = DriverCommandOf(c.kind);
    if (!spec || !spec->run) {
        m_error = "a command the driver does not know";
        return false;
    }
    // A day whose state a script sets outside the player's inputs can no longer be replayed.
    if (c.kind == DriverCommand::Kind::Board || c.kind == DriverCommand::Kind::Set || c.kind == DriverCommand::Kind::Charge)
        ReplayRecorder::Disown();
    return (this->*spec->run)(c);
}

bool ScriptRunner::Seed(const DriverCommand& c) {
    eng::Random::Seed(uint32_t(c.number));
    eng::EffectRandom::Seed(uint32_t(c.number));  // the effects too, so a script's frames repeat exactly
    return true;
}

bool ScriptRunner::Lang(const DriverCommand& c) {
    DataManager::SetLanguage(c.text == "en" ? DataManager::Language::English : DataManager::Language::ChineseSimplified);
    return true;
}

bool ScriptRunner::StartDay(const DriverCommand& c) {
    CloseLastRunScreens();
    Game* g = m_app.StartDay(int(c.number), c.scene > 0 ? c.scene : 0);
    if (!g) {
        m_error = "day " + std::to_string(c.number) + ": the board could not be made";
        return false;
    }
    eng::Handle<Game> h(g);
    RunUntil(
        [&] {
            Game* b = h.Get();
            return b && b->CurGameStatus == Game::GameStatus::Gaming && b->CurCtrlStatus == Game::ControlStatus::Enable;
        },
        kMaxDayStartSeconds);
    Game* b = h.Get();
    if (!b || b->CurGameStatus != Game::GameStatus::Gaming || b->CurCtrlStatus != Game::ControlStatus::Enable) {
        m_error = "day " + std::to_string(c.number) + ": the board did not open to moves";
        return false;
    }
    // A board with holes is no day to play: the pools had no pieces to give (their
    // templates did not load), and a script must not report that as success.
    int empty = 0;
    for (const auto& row : b->GridUnits)
        for (const auto& u : row) empty += u.Get() ? 0 : 1;
    if (empty > 0) {
        m_error = "day " + std::to_string(c.number) + ": " + std::to_string(empty) +
                  " cells of the board have no piece (are the piece templates missing?)";
        return false;
    }
    return true;
}

bool ScriptRunner::PressSkill(const DriverCommand& c) {
    Game* g = m_app.CurrentGame();
    if (!g || size_t(c.number) >= g->SkillUIs.size() || !g->SkillUIs[size_t(c.number)].Get()) {
        m_error = "skill " + std::to_string(c.number) + ": no such skill button";
        return false;
    }
    UIGameSkillBtn* s = g->SkillUIs[size_t(c.number)].Get();
    eng::Node* btn = s->Btn.Get() ? s->Btn.Get() : &s->GetNode();
    return PressButton(btn, "skill " + std::to_string(c.number));
}

bool ScriptRunner::Press(const DriverCommand& c) { return PressButton(FindOnScreens(c.text), "press " + c.text); }

bool ScriptRunner::Wait(const DriverCommand& c) {
    const double frames = std::round(double(c.seconds) / double(m_step));
    if (!(frames <= double(kMaxWaitFrames))) {
        m_error = "wait " + std::to_string(c.seconds) + ": more than " + std::to_string(kMaxWaitFrames) + " frames at this step";
        return false;
    }
    RunFrames((long long)frames);
    return true;
}

bool ScriptRunner::Frames(const DriverCommand& c) {
    RunFrames(c.number);
    return true;
}

bool ScriptRunner::PrintDump(const DriverCommand&) {
    m_out << Dump() << '\n' << std::flush;
    return true;
}

// A restart ends the world this runner drives: the game binary splits a script at each one.
bool ScriptRunner::Restart(const DriverCommand&) {
    m_error = "restart: only the game binary's driver can restart";
    return false;
}

bool ScriptRunner::Charge(const DriverCommand& c) {
    if (!GameController::SkillManager) {
        m_error = "charge: no run controller";
        return false;
    }
    GameController::SkillManager->GetInfo(UnitType(c.row)).CurCount = int(c.number);
    if (Game* g = m_app.CurrentGame()) g->RefreshSkillUI();
    return true;
}

bool ScriptRunner::PressButton(eng::Node* n, const std::string& what) {
    eng::Button* b = n ? n->Get<eng::Button>() : nullptr;
    eng::Toggle* t = n && !b ? n->Get<eng::Toggle>() : nullptr;
    if (!b && !t) {
        m_error = what + ": no button there";
        return false;
    }
    // Like a player: a hidden or switched-off control does nothing; a switch flips by its own click.
    if (b && b->IsActiveAndEnabled() && b->Interactable) b->Click();
    if (t && t->IsActiveAndEnabled()) t->OnPointerClick({});
    RunFrames(1);
    return true;
}

bool ScriptRunner::CellScreenPoint(int row, int col, float& x, float& y) const {
    Game* g = m_app.CurrentGame();
    if (!g) return false;
    eng::Node* grid = g->TsGrid.Get();
    eng::Node* cell = grid ? grid->FindChild("cell_" + std::to_string(row * Game::COLUMNS + col)) : nullptr;
    eng::Camera2D* cam = eng::SceneDrawer::FindCamera(m_world);
    if (!cell || !cam) return false;
    const eng::Vec2 s = cam->WorldToScreen(cell->WorldPosition());
    x = s.x;
    y = s.y;
    return true;
}

bool ScriptRunner::Gesture(const DriverCommand& c) {
    float x = 0, y = 0;
    if (!CellScreenPoint(c.row, c.col, x, y)) {
        m_error = "no board with cell anchors is shown";
        return false;
    }
    using PK = eng::PointerEvent::Kind;
    m_inject.pointer({PK::Down, {x, y}, 0, 0});
    RunFrames(1);
    if (c.kind == DriverCommand::Kind::Swipe) {
        // One cell's distance on screen, in the swipe's direction (screen y grows upward).
        float ox = 0, oy = 0, nx = 0, ny = 0;
        CellScreenPoint(0, 0, ox, oy);
        CellScreenPoint(1, 1, nx, ny);
        const float dx = std::fabs(nx - ox) * kSwipeCells, dy = std::fabs(ny - oy) * kSwipeCells;
        float ex = x, ey = y;
        switch (c.dir) {
            case 0: ey += dy; break;  // up
            case 1: ey -= dy; break;  // down
            case 2: ex -= dx; break;  // left
            default: ex += dx; break;  // right
        }
        m_inject.pointer({PK::Move, {(x + ex) / 2, (y + ey) / 2}, 0, 0});
        RunFrames(1);
        m_inject.pointer({PK::Move, {ex, ey}, 0, 0});
        m_inject.pointer({PK::Up, {ex, ey}, 0, 0});
    } else {
        m_inject.pointer({PK::Up, {x, y}, 0, 0});
    }
    RunFrames(1);
    return true;
}

bool ScriptRunner::PlaceBoard(const DriverCommand& c) {
    Game* g = m_app.CurrentGame();
    if (!g) {
        m_error = "board: no board is shown (use day first)";
        return false;
    }
    if (!UnitsPool::Instance || !UnitsPropPool::Instance) {
        m_error = "board: the piece pools are missing";
        return false;
    }
    // Sliding, falling and fading pieces report back to the board when they arrive; taken away
    // mid-cascade they never would, and the board would wait for them for good.
    bool moving = g->CurCtrlStatus != Game::ControlStatus::Enable;
    for (const auto& row : g->GridUnits)
        for (const auto& cell : row)
            if (const Unit* u = cell.Get(); u && u->IsMoving) moving = true;
    if (moving) {
        m_error = "board: the board is not at rest (a move, its cascade or a skill still runs; wait until it settles)";
        return false;
    }
    // Every piece goes back first, so that the new ones can come from the same pools.
    g->ReturnUnitsToPool();
    int props = 0;
    for (int i = 0; i < Game::ROWS; ++i)
        for (int j = 0; j < Game::COLUMNS; ++j) {
            const DriverCell& cell = c.board[size_t(i)][size_t(j)];
            Unit* u = nullptr;
            if (cell.isProp) {
                UnitProp* p = UnitsPropPool::Instance->GetObj(UnitPropType(cell.propType));
                if (p && cell.blocks >= 0) p->CurBlockTimes = cell.blocks;
                u = p;
                if (p) ++props;
            } else {
                u = UnitsPool::Instance->GetObj(UnitType(cell.kind));
                if (u) {
                    u->CurNum = cell.num;
                    u->RefreshTextNum();
                    u->SetIsFrozen(cell.frozen);
                }
            }
            if (!u) {
                m_error = "board: no piece of that kind in the pools (row " + std::to_string(i) + ", column " +
                          std::to_string(j) + ")";
                return false;
            }
            const eng::Vec3 pos = g->PutOnBoard(i, j, *u);
            u->GetNode().SetOpacity(1);
            u->SetPos(i, j, pos, false, false, false, nullptr);
        }
    g->CurPropNum = props;
    RunFrames(1);
    return true;
}

bool ScriptRunner::Rank(const DriverCommand&) {
    // As a player would, the screen is opened once the login is through: opened before, it asks
    // for a login and stays loading.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kMaxRankWaitSeconds);
    while (!BackendManager::IsLoggedIn() && std::chrono::steady_clock::now() < until) {
        m_world.Frame(m_step);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto* rank = dynamic_cast<UIRank*>(UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop));
    if (!rank) {
        m_error = "rank: the rank screen could not be opened";
        return false;
    }
    // The backend answers on its own thread, in wall time: frames go on while it is asked.
    eng::Handle<UIRank> h(rank);
    while (h.Get() && h.Get()->IsLoading() && std::chrono::steady_clock::now() < until) {
        m_world.Frame(m_step);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rank = h.Get();
    if (!rank || rank->IsLoading()) {
        m_error = "rank: no leaderboard came from the backend (" + BackendManager::Describe() + ")";
        return false;
    }
    auto row = [](JsonWriter& j, UIRankItem& r) {
        auto text = [](const eng::Handle<eng::Label>& l) { return l.Get() ? l.Get()->Text : std::string(); };
        j.BeginObject();
        int medal = 0;
        if (r.ObjRank1st.Get() && r.ObjRank1st.Get()->ActiveSelf()) medal = 1;
        if (r.ObjRank2nd.Get() && r.ObjRank2nd.Get()->ActiveSelf()) medal = 2;
        if (r.ObjRank3rd.Get() && r.ObjRank3rd.Get()->ActiveSelf()) medal = 3;
        j.Field("Medal", medal);
        j.FieldText("TextRank", text(r.TextRank));
        j.FieldText("TextName", text(r.TextName));
        j.FieldText("TextScore", text(r.TextScore));
        j.FieldText("TextMaxDay", text(r.TextMaxDay));
        j.EndObject();
    };
    JsonWriter j;
    j.BeginObject();
    j.Key("RankItems");
    j.BeginArray();
    for (auto& it : rank->RankItems)
        if (UIRankItem* r = it.Get(); r && r->GetNode().ActiveSelf()) row(j, *r);
    j.EndArray();
    j.Key("RankMine");
    if (UIRankItemMine* m = rank->RankMine.Get()) row(j, *m);
    else j.Null();
    j.EndObject();
    m_out << j.Str() << '\n' << std::flush;
    return true;
}

bool ScriptRunner::Update(const DriverCommand&) {
    VersionManager* v = VersionManager::Instance;
    if (!v) {
        m_error = "update: no version manager";
        return false;
    }
    // The settings' own button when the settings are open, else what it does.
    if (eng::Node* btn = FindOnScreens("UISetting/Panel/BtnUpdate"); btn && btn->ActiveInHierarchy()) {
        if (!PressButton(btn, "update")) return false;
    } else {
        UISetting::StartContentUpdate();
    }
    // The requests run on the network's thread, in wall time: frames go on meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kMaxUpdateWaitSeconds);
    while (v->IsUpdating() && std::chrono::steady_clock::now() < until) {
        m_world.Frame(m_step);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (v->IsUpdating()) {
        m_error = "update: the content update did not end within " + std::to_string(kMaxUpdateWaitSeconds) + " s";
        return false;
    }
    RunFrames(1);  // the loading screen sees the end
    JsonWriter j;
    j.BeginObject();
    j.FieldText("Update", VersionManager::StateName(v->State()));
    j.FieldText("Version", v->versionLocalPersistent.empty() ? v->versionLocalStreaming : v->versionLocalPersistent);
    j.FieldText("Error", v->LastError());
    j.EndObject();
    m_out << j.Str() << '\n' << std::flush;
    return true;
}

bool ScriptRunner::Share(const DriverCommand&) {
    UIResult* page = UIResult::Instance.Get();
    eng::Node* btn = page ? page->GetNode().Find("Page/BtnShare") : nullptr;
    if (!page || !btn) {
        m_error = "share: no story page is open";
        return false;
    }
    const int before = UIResult::PngWritten();
    if (!PressButton(btn, "share")) return false;
    for (int i = 0; i < kMaxShareFrames && UIResult::PngWritten() == before; ++i) m_world.Frame(m_step);
    if (UIResult::PngWritten() == before) {
        m_error = "share: no screenshot was written";
        return false;
    }
    JsonWriter j;
    j.BeginObject();
    j.FieldText("Png", std::string(UIResult::SHARE_FILE.substr(1)));
    j.EndObject();
    m_out << j.Str() << '\n' << std::flush;
    return true;
}
