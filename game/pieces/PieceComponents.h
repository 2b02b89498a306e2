#pragma once

// Registers the piece classes (Unit, UnitProp, UnitsPool, UnitsPropPool) by name, for templates.
// Call once at start-up, after eng::RegisterEngineComponents().
void RegisterPieceComponents();
