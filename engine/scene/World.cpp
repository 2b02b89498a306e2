/*
 * Runs a tree of nodes and their components through a fixed frame loop and controls when each
 * lifecycle hook is called. A new component is registered, woken and enabled by Activate, then
 * waits in m_pendingStart until RunStarts calls Start and puts it in the sorted lists that RunPass
 * walks. Removal during a frame only nulls list entries, so positions held by loops under way stay
 * valid; Compact closes the gaps at frame end. Queued destroys and a requested scene load also
 * wait for frame end, after drawing. Hooks may call back into the world at almost any point, which
 * is why flags are set before hooks run and checked again afterwards.
 */
#include "engine/scene/World.h"

#include <algorithm>

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Routine.h"

namespace eng {
namespace {
// Worlds alive, oldest first; worlds may end in any order.
std::vector<World*>& LiveWorlds() {
    // Built on the first call, so even a World that is itself a static object finds the list
    // ready.
    static std::vector<World*> v;
    return v;
}
// FrameOnce saves and restores this, so a frame run from inside another world's frame hands
// Current() back to the outer one.
World* g_framing = nullptr;  // the world whose frame is running
// With a step of 0.02 s, eight steps cover at most 0.16 s of game time in one frame.
constexpr int kMaxFixedSteps = 8;

// Visits a node before its children. The child count is read again on each turn, so children
// appended by f are visited too.
template <class F>
void ForEachNodeDeep(Node& n, F&& f) {
    f(n);
    for (size_t i = 0; i < n.ChildCount(); ++i) ForEachNodeDeep(*n.Child(i), f);
}
}  // namespace

World::World() {
    LiveWorlds().push_back(this);
    m_routines = std::make_unique<RoutineScheduler>(*this);
    m_tweens = std::make_unique<TweenManager>(*this);
    m_sceneRoot.reset(new Node(*this, "Scene", nullptr));
    m_persistentRoot.reset(new Node(*this, "DontDestroyOnLoad", nullptr));
}

World::~World() {
    // Run destruction hooks while the world is still whole.
    for (Node* root : {m_sceneRoot.get(), m_persistentRoot.get()}) {
        while (root->ChildCount() > 0) DestroyNodeNow(*root->Child(root->ChildCount() - 1));
    }
    // Both managers must outlive the loop above, because DestroyNodeNow stops routines and kills
    // tweens through them.
    m_tweens.reset();
    m_routines.reset();
    m_sceneRoot.reset();
    m_persistentRoot.reset();
    auto& live = LiveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (g_framing == this) g_framing = nullptr;
}

World* World::Current() {
    if (g_framing) return g_framing;
    auto& live = LiveWorlds();
    return live.empty() ? nullptr : live.back();
}

Node* World::CreateNode(std::string name, Node* parent) {
    return (parent ? parent : m_sceneRoot.get())->AddChild(std::move(name));
}

Node* World::Find(std::string_view path) const {
    if (Node* n = m_sceneRoot->Find(path)) return n;
    return m_persistentRoot->Find(path);
}

// Appending makes m_worldIndex follow creation order, which is the order the passes run in. Inside
// a construction scope the component is only noted, and the scope's end activates it.
void World::Register(Component& c) {
    c.m_worldIndex = int(m_components.size());
    m_components.push_back(&c);
    if (m_constructionDepth > 0) {
        m_constructed.emplace_back(&c);
        return;
    }
    Activate(c);
}

// RemoveRunning comes first because it finds the entries by m_worldIndex, which is reset at the
// end. The slot is nulled rather than erased so that the indices of later components stay right
// until Compact.
void World::Unregister(Component& c) {
    RemoveRunning(c);
    if (c.m_enabledCalled) Shown(c, false);
    if (c.m_worldIndex >= 0 && c.m_worldIndex < int(m_components.size()) && m_components[size_t(c.m_worldIndex)] == &c) {
        m_components[size_t(c.m_worldIndex)] = nullptr;
        m_needsCompact = true;
    }
    c.m_worldIndex = -1;
}

// Inserts c into the list of each pass it has a hook for, keeping the list sorted by index. The
// m_running flag keeps a component from being listed twice.
void World::AddRunning(Component& c) {
    if (c.m_running || c.m_worldIndex < 0) return;
    c.m_running = true;
    for (int pass = 0; pass < kPassCount; ++pass) {
        if (c.m_noHook & (1 << pass)) continue;
        auto& list = m_running[pass];
        const auto it = std::lower_bound(list.begin(), list.end(), c.m_worldIndex,
                                         [](const Running& r, int i) { return r.index < i; });
        // Example: a pass is at position 3 and c goes in at 3. The component now being run moves
        // to 4, so the cursor becomes 4 and the loop goes on with 5; without this it would run
        // that component twice.
        const size_t at = size_t(it - list.begin());
        list.insert(it, Running{c.m_worldIndex, &c});
        // A pass under way keeps its place: what was inserted before it is behind it.
        for (const Cursor& cursor : m_passCursors)
            if (cursor.pass == pass && at <= *cursor.at) ++*cursor.at;
    }
}

namespace {
// Several entries can share an index: a component removed and added again before Compact leaves
// its nulled entry beside the new one. The search therefore walks the run of equal indices until
// it meets c itself.
template <class Running>
void Unlist(std::vector<Running>& list, const Component& c, int index, bool& dirty) {
    auto it = std::lower_bound(list.begin(), list.end(), index, [](const Running& r, int i) { return r.index < i; });
    for (; it != list.end() && it->index == index; ++it)
        if (it->c == &c) {
            it->c = nullptr;
            dirty = true;
            return;
        }
}
}  // namespace

void World::RemoveRunning(Component& c) {
    if (!c.m_running) return;
    c.m_running = false;
    for (int pass = 0; pass < kPassCount; ++pass)
        if (!(c.m_noHook & (1 << pass))) Unlist(m_running[pass], c, c.m_worldIndex, m_runningDirty);
}

// The entry has to be taken off here: once the bit is set, RemoveRunning skips this pass and would
// leave a pointer to c in the list.
void World::NoHook(Component& c, int pass) {
    if (c.m_noHook & (1 << pass)) return;
    c.m_noHook |= uint8_t(1 << pass);
    if (c.m_running) Unlist(m_running[pass], c, c.m_worldIndex, m_runningDirty);
}

// Keeps the drawer's lists in step with the enabled state. The camera flag is tested first, so a
// component with both kinds of flag is listed only as a camera.
void World::Shown(Component& c, bool on) {
    const uint8_t f = c.m_displayFlags;
    if (!f) return;
    auto* list = (f & Component::kDisplayCamera) ? &m_shownCameras
                 : (f & (Component::kDisplayCanvas | Component::kDisplayLayout)) ? &m_shownLayout
                                                                                  : nullptr;
    if (!list) return;
    if (on) {
        list->push_back(&c);
    } else {
        auto it = std::find(list->begin(), list->end(), &c);
        if (it != list->end()) list->erase(it);
    }
}

// The address of i is published as a cursor so that AddRunning can shift it when a hook enables a
// component. The conditions are tested per entry at the moment of the call, since an earlier hook
// in the same pass may have disabled or destroyed a later component.
template <class F>
void World::RunPass(int pass, F&& hook) {
    const auto& list = m_running[pass];
    size_t i = 0;
    m_passCursors.push_back({pass, &i});
    for (; i < list.size(); ++i) {
        Component* c = list[i].c;
        if (c && c->m_started && c->m_enabled && c->m_node->ActiveInHierarchy() && !c->m_destroyed) hook(*c);
    }
    m_passCursors.pop_back();
}

// Can be called repeatedly: m_awoken lets Awake run once, and m_enabledCalled pairs each OnEnable
// with a later Deactivate. Both flags are set before their hooks, so a nested call does not repeat
// them.
void World::Activate(Component& c) {
    if (c.m_destroyed || !c.m_node->ActiveInHierarchy()) return;
    if (!c.m_awoken) {
        c.m_awoken = true;
        c.Awake();
        // Awake may have destroyed the component or hidden its node; OnEnable must not follow
        // then.
        if (c.m_destroyed || !c.m_node->ActiveInHierarchy()) return;
    }
    // A component not yet started waits for RunStarts; one shown again after its Start goes
    // straight back to the running lists. Listing comes before OnEnable so that a hook which
    // disables its own component is undone by Deactivate.
    if (c.m_enabled && !c.m_enabledCalled) {
        c.m_enabledCalled = true;
        Shown(c, true);
        if (!c.m_started)
            m_pendingStart.emplace_back(&c);
        else
            AddRunning(c);
        c.OnEnable();
    }
}

// Does nothing unless OnEnable was due, so hiding a hidden component is harmless. Its routines are
// stopped here and are not resumed by a later Activate.
void World::Deactivate(Component& c) {
    if (!c.m_enabledCalled) return;
    c.m_enabledCalled = false;
    Shown(c, false);
    RemoveRunning(c);
    m_routines->StopAll(c);
    c.OnDisable();
}

void World::NodeActivityChanged(Node& n) {
    const bool on = n.ActiveInHierarchy();
    // Only the subtree whose effective activity changed is visited; nodes inactive by themselves
    // were inactive before and after.
    auto visit = [&](auto& self, Node& x) -> void {
        // n itself is let through even when inactive, because its own switch may be what changed;
        // below it, an inactive node ends the descent.
        if (&x != &n && !x.ActiveSelf()) return;
        for (auto& c : x.m_components) {
            // Components still under construction are in m_constructed, and the end of the scope
            // activates them once their fields are set.
            if (m_constructionDepth > 0 && !c->m_awoken) continue;
            if (on)
                Activate(*c);
            else
                Deactivate(*c);
        }
        for (auto& ch : x.m_children) self(self, *ch);
    };
    visit(visit, n);
}

World::ConstructionScope::ConstructionScope(World& w) : m_world(w) { ++w.m_constructionDepth; }

// Only the outermost scope does the work. The list is swapped out first because a hook may open a
// new scope and add to m_constructed during the loop; handles skip components that have gone
// meanwhile.
World::ConstructionScope::~ConstructionScope() {
    if (--m_world.m_constructionDepth > 0) return;
    std::vector<Handle<Component>> list;
    list.swap(m_world.m_constructed);
    for (auto& h : list)
        if (Component* c = h.Get()) m_world.Activate(*c);
}

// The flag keeps a node from being queued twice. The node stays in the tree, with its hooks
// running, until the end of the frame.
void World::QueueDestroy(Node& n) {
    if (n.m_destroying) return;
    n.m_destroying = true;
    m_destroyQueue.emplace_back(&n);
}

// Repeated requests are accepted here; the frame-end loop skips a component that is gone or
// already marked destroyed.
void World::QueueDestroy(Component& c) { m_destroyComponentQueue.emplace_back(&c); }

// Destroys a subtree at once, whereas QueueDestroy waits for frame end. The two roots are refused,
// as is a node already marked as dying.
void World::DestroyNodeNow(Node& n) {
    if (&n == m_sceneRoot.get() || &n == m_persistentRoot.get() || n.m_dying) return;
    // The whole subtree is marked first: a hook that destroys part of it at once then does nothing,
    // and the object goes with the rest of the subtree.
    ForEachNodeDeep(n, [](Node& x) { x.m_dying = true; });
    n.m_destroying = true;
    Handle<Node> self = n.Self();
    // Hidden hooks, then destruction hooks, over the whole subtree (own components before children).
    // Indexed loops: a hook may add components to the object it runs on.
    ForEachNodeDeep(n, [&](Node& x) {
        for (size_t i = 0; i < x.m_components.size(); ++i) Deactivate(*x.m_components[i]);
    });
    ForEachNodeDeep(n, [&](Node& x) {
        for (size_t i = 0; i < x.m_components.size(); ++i) {
            Component& c = *x.m_components[i];
            if (c.m_destroyed) continue;
            // Marked before OnDestroy so that the hook cannot run twice. Routines are stopped
            // again because an OnDisable hook may have started new ones after Deactivate stopped
            // the old.
            c.m_destroyed = true;
            m_routines->StopAll(c);
            if (c.m_awoken) c.OnDestroy();
        }
        m_tweens->KillTarget(&x, false);
    });
    Node* target = self.Get();  // a hook may have destroyed it already
    if (!target || !target->m_parent) return;
    auto& s = target->m_parent->m_children;
    auto it = std::find_if(s.begin(), s.end(), [&](auto& p) { return p.get() == target; });
    if (it == s.end()) return;
    // Ownership is moved out before the entry is erased, so the sibling list is already consistent
    // when the node's destructor runs.
    std::unique_ptr<Node> owned = std::move(*it);
    s.erase(it);
    owned.reset();
}

// Each round works on a swapped-out batch, so hooks can append to m_pendingStart without
// disturbing the loop. The outer loop repeats until no new entries arrive.
void World::RunStarts() {
    // Components added by a Start hook start in the same phase.
    while (!m_pendingStart.empty()) {
        m_pendingStartSwap.clear();
        m_pendingStartSwap.swap(m_pendingStart);
        for (auto& h : m_pendingStartSwap) {
            Component* c = h.Get();
            // A component shown, hidden and shown again before its first Start is queued twice;
            // m_started lets only the first entry through.
            if (!c || c->m_started || c->m_destroyed) continue;
            if (!c->IsActiveAndEnabled()) {
                continue;  // re-queued by Activate when it is shown again
            }
            // Set before Start so that a hook which toggles its own component goes through the
            // running lists, not back into the start queue.
            c->m_started = true;
            if (c->m_enabledCalled) AddRunning(*c);
            c->Start();
        }
    }
    m_pendingStartSwap.clear();
}

// A step of zero or less falls back to 0.05 s, since catch-up frames must move the clock.
void World::SetCatchUp(std::function<bool()> more, float step, int maxFrames) {
    m_catchUp = std::move(more);
    m_catchUpStep = step > 0 ? step : 0.05f;
    m_catchUpMaxFrames = maxFrames;
}

// m_inCatchUp stops a frame run by a hook during catch-up from beginning a second catch-up.
// m_catchUp is tested on each turn because a frame may clear it, and it is dropped after the loop
// even when the frame limit ended it.
void World::Frame(float realDelta) {
    if (m_catchUp && !m_inCatchUp && !m_paused) {
        m_inCatchUp = true;
        for (int i = 0; i < m_catchUpMaxFrames && m_catchUp; ++i) {
            if (!m_catchUp()) break;
            FrameOnce(m_catchUpStep, false);
        }
        m_catchUp = nullptr;
        m_inCatchUp = false;
    }
    FrameOnce(realDelta, true);
}

void World::FrameOnce(float realDelta, bool live) {
    World* const prevFraming = g_framing;
    g_framing = this;
    // 1. clock
    if (m_paused) realDelta = 0;
    // Example: a real delta of 0.1 s at a time scale of 0.5 gives 0.05 s of game time. A paused
    // frame has zero for both but still raises frameCount.
    m_time.unscaledDeltaTime = realDelta;
    m_time.deltaTime = realDelta * m_time.timeScale;
    m_time.unscaledTime += realDelta;
    m_time.time += m_time.deltaTime;
    ++m_time.frameCount;
    // 2. input
    if (live) {
        if (m_platform) m_platform->PollInput(*this);
        for (size_t i = 0; i < m_inputPasses.size(); ++i)
            if (m_inputPasses[i]) m_inputPasses[i]->Tick(*this);
    }
    // 3. start
    RunStarts();
    // 4. fixed steps
    m_fixedAccumulator += m_time.deltaTime;
    // Example: with a step of 0.02 and 0.05 accumulated, two steps run and 0.01 stays for the next
    // frame. During a step deltaTime reads as the fixed step, and it is put back afterwards for
    // Update.
    int steps = 0;
    const float step = m_time.fixedDeltaTime > 0 ? m_time.fixedDeltaTime : 0.02f;
    const float frameDelta = m_time.deltaTime;
    while (m_fixedAccumulator >= step && steps < kMaxFixedSteps) {
        m_fixedAccumulator -= step;
        ++steps;
        m_time.inFixedStep = true;
        m_time.deltaTime = step;
        m_time.fixedTime += step;
        ++m_time.fixedStepCount;
        RunPass(kFixedPass, [](Component& c) { c.FixedUpdate(); });
        m_time.inFixedStep = false;
        m_time.deltaTime = frameDelta;
    }
    if (steps == kMaxFixedSteps) m_fixedAccumulator = 0;  // too far behind: drop the backlog
    // 5. update
    RunPass(kUpdatePass, [](Component& c) { c.Update(); });
    // 6. routines
    m_routines->Tick();
    // 7. tweens and animation players
    m_tweens->Tick();
    for (size_t i = 0; i < m_animPasses.size(); ++i)
        if (m_animPasses[i]) m_animPasses[i]->Tick(*this);
    // 8. late
    RunPass(kLatePass, [](Component& c) { c.LateUpdate(); });
    // 9. draw
    if (m_platform && live) m_platform->Draw(*this);
    // 10. end of frame
    m_routines->EndOfFrame();
    // Indexed because an OnDisable or OnDestroy hook may queue further components, which are then
    // handled in this same loop.
    for (size_t i = 0; i < m_destroyComponentQueue.size(); ++i) {
        Component* c = m_destroyComponentQueue[i].Get();
        if (!c || c->m_destroyed) continue;
        Node& owner = *c->m_node;
        Deactivate(*c);
        c->m_destroyed = true;
        m_routines->StopAll(*c);
        if (c->m_awoken) c->OnDestroy();
        auto& v = owner.m_components;
        // Looked up only after the hook has run, as OnDestroy may have changed the node's
        // component list.
        auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == c; });
        if (it != v.end()) v.erase(it);
    }
    m_destroyComponentQueue.clear();
    for (size_t i = 0; i < m_destroyQueue.size(); ++i)
        if (Node* n = m_destroyQueue[i].Get()) DestroyNodeNow(*n);
    m_destroyQueue.clear();
    if (!m_pendingScene.empty()) {
        // The request is emptied before loading, so a LoadScene made by the builder is kept for
        // the end of the next frame.
        std::string name;
        name.swap(m_pendingScene);
        LoadSceneNow(name);
    }
    // Not inside a pass of an outer frame (a handler that runs frames): its places must hold.
    if ((m_needsCompact || m_runningDirty) && m_passCursors.empty()) Compact();
    m_animPasses.erase(std::remove(m_animPasses.begin(), m_animPasses.end(), nullptr), m_animPasses.end());
    m_inputPasses.erase(std::remove(m_inputPasses.begin(), m_inputPasses.end(), nullptr), m_inputPasses.end());
    g_framing = prevFraming;
}

// Example: slots A, null, C become A, C, and C's index drops from 2 to 1. The relative order is
// kept, so the running lists stay sorted for the binary searches once they take the new indices.
void World::Compact() {
    size_t w = 0;
    for (size_t r = 0; r < m_components.size(); ++r) {
        if (!m_components[r]) continue;
        m_components[w] = m_components[r];
        m_components[w]->m_worldIndex = int(w);
        ++w;
    }
    m_components.resize(w);
    m_needsCompact = false;
    // The running lists keep their order; their entries take the new indices.
    for (auto& list : m_running) {
        w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r].c) continue;
            list[w] = {list[r].c->m_worldIndex, list[r].c};
            ++w;
        }
        list.resize(w);
    }
    m_runningDirty = false;
}

void World::RunFrames(int n, float dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
}

void World::RunFor(float seconds, float dt) {
    // Counts whole frames so that float drift never adds or drops one.
    const int n = int(seconds / dt + 0.5f);
    RunFrames(n, dt);
}

void World::RegisterScene(std::string name, std::function<void(World&, Node&)> builder) {
    m_scenes[std::move(name)] = std::move(builder);
}

// Only records the name; a second request in the same frame replaces the first.
void World::LoadScene(const std::string& name) { m_pendingScene = name; }

// The name is looked up first, so an unknown one leaves the present scene untouched. Nodes under
// the persistent root survive the change, and the builder already sees the new scene name.
void World::LoadSceneNow(const std::string& name) {
    auto it = m_scenes.find(name);
    if (it == m_scenes.end()) {
        Log::Error("World LoadScene error: no scene " + name);
        return;
    }
    while (m_sceneRoot->ChildCount() > 0) DestroyNodeNow(*m_sceneRoot->Child(m_sceneRoot->ChildCount() - 1));
    m_sceneName = name;
    it->second(*this, *m_sceneRoot);
}

void World::AddPass(FramePass* p, bool inputPhase) { (inputPhase ? m_inputPasses : m_animPasses).push_back(p); }

void World::AddFirstInputPass(FramePass* p) { m_inputPasses.insert(m_inputPasses.begin(), p); }

// Entries are nulled, not erased, so a pass may remove itself or another from within Tick;
// FrameOnce drops the nulls at its end.
void World::RemovePass(FramePass* p) {
    for (auto* v : {&m_animPasses, &m_inputPasses})
        for (auto& x : *v)
            if (x == p) x = nullptr;
}

// Slots of unregistered components stay null until Compact, so the vector's size would count too
// many.
size_t World::LiveComponentCount() const {
    return size_t(std::count_if(m_components.begin(), m_components.end(), [](Component* c) { return c != nullptr; }));
}

}  // namespace eng
