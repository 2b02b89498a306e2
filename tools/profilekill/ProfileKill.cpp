// bw_profilekill write DIR   saves Coin through the profile again and again (each +1), printing
//                            each balance after its save returned, until it is killed.
// bw_profilekill read DIR    opens the store and prints "persistent=0|1 coin=N|none".
#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/storage/SqliteSettingsStore.h"
#include "game/run/UserInfo.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bw_profilekill write|read DIR\n");
        return 2;
    }
    eng::Log::SetQuiet(true);
    const std::string mode = argv[1];
    eng::SqliteSettingsStore store(std::string(argv[2]) + "/settings.db");
    UserInfo::SetStore(&store);
    UserInfo::Init();
    if (mode == "read") {
        const auto coin = store.GetInt(UserInfo::KEY_COIN);
        std::printf("persistent=%d coin=%s\n", store.IsPersistent() ? 1 : 0, coin ? std::to_string(*coin).c_str() : "none");
        return 0;
    }
    for (;;) {
        UserInfo::UpdateCoin(1);
        std::printf("%d\n", UserInfo::Coin);
        std::fflush(stdout);
    }
}
