#pragma once

namespace eng {
// Registers the engine's component classes by name (templates, animation events, buttons).
void RegisterEngineComponents();
}  // namespace eng
