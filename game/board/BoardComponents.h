#pragma once

// Registers the board's component classes (Game, UIGameSkillBtn), the run controller and the effect
// classes the board names (RegisterEffectComponents) by name, for templates.
// Call once at start-up, after eng::RegisterEngineComponents().
void RegisterBoardComponents();
