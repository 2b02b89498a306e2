#pragma once

namespace eng {

// Whether this build may start threads. A browser build without shared memory has none: work that
// would go to a worker runs on the main thread instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif

}  // namespace eng
