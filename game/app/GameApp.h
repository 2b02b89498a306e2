#pragma once
#include <string>
#include <vector>

namespace eng {
class World;
class Node;
}  // namespace eng
class Game;
class DesktopWindow;

// The game's long-lived services and their start-up order, shared by the window and the
// scripted driver. Boot() makes them under the persistent root in this order: timer driver,
// content packages, the content-ready handler that loads the data tables, the version manager
// (it decides which content set is read and announces it, so the tables load first), piece
// pools, sound, run controller, camera, and the screen manager whose main layer holds the boards.
// Usage: GameApp app(world); if (!app.Boot(opts)) { show(app.Error()); } app.StartDay(1);
class GameApp {
public:
    struct Options {
        std::string contentDir;  // shipped files; "" = default
        std::string dataDir;     // writable data; "" = default
        // The backend server; "" = the one GameConfig names, else the embedded backend.
        std::string backendUrl = {};
        // The content server of updates; "" = the one GameConfig names, else none.
        std::string contentServerUrl = {};
        // The command of a process that verifies runs for the embedded backend (the game binary
        // with --verify-worker); none: runs are recorded as the game sends them.
        std::vector<std::string> verifierCommand = {};
    };

    static constexpr const char* SETTINGS_FILE = "settings.db";  // the stored profile, in the data folder

    explicit GameApp(eng::World& world);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // False when the game cannot start: Error() says why (missing content, a faulty table).
    bool Boot(const Options& options);
    const std::string& Error() const { return m_error; }

    // The splash for `delay` seconds, then the cover; the start of the game proper.
    // The start-up picture, then the cover; with a day code the cover's "Play a code" popup plays
    // it at once (a code that names no day of this game stays in the popup with its reason).
    void ShowSplash(float delay, std::string dayCode = {});
    // Opens the story book's cover (UIStart); false (with the manager's error line) without it.
    bool OpenCover();
    // Every class-wide service back to its state before the first start: a relaunch in the same
    // process (after the world and this object are gone) starts as a new process would.
    static void ResetServices();

    // A fresh run whose shown day is `day` (on `sceneId` when > 0); runs no frames.
    Game* StartDay(int day, int sceneId = 0);
    Game* CurrentGame() const;
    eng::Node* Camera() const;
    // The window's keys, focus pause and stored placement; null before Boot.
    DesktopWindow* Desktop() const;

private:
    void OnContentReady(void* data);

    eng::World& m_world;
    std::string m_error;
    struct Services;
    Services* m_s = nullptr;
};
