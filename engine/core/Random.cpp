/*
 * Two separate Mersenne Twister streams, each built on first use, so draws from one never shift
 * the other's sequence.
 */
#include "engine/core/Random.h"

namespace eng {
namespace {
uint32_t g_seed = 5489u;
}

std::mt19937& Random::Engine() {
    // Reads g_seed on the first call only; later seeds take effect through seed().
    static std::mt19937 engine(g_seed);
    return engine;
}

void Random::Seed(uint32_t seed) {
    g_seed = seed;
    Engine().seed(seed);
}

uint32_t Random::SeedUsed() { return g_seed; }

int Random::Range(int a, int b) {
    if (b <= a) return a;
    // Explicit arithmetic instead of std::uniform_int_distribution keeps sequences identical across
    // standard libraries.
    const uint64_t span = uint64_t(int64_t(b) - int64_t(a));
    // The high half of the product stays below span: for Range(0, 4) a draw of 0x80000000 gives 2.
    const uint64_t r = (uint64_t(Engine()()) * span) >> 32;
    return int(int64_t(a) + int64_t(r));
}

float Random::Range(float a, float b) {
    // The divisor and the largest draws both round to 2^32 as floats, so t can reach exactly 1.
    const float t = float(Engine()()) / 4294967295.0f;
    return a + (b - a) * t;
}

uint32_t Random::NextSeed() { return uint32_t(Engine()()); }

std::mt19937& EffectRandom::Engine() {
    static std::mt19937 engine(0x5eed5u);
    return engine;
}

void EffectRandom::Seed(uint32_t seed) { Engine().seed(seed); }

float EffectRandom::Range(float a, float b) {
    const float t = float(Engine()()) / 4294967295.0f;
    return a + (b - a) * t;
}

}  // namespace eng
