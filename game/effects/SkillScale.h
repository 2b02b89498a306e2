#pragma once
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"

// Scales parts of a skill effect by the talent level: ScaleParts get (scale, scale, 0),
// ScaleSpecParts (scaleSpec, scaleSpec, 0).
// Usage: fx->Get<SkillScale>()->SetScale(talent.FxScale, talent.FxScaleSpec);
class SkillScale : public eng::Component {
public:
    std::vector<eng::Handle<eng::Node>> ScaleParts;
    std::vector<eng::Handle<eng::Node>> ScaleSpecParts;

    std::string_view TypeName() const override { return "SkillScale"; }
    static void Fields(eng::FieldTable<SkillScale>& f) {
        f("ScaleParts", &SkillScale::ScaleParts)("ScaleSpecParts", &SkillScale::ScaleSpecParts);
    }

    void SetScale(float scale, float scaleSpec);
};
