#pragma once
#include <cstdint>

// Counts heap allocations of the whole process at malloc level (malloc, calloc, realloc and the
// aligned forms), so that allocations inside libraries are seen too. In a sanitizer build the
// sanitizer owns malloc and only operator new is counted. Linking this in replaces the allocator
// of the binary: only the benchmarks and the allocation tests do.
// Usage: const auto before = AllocCount(); ...; const auto made = AllocCount() - before;
uint64_t AllocCount();
