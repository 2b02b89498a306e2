/*
 * Plays a recorded day again in a headless game and judges whether it goes and ends as recorded.
 * The constructor boots the game on a temporary data folder; if that fails, m_ok stays unset and
 * Verify reports m_error. Verify has StartReplayDay open the board and hand the log to a
 * ReplayPlayback, steps the world until playback stops, then waits for the day's end and compares
 * it through CompareReplayEnd. VerifyFile and VerifyText parse their input and pass it to Verify.
 */
#include "game/driver/ReplayVerifier.h"

#include <cmath>
#include <ostream>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/app/TempDataDir.h"
#include "game/board/Game.h"
#include "game/board/ReplayPlayback.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/driver/ScriptRunner.h"
#include "game/run/GameController.h"
#include "game/run/ReplayRecorder.h"
#include "game/run/UserInfo.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {
constexpr float kEndWaitSeconds = 60;   // after the last input, for the day's end to come
constexpr float kStartWaitSeconds = 30;  // for the board to open

std::string Short(const std::string& digest) { return digest.substr(0, 12); }

std::string InstalledVersion() {
    // A non-empty persistent version wins over the streaming one. Without a manager the result is
    // empty, which matches only a replay whose own version is empty.
    const VersionManager* v = VersionManager::Instance;
    if (!v) return "";
    return v->versionLocalPersistent.empty() ? v->versionLocalStreaming : v->versionLocalPersistent;
}
}  // namespace

Game* StartReplayDay(GameApp& app, const DayReplay& r, std::shared_ptr<const DayReplay>* held, std::string& why) {
    (void)app;
    GameController* gc = GameController::Instance;
    if (!gc) {
        why = "the game has no run controller";
        return nullptr;
    }
    const std::string version = InstalledVersion();
    // Checked before anything is closed or saved, so a refused replay leaves the game as it was.
    // The full digests are compared; only the message shortens them.
    if (r.contentDigest != DataManager::ContentDigest() || r.contentVersion != version) {
        why = "the replay was played with content " + r.contentVersion + " (tables " + Short(r.contentDigest) +
              "), this game has content " + version + " (tables " + Short(DataManager::ContentDigest()) + ")";
        return nullptr;
    }
    // What the last run left open goes, as before any fresh run.
    UIManager::DestroyUI(UIType::UIResult);
    UIManager::DestroyUI(UIType::UILevelResult);
    UIManager::DestroyUI(UIType::UIStart);
    UIManager::CloseAllPopupUI();
    // The player's talents as they were; the guide would only take the first touch.
    const int talents = DataManager::GetTalentCount();
    // Saved before the run starts, so that it begins with these levels. Talents the log doesn't
    // list are set to 0: with five talents and three recorded levels, ids 3 and 4 get 0.
    for (int id = 0; id < talents; ++id)
        UserInfo::SaveTalentLevel(id, size_t(id) < r.talents.size() ? r.talents[size_t(id)] : 0);
    UserInfo::GuideShowed();
    RunBoard* board = gc->StartReplayRun(r);
    Game* g = gc->CurrentGame();
    if (!board || !g) {
        why = "the day's board could not be made";
        return nullptr;
    }
    // A copy under shared ownership, so playback doesn't depend on how long the caller keeps `r`.
    // `held` must be filled before the move below, which leaves `log` empty.
    auto log = std::make_shared<const DayReplay>(r);
    if (held) *held = log;
    ReplayPlayback::Play(*g, std::move(log), false);
    return g;
}

// Lists the fields that differ, such as "score 90, recorded 120, chances left 2, recorded 3"; an
// empty string means they agree. The step of the end is not compared.
std::string CompareReplayEnd(const ReplayEnd& got, const ReplayEnd& recorded) {
    std::string d;
    auto diff = [&d](const char* what, const std::string& a, const std::string& b) {
        if (a == b) return;
        if (!d.empty()) d += ", ";
        d += std::string(what) + " " + a + ", recorded " + b;
    };
    diff("result", got.result, recorded.result);
    diff("score", std::to_string(got.score), std::to_string(recorded.score));
    diff("chances left", std::to_string(got.chancesLeft), std::to_string(recorded.chancesLeft));
    diff("target", std::to_string(got.targetNum) + "/" + std::to_string(got.targetTotal),
         std::to_string(recorded.targetNum) + "/" + std::to_string(recorded.targetTotal));
    return d;
}

struct ReplayVerifier::Impl {
    Options o;
    std::unique_ptr<TempDataDir> data;
    std::unique_ptr<eng::World> world;
    eng::HeadlessPlatform platform;
    std::unique_ptr<GameApp> app;

    void RunUntil(const std::function<bool()>& done, double seconds) {
        // The limit counts game frames, not real time: 30 seconds at a step of 1/60 is 1800
        // frames. `done` is asked before each frame, so none runs if it already holds, and it is
        // not asked again after the last one.
        const long long limit = (long long)std::ceil(seconds / double(o.step));
        for (long long i = 0; i < limit && !done(); ++i) world->Frame(o.step);
    }
};

ReplayVerifier::ReplayVerifier(const Options& o) : m(std::make_unique<Impl>()) {
    m->o = o;
    // Written as a negation so that NaN also falls back to 1/60; `step <= 0` would let it through.
    if (!(m->o.step > 0)) m->o.step = 1.f / 60;
    m->data = std::make_unique<TempDataDir>();
    if (m->data->Path().empty()) {
        m_error = "cannot make a temporary data folder";
        return;
    }
    m->world = std::make_unique<eng::World>();
    m->platform.drawEnabled = false;
    m->world->SetPlatform(&m->platform);
    m->app = std::make_unique<GameApp>(*m->world);
    GameApp::Options boot;
    boot.contentDir = o.contentDir;
    boot.dataDir = m->data->Path();
    if (!m->app->Boot(boot)) {
        m_error = m->app->Error();
        return;
    }
    // A day played from a log is not a day of the player's: it leaves no log of its own.
    ReplayRecorder::SetPaused(true);
    m_ok = true;
}

// The order matters: the app goes before the world it was built on, and the world lets go of the
// platform, a member of Impl, before it is destroyed. The world is null if the constructor stopped
// at the data folder. That folder is released last, along with Impl.
ReplayVerifier::~ReplayVerifier() {
    ReplayRecorder::SetPaused(false);
    m->app.reset();
    if (m->world) m->world->SetPlatform(nullptr);
    m->world.reset();
    GameApp::ResetServices();
}

ReplayCheck ReplayVerifier::VerifyFile(const std::string& path) {
    ReplayCheck c;
    std::string why;
    if (!ReadReplayFile(path, c.replay, why)) {
        c.message = why;  // names the file
        return c;
    }
    // Verify copies the replay into its own result before this assignment replaces `c`, so passing
    // a part of `c` is sound.
    c = Verify(c.replay);
    c.message = path + ": " + c.message;
    return c;
}

ReplayCheck ReplayVerifier::VerifyText(std::string_view text) {
    ReplayCheck c;
    std::string why;
    if (!ParseReplay(text, c.replay, why)) {
        c.message = why;
        return c;
    }
    return Verify(c.replay);
}

ReplayCheck ReplayVerifier::Verify(const DayReplay& r) {
    ReplayCheck c;
    c.replay = r;
    if (!m_ok) {
        c.message = "the game cannot start: " + m_error;
        return c;
    }
    // The code below reads r.end without asking again, so a replay lacking it has to stop here.
    if (!r.end) {
        c.message = "the replay has no closing line: its day was not finished";
        return c;
    }
    std::string why;
    Game* g = StartReplayDay(*m->app, r, nullptr, why);
    if (!g) {
        c.message = why;
        return c;
    }
    // The board is looked up through the handle each time and tested for null, since frames run
    // between uses.
    const eng::Handle<Game> board(g);
    auto playback = [&]() -> ReplayPlayback* { return board.Get() ? board.Get()->GetNode().Get<ReplayPlayback>() : nullptr; };
    std::optional<ReplayEnd> end;
    auto watch = [&] {
        // Keeps the first end seen, so the result survives even if the board is gone by the time
        // it is compared.
        if (!end && board.Get() && board.Get()->ReplayDayEnd()) end = board.Get()->ReplayDayEnd();
    };
    const double last = r.inputs.empty() ? 0 : double(r.inputs.back().step) * double(r.fixedStep);
    // Time to the last input, plus the opening wait, two seconds an input and a minute to spare.
    // With the last input at step 3600 of 1/60 and 40 inputs: 60 + 30 + 80 + 60 = 230 seconds.
    const double playFor = last + kStartWaitSeconds + double(r.inputs.size()) * 2 + 60;
    m->RunUntil([&] {
        watch();
        const ReplayPlayback* p = playback();
        return !p || p->State() != ReplayPlayback::Result::Playing;
    }, playFor);
    // Fetched again after the frames, as the component may have gone; null leads to the wait for
    // the end, not to a difference.
    const ReplayPlayback* p = playback();
    if (p && p->State() == ReplayPlayback::Result::Differs) {
        c.outcome = ReplayCheck::Outcome::Differs;
        c.step = p->DiffStep();
        c.message = "differs at step " + std::to_string(c.step) + " (input " + std::to_string(p->Applied() + 1) + " of " +
                    std::to_string(r.inputs.size()) + "): " + p->Why();
    } else if (p && p->State() == ReplayPlayback::Result::Playing) {
        c.outcome = ReplayCheck::Outcome::Differs;
        // Time ran out with playback still going, so the step named is that of the input it was
        // waiting for, or the recorded end's once all were applied.
        c.step = p->Applied() < r.inputs.size() ? r.inputs[p->Applied()].step : r.end->step;
        c.message = "differs at step " + std::to_string(c.step) + ": the game never took input " +
                    std::to_string(p->Applied() + 1);
    } else {
        m->RunUntil([&] {
            watch();
            return end.has_value();
        }, kEndWaitSeconds);
        // The last frame before the limit is not followed by another check, so an end that came in
        // it is picked up here.
        watch();
        if (!end) {
            c.outcome = ReplayCheck::Outcome::Differs;
            c.step = r.end->step;
            c.message = "differs at step " + std::to_string(c.step) + ": the day did not end (recorded " + r.end->result + ")";
        } else if (const std::string d = CompareReplayEnd(*end, *r.end); !d.empty()) {
            c.outcome = ReplayCheck::Outcome::Differs;
            c.step = end->step;
            c.message = "differs at step " + std::to_string(c.step) + " at the end: " + d;
        } else {
            c.outcome = ReplayCheck::Outcome::Match;
            c.message = "matches: day " + std::to_string(r.day) + ", " + std::to_string(r.inputs.size()) + " inputs, " +
                        r.end->result + ", score " + std::to_string(r.end->score) + ", " +
                        std::to_string(r.end->chancesLeft) + " chances left";
        }
    }
    if (m->o.dump) {
        // A stream without a buffer drops what is written to it; the dump is taken from the return
        // value. It shows the game as playback left it, whether the day matched or differed.
        std::ostream none(nullptr);
        ScriptRunner dumper(*m->world, {}, *m->app, m->o.step, none);
        c.dump = dumper.Dump();
    }
    return c;
}
