#pragma once
// The game's seeded random stream (eng::Random) as a RandomStream.
#include "engine/core/Random.h"
#include "game/common/RandomStream.h"

class GameRandom final : public RandomStream {
public:
    int Range(int a, int b) override { return eng::Random::Range(a, b); }
};
