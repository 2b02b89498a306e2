#pragma once
#include <string>
#include <string_view>

namespace eng {
class World;
}
class GameApp;

// One driver command that only reads (`dump`, `cell ROW COL`, `where NAME`) against the running
// game, for the browser page's debug hook: the JSON line it prints, or {"error": why}. A command
// that would act (a move, a press, a wait, a set) is refused, so the page cannot play by it.
// Usage: std::string json = DriverQuery(world, app, "cell 3 3");
std::string DriverQuery(eng::World& world, GameApp& app, std::string_view line);
