#pragma once
#include <vector>

#include "engine/platform/Platform.h"

namespace eng {

// A stored window placement made to fit the displays there are now (a display unplugged since,
// a smaller desktop): the size at most the usable area of the display it lands on (and at least
// minW x minH where that fits) and wholly on that display. A placement that meets no
// display moves, centred, to the first one. Displays are usable areas in desktop points.
// Usage: WindowPlacement p = FitOnDisplays(stored, usableAreas, 240, 320);
WindowPlacement FitOnDisplays(const WindowPlacement& want, const std::vector<WindowPlacement>& displays, int minW,
                              int minH);

}  // namespace eng
