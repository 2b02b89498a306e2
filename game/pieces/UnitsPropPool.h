#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/common/GameTypes.h"
#include "game/pieces/PoolFreeList.h"
#include "game/pieces/UnitTemplateSource.h"

class UnitProp;

// The prop pieces, PoolPropLength of each kind, cloned from the templates of package "unit"
// (asset "<PropKind>.tmpl") when content is ready; each carries its row of the prop table, so the
// tables must be loaded first. A hand-out takes the prop of the kind that has been free longest;
// only when none is free does the kind grow by one, logging an error.
// Usage: UnitProp* p = UnitsPropPool::Instance->GetObj(UnitPropType::PropTombstone);
class UnitsPropPool : public eng::Component {
public:
    static inline UnitsPropPool* Instance = nullptr;
    static inline const std::string abTag = "unit";
    static constexpr int PoolPropLength = 10;

    std::vector<UnitPropType> UnitPropSourceTypes{
        UnitPropType::PropRice,      UnitPropType::PropSnail,  UnitPropType::PropCarrot,
        UnitPropType::PropMeat,      UnitPropType::PropBranch, UnitPropType::PropStarfish,
        UnitPropType::PropTombstone, UnitPropType::PropIce,    UnitPropType::PropMeteorolite};
    std::vector<std::shared_ptr<const UnitTemplate>> UnitPropSources;      // one per kind; null when missing
    std::map<UnitPropType, std::vector<eng::Handle<UnitProp>>> PoolsProp;  // every prop of each kind

    std::string_view TypeName() const override { return "UnitsPropPool"; }
    static void Fields(eng::FieldTable<UnitsPropPool>& f) {
        f.EnumValues("UnitPropSourceTypes", &UnitsPropPool::UnitPropSourceTypes,
                     EnumNames::Fields(UNIT_PROP_TYPE_NAMES, PROP_TYPE_FIRST));
    }

    void InitPool(void* data);  // `data` is ignored
    void ClearPropPool();
    void InitUnitPropPool();
    int GetLength() const { return int(UnitPropSources.size()); }
    std::vector<UnitPropType> GetUnitSourceTypes() const { return UnitPropSourceTypes; }
    std::vector<std::shared_ptr<const UnitTemplate>> GetSourcesList() const { return UnitPropSources; }
    UnitProp* GetObj(UnitPropType type);
    UnitProp* GetObj(int nType) { return GetObj(UnitPropType(nType)); }
    int GetPoolLengthByType(int nType) const;
    // Queues a prop given back (UnitProp::ReturnToPool) for the next hand-out of its kind.
    void PutBack(UnitProp& u);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void OnContentReady(void* data) { InitPool(data); }

    UnitProp* Grow(UnitPropType type, std::vector<eng::Handle<UnitProp>>& list);

    std::map<UnitPropType, std::shared_ptr<const UnitTemplate>> m_kindSources;
    int m_build = 0;                                        // this build of the pool (NextPoolBuild)
    std::map<UnitPropType, PoolFreeList<UnitProp>> m_free;  // the free props of each kind, oldest first
};
