// The board's move log: the day's seed and header, every input that reached the rules, the end.
#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "game/board/Game.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitProp.h"
#include "game/run/GameController.h"
#include "game/run/ReplayRecorder.h"

#ifndef BW_GAME_VERSION
#define BW_GAME_VERSION "0"
#endif

namespace {

// A running 64-bit hash. Each value goes in as eight bytes, lowest first, so the result does not
// depend on the machine's byte order, but it does depend on the order of the Add calls.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= uint64_t(v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
};

}  // namespace

// Counted from game time rather than from the fixed steps run: a frame longer than the fixed steps
// can catch up with (eight a frame) would otherwise fall behind the clock.
int64_t Game::ReplayStep() const {
    const eng::Time& t = GetWorld().GetTime();
    // A fixed step of zero or less would break the division, so 0.02 s stands in.
    const double step = t.fixedDeltaTime > 0 ? double(t.fixedDeltaTime) : 0.02;
    // The small addition absorbs rounding: a quotient of 2.9999999 counts as step 3, not 2.
    return int64_t(std::floor((t.time - m_replayStartTime) / step + 1e-6));
}

// Folds the board, the counters and the skill counts into one number. The order and choice of
// values are part of the log's meaning: changing either gives the same state another digest.
uint64_t Game::RulesDigest() const {
    Fnv f;
    for (const auto& row : GridUnits)
        for (const auto& cell : row) {
            const Unit* u = cell.Get();
            if (!u) {
                // An empty cell still adds a value, so that the same pieces in other cells give
                // another digest.
                f.Add(-1);
                continue;
            }
            f.Add(int(u->Type));
            if (const auto* p = dynamic_cast<const UnitProp*>(u)) {
                f.Add(int(p->TypeProp));
                f.Add(p->CurBlockTimes);
            } else {
                f.Add(u->CurNum);
                f.Add(u->IsFrozen());
            }
        }
    for (const int v : {CurChance, CurChanceTotal, CurTargetNum, CurTargetTotal, CurScore, PosSelect.x, PosSelect.y,
                        int(CurGameStatus), int(CurGameResult), int(IsSkillTargetMode()), int(CurSkillType),
                        int(LastMoveSettled())})
        f.Add(v);
    // Without a skill manager nothing is added, not even zeros.
    if (GameController::SkillManager)
        for (int k = 0; k < BOARD_ANIMAL_KIND_COUNT; ++k) {
            const auto& info = GameController::SkillManager->GetInfo(UnitType(k));
            f.Add(info.CurCount);
            f.Add(info.UsedTimes);
        }
    return f.h;
}

DayReplay Game::ReplayHeader() const {
    DayReplay r;
    r.gameVersion = BW_GAME_VERSION;
    if (const VersionManager* v = VersionManager::Instance)
        r.contentVersion = v->versionLocalPersistent.empty() ? v->versionLocalStreaming : v->versionLocalPersistent;
    r.contentDigest = DataManager::ContentDigest();
    r.seed = DaySeed;
    r.day = CurLevel;
    // Ready settles the scene before the day's seed is set, so the seed alone cannot give it back.
    r.scene = SceneId;
    r.fixedStep = GetWorld().GetTime().fixedDeltaTime;
    // Ready fills this, so it has to run before the header is built.
    r.run = m_dayStart;
    const int talents = std::min(DataManager::GetTalentCount(), DayReplay::MAX_TALENTS);
    for (int id = 0; id < talents; ++id) r.talents.push_back(GameController::Profile().GetTalentLevel(id));
    if (GameController::SkillManager)
        for (int k = 0; k < DayReplay::SKILLS; ++k) {
            const auto& info = GameController::SkillManager->GetInfo(UnitType(k));
            r.skills[size_t(k)] = {info.CurCount, info.UsedTimes};
        }
    return r;
}

void Game::BeginReplayDay() {
    GameController* gc = GameController::Instance;
    // A seed set in advance serves one day: it is reset here, and the next day draws its own.
    if (gc && gc->NextDaySeed) {
        DaySeed = *gc->NextDaySeed;
        gc->NextDaySeed.reset();
    } else {
        DaySeed = eng::Random::NextSeed();
    }
    // From here the day is a function of its seed, its values and the inputs.
    eng::Random::Seed(DaySeed);
    // Step 0 of the log; ReplayStep measures from here.
    m_replayStartTime = GetWorld().GetTime().time;
    m_replayEnd.reset();
    // Comes after the seed is chosen, since the header copies DaySeed.
    ReplayRecorder::BeginDay(ReplayHeader());
}

void Game::RecordInput(ReplayInput in) {
    // Checked first, so that a day without recording does not pay for the digest.
    if (!ReplayRecorder::Recording()) return;
    in.step = ReplayStep();
    in.state = RulesDigest();
    ReplayRecorder::Input(in);
}

void Game::RecordPress(const std::string& path) {
    // A path that is too long is dropped whole, not cut, and nothing is logged once the day has
    // ended.
    if (path.size() > REPLAY_MAX_PATH || m_replayEnd) return;
    ReplayInput in{.kind = ReplayInput::Kind::Press};
    in.path = path;
    RecordInput(std::move(in));
}

void Game::EndReplayDay(std::string_view result) {
    // The first result of a day stands; later calls change nothing until BeginReplayDay clears it.
    if (m_replayEnd) return;
    ReplayEnd e;
    e.result = std::string(result);
    e.score = CurScore;
    e.chancesLeft = CurChance;
    e.targetNum = CurTargetNum;
    e.targetTotal = CurTargetTotal;
    e.step = ReplayStep();
    m_replayEnd = e;
    ReplayRecorder::EndDay(e);
}

bool Game::TakesReplayInput(const ReplayInput& in) const {
    if (CurCtrlStatus != ControlStatus::Enable || CurGameStatus != GameStatus::Gaming) return false;
    const eng::Node* mask = ObjUnitsMask.Get();
    switch (in.kind) {
        // An active mask holds back swipes only; a tap passes with or without it.
        case ReplayInput::Kind::Swipe: return !(mask && mask->ActiveSelf());
        case ReplayInput::Kind::Tap: return true;
        case ReplayInput::Kind::Skill: return LastMoveSettled();
        case ReplayInput::Kind::Press: return false;
    }
    return false;
}

void Game::ApplyReplayInput(const ReplayInput& in) {
    // Row and column become the cell index, the inverse of GetGridPosByIndex.
    const int from = in.from[0] * COLUMNS + in.from[1];
    switch (in.kind) {
        case ReplayInput::Kind::Swipe: {
            if (!TakesSwipe()) return;
            // A point one unit from the start, toward the neighbour (screen y grows upward).
            const float dx = float(in.to[1] - in.from[1]), dy = float(in.from[0] - in.to[0]);
            // From row 3 to row 2 in the same column, dx is 0 and dy is 1: a swipe upward.
            SwipeFromCell(from, 0, 0, dx, dy);
            return;
        }
        case ReplayInput::Kind::Tap:
            if (TakesTap()) TapOnCell(from);
            return;
        case ReplayInput::Kind::Skill: OnSkill(in.skill); return;
        case ReplayInput::Kind::Press: return;
    }
}
