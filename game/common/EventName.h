#pragma once
#include <cstdint>

// Names of the global events on the EventManager bus.
enum class EventName : int32_t {
    Common = 0,
    RefreshCoin = 1,
    ParticleMoveToTargetOver = 2,
    StaticLogHide = 3,
    AssetPackRefreshed = 4,
    AssetPackInited = 5,
    LastPageFlipHalf = 6,
    DataManagerInited = 7,
    UserInfoInited = 8,
    RefreshCoinTopBar = 9,
    AdsNotInitialized = 10,
    AdsPlacementNotReady = 11,
    BackendLoggedIn = 12,
    RankNameUpdate = 13,
};
