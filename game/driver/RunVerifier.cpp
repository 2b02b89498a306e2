#include "game/driver/RunVerifier.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "backend/RunPayload.h"
#include "backend/VerifierProcess.h"
#include "engine/core/Log.h"
#include "game/common/VersionManager.h"
#include "game/driver/ReplayVerifier.h"
#include "game/run/DayReplay.h"

using nlohmann::json;

namespace {

constexpr size_t MAX_DAYS = 1000;

bws::RunVerdict Refused(const std::string& code, const std::string& message) {
    bws::RunVerdict v;
    v.error = code;
    v.message = message;
    return v;
}

std::string DayName(int day) { return "day " + std::to_string(day); }

}  // namespace

RunVerifier::RunVerifier(const std::string& contentDir) {
    ReplayVerifier::Options o;
    o.contentDir = contentDir;
    o.dump = true;
    m_verifier = std::make_unique<ReplayVerifier>(o);
    if (const VersionManager* vm = VersionManager::Instance)
        m_contentVersion = vm->versionLocalPersistent.empty() ? vm->versionLocalStreaming : vm->versionLocalPersistent;
}

RunVerifier::~RunVerifier() = default;
bool RunVerifier::Ok() const { return m_verifier->Ok(); }
const std::string& RunVerifier::Error() const { return m_verifier->Error(); }

// Each day is played from its own header; the days are then held together: day N+1 must start
// from what day N ended with (the run's values as the game had them when the next day was laid
// out), the run starts on day 1 from nothing, every day but the last was won, and every day was
// played with the same talents. The claimed values are the last day's.
bws::RunVerdict RunVerifier::Verify(const std::string& bundle) {
    if (!Ok()) return Refused("VerifierFailed", "the game cannot start: " + Error());
    json b = json::parse(bundle, nullptr, false);
    if (!b.is_object() || !b.contains("Days") || !b["Days"].is_array() || b["Days"].empty() || b["Days"].size() > MAX_DAYS)
        return Refused("UnreadableReplay", "the replays are no list of days");
    std::vector<DayReplay> days;
    for (auto& t : b["Days"]) {
        if (!t.is_string()) return Refused("UnreadableReplay", "a day of the replays is no text");
        DayReplay r;
        std::string why;
        if (!ParseReplay(t.get<std::string>(), r, why)) return Refused("UnreadableReplay", DayName(int(days.size()) + 1) + ": " + why);
        if (r.contentVersion != m_contentVersion)
            return Refused("OtherContent", "the run was played with content " + r.contentVersion + ", the server holds " + m_contentVersion);
        days.push_back(std::move(r));
    }
    const DayReplay& first = days.front();
    if (first.day != 1 || first.run.Level != 1 || first.run.Score != 0 || first.run.Coin != 0 || first.run.HasRestoredLife)
        return Refused("RunMismatch", "the run does not start on day 1 from nothing");
    bws::RunVerdict v;
    json lastDump;
    for (size_t i = 0; i < days.size(); ++i) {
        const DayReplay& d = days[i];
        if (d.day != int(i) + 1 || d.run.Level != d.day) return Refused("RunMismatch", "the days do not follow each other: " + DayName(d.day));
        if (d.talents != first.talents) return Refused("RunMismatch", DayName(d.day) + " was played with other talents");
        if (!d.end) return Refused("UnreadableReplay", DayName(d.day) + " has no end");
        const bool last = i + 1 == days.size();
        if (!last && d.end->result != "Win") return Refused("RunMismatch", DayName(d.day) + " was not won, yet the run went on");
        if (last && d.end->result == "Win") return Refused("RunMismatch", "the run's last day was won: the run did not end");
        if (i > 0) {
            // What the game held when this day was laid out, from the day before as played.
            const json& run = lastDump["Run"];
            GameData want;
            want.Level = d.day;
            want.Coin = run.value("CurRewardCoin", -1);
            want.Score = run.value("CurScore", -1);
            want.TurntableTimes = run.value("CurTurnTableChance", -1);
            want.LeftChance = run.value("curLeftChance", -1);
            want.PassedLevelSceneIds = run.value("passedLevels", std::vector<int>{});
            want.HasRestoredLife = run.value("HasRestoredLife", false);
            const GameData& got = d.run;
            if (got.Coin != want.Coin || got.Score != want.Score || got.TurntableTimes != want.TurntableTimes ||
                got.LeftChance != want.LeftChance || got.PassedLevelSceneIds != want.PassedLevelSceneIds ||
                got.HasRestoredLife != want.HasRestoredLife)
                return Refused("RunMismatch", DayName(d.day) + " starts from score " + std::to_string(got.Score) + " and " +
                                                  std::to_string(got.Coin) + " coins; the day before ended with " +
                                                  std::to_string(want.Score) + " and " + std::to_string(want.Coin));
        }
        ReplayCheck c = m_verifier->Verify(d);
        if (c.outcome != ReplayCheck::Outcome::Match)
            return Refused(c.outcome == ReplayCheck::Outcome::Differs ? "ReplayDiffers" : "UnreadableReplay", DayName(d.day) + ": " + c.message);
        lastDump = json::parse(c.dump, nullptr, false);
        if (!lastDump.is_object() || !lastDump.contains("Run") || !lastDump["Run"].is_object())
            return Refused("VerifierFailed", DayName(d.day) + ": the game's state cannot be read");
    }
    const DayReplay& end = days.back();
    v.ok = true;
    v.score = end.end->score;
    v.days = end.day;
    v.coins = lastDump["Run"].value("CurRewardCoin", 0);
    v.contentVersion = m_contentVersion;
    v.talents = first.talents;
    // The run is named by its content and its first day's lay-out: the same run sent by another
    // player is theirs only if they played it first.
    v.runKey = m_contentVersion + ":" + first.contentDigest + ":" + std::to_string(first.seed) + ":" + std::to_string(first.scene);
    return v;
}

int ServeRunVerifications(const std::string& contentDir) {
    eng::Log::SetQuiet(true);
    RunVerifier verifier(contentDir);
    for (;;) {
        char head[32];
        if (!std::fgets(head, sizeof head, stdin)) return 0;
        char* end = nullptr;
        unsigned long long n = std::strtoull(head, &end, 10);
        if (end == head || (*end != '\n' && *end != '\0') || n > bws::MAX_RUN_REPLAY_BYTES) {
            std::fputs((bws::FormatVerdict(Refused("UnreadableReplay", "the request is not a length and replays")) + "\n").c_str(), stdout);
            std::fflush(stdout);
            return 1;  // the stream is out of step: the parent starts a new process
        }
        std::string bundle(size_t(n), '\0');
        if (n && std::fread(bundle.data(), 1, size_t(n), stdin) != size_t(n)) return 1;
        const std::string line = bws::FormatVerdict(verifier.Verify(bundle)) + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
}
