#pragma once
#include <climits>

#include "engine/core/Math.h"

// Small geometry helpers of the piece flights. Angles are degrees unless said otherwise.
// Usage: eng::Vec3 p = MathEx::CalculateCubicBezierPoint(0.5f, start, control, end);
class MathEx {
public:
    // The quadratic Bezier point (1-t)^2 start + 2(1-t)t pass + t^2 end.
    static eng::Vec3 CalculateCubicBezierPoint(float t, eng::Vec3 posStart, eng::Vec3 posPass, eng::Vec3 posEnd);
    // The point `distance` away from startPoint in direction `angle` (degrees) in the x-y plane; z kept.
    static eng::Vec3 GetEndPointByTrigonometric(float angle, eng::Vec3 startPoint, float distance);
    // Direction in degrees (-180..180) of the vector from - to in the x-y plane, so
    // GetAngle360(target, start) points from start toward target. 0 when the points coincide.
    static float GetAngle360(eng::Vec3 from, eng::Vec3 to);
    // Whichever of x and y lies farther from t (y on a tie).
    static float GetFarFloat(float x, float y, float t);

    // Sums and products of scores, coins, charges, chances and targets stop at the ends of int
    // instead of overflowing (values set from outside can sit next to them).
    static constexpr int AddSat(int a, int b) {
        int r = 0;
        if (!__builtin_add_overflow(a, b, &r)) return r;
        return b > 0 ? INT_MAX : INT_MIN;
    }
    static constexpr int SubSat(int a, int b) {
        int r = 0;
        if (!__builtin_sub_overflow(a, b, &r)) return r;
        return b < 0 ? INT_MAX : INT_MIN;
    }
    static constexpr int MulSat(int a, int b) {
        int r = 0;
        if (!__builtin_mul_overflow(a, b, &r)) return r;
        return (a < 0) == (b < 0) ? INT_MAX : INT_MIN;
    }
};
