#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"

namespace eng {
class Node;
class Template;
}  // namespace eng

// Where the effect pool fetches its templates (package "fx", asset "<FxType name>.tmpl") and how it
// releases the package. By default the content packages (AssetPackManager); tests and benchmarks
// hand in templates read from the content sources.
class IFxTemplateSource {
public:
    virtual ~IFxTemplateSource() = default;
    virtual std::shared_ptr<const eng::Template> GetTemplate(const std::string& tag, const std::string& name) = 0;
    virtual void Unload(const std::string& tag) = 0;
};

// The effects of the board: one template per kind from package "fx" (rebuilt when content is
// ready or refreshed), and ready-made copies of each kind kept hidden under the pool, so that a
// cascade of particle flights takes copies instead of making them. A copy handed out is hidden
// and lies under the given parent; the caller places it, aims it and shows it. A particle flight
// gives its copy back when it ends, a skill effect when its animation ends (FxController); a
// kind that runs dry makes one more copy per request.
// Usage:
//   eng::Node* fx = FxPool::Instance->GetFx(FxPool::FxType::FxUnitDisappear, board.FxParent.Get());
//   fx->SetWorldPosition(cellWorld);
//   fx->Get<ParticleMoveToTarget>()->Init(target, unit.CurNum, true, colour);
//   fx->SetActive(true);
class FxPool : public eng::Component {
public:
    enum class FxType : int32_t {
        FxSkillBombEgg = 0,
        FxSkillBearClaw_1 = 1,
        FxSkillBearClaw_2 = 2,
        FxSkillBearClaw_3 = 3,
        FxSkillBearClaw_4 = 4,
        FxUnitDisappear = 5,
        FxSkillRabbit = 6,
        FxSkillFrog = 7,
        FxCoin = 8,
    };
    static constexpr int FX_TYPE_COUNT = 9;
    static std::string_view FxTypeName(FxType t);

    static inline FxPool* Instance = nullptr;
    static inline const std::string abTag = "fx";

    std::map<FxType, std::shared_ptr<const eng::Template>> FxSources;  // null entry: no template found
    // Copies made ahead per kind, in FxType order: a busy board clears up to 49 pieces a shot,
    // each sending one flight; coins come a few at a time; skills one at a time.
    std::vector<int> WarmCounts{2, 1, 1, 1, 1, 64, 2, 2, 12};

    std::string_view TypeName() const override { return "FxPool"; }
    static void Fields(eng::FieldTable<FxPool>& f) { f("WarmCounts", &FxPool::WarmCounts); }

    // (Re)loads every template and makes the copies ahead; `data` (the event's) is ignored.
    void InitPool(void* data);
    std::shared_ptr<const eng::Template> GetFxSource(FxType type) const;
    // A hidden copy of that kind under parent at its template's local transform; null when the kind
    // has no template (logged).
    eng::Node* GetFx(FxType type, eng::Node* parent);
    // Gives a copy back: hidden and kept for the next request. Objects that are no copy of the
    // current pool (made by hand, or before a refresh) are destroyed instead.
    static void Recycle(eng::Node& fx);
    // Moves up to n hidden copies under parent and back, so that its child list has room for a
    // cascade's flights before the first one starts.
    void ReserveChildren(eng::Node& parent, int n);
    int FreeCount(FxType type) const;

    // Not owned. Null restores the content packages as the source.
    static void SetTemplateSource(IFxTemplateSource* source);
    static IFxTemplateSource* TemplateSource();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnContentReady(void* data) { InitPool(data); }
    void ClearPool();
    eng::Node* Make(FxType type, eng::Node& parent);
    void Take(eng::Node& fx);

    eng::Handle<eng::Node> m_holder;  // inactive: copies there wait without running
    std::array<std::vector<eng::Handle<eng::Node>>, FX_TYPE_COUNT> m_free;
    int m_generation = 0;
    bool m_listening = false;
};

// Marks a copy made by the pool: its kind, the pool build it belongs to and its template's own
// local transform, restored when it is handed out again.
class FxPoolItem : public eng::Component {
public:
    FxPool::FxType Type = FxPool::FxType::FxUnitDisappear;
    int Generation = 0;
    eng::Vec3 Scale{1, 1, 1};
    float Rotation = 0;
    eng::Vec3 Position{};
    bool InPool = false;

    std::string_view TypeName() const override { return "FxPoolItem"; }
    static void Fields(eng::FieldTable<FxPoolItem>&) {}
};
