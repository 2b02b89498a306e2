#pragma once

// Registers the effect classes (FxPool, ParticleMoveToTarget, ParticleColorFollowParent,
// ContactEventDispatch, OnAniEventDispatch, SkillScale, FxController) and the number roll-up
// label TextAniNumRise by name, for templates. Call once at start-up, after
// eng::RegisterEngineComponents().
void RegisterEffectComponents();
