/*
 * Copies the parent emitter's start colour on each enable, and leaves the own colour alone when
 * the parent or either emitter is missing.
 */
#include "game/effects/ParticleColorFollowParent.h"

#include "engine/render/ParticleEmitter.h"
#include "engine/scene/Node.h"

void ParticleColorFollowParent::OnEnable() {
    eng::Node* parent = GetNode().Parent();
    if (!parent) return;
    auto* mine = GetNode().Get<eng::ParticleEmitter>();
    auto* theirs = parent->Get<eng::ParticleEmitter>();
    if (mine && theirs) mine->StartColor = theirs->StartColor;
}
