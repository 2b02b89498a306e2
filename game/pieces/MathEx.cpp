/*
 * Stateless vector arithmetic in which the two angle functions work in the x-y plane and convert
 * between degrees and radians themselves.
 */
#include "game/pieces/MathEx.h"

#include <algorithm>
#include <cmath>

eng::Vec3 MathEx::CalculateCubicBezierPoint(float t, eng::Vec3 posStart, eng::Vec3 posPass, eng::Vec3 posEnd) {
    const float u = 1 - t;
    return posStart * (u * u) + posPass * (2 * u * t) + posEnd * (t * t);
}

eng::Vec3 MathEx::GetEndPointByTrigonometric(float angle, eng::Vec3 startPoint, float distance) {
    const float r = angle * eng::kPi / 180.f;
    return {startPoint.x + std::cos(r) * distance, startPoint.y + std::sin(r) * distance, startPoint.z};
}

float MathEx::GetAngle360(eng::Vec3 from, eng::Vec3 to) {
    const float dx = from.x - to.x;
    const float dy = from.y - to.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return 0;  // no direction; acos would give NaN and poison the flight
    const float c = std::acos(std::clamp(dx / len, -1.f, 1.f)) * 180.f / eng::kPi;
    // acos covers 0 to 180 only, so the sign of dy picks the half: from (0,0) and to (1,1) make dx
    // and dy both -1, hence -135.
    return dy < 0 ? -c : c;
}

float MathEx::GetFarFloat(float x, float y, float t) { return std::abs(t - x) > std::abs(t - y) ? x : y; }
