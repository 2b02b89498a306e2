// The driver's `replay FILE`: a day's move log played on its day, at the script's frame length.
#include <optional>

#include "engine/scene/World.h"
#include "game/board/Game.h"
#include "game/board/ReplayPlayback.h"
#include "game/driver/ReplayVerifier.h"
#include "game/driver/ScriptRunner.h"
#include "game/run/ReplayRecorder.h"

namespace {
constexpr float kMaxEndSeconds = 60;  // after the last input, for the recorded end to come
}

bool ScriptRunner::PlayReplay(const DriverCommand& c) {
    DayReplay r;
    std::string why;
    if (!ReadReplayFile(c.text, r, why)) {
        m_error = "line " + std::to_string(c.line) + ": replay: " + why;
        return false;
    }
    // A day played from a log is not one of the player's: it logs nothing of its own.
    ReplayRecorder::SetPaused(true);
    Game* g = StartReplayDay(m_app, r, nullptr, why);
    if (!g) {
        ReplayRecorder::SetPaused(false);
        m_error = "line " + std::to_string(c.line) + ": replay: " + why;
        return false;
    }
    m_replayFile = c.text;
    const eng::Handle<Game> board(g);
    auto playback = [&]() -> const ReplayPlayback* {
        return board.Get() ? board.Get()->GetNode().Get<ReplayPlayback>() : nullptr;
    };
    const double last = r.inputs.empty() ? 0 : double(r.inputs.back().step) * double(r.fixedStep);
    RunUntil([&] {
        const ReplayPlayback* p = playback();
        return !p || p->State() != ReplayPlayback::Result::Playing;
    }, float(last + 120));
    // Then the day's recorded end (the collect, the run's end), when it has one.
    if (const ReplayPlayback* p = playback(); p && p->State() == ReplayPlayback::Result::Done && r.end)
        RunUntil([&] { return !board.Get() || board.Get()->ReplayDayEnd().has_value(); }, kMaxEndSeconds);
    ReplayRecorder::SetPaused(false);
    return true;
}
