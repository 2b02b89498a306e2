/*
 * Resizes two groups of effect nodes, skipping the handles that give no node.
 */
#include "game/effects/SkillScale.h"

void SkillScale::SetScale(float scale, float scaleSpec) {
    for (auto& h : ScaleParts)
        if (eng::Node* n = h.Get()) n->SetLocalScale({scale, scale, 0});
    for (auto& h : ScaleSpecParts)
        if (eng::Node* n = h.Get()) n->SetLocalScale({scaleSpec, scaleSpec, 0});
}
