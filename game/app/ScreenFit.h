#pragma once
#include <string>
#include <vector>

namespace eng {
class World;
}

// The paths of every shown control (button, switch, text input) and every label with text that
// is not wholly inside a w x h window, as the world is laid out now (its last frame). Parts
// hidden by a mask or a scroll view are not looked at: only what can be seen must fit.
// Usage: platform.Null().SetScreenSize({w, h}); world.RunFrames(2, dt); auto cut = OffscreenWidgets(world, w, h);
std::vector<std::string> OffscreenWidgets(eng::World& world, int w, int h);
