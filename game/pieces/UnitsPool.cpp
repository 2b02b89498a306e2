/*
 * Builds a stock of animal pieces per kind and lends them out. Content events lead to InitPool,
 * which replaces the whole stock under a new build number. Pools lists every piece of a kind,
 * while m_free queues those waiting; GetObj takes from the queue or falls back to Grow, and
 * Unit::ReturnToPool brings pieces back through PutBack. The two collections must stay in step: a
 * kind's queue needs room for as many pieces as its list holds.
 */
#include "game/pieces/UnitsPool.h"

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/common/EventManager.h"
#include "game/common/VersionManager.h"
#include "game/pieces/Unit.h"

void UnitsPool::Awake() { Instance = this; }

void UnitsPool::Start() {
    EventManager::AddEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &UnitsPool::OnContentReady));
    EventManager::AddEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &UnitsPool::OnContentReady));
    // Start can run after the content event has already fired, in which case no listener call
    // would come to build the pools.
    if (VersionManager::IsInited) InitPool(nullptr);  // content was ready before this pool
}

void UnitsPool::OnDestroy() {
    EventManager::RemoveEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &UnitsPool::OnContentReady));
    EventManager::RemoveEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &UnitsPool::OnContentReady));
    // Cleared only if it still points here, so a pool that has since taken over as Instance keeps
    // its place.
    if (Instance == this) Instance = nullptr;
}

// Destroys pieces out on a board as well as waiting ones. The lists keep their handles; InitPool
// empties them right after.
void UnitsPool::ClearPool() {
    for (auto& [type, list] : Pools)
        for (auto& h : list)
            if (Unit* u = h.Get()) u->GetNode().Destroy();
}

void UnitsPool::InitPool(void*) {
    ClearPool();
    Pools = {};
    m_free.clear();
    m_kindSources.clear();
    // Pieces of the replaced build may still be returned before they are gone; their older number
    // makes PutBack ignore them.
    m_build = NextPoolBuild();
    m_poolLength = BoardConst::ROW_COUNT * BoardConst::COLUMN_COUNT;
    IUnitTemplateSource* source = UnitTemplates::Source();
    UnitSources.clear();
    for (UnitType t : UnitSourceTypes) {
        const std::string name(UnitTypeName(t));
        std::shared_ptr<const UnitTemplate> tmpl = source ? source->GetTemplate(abTag, name) : nullptr;
        if (!tmpl) eng::Log::Error("UnitsPool Init Error:no template " + name + ".tmpl in package " + abTag);
        UnitSources.push_back(tmpl);
    }
    for (const auto& tmpl : UnitSources) {
        if (!tmpl || !tmpl->Instantiate) continue;
        std::vector<eng::Handle<Unit>> list;
        list.reserve(size_t(m_poolLength));
        UnitType kind = UnitType::Chick;
        for (int i = 0; i < m_poolLength; ++i) {
            eng::Node* node = tmpl->Instantiate(GetNode());
            Unit* u = node ? node->Get<Unit>() : nullptr;
            if (!u) {
                eng::Log::Error("UnitsPool Init Error:Obj hasn't Unit (" + tmpl->Name);
                if (node) node->DestroyImmediate();
                break;
            }
            // The list is chosen by the Type the piece itself carries, not by the template name
            // that was asked for. Templates yielding the same Type therefore add to one list.
            kind = u->Type;
            u->PoolBuild = m_build;
            u->IsUsingOutOfPool = false;
            node->SetActive(false);
            list.push_back(eng::Handle<Unit>(u));
        }
        if (list.empty()) continue;
        auto& slot = Pools[kind];
        slot.insert(slot.end(), list.begin(), list.end());
        PoolFreeList<Unit>& free = m_free[kind];
        // Must come before the pushes: a ring without storage counts as full and refuses each
        // piece. The size is that of the whole list, including pieces from an earlier template of
        // the same kind.
        free.Reserve(slot.size());
        for (const auto& h : list) free.Push(h.Get());
        m_kindSources[kind] = tmpl;
    }
    // The package is released once the stock is made; UnitSources and m_kindSources keep the
    // templates themselves for Grow.
    if (source) source->Unload(abTag);
}

Unit* UnitsPool::GetObj(UnitType type) {
    auto it = Pools.find(type);
    if (it == Pools.end()) return nullptr;
    auto drop = [&] { DropDestroyedPieces(it->second, "UnitsPool", UnitTypeName(type)); };
    if (Unit* u = m_free[type].TakeFree(drop)) return u;
    return Grow(type, it->second);
}

void UnitsPool::PutBack(Unit& u) {
    // After a refresh from build 1 to build 2, a build 1 piece coming back from a board stops here
    // and cannot mix with the new stock.
    if (u.PoolBuild != m_build || u.GetNode().IsDestroying()) return;  // not of this build
    auto it = m_free.find(u.Type);
    if (it == m_free.end()) return;
    if (!it->second.Push(&u))
        eng::Log::Error(std::string("UnitsPool PutBack: a piece was given back twice:") +
                        std::string(UnitTypeName(u.Type)));
}

// No piece of the kind is free: a copy of one of its pieces (all on a board) beside it, kept for
// good, or from the template when the kind has no piece left to copy.
Unit* UnitsPool::Grow(UnitType type, std::vector<eng::Handle<Unit>>& list) {
    // Dead handles go first, so that the front of the list, if there is one, is a live piece to
    // copy.
    DropDestroyedPieces(list, "UnitsPool", UnitTypeName(type));
    Unit* model = list.empty() ? nullptr : list.front().Get();
    eng::Node* parent = model && model->GetNode().Parent() ? model->GetNode().Parent() : &GetNode();
    eng::Node* node = model ? eng::Templates::Clone(model->GetNode(), parent) : MakePiece(type, *parent);
    Unit* u = node ? node->Get<Unit>() : nullptr;
    if (!u) {
        if (node) node->DestroyImmediate();
        return nullptr;
    }
    // The model may be in use, so the copy's pool marks are set here and not taken from it.
    u->PoolBuild = m_build;
    u->IsUsingOutOfPool = false;
    list.push_back(eng::Handle<Unit>(u));
    // The new piece goes straight out without being queued, but the ring needs a place for its
    // return: a kind growing from 10 pieces to 11 could otherwise have all 11 come back to 10
    // places.
    m_free[type].Reserve(list.size());
    u->ActiveOutOfPool();
    eng::Log::Error(std::string("UnitsPool GetObj: count is not enough:") + std::string(UnitTypeName(type)));
    return u;
}

eng::Node* UnitsPool::MakePiece(UnitType type, eng::Node& parent) {
    auto it = m_kindSources.find(type);
    if (it == m_kindSources.end() || !it->second || !it->second->Instantiate) return nullptr;
    return it->second->Instantiate(parent);
}

// Counts from the full list rather than the queue, so destroyed pieces whose handles still wait in
// the queue are not included.
int UnitsPool::GetPoolLengthByType(int nType) const {
    auto it = Pools.find(UnitType(nType));
    if (it == Pools.end()) return 0;
    int n = 0;
    for (const auto& h : it->second)
        if (Unit* u = h.Get(); u && !u->IsUsingOutOfPool) ++n;
    return n;
}
