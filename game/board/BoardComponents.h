#pragma once

// Registers the board's component classes (Game, UIGameSkillBtn) and the run controller by name,
// for templates. Call once at start-up, after eng::RegisterEngineComponents().
void RegisterBoardComponents();
