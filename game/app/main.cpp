// The game binary: the game in a window, or headless with the scripted driver.
//   brambleway [--content DIR] [--data-dir DIR] [--backend URL] [--content-server URL]
//   brambleway --headless [--script FILE|-] [--step SECONDS] [--frames N] [--screenshot FILE]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/WebLink.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/platform/sdl/SdlAudio.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Renderer.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "game/app/DesktopWindow.h"
#include "game/app/FirstFrameClock.h"
#include "game/app/Gallery.h"
#include "game/app/GameApp.h"
#include "game/app/ReplayViewer.h"
#include "game/app/TempDataDir.h"
#include "game/common/AssetPackManager.h"
#include "game/common/DayCode.h"
#include "game/common/SoundManager.h"
#include "game/run/ReplayRecorder.h"
#include "game/driver/DriverQuery.h"
#include "game/driver/DriverScript.h"
#include "game/driver/ReplayVerifier.h"
#include "game/driver/RunVerifier.h"
#include "game/driver/ScriptRunner.h"
#include "game/screens/UIRank.h"
#include "game/screens/UIResult.h"

extern char** environ;
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "engine/platform/web/WebPage.h"
#endif

namespace {

const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();

// A headless frame is at least this long: shorter steps only make a script run for ever.
constexpr double kMinStep = 0.0001;
#ifndef __EMSCRIPTEN__
// The most frames one `wait` may ask for (the same cap as the `frames` command).
constexpr long long kMaxWaitFrames = 10000000;
#endif

struct Args {
    bool headless = false;
    std::string script;
    float step = 1.f / 60;
    long long frames = -1;
    std::string screenshot;
    std::string content, dataDir, backend, contentServer;
    std::string dayCode;  // the day a code names, played as a one-day challenge
    bool gallery = false;  // the widget gallery instead of the game
    std::string replay;    // a day's move log to play
    bool verify = false;   // with replay: check it headless, exit 0 / 1 / 2
    bool verifyWorker = false;  // the embedded backend's run verifier (RunVerifier.h)
};

#ifndef __EMSCRIPTEN__
// The embedded backend plays a run again in a process of its own: this binary as its verifier.
// A page starts no processes: its backend records runs without playing them again.
std::vector<std::string> VerifierCommand(const Args& a) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::vector<std::string> cmd{std::string(exe, size_t(n)), "--verify-worker"};
    if (!a.content.empty()) cmd.insert(cmd.end(), {"--content", a.content});
    return cmd;
}
#endif

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "brambleway: %s\n"
                 "usage: brambleway [--content DIR] [--data-dir DIR] [--backend URL] [--content-server URL] [--gallery]\n"
                 "                  [--day-code CODE]\n"
                 "       brambleway --headless [--script FILE|-] [--step SECONDS] [--frames N] [--screenshot FILE]\n"
                 "       brambleway [--headless] --replay FILE [--verify] [--step SECONDS]\n"
                 "                  [--content DIR] [--data-dir DIR] [--backend URL] [--content-server URL]\n",
                 why.c_str());
    return 2;
}

bool ParseArgs(int argc, char** argv, Args& a, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                err = k + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (k == "--headless") {
            a.headless = true;
        } else if (k == "--gallery") {
            a.gallery = true;
        } else if (k == "--script") {
            if (!value(a.script)) return false;
        } else if (k == "--replay") {
            if (!value(a.replay)) return false;
        } else if (k == "--verify") {
            a.verify = true;
        } else if (k == "--verify-worker") {
            a.verifyWorker = true;
        } else if (k == "--content") {
            if (!value(a.content)) return false;
        } else if (k == "--data-dir") {
            if (!value(a.dataDir)) return false;
        } else if (k == "--backend" || k == "--content-server") {
            std::string& url = k == "--backend" ? a.backend : a.contentServer;
            if (!value(url)) return false;
            if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
                err = k + " needs an http:// or https:// address";
                return false;
            }
        } else if (k == "--day-code") {
            if (!value(a.dayCode)) return false;
            // What the code itself says wrong is refused here; what the content says, once it is loaded.
            const DayCode::Parsed read = DayCode::Parse(a.dayCode);
            if (!read.code) {
                err = "--day-code " + a.dayCode + ": " + read.reason;
                return false;
            }
        } else if (k == "--screenshot") {
            if (!value(a.screenshot)) return false;
        } else if (k == "--step") {
            if (!value(v)) return false;
            double step = 0;
            if (!ParseDriverDecimal(v, step) || !(step >= kMinStep && step <= 1)) {
                err = "--step needs seconds from 0.0001 to 1";
                return false;
            }
            a.step = float(step);
        } else if (k == "--frames") {
            if (!value(v)) return false;
            if (!ParseDriverInteger(v, a.frames, 0, std::numeric_limits<long long>::max())) {
                err = "--frames needs a count from 0 to 9223372036854775807";
                return false;
            }
        } else {
            err = "unknown option " + k;
            return false;
        }
    }
    if (!a.script.empty() && !a.headless) {
        err = "--script needs --headless";
        return false;
    }
    if (a.verify && a.replay.empty()) {
        err = "--verify needs --replay FILE";
        return false;
    }
    if (!a.replay.empty() && !a.script.empty()) {
        err = "--replay and --script cannot be used together";
        return false;
    }
    return true;
}

#ifndef __EMSCRIPTEN__
// A wait longer than the frame cap at this step is refused before anything runs.
bool CheckWaits(const std::vector<DriverCommand>& commands, float step, std::string& err) {
    for (const DriverCommand& c : commands) {
        if (c.kind != DriverCommand::Kind::Wait) continue;
        if (double(c.seconds) / double(step) > double(kMaxWaitFrames)) {
            char what[96];
            std::snprintf(what, sizeof what, "wait %g at --step %g", double(c.seconds), double(step));
            err = "line " + std::to_string(c.line) + ": " + what + " runs more than " + std::to_string(kMaxWaitFrames) + " frames";
            return false;
        }
    }
    return true;
}
#endif

// Calls Poll once a frame until it returns true, then removes its object.
class UntilDone : public eng::Component {
public:
    std::function<bool()> Poll;
    std::string_view TypeName() const override { return "UntilDone"; }

protected:
    void Update() override {
        if (!Poll || Poll()) GetNode().Destroy();
    }
};

// Shows why the game cannot start, in the window, until it is closed.
void ShowStartError(eng::World& world, const std::string& message) {
    eng::Node* n = world.CreateNode("StartError");
    n->SetSize({960, 1200});
    auto& l = n->Add<eng::Label>();
    l.Text = "Brambleway cannot start:\n\n" + message;
    l.FontSize = 40;
    l.TextColor = {0.45f, 0.1f, 0.1f, 1};
    l.Wrap = true;
}

constexpr float kSplashSeconds = 3;

// The browser runs neither the driver nor a desktop window: it has RunInPage below.
#ifndef __EMSCRIPTEN__
int RunLaunch(const Args& a, const std::string& dataDir, const std::vector<DriverCommand>& commands, bool scripted,
              const std::string& screenshot, const std::string& dayCode);

int RunHeadless(const Args& a) {
    eng::Log::SetQuiet(!a.script.empty());  // a script's standard output is its dumps
    std::vector<DriverCommand> commands;
    if (!a.script.empty()) {
        std::ifstream file;
        std::istream* in = &std::cin;
        const std::string name = a.script == "-" ? "standard input" : "script " + a.script;
        if (a.script != "-") {
            file.open(a.script, std::ios::binary);
            in = &file;
        }
        // A folder opens like a file here but reads as an empty script: say so instead of running nothing.
        struct stat st {};
        const bool stdinScript = a.script == "-";
        if ((!stdinScript && !file) || (stdinScript ? fstat(STDIN_FILENO, &st) : stat(a.script.c_str(), &st)) != 0) {
            std::fprintf(stderr, "brambleway: cannot read %s\n", name.c_str());
            return 2;
        }
        if (S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "brambleway: %s is a folder, not a script\n", name.c_str());
            return 2;
        }
        std::string err;
        auto parsed = ParseDriverScript(*in, err);
        if (!parsed || !CheckWaits(*parsed, a.step, err)) {
            std::fprintf(stderr, "brambleway: %s\n", err.c_str());
            return 2;
        }
        commands = std::move(*parsed);
    }
    // A script run never touches the player's own data: without --data-dir it gets a fresh folder.
    std::unique_ptr<TempDataDir> temp;
    std::string dataDir = a.dataDir;
    if (dataDir.empty() && !a.script.empty()) {
        temp = std::make_unique<TempDataDir>();
        if (temp->Path().empty()) {
            std::fprintf(stderr, "brambleway: cannot make a temporary data folder\n");
            return 1;
        }
        dataDir = temp->Path();
    }
    // The run's output is its dumps, but why content failed to load must not stay silent: the
    // first error of the content packages goes to standard error too.
    bool packageErrorShown = false;
    struct HookReset {
        ~HookReset() { eng::Log::SetErrorHook(nullptr); }
    } hookReset;
    if (!a.script.empty())
        eng::Log::SetErrorHook([&packageErrorShown](std::string_view line) {
            if (packageErrorShown || !(line.rfind("Package", 0) == 0 || line.rfind("AssetPackManager", 0) == 0)) return;
            packageErrorShown = true;
            std::fprintf(stderr, "brambleway: %.*s\n", int(line.size()), line.data());
        });

    // A script runs in launches: `restart` ends one as a quit would and starts the next on the
    // same data folder. A launch whose commands start no day opens at the cover, as the window does.
    const bool scripted = !commands.empty();
    std::vector<std::vector<DriverCommand>> launches(1);
    for (DriverCommand& c : commands) {
        if (c.kind == DriverCommand::Kind::Restart)
            launches.emplace_back();
        else
            launches.back().push_back(std::move(c));
    }
    int rc = 0;
    for (size_t l = 0; l < launches.size() && rc == 0; ++l) {
        const bool last = l + 1 == launches.size();
        if (l > 0) GameApp::ResetServices();
        rc = RunLaunch(a, dataDir, launches[l], scripted, last ? a.screenshot : std::string(),
                       l == 0 ? a.dayCode : std::string());
    }
    return rc;
}

int RunLaunch(const Args& a, const std::string& dataDir, const std::vector<DriverCommand>& commands, bool scripted,
              const std::string& screenshot, const std::string& dayCode) {
    eng::World world;
    std::unique_ptr<eng::SoftwarePlatform> soft;
    eng::HeadlessPlatform plain;
    ScriptRunner::Injector inject;
    if (!screenshot.empty()) {
        soft = std::make_unique<eng::SoftwarePlatform>(eng::Vec2{540, 1170});
        world.SetPlatform(soft.get());
        inject.pointer = [&](const eng::PointerEvent& e) { soft->Inject(e); };
        inject.key = [&](const eng::KeyEvent& e) { soft->InjectKey(e); };
        inject.window = [&](const eng::WindowEvent& e) { soft->InjectWindow(e); };
        inject.resize = [](int, int) { return false; };  // the screenshot keeps its frame
        inject.text = [&](const eng::TextEvent& e) { soft->InjectText(e); };
    } else {
        plain.drawEnabled = false;  // nothing is shown or saved: frames only lay the screen out
        world.SetPlatform(&plain);
        inject.pointer = [&](const eng::PointerEvent& e) { plain.Inject(e); };
        inject.key = [&](const eng::KeyEvent& e) { plain.InjectKey(e); };
        inject.window = [&](const eng::WindowEvent& e) { plain.InjectWindow(e); };
        inject.resize = [&](int w, int h) {
            plain.Null().SetScreenSize({float(w), float(h)});
            return true;
        };
        inject.text = [&](const eng::TextEvent& e) { plain.InjectText(e); };
    }
    GameApp app(world);
    GameApp::Options o;
    o.contentDir = a.content;
    o.dataDir = dataDir;
    o.backendUrl = a.backend;
    o.contentServerUrl = a.contentServer;
    o.verifierCommand = VerifierCommand(a);
    if (!app.Boot(o)) {
        std::fprintf(stderr, "brambleway: %s\n", app.Error().c_str());
        world.SetPlatform(nullptr);
        return 1;
    }
    // No browser is started without a window.
    eng::WebLink::SetOpener([](const std::string&) { return true; });
    // The story page's screenshot comes from the offscreen frame: the one --screenshot writes, or
    // one drawn for it at the same size. Nothing is handed to the system.
    UIResult::ShareHooks share;
    share.capture = [&world, &soft](const std::string& path) {
        if (soft) return soft->SaveScreenshot(path);
        eng::SoftwarePlatform offscreen(eng::Vec2{540, 1170});
        eng::Renderer* renderer = offscreen.Ok() ? offscreen.GetRenderer() : nullptr;
        if (!renderer) return false;
        // The pictures come from the content packages, as for the window's renderer.
        renderer->SetTextureProvider(AssetPackManager::TextureProvider());
        offscreen.Draw(world);
        return offscreen.SaveScreenshot(path);
    };
    UIResult::SetShareHooks(share);
    int rc = 0;
    ScriptRunner runner(world, inject, app, a.step, std::cout);
    if (!dayCode.empty()) {
        // The challenge opens before the script acts, as a `code` command would open it.
        DriverCommand play;
        play.kind = DriverCommand::Kind::Code;
        play.text = dayCode;
        if (!runner.RunOne(play)) {
            std::fprintf(stderr, "brambleway: %s\n", runner.Error().c_str());
            rc = 1;
        }
    }
    if (rc != 0) {
        // A code that names no day of this content: nothing more runs.
    } else if (scripted) {
        bool startsADay = !dayCode.empty();
        for (const DriverCommand& c : commands)
            startsADay |= c.kind == DriverCommand::Kind::Day || c.kind == DriverCommand::Kind::Code ||
                          c.kind == DriverCommand::Kind::Replay;
        if (!startsADay) {
            app.OpenCover();
            world.Frame(a.step);  // the cover has started (and taken its place above its layer) before the script acts
        }
        if (!runner.Run(commands)) {
            std::fprintf(stderr, "brambleway: %s\n", runner.Error().c_str());
            rc = 1;
        }
    } else if (!dayCode.empty()) {
        const long long frames = a.frames >= 0 ? a.frames : 600;
        for (long long i = 0; i < frames; ++i) world.Frame(a.step);
    } else {
        a.gallery ? (void)Gallery::Show(world.SceneRoot()) : app.ShowSplash(kSplashSeconds);
        const long long frames = a.frames >= 0 ? a.frames : 600;
        for (long long i = 0; i < frames; ++i) world.Frame(a.step);
    }
    if (soft && !soft->SaveScreenshot(screenshot)) {
        std::fprintf(stderr, "brambleway: cannot write %s\n", screenshot.c_str());
        rc = 1;
    }
    world.SetPlatform(nullptr);
    eng::WebLink::SetOpener(nullptr);
    UIResult::SetShareHooks({});
    return rc;
}

// --replay FILE headless (prints the driver's dump at the end) or --verify (0 matches, 1 differs,
// 2 unreadable or refused).
int RunReplayHeadless(const Args& a) {
    eng::Log::SetQuiet(true);
    ReplayVerifier::Options o;
    o.contentDir = a.content;
    o.step = a.step;
    o.dump = !a.verify;
    ReplayVerifier v(o);
    if (!v.Ok()) {
        std::fprintf(stderr, "brambleway: %s\n", v.Error().c_str());
        return 1;
    }
    const ReplayCheck c = v.VerifyFile(a.replay);
    if (!c.dump.empty()) std::printf("%s\n", c.dump.c_str());
    std::fprintf(a.verify && c.outcome == ReplayCheck::Outcome::Match ? stdout : stderr, "brambleway: replay %s\n",
                 c.message.c_str());
    if (!a.verify) return c.outcome == ReplayCheck::Outcome::Unreadable ? 2 : 0;
    return int(c.outcome);
}

// The window plays a day's replay at real speed; why it cannot is shown in the window.
bool WatchReplay(eng::World& world, GameApp& app, const std::string& file) {
    DayReplay r;
    std::string why;
    Game* board = nullptr;
    if (ReadReplayFile(file, r, why)) {
        ReplayRecorder::SetPaused(true);  // watching a day is not playing one
        board = StartReplayDay(app, r, nullptr, why);
    }
    if (!board) {
        std::fprintf(stderr, "brambleway: replay %s\n", why.c_str());
        ShowStartError(world, "replay " + why);
        return false;
    }
    ReplayViewer::Create(world, *board);
    return true;
}

// A day's replay in a window of its own (its own process and data folder), as --replay plays it.
bool PlayReplayWindow(const Args& a, const std::string& file) {
    std::vector<std::string> cmd = VerifierCommand(a);
    if (cmd.empty()) return false;
    cmd[1] = "--replay";
    cmd.insert(cmd.begin() + 2, file);
    std::vector<char*> argv;
    for (auto& s : cmd) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

int RunWindowed(const Args& a) {
    eng::Random::Seed(std::random_device{}());  // a new board every game; scripts seed themselves
    eng::World world;
    eng::SdlPlatform platform;
    // The window first; its renderer (the GL driver starting, the slowest step) is made once the
    // start has built the first screen, whose pictures are decoded beside it.
    if (!platform.OpenWindow("Brambleway")) return 1;
    // The sound card opens beside the start (that alone can take a tenth of a second) instead of
    // before it; until it is there sounds go to the null device, then the music moves over.
    // Both are destroyed before the window's SDL.
    std::unique_ptr<eng::AudioDevice> audio;
    std::future<std::unique_ptr<eng::AudioDevice>> opening = std::async(std::launch::async, [] { return eng::SdlAudio::Open(); });
    world.SetPlatform(&platform);
    // The story page's screenshot is the window's last frame; the page says where it was saved
    // and the picture goes on the clipboard (the share text where it cannot). It is not opened in
    // a viewer: that took the focus, and the player's next click on the page only brought it back.
    UIResult::ShareHooks share;
    share.capture = [&platform](const std::string& path) { return platform.SaveScreenshot(path); };
    share.copyPicture = UIResult::SystemCopyPicture;
    share.clipboard = eng::SdlPlatform::SetClipboardText;
    UIResult::SetShareHooks(share);
    // A replay is watched on a data folder of its own: its talents, coins and scores are not the player's.
    std::unique_ptr<TempDataDir> watchFolder;
    if (!a.replay.empty() && a.dataDir.empty()) {
        watchFolder = std::make_unique<TempDataDir>();
        if (watchFolder->Path().empty()) {
            std::fprintf(stderr, "brambleway: cannot make a temporary data folder\n");
            return 1;
        }
    }
    GameApp app(world);
    GameApp::Options o;
    o.contentDir = a.content;
    o.dataDir = watchFolder ? watchFolder->Path() : a.dataDir;
    o.backendUrl = a.backend;
    o.contentServerUrl = a.contentServer;
    o.verifierCommand = VerifierCommand(a);
    UIRank::ReplayPlayer = [a](const std::string& file) { return PlayReplayWindow(a, file); };
    // A start that fails says why in the window until it is closed, then exits with 1.
    const bool booted = app.Boot(o);
    bool replayOk = true;
    if (!booted) {
        std::fprintf(stderr, "brambleway: %s\n", app.Error().c_str());
        ShowStartError(world, app.Error());
    }
    else if (a.gallery)
        Gallery::Show(world.SceneRoot());
    else if (!a.replay.empty())
        replayOk = WatchReplay(world, app, a.replay);
    else
        app.ShowSplash(kSplashSeconds, a.dayCode);
    if (!platform.OpenRenderer()) {
        world.SetPlatform(nullptr);
        return 1;
    }
    // Where the player left the window, and fullscreen if it was, before anything is drawn. After
    // the renderer: making it may make the window anew, which would forget both.
    if (DesktopWindow* d = app.Desktop()) d->ApplyStored();
    world.PersistentRoot().AddChild("FirstFrameClock")->Add<FirstFrameClock>().Since = g_processStart;
    world.PersistentRoot().AddChild("AudioDeviceArrival")->Add<UntilDone>().Poll = [&] {
        if (opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        audio = opening.get();
        eng::AudioDevice::SetCurrent(audio.get());
        SoundManager::OnAudioDeviceChanged();
        return true;
    };
    platform.Run(world);
    if (DesktopWindow* d = app.Desktop()) d->Store();
    eng::AudioDevice::SetCurrent(nullptr);
    world.SetPlatform(nullptr);
    if (!booted) return 1;
    return replayOk ? 0 : 2;
}
#endif

#ifdef __EMSCRIPTEN__
// The game in a browser page. The browser runs the frames (SdlPlatform::Run returns at once), so
// everything they use lives as long as the page. Browsers start a page's sound only after the
// player touched, clicked or typed on it: the sound card opens in the frame after that.
struct PageGame {
    eng::World world;
    eng::SdlPlatform platform;
    std::unique_ptr<GameApp> app;
    std::unique_ptr<eng::AudioDevice> audio;
};
PageGame* g_page = nullptr;

int RunInPage(const Args& a) {
    eng::Random::Seed(std::random_device{}());
    g_page = new PageGame;  // for the page's life
    PageGame& p = *g_page;
    if (!p.platform.OpenWindow("Brambleway")) return 1;
    p.world.SetPlatform(&p.platform);
    UIResult::ShareHooks share;
    share.capture = [](const std::string& path) { return g_page->platform.SaveScreenshot(path); };
    share.openFile = UIResult::SystemOpenFile;  // offered as a download
    UIResult::SetShareHooks(share);
    p.app = std::make_unique<GameApp>(p.world);
    GameApp::Options o;
    o.contentDir = a.content;
    o.dataDir = a.dataDir;
    o.backendUrl = a.backend;
    o.contentServerUrl = a.contentServer;
    const bool booted = p.app->Boot(o);
    if (!booted) {
        std::fprintf(stderr, "brambleway: %s\n", p.app->Error().c_str());
        ShowStartError(p.world, p.app->Error());
    } else {
        p.app->ShowSplash(kSplashSeconds, a.dayCode);
    }
    if (!p.platform.OpenRenderer()) return 1;
    p.world.PersistentRoot().AddChild("FirstFrameClock")->Add<FirstFrameClock>().Since = g_processStart;
    p.world.PersistentRoot().AddChild("AudioDeviceArrival")->Add<UntilDone>().Poll = [] {
        if (!eng::WebPage::UserActivated()) return false;
        g_page->audio = eng::SdlAudio::Open();
        eng::AudioDevice::SetCurrent(g_page->audio.get());
        SoundManager::OnAudioDeviceChanged();
        return true;
    };
    p.platform.Run(p.world);
    return 0;
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// The page's debug hook: one driver command that only reads (dump, cell, where), answered as the
// driver prints it. The page test reads the board through it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bw_driver(const char* line) {
    static std::string out;
    out = g_page && g_page->app ? DriverQuery(g_page->world, *g_page->app, line ? line : "")
                                : std::string(R"({"error":"the game has not started"})");
    return out.c_str();
}
#endif

// Answered before anything else starts, so packaging and man pages can ask a machine without a display.
bool AnswerInfoOption(int argc, char** argv, int& rc) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("brambleway %s\n", BW_VERSION);
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf(
                "brambleway: a story-book puzzle game\n\n"
                "Usage: brambleway [options]\n"
                "       brambleway --headless [--script FILE|-] [options]\n"
                "  --content DIR         the shipped content folder (default: the one installed with the game)\n"
                "  --data-dir DIR        where progress and settings are kept (default $XDG_DATA_HOME/brambleway)\n"
                "  --backend URL         the game backend, http:// or https://\n"
                "  --content-server URL  where content updates are fetched from\n"
                "  --gallery             the widget gallery instead of the game\n"
                "  --day-code CODE       play the day CODE names, on its own (a one-day challenge)\n"
                "  --headless            run without a window\n"
                "  --script FILE         with --headless: play the driver script FILE (- reads standard input)\n"
                "  --step SECONDS        with --headless: game time per frame (default 1/60)\n"
                "  --frames N            with --headless: stop after N frames\n"
                "  --screenshot FILE     with --headless: write the last frame as a PNG\n"
                "  --replay FILE         play a day's replay (in the window, or with --headless print the dump at its end)\n"
                "  --verify              with --replay: check it headless; exit 0 same result, 1 differs, 2 unreadable\n"
                "  --help                this text\n"
                "  --version             the version\n");
        } else {
            continue;
        }
        rc = 0;
        return true;
    }
    return false;
}

int main(int argc, char** argv) {
    if (int rc = 0; AnswerInfoOption(argc, argv, rc)) return rc;
    Args a;
    std::string err;
#ifdef __EMSCRIPTEN__
    // The page's arguments come from its address: one whose code names no day still opens the
    // game, at its cover, and says why.
    if (!ParseArgs(argc, argv, a, err)) {
        std::fprintf(stderr, "brambleway: %s\n", err.c_str());
        std::vector<char*> rest;
        for (int i = 0; i < argc; ++i) {
            if (!std::strcmp(argv[i], "--day-code")) ++i;
            else rest.push_back(argv[i]);
        }
        a = Args{};
        if (!ParseArgs(int(rest.size()), rest.data(), a, err)) return Usage(err);
    }
    return a.headless ? Usage("--headless runs outside the browser") : RunInPage(a);
#else
    if (!ParseArgs(argc, argv, a, err)) return Usage(err);
    if (a.verifyWorker) return ServeRunVerifications(a.content);
    if (!a.replay.empty() && (a.headless || a.verify)) return RunReplayHeadless(a);
    return a.headless ? RunHeadless(a) : RunWindowed(a);
#endif
}
