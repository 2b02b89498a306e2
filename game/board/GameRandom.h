#pragma once
// The game's seeded random stream as the board rules see it.
#include "engine/core/Random.h"
#include "game/board/BoardModel.h"

class GameRandom final : public RandomStream {
public:
    int Range(int a, int b) override { return eng::Random::Range(a, b); }
};
