#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/scene/Node.h"

namespace eng {

class RoutineScheduler;
class TweenManager;
class Platform;

// Per-frame work that is not a component hook (animation players, input recognisers...).
class FramePass {
public:
    virtual ~FramePass() = default;
    virtual void Tick(World& world) = 0;
};

// The scene tree and its frame loop. One frame, in order:
//   1. clock      game and real delta, time scale, frame count
//   2. input      the platform delivers pointer events (and the input passes run)
//   3. start      Start of components added since the last start phase (also those added by a Start)
//   4. fixed      FixedUpdate per whole fixed step in the accumulator (at most 8 steps a frame)
//   5. update     Update of every started, enabled, active component, in creation order
//   6. routines   routines whose wait is over resume
//   7. animation  tweens, then animation players
//   8. late       LateUpdate, in creation order
//   9. draw       the platform draws the tree
//  10. end        end-of-frame waits resume, deferred destroys run, a requested scene loads
// The same loop runs in the window (real clock) and in tests (RunFrames / RunFor, fixed step).
// Usage: World w; w.RunFrames(10, 1.f / 60);
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world whose frame is running, else the most recently made world still alive (null
    // when none is): never a world that has ended.
    static World* Current();

    Node& SceneRoot() { return *m_sceneRoot; }
    Node& PersistentRoot() { return *m_persistentRoot; }
    Node* CreateNode(std::string name, Node* parent = nullptr);  // under the scene root when null
    Node* Find(std::string_view path) const;                     // searches the scene, then persistent root

    // Frame loop
    void Frame(float realDelta);  // one frame of real time realDelta (game time = realDelta * timeScale)
    void RunFrames(int n, float dt);
    void RunFor(float seconds, float dt = 1.f / 60);
    // Paused, the clock stands still: frames still take input, lay out and draw, but neither game
    // nor real time advances, so timers, tweens, routines' waits and fixed steps hold exactly
    // where they are.
    void SetPaused(bool on) { m_paused = on; }
    // Catching up: while `more` answers true, each frame first runs whole frames of `step` game
    // seconds without input and without drawing (at most `maxFrames` in one frame), then itself.
    // A resumed day replays its moves so, before its board is first drawn. `more` is asked before
    // each such frame; the catch-up ends when it answers false.
    void SetCatchUp(std::function<bool()> more, float step, int maxFrames = 200000);
    bool CatchingUp() const { return bool(m_catchUp); }
    bool Paused() const { return m_paused; }
    Time& GetTime() { return m_time; }
    const Time& GetTime() const { return m_time; }
    void SetPlatform(Platform* p) { m_platform = p; }
    Platform* GetPlatform() const { return m_platform; }

    // Scenes: a builder fills a fresh scene root. LoadScene happens at the end of the frame.
    void RegisterScene(std::string name, std::function<void(World&, Node& root)> builder);
    void LoadScene(const std::string& name);
    void LoadSceneNow(const std::string& name);
    const std::string& CurrentSceneName() const { return m_sceneName; }

    // Template instantiation: while a scope lives, Awake/OnEnable of new components wait; they run
    // in tree order when the outermost scope ends, after fields were set.
    class ConstructionScope {
    public:
        explicit ConstructionScope(World& w);
        ~ConstructionScope();
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;

    private:
        World& m_world;
    };

    RoutineScheduler& Routines() { return *m_routines; }
    TweenManager& Tweens() { return *m_tweens; }
    void AddPass(FramePass* p, bool inputPhase = false);  // animation phase unless inputPhase
    void AddFirstInputPass(FramePass* p);  // an input pass that runs before every other (it may take the frame's input)
    void RemovePass(FramePass* p);

    size_t LiveComponentCount() const;
    int DestroyQueueLength() const { return int(m_destroyQueue.size()); }

    // Shown cameras, and shown layout components (anchors and canvases), in the order they were
    // shown: the drawer reads these instead of searching the tree.
    const std::vector<Component*>& ShownCameras() const { return m_shownCameras; }
    const std::vector<Component*>& ShownLayout() const { return m_shownLayout; }

private:
    friend class Node;
    friend class Component;

    void FrameOnce(float realDelta, bool live);  // live: input and drawing too
    void Register(Component& c);
    void Unregister(Component& c);
    void Activate(Component& c);  // awake (once) + enable, as the activity rules allow
    void Deactivate(Component& c);
    void NodeActivityChanged(Node& n);
    void QueueDestroy(Node& n);
    void QueueDestroy(Component& c);
    void DestroyNodeNow(Node& n);
    void RunStarts();
    void Compact();
    // The per-frame passes, each over its own running list.
    enum : int { kFixedPass, kUpdatePass, kLatePass, kPassCount };
    template <class F>
    void RunPass(int pass, F&& hook);
    void AddRunning(Component& c);
    void RemoveRunning(Component& c);
    void NoHook(Component& c, int pass);  // c's class leaves that hook empty: off its list
    void Shown(Component& c, bool on);

    Time m_time;
    float m_fixedAccumulator = 0;
    bool m_paused = false;
    std::function<bool()> m_catchUp;
    float m_catchUpStep = 0.05f;
    int m_catchUpMaxFrames = 0;
    bool m_inCatchUp = false;
    Platform* m_platform = nullptr;
    std::unique_ptr<Node> m_sceneRoot;
    std::unique_ptr<Node> m_persistentRoot;
    std::vector<Component*> m_components;  // pass order; null entries compacted at frame end
    // Started components whose OnEnable ran, in pass order: what the per-frame passes walk, one
    // list a pass, without the components whose class leaves that pass's hook empty. Entries
    // keep the pass index they were added with; null entries are compacted at frame end.
    struct Running {
        int index;
        Component* c;
    };
    std::vector<Running> m_running[kPassCount];
    struct Cursor {
        int pass;
        size_t* at;
    };
    std::vector<Cursor> m_passCursors;  // the position of each pass under way (passes may nest)
    bool m_runningDirty = false;
    std::vector<Component*> m_shownCameras;
    std::vector<Component*> m_shownLayout;
    std::vector<Handle<Component>> m_pendingStart;
    std::vector<Handle<Component>> m_pendingStartSwap;
    std::vector<Handle<Node>> m_destroyQueue;
    std::vector<Handle<Component>> m_destroyComponentQueue;
    std::vector<Handle<Component>> m_constructed;
    int m_constructionDepth = 0;
    bool m_needsCompact = false;
    std::unique_ptr<RoutineScheduler> m_routines;
    std::unique_ptr<TweenManager> m_tweens;
    std::vector<FramePass*> m_animPasses;
    std::vector<FramePass*> m_inputPasses;
    std::map<std::string, std::function<void(World&, Node&)>> m_scenes;
    std::string m_sceneName;
    std::string m_pendingScene;
};

}  // namespace eng
