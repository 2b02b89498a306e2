#pragma once
// The player's profile: coins, talent levels, the sound and music switches, the guide, best
// score and day, the display language and the unfinished run. Class-wide state, stored in the
// settings store (SetStore) under the keys below, and mirrored to the hosted backend.
//
//   UserInfo::SetStore(&store);  UserInfo::InitLanguage();  ...  UserInfo::Init();  // after the tables
//   if (UserInfo::Coin >= cost) { UserInfo::UpdateCoin(-cost); UserInfo::UpdateTalentLevel(id); }
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/SettingsStore.h"
#include "game/run/GameData.h"

class IProfileStore;

class UserInfo {
public:
    static inline bool IsGuideShowed = false;
    static inline bool IsSoundOn = true;
    static inline bool IsMusicOn = true;
    static inline int Coin = 0;
    static inline int CurAdsGetCoinTimes = 0;  // since the application started; not stored
    static inline int MaxAdsGetCoinTimes = 3;
    static inline std::optional<std::map<int, int>> TalentInfo;  // talent id -> bought level; none until Init
    static inline std::optional<GameData> LastGameData;          // the unfinished run found by Init
    static inline std::vector<int> PropIntrosSeen;  // prop kinds, in the order they were seen
    static inline int MaxScore = 0;
    static inline int MaxDay = 0;
    static inline std::string DisplayName;
    // The settings' "Contact us" and "Report a problem" addresses: the game's configuration, then the
    // backend's title data; "" (or anything but a web address) hides the button.
    static inline std::string StudioLink;
    static inline std::string StudioLinkReport;
    static constexpr std::string_view TALENT_KEY_PREFIX = "Talent_";

    // The store keys.
    static constexpr std::string_view KEY_GUIDE = "IsGuideShowed";
    static constexpr std::string_view KEY_SOUND = "IsSoundOn";
    static constexpr std::string_view KEY_MUSIC = "IsMusicOn";
    static constexpr std::string_view KEY_COIN = "Coin";
    // Set while a profile started afresh after damage waits for the backend's coin balance.
    static constexpr std::string_view KEY_COIN_FROM_BACKEND = "CoinFromBackend";
    static constexpr std::string_view KEY_LAST_GAME = "LastGameData";
    static constexpr std::string_view KEY_MAX_SCORE = "MaxScore";
    static constexpr std::string_view KEY_MAX_DAY = "MaxDay";
    static constexpr std::string_view KEY_LANGUAGE = "UserLanguageInfo";
    // The prop kinds whose first card the player has seen, as their ids joined by "," ("1,7").
    static constexpr std::string_view KEY_PROP_INTRO = "PropIntroSeen";

    // Where the profile is stored (not owned); without one, a store that keeps nothing past the process.
    static void SetStore(eng::SettingsStore* store);
    static eng::SettingsStore& Store();

    // Reads everything stored (after the data tables: it needs the number of talents), then
    // sends UserInfoInited and listens for the backend login.
    static void Init();
    // The display language: the stored choice, else the device's language.
    static void InitLanguage();
    static void SaveLanguageInfo(const std::string& s);

    static void SaveLastGameData(int level, int coin, int score, int turntableTimes, int leftChance,
                                 const std::vector<int>& passedLevels, bool hasRestoredLife);
    static void SaveLastGameData(const GameData& gd);
    static void ClearLastGameData();

    static void GuideShowed();
    static bool IsPropIntroSeen(int kind);
    static void PropIntroSeen(int kind);  // stored at once
    static void ChangeSound(bool b);
    static void ChangeMusic(bool b);
    // Deletes every stored key and returns the profile in memory to a first start's values at
    // once (RefreshCoinTopBar, RefreshCoin and UserInfoInited tell the screens).
    static void ClearAllData();

    // Adds n (negative to spend; callers check the balance) and stores it. The backend hears of
    // coins only from what earned or spent them: EndRun, AdvertReward, BuyTalent.
    static void UpdateCoin(int n);
    // The end of a run: its coins to the balance, its score and day to the best values, and the
    // run with its replays to the backend, which records it once it has played it again.
    static void EndRun(int coins, int score, int day);
    static void AdvertReward(int coins);
    // Pays cost and takes talent id's next level; false when the balance does not cover it.
    static bool BuyTalent(int id, int cost);
    // The replays of the run that just ended, encoded for the backend (set by the replay
    // recorder); none: the run is sent without them, and a verifying backend refuses it.
    static inline std::function<std::string()> RunReplays;
    static void AddAdsCount(bool isRefreshInfo);

    static int GetTalentLevel(int id);
    static void UpdateTalentLevel(int id);
    static void SaveTalentLevel(int id, int lv);

    static void UpdateData(int score, int day);

    // Replies of the hosted backend. A reply without its data changes nothing.
    static void OnBackendLoggedIn(void* data);
    static void OnDataRecieved(const std::map<std::string, std::string>* data);
    static void OnGetPlayerProfileResult(const std::string* displayName);
    static void OnUserGoldRecieved(const std::map<std::string, int>& currencies);
    static void OnTitleDataRecieved(const std::map<std::string, std::string>* data);

    // The stored form of a run snapshot: seven fields joined by "|", the scenes by ","; a decided
    // day's chances and target progress follow as two more fields.
    static std::string FormatGameData(const GameData& gd);
    // None for a text of five parts or fewer, or one whose numbers do not read (an error line).
    static std::optional<GameData> ParseGameData(std::string_view text);

    // The profile as the run controller sees it (GameController::SetProfileStore).
    static IProfileStore& AsProfileStore();

    // Every field back to its initial value, no store (tests, a relaunch in the same process).
    static void ResetForTests();
};
