#pragma once
// Motion as the player's reduce-motion setting allows, asked where each motion starts: no screen
// shakes, page turns played faster, and flashes slowed to within the flashing limit and cut to one.
// Without the setting everything plays as made.
//   ReduceMotion::ShakePosition(node, 1.5f, {10, 10, 0});   // nothing with reduce motion
//   ReduceMotion::TurnPage(animator);                      // the "PageFlip" trigger, faster or not
#include "engine/core/Math.h"

namespace eng {
class Animator;
class Node;
class Tween;
}  // namespace eng

class ReduceMotion {
public:
    static constexpr float CALM_FLASH_HALF_PERIOD = 0.25f;  // s: one fade out or in, 2 Hz

    static bool IsOn();
    // The shake, or none (null) with reduce motion.
    static eng::Tween* ShakePosition(eng::Node& n, float duration, eng::Vec3 strength, int vibrato = 10,
                                     float randomness = 90, bool snapping = false, bool fadeOut = true);
    // Sets the page-turn trigger on the animator, played faster with reduce motion.
    static void TurnPage(eng::Animator& a);

    // A flash of `halves` fades of `halfPeriod` seconds each, back and forth, as allowed.
    struct Flash {
        float halfPeriod;
        int halves;
    };
    static Flash Pace(Flash asMade);
};
