#pragma once
#include <vector>

#include "engine/core/Math.h"

namespace eng {

// How a picture is cut by its fill amount.
enum class FillMethod { Horizontal, Vertical, Radial360 };

// Origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial360 0 bottom, 1 right,
// 2 top, 3 left (where the filled sector starts; it grows clockwise or counter-clockwise).
// Triangles of the filled part of the unit square (0,0 lower left .. 1,1 upper right), three
// points each. The radial fill is linear in the angle, as a clock hand sweeps.
void BuildFill(FillMethod method, int origin, bool clockwise, float amount, std::vector<Vec2>& triangles);

}  // namespace eng
