#pragma once
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/GameRules.h"

// Rules for the backend's own tests: the shipped talent prices (four skill talents of 4 levels,
// the wheel of 5) and runs written as one line "run KEY SCORE DAYS COINS CONTENT". The real
// rules, which play replays again, are tested with real replays elsewhere; these test what the
// backend does with a verdict.
class TableRules : public bws::GameRules {
public:
    bws::RunVerdict VerifyRun(const std::string& replays) const override {
        bws::RunVerdict v;
        // A bundle of days as the game sends one ({"Days": [...]}) stands for its last day's line.
        std::string text = replays;
        if (!text.empty() && text[0] == '{') {
            auto b = nlohmann::json::parse(text, nullptr, false);
            if (b.is_object() && b.contains("Days") && b["Days"].is_array() && !b["Days"].empty() && b["Days"].back().is_string())
                text = b["Days"].back().get<std::string>();
        }
        std::istringstream in(text);
        std::string word, content;
        if (!(in >> word >> v.runKey >> v.score >> v.days >> v.coins >> content) || word != "run") {
            v.error = "UnreadableReplay";
            v.message = "not a run";
            return v;
        }
        v.contentVersion = content;
        if (content != ContentVersion()) {
            v.error = "OtherContent";
            v.message = "played with content " + content + ", the server holds " + ContentVersion();
            return v;
        }
        v.ok = true;
        return v;
    }
    int TalentCount() const override { return 5; }
    int TalentLevels(int id) const override { return id < 0 || id > 4 ? 0 : id == 4 ? 5 : 4; }
    std::optional<long long> TalentPrice(int id, int level) const override {
        static const long long skill[] = {800, 2000, 4500}, wheel[] = {1000, 2500, 5000, 9000};
        if (id < 0 || id > 4 || level < 0 || level + 1 >= TalentLevels(id)) return std::nullopt;
        return id == 4 ? wheel[level] : skill[level];
    }
    std::string ContentVersion() const override { return "1.0.0"; }
};
