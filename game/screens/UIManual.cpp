/*
 * Lays out one page per prop by cloning a template into the container and hands each page its prop
 * data. The container is sized from the prop count before any cloning, because page positions are
 * measured from its top edge.
 */
#include "game/screens/UIManual.h"

#include <algorithm>

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/data/DataManager.h"

void UIManual::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    if (m_made) {
        for (auto& h : GridProps)
            if (UIGridManualProp* g = h.Get()) g->Refresh(DataManager::GetPropData(g->Id).get());
        return;
    }
    eng::Node* tmpl = TemplateGrid.Get();
    eng::Node* parent = Container.Get();
    if (!tmpl || !parent) {
        eng::Log::Error("UIManual Open error:no TemplateGrid or Container");
        return;
    }
    // Set only once both nodes were found, so an opening that failed above builds again next time.
    m_made = true;
    // Pages stack from the top of the container, which grows to hold them all (it scrolls).
    const auto& props = DataManager::GetAllPropData();
    const float pitch = tmpl->Size().y;
    parent->SetSize({parent->Size().x, std::max(parent->Size().y, pitch * float(props.size()))});
    const float top = parent->Size().y / 2;
    for (const auto& [id, prop] : props) {
        eng::Node* cell = eng::Templates::Clone(*tmpl, parent);
        if (!cell) continue;
        cell->SetName("Grid_" + std::to_string(id));
        // With a pitch of 200 and a height of 1000, top is 500 and the pages sit at 400, 200, 0
        // and so on.
        cell->SetLocalPosition({0, top - pitch * (float(GridProps.size()) + 0.5f), 0});
        cell->SetActive(true);
        UIGridManualProp* g = cell->Get<UIGridManualProp>();
        if (!g) continue;
        GridProps.emplace_back(g);
        g->Refresh(prop.get());
    }
}
