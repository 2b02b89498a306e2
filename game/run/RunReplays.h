#pragma once
// A run's replays as the backend receives them: {"Days": [day text, ...]} in the order played.
//   std::string bundle = BundleLastRun(dataDir);  // at the end of a run
#include <string>
#include <vector>

std::string BundleRunReplays(const std::vector<std::string>& dayTexts);
// The days of the run whose last day ReplayRecorder recorded (waiting for its writer first);
// "" when there are none.
std::string BundleLastRun(const std::string& dataDir);
