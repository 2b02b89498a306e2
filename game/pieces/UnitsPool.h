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

class Unit;

// The animal pieces, ROW_COUNT x COLUMN_COUNT of each kind, cloned from the templates of package
// "unit" when content is ready (AssetPackInited, AssetPackRefreshed). A hand-out takes the piece of
// the kind that has been free longest (a piece given back waits behind the others); only when no
// piece of the kind is free does the kind grow by one, logging an error. The pool's object holds
// the pieces that are not on a board; it lives for the whole run of the app.
// Usage: Unit* u = UnitsPool::Instance->GetObj(UnitType::Frog);  ...  u->ReturnToPool();
class UnitsPool : public eng::Component {
public:
    static inline UnitsPool* Instance = nullptr;
    static inline const std::string abTag = "unit";

    std::vector<UnitType> UnitSourceTypes{UnitType::Chick, UnitType::Bear, UnitType::Frog, UnitType::Rabbit};
    std::vector<std::shared_ptr<const UnitTemplate>> UnitSources;  // one per kind; null when missing
    std::map<UnitType, std::vector<eng::Handle<Unit>>> Pools;      // every piece of each kind, free or out

    std::string_view TypeName() const override { return "UnitsPool"; }
    static void Fields(eng::FieldTable<UnitsPool>& f) {
        f.EnumValues("UnitSourceTypes", &UnitsPool::UnitSourceTypes, EnumNames::Fields(UNIT_TYPE_NAMES));
    }

    int PoolLength() const { return m_poolLength; }

    // (Re)builds the pools from the templates; `data` (the event's) is ignored.
    void InitPool(void* data);
    void ClearPool();
    int GetLength() const { return int(UnitSources.size()); }
    std::vector<UnitType> GetUnitSourceTypes() const { return UnitSourceTypes; }
    std::vector<std::shared_ptr<const UnitTemplate>> GetSourcesList() const { return UnitSources; }
    Unit* GetObj(UnitType type);
    Unit* GetObj(int nType) { return GetObj(UnitType(nType)); }
    int GetPoolLengthByType(int nType) const;  // pieces of that kind still in the pool
    // Queues a piece given back (Unit::ReturnToPool) for the next hand-out of its kind.
    void PutBack(Unit& u);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void OnContentReady(void* data) { InitPool(data); }

    eng::Node* MakePiece(UnitType type, eng::Node& parent);
    Unit* Grow(UnitType type, std::vector<eng::Handle<Unit>>& list);

    int m_poolLength = 0;
    int m_build = 0;                                // this build of the pools (NextPoolBuild)
    std::map<UnitType, PoolFreeList<Unit>> m_free;  // the free pieces of each kind, oldest first
    std::map<UnitType, std::shared_ptr<const UnitTemplate>> m_kindSources;  // the template of each list
};
