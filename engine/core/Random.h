#pragma once
#include <cstdint>
#include <random>

namespace eng {

// The one seeded random service of the process. Same seed, same sequence.
// Usage: Random::Seed(7); int k = Random::Range(0, 4);  // 0..3
class Random {
public:
    static void Seed(uint32_t seed);
    static int Range(int a, int b);        // uniform in [a, b); a when b <= a
    static float Range(float a, float b);  // uniform in [a, b]
    static uint32_t SeedUsed();

private:
    static std::mt19937& Engine();
};

}  // namespace eng
