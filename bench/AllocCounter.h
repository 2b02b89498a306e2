#pragma once
#include <cstdint>

// Counts heap allocations made through global operator new in the benchmark binary.
// Usage: const auto before = AllocCount(); ...; state.counters["allocs"] = AllocCount() - before;
uint64_t AllocCount();
