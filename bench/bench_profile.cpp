#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/storage/SqliteSettingsStore.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/online/BackendLocalStore.h"
#include "game/online/BackendManager.h"
#include "game/run/UserInfo.h"

// The stored profile: one save as the game makes it (a coin change: the key written in its own
// transaction, the backend mirror and the two events), and the profile's load at start-up (the
// database opened and every key read by Init), on a profile with every key present.
namespace {

namespace fs = std::filesystem;

struct ProfileFolder {
    fs::path dir = fs::temp_directory_path() / ("bw_bench_profile_" + std::to_string(::getpid()));
    std::string db = (dir / "settings.db").string();
    ProfileFolder() {
        eng::Log::SetQuiet(true);
        fs::remove_all(dir);
        fs::create_directories(dir);
        static FileTableSource tables(BW_SOURCE_DIR "/content/data");
        DataManager::Init(tables);
    }
    ~ProfileFolder() {
        UserInfo::ResetForTests();
        EventManager::ResetForTests();
        DataManager::ResetForTests();
        fs::remove_all(dir);
    }
    // Every stored key of a player some runs in.
    void Fill() {
        eng::SqliteSettingsStore s(db);
        UserInfo::SetStore(&s);
        UserInfo::Init();
        UserInfo::UpdateCoin(4200);
        UserInfo::GuideShowed();
        UserInfo::ChangeSound(true);
        UserInfo::ChangeMusic(false);
        for (int id = 0; id < DataManager::GetTalentCount(); ++id) UserInfo::SaveTalentLevel(id, 2);
        UserInfo::UpdateData(12800, 9);
        UserInfo::SaveLanguageInfo("English");
        UserInfo::SaveLastGameData(9, 310, 12800, 2, 6, {1, 4, 2, 7, 3, 8, 5, 6, 9}, false);
        UserInfo::ResetForTests();
    }
};

void BM_ProfileSaveCoin(benchmark::State& state) {
    ProfileFolder f;
    f.Fill();
    eng::SqliteSettingsStore s(f.db);
    UserInfo::SetStore(&s);
    UserInfo::Init();
    for (auto _ : state) UserInfo::UpdateCoin(1);
    if (s.GetInt("Coin") != UserInfo::Coin) state.SkipWithError("the coin was not stored");
    UserInfo::SetStore(nullptr);
}
BENCHMARK(BM_ProfileSaveCoin)->Unit(benchmark::kMicrosecond);

// The store's part of that save alone: the key written in its own transaction.
void BM_ProfileStoreWriteCoin(benchmark::State& state) {
    ProfileFolder f;
    f.Fill();
    eng::SqliteSettingsStore s(f.db);
    int coin = 0;
    for (auto _ : state) s.SetInt(UserInfo::KEY_COIN, ++coin);
    if (s.GetInt(UserInfo::KEY_COIN) != coin) state.SkipWithError("the coin was not stored");
}
BENCHMARK(BM_ProfileStoreWriteCoin)->Unit(benchmark::kMicrosecond);

void BM_ProfileLoadAtStart(benchmark::State& state) {
    ProfileFolder f;
    f.Fill();
    for (auto _ : state) {
        UserInfo::ResetForTests();
        eng::SqliteSettingsStore s(f.db);
        UserInfo::SetStore(&s);
        UserInfo::InitLanguage();
        UserInfo::Init();
        benchmark::DoNotOptimize(UserInfo::Coin);
        UserInfo::SetStore(nullptr);
        EventManager::ResetForTests();  // Init listens for the backend login each time
    }
    if (UserInfo::Coin != 4200 || !UserInfo::LastGameData) state.SkipWithError("the profile did not load");
}
BENCHMARK(BM_ProfileLoadAtStart)->Unit(benchmark::kMicrosecond);

}  // namespace

// Advert claims (coin writes) with the backend's write queue in its local store on disk, the backend out of reach:
// `range(0)` saves in one frame, then the frame's pump.
void BM_BackendCoinSavesInAFrame(benchmark::State& state) {
    ProfileFolder f;
    BackendLocalStore local((f.dir / "backend_local.sqlite").string());
    BackendManager::ResetForTests();
    BackendManager::SetLocalStore(&local);
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) BackendManager::ClaimAdvertReward();
        BackendManager::Pump();
        state.PauseTiming();
        // A queue that grows with every iteration would make later writes dearer.
        BackendManager::ResetForTests();
        local.SetString(BackendManager::KEY_WRITE_QUEUE, "[]");
        BackendManager::SetLocalStore(&local);
        state.ResumeTiming();
    }
    BackendManager::ResetForTests();
}
BENCHMARK(BM_BackendCoinSavesInAFrame)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);
