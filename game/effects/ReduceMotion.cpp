#include "game/effects/ReduceMotion.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "game/common/PlayerSettings.h"

static_assert(1 / (2 * ReduceMotion::CALM_FLASH_HALF_PERIOD) <= PlayerSettings::MAX_FLASH_HZ);

bool ReduceMotion::IsOn() { return PlayerSettings::IsReduceMotion; }

eng::Tween* ReduceMotion::ShakePosition(eng::Node& n, float duration, eng::Vec3 strength, int vibrato, float randomness,
                                        bool snapping, bool fadeOut) {
    if (IsOn()) return nullptr;
    return &eng::Tweens::ShakePosition(n, duration, strength, vibrato, randomness, snapping, fadeOut);
}

void ReduceMotion::TurnPage(eng::Animator& a) {
    if (IsOn()) a.SetSpeed(PlayerSettings::REDUCED_MOTION_SPEED);
    a.SetTrigger("PageFlip");
}

ReduceMotion::Flash ReduceMotion::Pace(Flash asMade) {
    if (!IsOn()) return asMade;
    // No faster than the limit, and one flash (out and back; a flash that ends faded stays so).
    const float half = std::max(asMade.halfPeriod, CALM_FLASH_HALF_PERIOD);
    if (asMade.halves < 0) return {half, asMade.halves};  // endless stays endless, slowed
    return {half, std::min(asMade.halves, asMade.halves % 2 ? 1 : 2)};
}
