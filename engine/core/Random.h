#pragma once
#include <cstdint>
#include <random>

namespace eng {

// The game's seeded stream: every draw that shapes the game (docs/random.md). Same seed, same
// sequence. Nothing visual draws from it, so a change of the effects never moves a refill.
// Usage: Random::Seed(7); int k = Random::Range(0, 4);  // 0..3
class Random {
public:
    static void Seed(uint32_t seed);
    static int Range(int a, int b);        // uniform in [a, b); a when b <= a
    static float Range(float a, float b);  // uniform in [a, b]
    static uint32_t SeedUsed();
    static uint32_t NextSeed();  // a whole 32-bit draw: the seed of what comes next (a day)

private:
    static std::mt19937& Engine();
};

// The effects' stream (particles, shakes): apart from the game's, drawn from as often as the
// frames and the effects happen to ask.
class EffectRandom {
public:
    static void Seed(uint32_t seed);
    static float Range(float a, float b);  // uniform in [a, b]

private:
    static std::mt19937& Engine();
};

}  // namespace eng
