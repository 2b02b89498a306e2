/*
 * Keeps a stock of ready-made props per kind so that handing one out seldom means creating one.
 * Content events, or Start when content is already there, lead to InitPool, which destroys the old
 * props, builds new ones from templates and then asks the source to unload the package. GetObj
 * takes from the kind's free list and falls back to Grow; PutBack refills that list. PoolsProp
 * covers free and handed-out props alike, while m_build ties a prop to the build that made it.
 */
#include "game/pieces/UnitsPropPool.h"

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/common/EventManager.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/pieces/UnitProp.h"

void UnitsPropPool::Awake() { Instance = this; }

void UnitsPropPool::Start() {
    // Both events share one handler, so a refreshed package rebuilds the whole pool instead of
    // patching it.
    EventManager::AddEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &UnitsPropPool::OnContentReady));
    EventManager::AddEventListener(EventName::AssetPackRefreshed,
                                   CommonEvent::Of(this, &UnitsPropPool::OnContentReady));
    if (VersionManager::IsInited) InitPool(nullptr);  // content was ready before this pool
}

void UnitsPropPool::OnDestroy() {
    EventManager::RemoveEventListener(EventName::AssetPackInited,
                                      CommonEvent::Of(this, &UnitsPropPool::OnContentReady));
    EventManager::RemoveEventListener(EventName::AssetPackRefreshed,
                                      CommonEvent::Of(this, &UnitsPropPool::OnContentReady));
    // A pool destroyed after a newer one woke up must not clear the newer one's pointer.
    if (Instance == this) Instance = nullptr;
}

void UnitsPropPool::InitPool(void*) {
    // Has to run before InitUnitPropPool, which empties PoolsProp and with it the handles needed
    // to destroy the old props.
    ClearPropPool();
    InitUnitPropPool();
    if (IUnitTemplateSource* source = UnitTemplates::Source()) source->Unload(abTag);
}

void UnitsPropPool::ClearPropPool() {
    for (auto& [type, list] : PoolsProp)
        for (auto& h : list)
            if (UnitProp* u = h.Get()) u->GetNode().Destroy();
}

void UnitsPropPool::InitUnitPropPool() {
    PoolsProp = {};
    m_free.clear();
    m_kindSources.clear();
    m_build = NextPoolBuild();
    IUnitTemplateSource* source = UnitTemplates::Source();
    UnitPropSources.clear();
    for (UnitPropType t : UnitPropSourceTypes) {
        const std::string name(UnitPropTypeName(t));
        std::shared_ptr<const UnitTemplate> tmpl = source ? source->GetTemplate(abTag, name) : nullptr;
        if (!tmpl) eng::Log::Error("UnitsPropPool Init Error:no template " + name + ".tmpl in package " + abTag);
        // A missing template is stored as null, so entry i still belongs to
        // UnitPropSourceTypes[i].
        UnitPropSources.push_back(tmpl);
    }
    for (const auto& tmpl : UnitPropSources) {
        if (!tmpl || !tmpl->Instantiate) continue;
        std::vector<eng::Handle<UnitProp>> list;
        list.reserve(PoolPropLength);
        UnitPropType kind = UnitPropType::PropRice;
        std::shared_ptr<PropDataParser> cfg;
        for (int i = 0; i < PoolPropLength; ++i) {
            eng::Node* node = tmpl->Instantiate(GetNode());
            UnitProp* u = node ? node->Get<UnitProp>() : nullptr;
            if (!u) {
                eng::Log::Error("UnitsPropPool Init Error:Obj hasn't UnitProp (" + tmpl->Name);
                if (node) node->DestroyImmediate();
                // Copies made before the failure stay in the list and are still pooled.
                break;
            }
            // The kind comes from the first copy's own TypeProp, not from the template name, and
            // its table row is looked up once and shared by the copies. A missing row is logged,
            // but the props are pooled with an empty Cfg.
            if (i == 0) {
                kind = u->TypeProp;
                cfg = DataManager::GetPropData(int(kind));
                if (!cfg)
                    eng::Log::Error("UnitsPropPool Init Error:no prop row " + std::to_string(int(kind)) + " for " +
                                    tmpl->Name);
            }
            u->Cfg = cfg;
            u->PoolBuild = m_build;
            u->IsUsingOutOfPool = false;
            node->SetActive(false);
            list.push_back(eng::Handle<UnitProp>(u));
        }
        if (list.empty()) continue;
        auto& slot = PoolsProp[kind];
        // Appended, not assigned, because two templates may carry the same kind: two full sets of
        // 10 give a slot of 20, and the free list reserves for 20.
        slot.insert(slot.end(), list.begin(), list.end());
        PoolFreeList<UnitProp>& free = m_free[kind];
        free.Reserve(slot.size());
        for (const auto& h : list) free.Push(h.Get());
        m_kindSources[kind] = tmpl;
    }
}

UnitProp* UnitsPropPool::GetObj(UnitPropType type) {
    auto it = PoolsProp.find(type);
    if (it == PoolsProp.end()) return nullptr;
    auto drop = [&] { DropDestroyedPieces(it->second, "UnitsPropPool", UnitPropTypeName(type)); };
    if (UnitProp* u = m_free[type].TakeFree(drop)) return u;
    return Grow(type, it->second);
}

void UnitsPropPool::PutBack(UnitProp& u) {
    if (u.PoolBuild != m_build || u.GetNode().IsDestroying()) return;  // not of this build
    auto it = m_free.find(u.TypeProp);
    // Using find avoids creating an empty free list for a kind that this build does not have.
    if (it == m_free.end()) return;
    if (!it->second.Push(&u))
        eng::Log::Error(std::string("UnitsPropPool PutBack: a piece was given back twice:") +
                        std::string(UnitPropTypeName(u.TypeProp)));
}

// No prop of the kind is free: a copy of one of its props beside it (from the template when none
// is left), kept for good.
UnitProp* UnitsPropPool::Grow(UnitPropType type, std::vector<eng::Handle<UnitProp>>& list) {
    // Done first because the front entry becomes the model below, and an emptied list switches to
    // the template.
    DropDestroyedPieces(list, "UnitsPropPool", UnitPropTypeName(type));
    UnitProp* model = list.empty() ? nullptr : list.front().Get();
    eng::Node* parent = model && model->GetNode().Parent() ? model->GetNode().Parent() : &GetNode();
    auto src = m_kindSources.find(type);
    eng::Node* node = nullptr;
    if (model)
        node = eng::Templates::Clone(model->GetNode(), parent);
    else if (src != m_kindSources.end() && src->second && src->second->Instantiate)
        node = src->second->Instantiate(*parent);
    UnitProp* u = node ? node->Get<UnitProp>() : nullptr;
    if (!u) {
        if (node) node->DestroyImmediate();
        return nullptr;
    }
    u->Cfg = DataManager::GetPropData(int(type));
    u->PoolBuild = m_build;
    u->IsUsingOutOfPool = false;
    list.push_back(eng::Handle<UnitProp>(u));
    m_free[type].Reserve(list.size());
    // The new prop goes straight to the caller and is not pushed to m_free; it enters the free
    // list only through PutBack.
    u->ActiveOutOfPool();
    eng::Log::Error(std::string("UnitsPropPool GetObj: count is not enough:") + std::string(UnitPropTypeName(type)));
    return u;
}

int UnitsPropPool::GetPoolLengthByType(int nType) const {
    auto it = PoolsProp.find(UnitPropType(nType));
    if (it == PoolsProp.end()) return 0;
    int n = 0;
    // Counts by flag, not by the free list, and skips dead handles: ten live props with three
    // flagged as in use give 7.
    for (const auto& h : it->second)
        if (UnitProp* u = h.Get(); u && !u->IsUsingOutOfPool) ++n;
    return n;
}
