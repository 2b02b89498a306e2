#pragma once
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

// Gives a child emitter the start colour of its parent's emitter each time it is shown, so that
// the colour a flight was given (ParticleMoveToTarget) reaches the sparkles around it too.
class ParticleColorFollowParent : public eng::Component {
public:
    std::string_view TypeName() const override { return "ParticleColorFollowParent"; }
    static void Fields(eng::FieldTable<ParticleColorFollowParent>&) {}

protected:
    void OnEnable() override;
};
