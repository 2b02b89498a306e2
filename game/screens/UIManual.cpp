/*
 * Builds the manual as one scrolling column of pages cloned from a hidden template. The first
 * successful Open sizes the container, then adds the pages of kGuide and after them one page per
 * prop; m_made records that this was done. Later openings keep the nodes and only fill them again,
 * the guide pages from kGuide and the prop pages by the Id each one holds.
 */
#include "game/screens/UIManual.h"

#include <algorithm>

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/data/DataManager.h"

namespace {
// The guide's own pages: the text key, the picture, the scene behind it.
struct GuideEntry {
    const char* key;
    const char* icon;
    const char* scene;
};
// The order here is the order of the pages, and a later Open goes through GridGuide and this table
// side by side.
constexpr GuideEntry kGuide[] = {
    {"Moves", "unit:unit_frog", "bg_meadow"},      {"Chick", "ui:skill_chick", "bg_farm"},
    {"Frog", "ui:skill_frog", "bg_swamp"},         {"Rabbit", "ui:skill_rabbit", "bg_garden"},
    {"Bear", "ui:skill_bear", "bg_mountain"},      {"Hunter", "unit:hunter", "bg_forest"},
};
}  // namespace

void UIManual::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    if (m_made) {
        for (size_t i = 0; i < GridGuide.size() && i < std::size(kGuide); ++i)
            if (UIGridManualProp* g = GridGuide[i].Get()) g->RefreshEntry(kGuide[i].key, kGuide[i].icon, kGuide[i].scene);
        for (auto& h : GridProps)
            if (UIGridManualProp* g = h.Get()) g->Refresh(DataManager::GetPropData(g->Id).get());
        return;
    }
    eng::Node* tmpl = TemplateGrid.Get();
    eng::Node* parent = Container.Get();
    // Returns before m_made is set, so the next opening tries to build again.
    if (!tmpl || !parent) {
        eng::Log::Error("UIManual Open error:no TemplateGrid or Container");
        return;
    }
    m_made = true;
    // Pages stack from the top of the container, which grows to hold them all (it scrolls).
    const auto& props = DataManager::GetAllPropData();
    const float pitch = tmpl->Size().y;
    const size_t pages = std::size(kGuide) + props.size();
    // With pages 400 high, 6 guide pages and 4 props make 10 pages and a height of 4000. A
    // container that is already taller keeps its height.
    parent->SetSize({parent->Size().x, std::max(parent->Size().y, pitch * float(pages))});
    const float top = parent->Size().y / 2;
    size_t at = 0;
    for (const GuideEntry& e : kGuide) {
        eng::Node* cell = eng::Templates::Clone(*tmpl, parent);
        if (!cell) continue;
        cell->SetName(std::string("Guide_") + e.key);
        // Pages are placed by their centres, with 0 at the middle of the container: at height 4000
        // the top is 2000, so the first page stands at 1800 and the second at 1400. The counter
        // moves only for a page that was cloned, so a failed clone leaves no gap.
        cell->SetLocalPosition({0, top - pitch * (float(at++) + 0.5f), 0});
        cell->SetActive(true);
        UIGridManualProp* g = cell->Get<UIGridManualProp>();
        if (!g) continue;
        GridGuide.emplace_back(g);
        g->RefreshEntry(e.key, e.icon, e.scene);
    }
    // The counter runs on from the guide pages, which puts the props below them.
    for (const auto& [id, prop] : props) {
        eng::Node* cell = eng::Templates::Clone(*tmpl, parent);
        if (!cell) continue;
        cell->SetName("Grid_" + std::to_string(id));
        cell->SetLocalPosition({0, top - pitch * (float(at++) + 0.5f), 0});
        cell->SetActive(true);
        UIGridManualProp* g = cell->Get<UIGridManualProp>();
        if (!g) continue;
        GridProps.emplace_back(g);
        g->Refresh(prop.get());
    }
}
