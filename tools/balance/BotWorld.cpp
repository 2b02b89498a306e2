#include "tools/balance/BotWorld.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/ui/Button.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/common/GameRandom.h"
#include "game/data/DataManager.h"
#include "game/driver/DayResultView.h"
#include "game/run/DayReplay.h"
#include "game/run/GameController.h"
#include "game/run/ReplayRecorder.h"
#include "game/run/UserInfo.h"

namespace {

constexpr double kMaxStartSeconds = 15;   // from the day's start until it takes moves
constexpr double kMaxSettleSeconds = 40;  // one move's cascade
// A board with no counting move is shuffled by the hint once it has idled (5 s by default).
constexpr double kMaxDeadBoardSeconds = 12;
constexpr double kMaxResultSeconds = 30;  // the decided day's result waits for the last flight
constexpr double kReadResultSeconds = 0.5;
constexpr int kMoveAttempts = 4;
constexpr double kRetrySeconds = 0.5;
constexpr int kCopySeconds = 20;  // wall time a settling copy of the world may take
constexpr long long kWinValue = 1'000'000;  // a settled win beats any progress

bool WriteAll(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, c, n);
        if (w <= 0) return false;
        c += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

BotWorld::BotWorld(float step, int k1, int k2) : m_step(step), m_k1(k1), m_k2(k2) {}

BotWorld::~BotWorld() {
    m_app.reset();
    m_world.SetPlatform(nullptr);
    GameApp::ResetServices();
    if (!m_dataDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dataDir, ec);
    }
}

uint32_t BotWorld::DaySeed(uint32_t seed, int day) {
    // splitmix32-like: neighbouring seeds and days give unrelated streams
    uint32_t z = seed * 0x9E3779B9u + uint32_t(day) * 0x85EBCA6Bu + 0x27D4EB2Fu;
    z = (z ^ (z >> 16)) * 0x7FEB352Du;
    z = (z ^ (z >> 15)) * 0x846CA68Bu;
    return z ^ (z >> 16);
}

bool BotWorld::Boot(const std::string& contentDir, std::string& err) {
    eng::Log::SetQuiet(true);
    // The game flushes every replay it writes to disk; in memory (tmpfs) the thousands of days
    // a report plays do not wait for it.
    std::error_code ec;
    const std::filesystem::path ram("/dev/shm");
    const std::filesystem::path base =
        std::filesystem::is_directory(ram, ec) && ::access(ram.c_str(), W_OK) == 0 ? ram : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "bw-balance-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        err = "cannot make a data folder in " + base.string();
        return false;
    }
    m_dataDir = tmpl;
    m_platform.drawEnabled = false;
    m_world.SetPlatform(&m_platform);
    m_app = std::make_unique<GameApp>(m_world);
    if (!m_app->Boot({contentDir, m_dataDir})) {
        err = m_app->Error();
        return false;
    }
    UserInfo::GuideShowed();  // the first day's guide would take the first move
    // Likewise each prop's first card: the bot plays as a player who has read them all.
    for (int kind = PROP_TYPE_FIRST; kind < PROP_TYPE_FIRST + PROP_KIND_COUNT; ++kind) UserInfo::PropIntroSeen(kind);
    return true;
}

Game* BotWorld::Board() const { return m_app ? m_app->CurrentGame() : nullptr; }

void BotWorld::Frame() { m_world.Frame(m_step); }

void BotWorld::RunFor(double seconds) {
    for (long long i = (long long)(seconds / double(m_step)); i > 0; --i) Frame();
}

Game* BotWorld::StartDay(const DayPlan& plan) {
    GameController* gc = GameController::Instance;
    if (!gc) return nullptr;
    m_rnd.seed(DaySeed(plan.seed ^ 0xB0B0B0B0u, plan.day));
    // The last day's result, the story page of a lost one and any popup go with its board.
    UIManager::DestroyUI(UIType::UIResult);
    UIManager::DestroyUI(UIType::UILevelResult);
    UIManager::CloseAllPopupUI();
    // A run that reached the day, started as a replay's header starts it: the scenes of the days
    // before chosen as a fresh run at that day chooses them, the chances the day before left, the
    // day's own seed. No turntable spin and the restored life used: a lost day is lost.
    eng::Random::Seed(DaySeed(plan.seed, plan.day));
    DayReplay r;
    r.day = plan.day;
    r.seed = DaySeed(plan.seed, plan.day);
    r.run.Level = plan.day;
    r.run.LeftChance = plan.carried;
    r.run.TurntableTimes = 0;
    r.run.HasRestoredLife = true;
    for (int d = 1; d < plan.day; ++d) {
        auto level = DataManager::GetLevelDataByLevel(d);
        if (!level) level = DataManager::GetLevelDataByLevel(DataManager::GetLevelCount());
        if (!level) break;
        std::vector<int> ids;
        for (const auto& s : level->ListSceneInfo()) ids.push_back(s.SceneId);
        GameRandom rnd;
        const int pick = BoardModel::ChooseScene(ids, r.run.PassedLevelSceneIds, rnd);
        r.run.PassedLevelSceneIds.push_back(pick >= 0 ? ids[size_t(pick)] : 0);
    }
    gc->StartReplayRun(r);
    return Board();
}

bool BotWorld::EndDay(Game& g) {
    // As a player ends it: the day result's own control once it shows (after the last flight),
    // collect for a won day, the way to the turntable for a lost one (which, with no spin and the
    // life used, ends the run), so that the day's log closes on an input it recorded.
    const eng::Handle<Game> board(&g);
    const long long frames = (long long)(kMaxResultSeconds / double(m_step));
    UILevelResult* r = nullptr;
    const char* control = nullptr;
    for (long long i = 0; i < frames && board.Get(); ++i) {
        if ((r = DayResult())) {
            if (PanelShown(r->ObjSucessed)) control = "ObjSucessed/BtnCollect";
            else if (PanelShown(r->ObjFailed)) control = "ObjFailed/BtnToTurntable";
            if (control) break;
        }
        Frame();
    }
    // A player reads the result before pressing; the board settles its last frame's work
    // meanwhile (an ice prop that landed with the last refill freezes its neighbours a frame later).
    if (control) RunFor(kReadResultSeconds);
    r = control ? DayResult() : nullptr;
    eng::Node* btn = r && control ? r->GetNode().Find(control) : nullptr;
    eng::Button* b = btn ? btn->Get<eng::Button>() : nullptr;
    if (!b || !b->IsActiveAndEnabled() || !b->Interactable) return false;
    b->Click();
    for (long long i = 0; i < frames && board.Get() && !board.Get()->ReplayDayEnd(); ++i) Frame();
    return board.Get() && board.Get()->ReplayDayEnd();
}

bool BotWorld::Swipe(Game& g, const BotMove& m) {
    eng::Node* grid = g.TsGrid.Get();
    eng::Camera2D* cam = eng::SceneDrawer::FindCamera(m_world);
    if (!grid || !cam) return false;
    auto point = [&](Int2 p, eng::Vec2& out) {
        eng::Node* cell = grid->FindChild("cell_" + std::to_string(p.x * Game::COLUMNS + p.y));
        if (!cell) return false;
        out = cam->WorldToScreen(cell->WorldPosition());
        return true;
    };
    eng::Vec2 a, b;
    if (!point(m.From, a) || !point(m.To, b)) return false;
    // As a finger does it: press on the piece, move over the neighbour's centre, let go there.
    using PK = eng::PointerEvent::Kind;
    m_platform.Inject({PK::Down, a, 0, 0});
    Frame();
    m_platform.Inject({PK::Move, {(a.x + b.x) / 2, (a.y + b.y) / 2}, 0, 0});
    Frame();
    m_platform.Inject({PK::Move, b, 0, 0});
    m_platform.Inject({PK::Up, b, 0, 0});
    Frame();
    return true;
}

bool BotWorld::Settle(double seconds) {
    const long long frames = (long long)(seconds / double(m_step)) + 1;
    for (long long i = 0; i < frames; ++i) {
        const Game* g = Board();
        if (!g) return false;
        if (g->CurGameStatus == Game::GameStatus::Over || g->TakesMoveNow()) return true;
        Frame();
    }
    return false;
}

long long BotWorld::SettledValue(const BotMove& m, int depth) {
    int fds[2];
    if (::pipe(fds) != 0) return m.Gain;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return m.Gain;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The copy's moves are no one's: nothing of them is logged (its writer thread is not
        // in the copy either).
        ReplayRecorder::SetPaused(true);
        // The copy settles a sample of what may fall, not the refill the real game will draw:
        // the bot may not know the future a player cannot see.
        eng::Random::Seed(uint32_t(m_rnd()));
        long long v = 0;
        Game* g = Board();
        const int before = g ? g->CurTargetNum : 0;
        if (g && Swipe(*g, m) && Settle(kMaxSettleSeconds) && (g = Board())) {
            v = g->CurTargetNum - before;
            if (g->CurGameResult == Game::GameResult::Win) {
                v += kWinValue + g->CurChance;
            } else if (depth > 1 && g->TakesMoveNow()) {
                std::vector<BotMove> next;
                ListMoves(g->ReadModel().cells, next);
                long long best = 0;
                if (m_k2 == 0) {
                    for (const BotMove& n : next) best = std::max<long long>(best, n.Gain);
                } else {
                    for (int i : TopMoves(next, m_k2)) best = std::max(best, SettledValue(next[size_t(i)], depth - 1));
                }
                v += best;
            }
        }
        WriteAll(fds[1], &v, sizeof v);
        ::_exit(0);
    }
    ::close(fds[1]);
    long long v = m.Gain;
    long long got = 0;
    size_t have = 0;
    // A copy that does not answer in time (its fork caught a lock of a thread it did not keep)
    // is ended; the move then counts what it brings at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kCopySeconds);
    while (have < sizeof got) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t r = ::read(fds[0], reinterpret_cast<char*>(&got) + have, sizeof got - have);
        if (r <= 0) break;
        have += size_t(r);
    }
    if (have == sizeof got) v = got;
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return v;
}

int BotWorld::PickMove(Game&, BotPolicy policy, const std::vector<BotMove>& moves) {
    if (moves.empty()) return -1;
    switch (policy) {
        case BotPolicy::Random: return std::uniform_int_distribution<int>(0, int(moves.size()) - 1)(m_rnd);
        case BotPolicy::Greedy: return PickGreedy(moves, m_rnd);
        case BotPolicy::Lookahead: {
            int best = -1;
            long long bestValue = -1;
            for (int i : TopMoves(moves, m_k1)) {
                const long long v = SettledValue(moves[size_t(i)], 2);
                if (v > bestValue) {
                    best = i;
                    bestValue = v;
                }
            }
            return best;
        }
    }
    return -1;
}

bool BotWorld::PlayDay(const DayPlan& plan, DayOutcome& out, std::string& err) {
    const auto t0 = std::chrono::steady_clock::now();
    out = {};
    Game* g = StartDay(plan);
    if (!g) {
        err = "day " + std::to_string(plan.day) + ": the board could not be made";
        return false;
    }
    const eng::Handle<Game> day(g);
    if (!Settle(kMaxStartSeconds) || !day.Get() || !day.Get()->TakesMoveNow()) {
        err = "day " + std::to_string(plan.day) + ": the board did not open to moves";
        return false;
    }
    g = day.Get();
    out.chancesTotal = g->CurChanceTotal;
    out.target = g->CurTargetTotal;
    out.sceneId = g->CurSceneInfo.SceneId;
    const int scoreBefore = g->CurScore;
    std::vector<BotMove> moves;
    int refused = 0;  // moves in a row the board did not take
    while ((g = day.Get()) && g->CurGameStatus != Game::GameStatus::Over) {
        ListMoves(g->ReadModel().cells, moves);
        const int pick = PickMove(*g, plan.policy, moves);
        if (pick < 0) {
            // Nothing counts: the hint shuffles the board once it has idled.
            const BoardModel::Cells before = g->ReadModel().cells;
            bool changed = false;
            const long long frames = (long long)(kMaxDeadBoardSeconds / double(m_step));
            for (long long i = 0; i < frames && !changed; ++i) {
                Frame();
                const Game* b = day.Get();
                if (!b) break;
                const BoardModel::Cells& now = const_cast<Game*>(b)->ReadModel().cells;
                for (int r = 0; r < BoardModel::ROWS && !changed; ++r)
                    for (int c = 0; c < BoardModel::COLUMNS && !changed; ++c)
                        changed = now[size_t(r)][size_t(c)].kind != before[size_t(r)][size_t(c)].kind;
            }
            if (!changed || !Settle(kMaxSettleSeconds)) {
                out.stuck = true;
                break;
            }
            continue;
        }
        const int chanceBefore = g->CurChance;
        if (!Swipe(*g, moves[size_t(pick)]) || !Settle(kMaxSettleSeconds)) {
            out.stuck = true;
            break;
        }
        // Every listed move takes a chance. One the board did not take met a board that changed
        // under it (an ice prop freezes its pieces a frame after it lands) or a press that landed
        // on something shown over the board for a moment: look again a moment later.
        if (!(g = day.Get()) || g->CurChance >= chanceBefore) {
            if (++refused >= kMoveAttempts) {
                out.stuck = true;
                break;
            }
            RunFor(kRetrySeconds);
            continue;
        }
        refused = 0;
        ++out.moves;
        out.progress.push_back(g->CurTargetNum);
    }
    if ((g = day.Get())) {
        out.won = g->CurGameResult == Game::GameResult::Win;
        out.chancesLeft = out.won ? std::max(0, g->CurChance) : 0;
        out.targetNum = g->CurTargetNum;
        if (!out.stuck && !EndDay(*g)) out.stuck = true;
        if ((g = day.Get())) out.score = g->CurScore - scoreBefore;  // a collected day's completion score included
        if (!plan.replayTo.empty() && (g = day.Get()) && g->ReplayDayEnd()) {
            ReplayRecorder::Flush();
            std::error_code ec;
            std::filesystem::copy_file(std::filesystem::path(m_dataDir) / ReplayRecorder::CurrentFile(), plan.replayTo,
                                       std::filesystem::copy_options::overwrite_existing, ec);
            out.replayKept = !ec;
        }
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}
