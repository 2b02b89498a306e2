#pragma once
#include <cstdint>

// Counts heap allocations in the benchmark binary at malloc level (malloc, calloc, realloc and
// the aligned forms), so that allocations inside libraries are seen too. In a sanitizer build
// only operator new is counted.
// Usage: const auto before = AllocCount(); ...; state.counters["allocs"] = AllocCount() - before;
uint64_t AllocCount();
