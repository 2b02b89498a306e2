/*
 * Feeds a day's recorded inputs to the board in order. Play finds or adds the component and resets
 * its progress; Update then applies the next input once its step has come and Ready accepts it,
 * clicking a control for a press and handing other kinds to the board. Progress lives in m_next
 * and m_result, and once the result leaves Playing, Update does nothing until Play is called
 * again.
 */
#include "game/board/ReplayPlayback.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <utility>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "game/board/Game.h"

namespace {
// A fast catch-up's frame: long enough to be quick, short enough for the fixed steps to keep up.
constexpr float kCatchUpStep = 0.05f;

// Pads to 16 digits, so 255 becomes 00000000000000ff and two digests line up in the message.
std::string Hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}
}  // namespace

bool ReplayPressable(const eng::Button& b) {
    static constexpr std::pair<std::string_view, std::string_view> kDayControls[] = {
        {"Game", "OnSetting"},
        {"UISetting", "Close"},
        {"UISetting", "OnExitCurGame"},
        {"UISetting", "OnExitCurGameSure"},
        {"UILevelResult", "OnCallback"},
        {"UILevelResult", "OnShowTurntable"},
        {"UILevelResult", "OnTurn"},
        {"UILevelResult", "OnRestoreLifeOk"},
        {"UILevelResult", "OnRestoreLifeRefuse"},
        {"HouseAdvert", "OnClose"},
    };
    // Target and operation must both match: "OnClose" counts on HouseAdvert but not on another
    // target.
    for (const auto& [target, op] : kDayControls)
        if (b.Target == target && b.Operation == op) return true;
    return false;
}

std::string ReplayNodePath(const eng::Node& n) {
    std::string path;
    // Climbs from the node and puts each parent's name in front; the root has no parent, so its
    // name is left out.
    for (const eng::Node* p = &n; p && p->Parent(); p = p->Parent()) path = path.empty() ? p->Name() : p->Name() + "/" + path;
    return path;
}

ReplayPlayback& ReplayPlayback::Play(Game& board, std::shared_ptr<const DayReplay> log, bool fast) {
    ReplayPlayback* p = board.GetNode().Get<ReplayPlayback>();
    if (!p) p = &board.GetNode().Add<ReplayPlayback>();
    p->Log = std::move(log);
    p->m_next = 0;
    p->m_result = Result::Playing;
    p->m_diffStep = -1;
    p->m_why.clear();
    if (fast) {
        const eng::Handle<ReplayPlayback> h(p);
        // If the component is destroyed, the handle is empty and the condition turns false, which
        // ends the catch-up.
        board.GetWorld().SetCatchUp([h] { return h.Get() && !h.Get()->Settled(); }, kCatchUpStep);
    }
    return *p;
}

Game* ReplayPlayback::Board() const { return GetNode().Get<Game>(); }

bool ReplayPlayback::Settled() const {
    // A differing playback applies nothing more, so there is no rest to wait for.
    if (m_result == Result::Differs) return true;
    if (m_result != Result::Done) return false;
    const Game* g = Board();
    if (!g || g->CurGameStatus == Game::GameStatus::Over) return true;
    const ReplayInput probe{.kind = ReplayInput::Kind::Skill};
    return g->TakesReplayInput(probe);  // open to moves and the last one settled
}

bool ReplayPlayback::Ready(Game& g, const ReplayInput& in, std::string& why) const {
    if (in.kind == ReplayInput::Kind::Press) {
        eng::Node* n = GetWorld().Find(in.path);
        eng::Button* b = n ? n->Get<eng::Button>() : nullptr;
        if (!b || !b->IsActiveAndEnabled() || !b->Interactable) {
            why = "no pressable control at " + in.path;
            return false;
        }
        if (!ReplayPressable(*b)) {
            why = "the control at " + in.path + " is not one a day's replay presses";
            return false;
        }
    } else if (!g.TakesReplayInput(in)) {
        why = "the board does not take the input";
        return false;
    }
    // A recorded state of 0 skips the comparison, so such an input depends on the checks above
    // alone.
    if (in.state && g.RulesDigest() != in.state) {
        why = "the board's state " + Hex(g.RulesDigest()) + " is not the recorded " + Hex(in.state);
        return false;
    }
    return true;
}

void ReplayPlayback::Differ(int64_t step, std::string why) {
    m_result = Result::Differs;
    m_diffStep = step;
    m_why = std::move(why);
    eng::Log::Error("ReplayPlayback error:step " + std::to_string(step) + ": " + m_why);
}

void ReplayPlayback::Update() {
    Game* g = Board();
    if (!g || !Log || m_result != Result::Playing) return;
    const float fixed = GetWorld().GetTime().fixedDeltaTime > 0 ? GetWorld().GetTime().fixedDeltaTime : 0.02f;
    // Several inputs can go in during one update, as long as each is due and the board is ready
    // for it.
    while (m_next < Log->inputs.size()) {
        const ReplayInput& in = Log->inputs[m_next];
        const int64_t step = g->ReplayStep();
        if (step < in.step) return;
        std::string why;
        if (!Ready(*g, in, why)) {
            // Lateness is counted in logic steps and turned into seconds: at 0.02 s a step, the
            // default 30 s allows 1500 steps, and step 1501 differs. Until then the input is tried
            // again on the next update.
            if (double(step - in.step) * fixed > double(MaxWait)) Differ(in.step, why);
            return;
        }
        // Advanced before the input is applied, since a press can end the day and leave the loop
        // early.
        ++m_next;
        if (in.kind == ReplayInput::Kind::Press) {
            if (eng::Button* b = GetWorld().Find(in.path)->Get<eng::Button>()) b->Click();
        } else {
            g->ApplyReplayInput(in);
        }
        g = Board();  // a press may have ended the day (and its board)
        if (!g) return;
    }
    m_result = Result::Done;
}
