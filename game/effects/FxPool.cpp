/*
 * Keeps ready copies of each effect kind in per-kind free lists, parked under an inactive child
 * node. A content event rebuilds everything through InitPool, which loads the templates, makes and
 * warms the copies, then unloads the package. GetFx takes a copy from a list or makes one, and
 * Recycle puts it back. A generation number, raised at each rebuild and stamped on each copy,
 * tells current copies from outdated ones. Awake has to run first, because the holder node it
 * creates is needed by both InitPool and GetFx.
 */
#include "game/effects/FxPool.h"

#include <algorithm>

#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/render/Collider2D.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/AssetPackManager.h"
#include "game/common/EventManager.h"
#include "game/common/VersionManager.h"
#include "game/effects/ParticleMoveToTarget.h"

namespace {

class PackageFxTemplates : public IFxTemplateSource {
public:
    // Without an asset manager this yields null, which InitPool logs and stores as a missing
    // template.
    std::shared_ptr<const eng::Template> GetTemplate(const std::string& tag, const std::string& name) override {
        AssetPackManager* assets = AssetPackManager::Instance;
        return assets ? assets->GetAsset<eng::Template>(tag, name, ".tmpl") : nullptr;
    }
    void Unload(const std::string& tag) override {
        if (AssetPackManager* assets = AssetPackManager::Instance) assets->Unload(tag, false);
    }
};

// An override set from outside and not owned here; while it is null, TemplateSource falls back to
// the packages.
IFxTemplateSource* g_source = nullptr;

// Indexed by the numeric value of FxType, so the order must match the enum. The names also serve
// as asset names in InitPool.
constexpr std::string_view kTypeNames[FxPool::FX_TYPE_COUNT] = {
    "FxSkillBombEgg",  "FxSkillBearClaw_1", "FxSkillBearClaw_2", "FxSkillBearClaw_3", "FxSkillBearClaw_4",
    "FxUnitDisappear", "FxSkillRabbit",     "FxSkillFrog",       "FxCoin",
};

// Far from anything on a page, so that a warming contact touches only the scratch collider.
constexpr eng::Vec3 kScratchPos{1.0e6f, 1.0e6f, 0};

// Gives an emitter's particle and contact buffers their room now, so that its first flights on a
// board grow nothing. Uses no random numbers: the seeded sequence of the game stays the same.
void WarmEmitter(eng::ParticleEmitter& e, eng::Node& scratch, int n) {
    // A full lifetime on each particle, together with the zero time step below, keeps them alive
    // while the buffers are filled.
    std::vector<eng::Particle> ps(static_cast<size_t>(n));
    for (eng::Particle& p : ps) {
        p.position = kScratchPos;
        p.lifetime = p.remaining = 1;
    }
    for (int round = 0; round < 2; ++round) e.SetParticles(ps);  // both of its swap buffers
    if (e.Collision) {
        // The scratch node takes the tag this emitter collides with, since emitters may differ in
        // it and all share one scratch collider.
        scratch.SetTag(e.CollideWith);
        for (int round = 0; round < 2; ++round) {
            e.SetParticles(ps);
            e.Simulate(0);  // touches the scratch collider: contact buffers, both of them
        }
    }
    e.Stop(true);
}

// Negative burst counts add nothing, so bursts of 3, -1 and 5 total 8.
int BurstTotal(eng::ParticleEmitter& e) {
    int n = 0;
    for (const eng::ParticleBurst& b : e.GetBursts()) n += std::max(0, b.count);
    return n;
}

}  // namespace

std::string_view FxPool::FxTypeName(FxType t) {
    const int i = int(t);
    return i >= 0 && i < FX_TYPE_COUNT ? kTypeNames[i] : std::string_view("?");
}

void FxPool::SetTemplateSource(IFxTemplateSource* source) { g_source = source; }

// The override wins over the packages. The result is null when there is neither an override nor an
// asset manager, and InitPool then builds a pool without templates.
IFxTemplateSource* FxPool::TemplateSource() {
    static PackageFxTemplates packages;
    if (g_source) return g_source;
    return AssetPackManager::Instance ? &packages : nullptr;
}

// The holder is created before InitPool can run, because InitPool dereferences it without a check.
// The latest pool to wake becomes Instance.
void FxPool::Awake() {
    Instance = this;
    eng::Node* holder = GetNode().AddChild("Free");
    holder->SetActive(false);
    m_holder = holder->Self();
    EventManager::AddEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &FxPool::OnContentReady));
    EventManager::AddEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &FxPool::OnContentReady));
    m_listening = true;
    if (VersionManager::IsInited) InitPool(nullptr);  // content was ready before this pool
}

void FxPool::OnDestroy() {
    if (m_listening) {
        EventManager::RemoveEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &FxPool::OnContentReady));
        EventManager::RemoveEventListener(EventName::AssetPackRefreshed,
                                          CommonEvent::Of(this, &FxPool::OnContentReady));
        m_listening = false;
    }
    // Instance is cleared only while it still points here, so a newer pool that has replaced this
    // one stays reachable.
    if (Instance == this) Instance = nullptr;
}

// Raising the generation is what makes Recycle destroy the copies still in use, while those in the
// free lists are destroyed here at once. Handles whose node is already gone are skipped.
void FxPool::ClearPool() {
    // Copies out on a board belong to the old templates: they are destroyed when given back.
    ++m_generation;
    for (auto& list : m_free) {
        for (auto& h : list)
            if (eng::Node* n = h.Get()) n->DestroyImmediate();
        list.clear();
    }
}

void FxPool::InitPool(void*) {
    ClearPool();
    FxSources = {};
    IFxTemplateSource* source = TemplateSource();
    // A missing template is logged and stored as null, and the loop goes on, so one absent kind
    // does not stop the others from loading.
    for (int i = 0; i < FX_TYPE_COUNT; ++i) {
        const FxType t = FxType(i);
        const std::string name(FxTypeName(t));
        std::shared_ptr<const eng::Template> tmpl = source ? source->GetTemplate(abTag, name) : nullptr;
        if (!tmpl) eng::Log::Error("FxPool InitPool error:no template " + name + ".tmpl in package " + abTag);
        FxSources[t] = tmpl;
    }
    // The copies are made before the package goes: templates may name others of the same package.
    eng::Node* scratch = GetNode().AddChild("WarmScratch");
    scratch->SetLocalPosition(kScratchPos);
    scratch->SetWorldPosition(kScratchPos);
    scratch->Add<eng::Collider2D>();
    for (int i = 0; i < FX_TYPE_COUNT; ++i) {
        // A kind beyond the end of WarmCounts, or with a negative count, gets no copies ahead;
        // GetFx then makes them on demand.
        const int want = i < int(WarmCounts.size()) ? std::max(0, WarmCounts[size_t(i)]) : 0;
        auto& list = m_free[size_t(i)];
        // The extra 8 slots let the list take back some copies made on demand before it has to
        // grow.
        list.reserve(size_t(want) + 8);
        for (int k = 0; k < want; ++k) {
            eng::Node* n = Make(FxType(i), *m_holder.Get());
            // A failure here ends only this kind's copies; the outer loop goes on with the next
            // kind.
            if (!n) break;
            std::vector<eng::ParticleEmitter*> emitters;
            n->GetAllInChildren(emitters, true);
            // Room is made for two full rounds of bursts, but at least 16 particles: a total of 3
            // gives 16, a total of 12 gives 24.
            for (eng::ParticleEmitter* e : emitters) WarmEmitter(*e, *scratch, std::max(16, 2 * BurstTotal(*e)));
            std::vector<ParticleMoveToTarget*> flights;
            n->GetAllInChildren(flights, true);
            for (ParticleMoveToTarget* f : flights) f->Reserve(16);
            // Make leaves InPool false, so it is set here as the copy enters the free list.
            // Recycle relies on the flag matching list membership.
            n->Get<FxPoolItem>()->InPool = true;
            list.push_back(n->Self());
        }
    }
    scratch->DestroyImmediate();
    if (source) source->Unload(abTag);
}

// Looks up with find rather than the index operator, which would insert an empty entry for an
// unknown kind.
std::shared_ptr<const eng::Template> FxPool::GetFxSource(FxType type) const {
    auto it = FxSources.find(type);
    if (it == FxSources.end() || !it->second) {
        eng::Log::Error("FxPool GetFxSource error:no template " + std::string(FxTypeName(type)));
        return nullptr;
    }
    return it->second;
}

// Records the transform straight after instantiation, before any caller moves the copy, so that
// GetFx can restore it at each reuse. Returns null without logging; GetFx reports the failure
// itself.
eng::Node* FxPool::Make(FxType type, eng::Node& parent) {
    auto it = FxSources.find(type);
    if (it == FxSources.end() || !it->second) return nullptr;
    eng::Node* n = eng::Templates::Instantiate(*it->second, &parent);
    if (!n) return nullptr;
    n->SetActive(false);
    auto& item = n->Add<FxPoolItem>();
    item.Type = type;
    item.Generation = m_generation;
    item.Position = n->LocalPosition();
    item.Rotation = n->LocalRotation();
    item.Scale = n->LocalScale();
    return n;
}

eng::Node* FxPool::GetFx(FxType type, eng::Node* parent) {
    const int i = int(type);
    if (i < 0 || i >= FX_TYPE_COUNT || !m_holder.Get()) return nullptr;
    eng::Node* n = nullptr;
    auto& list = m_free[size_t(i)];
    // Takes from the back, so the copy returned last goes out first. Dead handles are dropped on
    // the way, and the loop ends at a live node or an empty list.
    while (!n && !list.empty()) {
        n = list.back().Get();  // a copy destroyed with the board it was on is skipped
        list.pop_back();
    }
    if (!n) {
        n = Make(type, *m_holder.Get());
        if (!n) {
            eng::Log::Error("FxPool GetFx error:no template " + std::string(FxTypeName(type)));
            return nullptr;
        }
        // The extra copy joins the free list when it is recycled, so the pool grows to the highest
        // demand met.
        eng::Log::Info("FxPool GetFx: count is not enough:" + std::string(FxTypeName(type)));
    }
    FxPoolItem* item = n->Get<FxPoolItem>();
    item->InPool = false;
    // Hidden before the move, so that going from the inactive holder to an active parent does not
    // show the copy before the caller has placed and aimed it.
    n->SetActive(false);
    n->SetParent(parent ? parent : &GetWorld().SceneRoot());
    n->SetLocalPosition(item->Position);
    n->SetLocalRotation(item->Rotation);
    n->SetLocalScale(item->Scale);
    n->SetOpacity(1);
    return n;
}

// A second return of the same copy stops at the InPool test. Without it the handle would sit in
// the list twice and two callers could be given one node.
void FxPool::Recycle(eng::Node& fx) {
    FxPoolItem* item = fx.Get<FxPoolItem>();
    FxPool* pool = Instance;
    if (item && item->InPool) return;
    fx.SetActive(false);  // hidden at once: the effect layer counts it as over from now on
    // Only a copy of the current generation with a living pool and holder may be kept; anything
    // else is destroyed.
    if (!item || !pool || item->Generation != pool->m_generation || !pool->m_holder.Get()) {
        fx.Destroy();
        return;
    }
    fx.SetParent(pool->m_holder.Get());
    item->InPool = true;
    pool->m_free[size_t(int(item->Type))].push_back(fx.Self());
}

// The request is clamped to what the holder has: with 86 children and n = 64, first is 22 and
// children 22 to 85 make the trip. With no holder, or the holder itself as parent, nothing moves.
void FxPool::ReserveChildren(eng::Node& parent, int n) {
    eng::Node* holder = m_holder.Get();
    if (!holder || &parent == holder) return;
    const size_t count = std::min(size_t(std::max(0, n)), holder->ChildCount());
    // The last children of the holder are the ones moved; they come back in the same order.
    const size_t first = holder->ChildCount() - count;
    // The pointers are gathered before any move because SetParent changes the child list being
    // indexed.
    std::vector<eng::Node*> moved;
    moved.reserve(count);
    for (size_t k = first; k < holder->ChildCount(); ++k) moved.push_back(holder->Child(k));
    for (eng::Node* m : moved) m->SetParent(&parent);
    for (eng::Node* m : moved) m->SetParent(holder);
}

// Counts only handles whose node still exists, so the result can be lower than the list's size
// until GetFx drops the dead ones.
int FxPool::FreeCount(FxType type) const {
    const int i = int(type);
    if (i < 0 || i >= FX_TYPE_COUNT) return 0;
    int n = 0;
    for (const auto& h : m_free[size_t(i)])
        if (h.Get()) ++n;
    return n;
}
