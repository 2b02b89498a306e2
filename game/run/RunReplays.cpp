/*
 * Packs the day logs of the last recorded run into one JSON text, finding the run's folder through
 * the recorder's current day file.
 */
#include "game/run/RunReplays.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/run/DayReplay.h"
#include "game/run/ReplayRecorder.h"

using nlohmann::json;
namespace fs = std::filesystem;

std::string BundleRunReplays(const std::vector<std::string>& dayTexts) {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where dump would otherwise throw.
    return json{{"Days", dayTexts}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string BundleLastRun(const std::string& dataDir) {
    const std::string current = ReplayRecorder::CurrentFile();
    if (current.empty()) return {};
    // The wait comes before the folder is read, or the last day could be missing or cut short.
    ReplayRecorder::Flush();
    const fs::path runDir = (fs::path(dataDir) / current).parent_path();
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(runDir, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind("day-", 0) == 0 && e.path().extension() == ".jsonl")
            names.push_back(e.path().filename().string());
    // directory_iterator promises no order; zero-padded names sort as played, day-02 before
    // day-10.
    std::sort(names.begin(), names.end());
    std::vector<std::string> days;
    for (const auto& n : names) {
        std::ifstream in(runDir / n, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (text.str().size() > REPLAY_MAX_BYTES) return {};
        days.push_back(text.str());
    }
    return days.empty() ? std::string() : BundleRunReplays(days);
}

