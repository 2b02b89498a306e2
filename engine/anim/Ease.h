#pragma once
#include <cmath>
#include <string_view>

#include "engine/core/Math.h"

namespace eng {

// Eases are pure functions of progress 0..1. Default is the ease a tween gets unless set.
enum class Ease { Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, OutCubic, OutBack, Default = OutQuad };

inline float Evaluate(Ease e, float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2;
        case Ease::OutCubic: return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * (t - 1) * (t - 1) * (t - 1) + c1 * (t - 1) * (t - 1);
        }
    }
    return t;
}

// Names as templates write them ("Linear", "InSine", "OutSine", ...); false when unknown.
bool EaseFromName(std::string_view name, Ease& out);

}  // namespace eng
