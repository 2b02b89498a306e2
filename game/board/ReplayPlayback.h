#pragma once
// Plays a day's move log on the board it sits on: each recorded input goes in on its logic step,
// or later when the board is not yet where the log says it stood (at another frame rate the same
// cascade may end a few steps later); an input the board never reaches the state of, within
// MaxWait game seconds past its step, ends the playback as differing at that step.
// Usage: ReplayPlayback& p = ReplayPlayback::Play(board, log, /*fast=*/false); ... p.Result()
#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/run/DayReplay.h"

class Game;

class ReplayPlayback : public eng::Component {
public:
    enum class Result { Playing, Done, Differs };

    std::shared_ptr<const DayReplay> Log;
    float MaxWait = 30;  // game seconds

    // Starts `log` on `board` (its day must have been laid out from the log's seed and values).
    // With `fast` the world catches up (frames without drawing) until every input is in and the
    // board is at rest: a resumed day shows where it was left.
    static ReplayPlayback& Play(Game& board, std::shared_ptr<const DayReplay> log, bool fast);

    Result State() const { return m_result; }
    size_t Applied() const { return m_next; }
    int64_t DiffStep() const { return m_diffStep; }
    const std::string& Why() const { return m_why; }  // why it differs
    // Every input is in and the board has come to rest (or decided the day).
    bool Settled() const;

    std::string_view TypeName() const override { return "ReplayPlayback"; }
    static void Fields(eng::FieldTable<ReplayPlayback>&) {}

protected:
    void Update() override;

private:
    Game* Board() const;
    bool Ready(Game& g, const ReplayInput& in, std::string& why) const;
    void Differ(int64_t step, std::string why);

    size_t m_next = 0;
    Result m_result = Result::Playing;
    int64_t m_diffStep = -1;
    std::string m_why;
};

namespace eng {
class Button;
}
// Whether a press of this control is one of a day's inputs: the day result's own controls (collect,
// turntable, spin, the restore-life offer), the house advert's close, and the way through the
// settings out of the day. Nothing else is logged, and a log that presses anything else (a link, the
// data reset, an update) differs there instead.
bool ReplayPressable(const eng::Button& b);

// The object path of a node below its world's root ("UILevelResult/ObjSucessed/BtnCollect").
std::string ReplayNodePath(const eng::Node& n);
