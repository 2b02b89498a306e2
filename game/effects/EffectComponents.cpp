/*
 * Ties nine component classes to string names in one run of registry calls. FxPoolItem is among
 * them although FxPool attaches it in code, with Add, to the copies it makes.
 */
#include "game/effects/EffectComponents.h"

#include "engine/scene/Reflection.h"
#include "game/effects/ContactEventDispatch.h"
#include "game/effects/FxController.h"
#include "game/effects/FxPool.h"
#include "game/effects/OnAniEventDispatch.h"
#include "game/effects/ParticleColorFollowParent.h"
#include "game/effects/ParticleMoveToTarget.h"
#include "game/effects/SkillScale.h"
#include "game/ui/TextAniNumRise.h"

// For the pool, controller, flight, colour and dispatch classes the string equals what TypeName
// returns, so a rename has to change both.
void RegisterEffectComponents() {
    eng::Registry::Register<FxPool>("FxPool");
    eng::Registry::Register<FxPoolItem>("FxPoolItem");
    eng::Registry::Register<FxController>("FxController");
    eng::Registry::Register<ParticleMoveToTarget>("ParticleMoveToTarget");
    eng::Registry::Register<ParticleColorFollowParent>("ParticleColorFollowParent");
    eng::Registry::Register<ContactEventDispatch>("ContactEventDispatch");
    eng::Registry::Register<OnAniEventDispatch>("OnAniEventDispatch");
    eng::Registry::Register<SkillScale>("SkillScale");
    eng::Registry::Register<TextAniNumRise>("TextAniNumRise");
}
