/*
 * Keeps the player's profile in static fields, saves changes to the settings store and takes in
 * the backend's replies. Init fills the fields from the store; after that most changes set the
 * field, write its key and send an event so that screens read the new value. A backend login
 * starts four requests, whose replies come back through the handlers near the end and overwrite
 * coins, talent levels, name and links. SetStore has to come before InitLanguage and Init, because
 * both read whichever store is set at that moment.
 */
#include "game/run/UserInfo.h"

#include <algorithm>
#include <charconv>

#include "engine/content/DeviceLocale.h"
#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/storage/SettingsStore.h"
#include "game/common/EventManager.h"
#include "game/common/PlayerSettings.h"
#include "game/common/SoundManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendManager.h"
#include "game/pieces/MathEx.h"
#include "game/run/IProfileStore.h"

namespace {

eng::MemorySettingsStore g_processStore;
// Never null, since SetStore falls back to the process store; Store() can therefore dereference it
// unchecked. A store set from outside has to outlive its use here.
eng::SettingsStore* g_store = &g_processStore;

// The hosted backend's side of the profile. The backend is the account of record: it is told
// what earned or spent coins (a run, an advert, a talent), never a balance, and the profile takes
// its balance and talents when they arrive.
namespace Backend {
void BuyTalent(const std::string& key, int lv, int price) { BackendManager::UpdateDataTalent(key, lv, price); }
void RequestUserData() {
    BackendManager::GetUserData([](const GetUserDataResult& r) { UserInfo::OnDataRecieved(r.Data ? &*r.Data : nullptr); });
}
void RequestPlayerProfile() {
    BackendManager::GetPlayerProfile([](const GetPlayerProfileResult& r) {
        const std::string* name = r.PlayerProfile && r.PlayerProfile->DisplayName ? &*r.PlayerProfile->DisplayName : nullptr;
        UserInfo::OnGetPlayerProfileResult(name);
    });
}
void RequestUserGold() {
    BackendManager::GetUserGold([](const GetUserInventoryResult& r) {
        UserInfo::OnUserGoldRecieved(r.VirtualCurrency ? *r.VirtualCurrency : std::map<std::string, int>{});
    });
}
void RequestTitleData() {
    BackendManager::GetTitleData([](const GetTitleDataResult& r) { UserInfo::OnTitleDataRecieved(r.Data ? &*r.Data : nullptr); });
}
}  // namespace Backend

std::string TalentKey(int id) { return std::string(UserInfo::TALENT_KEY_PREFIX) + std::to_string(id); }

// The whole text has to be one number: "12" gives 12, while "12x" and an empty text give none.
std::optional<int> ReadInt(std::string_view s) {
    int v = 0;
    auto [p, ec] = eng::FromChars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Only the exact text "True" reads as true. Any other stored text is false, even where absent is
// true, because absent counts only when the key is missing.
bool ReadBool(std::string_view key, bool absent) {
    auto v = UserInfo::Store().GetString(key);
    return v ? *v == "True" : absent;
}

const char* BoolText(bool b) { return b ? "True" : "False"; }

// Lets the run controller reach the static profile through an interface reference. It holds no
// state of its own, so the one g_adapter serves every caller.
class ProfileAdapter : public IProfileStore {
public:
    void SaveLastGameData(const GameData& gd) override { UserInfo::SaveLastGameData(gd); }
    void ClearLastGameData() override { UserInfo::ClearLastGameData(); }
    int GetTalentLevel(int talentId) const override { return UserInfo::GetTalentLevel(talentId); }
    void EndRun(int coins, int score, int day) override { UserInfo::EndRun(coins, score, day); }
    bool IsGuideShowed() const override { return UserInfo::IsGuideShowed; }
    bool IsPropIntroSeen(int kind) const override { return UserInfo::IsPropIntroSeen(kind); }
};
ProfileAdapter g_adapter;

}  // namespace

void UserInfo::SetStore(eng::SettingsStore* store) {
    g_store = store ? store : &g_processStore;
    // Player settings move to the same store, so that both halves of the profile are read and
    // written in one place.
    PlayerSettings::SetStore(g_store);
}
eng::SettingsStore& UserInfo::Store() { return *g_store; }
IProfileStore& UserInfo::AsProfileStore() { return g_adapter; }

void UserInfo::Init() {
    eng::SettingsStore& s = Store();
    if (auto v = s.GetInt(KEY_MAX_SCORE)) MaxScore = *v;
    if (auto v = s.GetInt(KEY_MAX_DAY)) MaxDay = *v;
    IsGuideShowed = ReadBool(KEY_GUIDE, false);
    PropIntrosSeen.clear();
    if (auto text = s.GetString(KEY_PROP_INTRO)) {
        // Ids that do not read are skipped: at worst a card is shown once more.
        size_t at = 0;
        // For "1,7" the first pass reads 1 from 0 to 1, the second reads 7 from 2 to 3, and at = 4
        // ends the loop. The min turns a missing comma into the end of the text.
        while (at <= text->size()) {
            const size_t end = std::min(text->find(',', at), text->size());
            int v = 0;
            const char* b = text->data() + at;
            // The number has to fill the piece up to the comma, so "7x" is skipped as a whole. A
            // repeated id is kept once.
            if (auto [ptr, ec] = std::from_chars(b, text->data() + end, v); ec == std::errc() && ptr == text->data() + end)
                if (!IsPropIntroSeen(v)) PropIntrosSeen.push_back(v);
            at = end + 1;
        }
    }
    IsSoundOn = ReadBool(KEY_SOUND, true);
    SoundManager::SetSoundEnabled(IsSoundOn);
    IsMusicOn = ReadBool(KEY_MUSIC, true);
    SoundManager::SetBgmEnabled(IsMusicOn);
    PlayerSettings::SetStore(&s);
    PlayerSettings::Load();
    Coin = s.GetInt(KEY_COIN).value_or(0);
    // Kept in the fresh file, so a restart before the login still takes the backend's balance.
    if (s.StartedFresh() && !s.HasKey(KEY_COIN)) s.SetString(KEY_COIN_FROM_BACKEND, "True");
    // A fresh map drops the levels of an earlier Init; every known talent then gets an entry, 0
    // when nothing is stored.
    TalentInfo.emplace();
    for (int id = 0; id < DataManager::GetTalentCount(); ++id) (*TalentInfo)[id] = s.GetInt(TalentKey(id)).value_or(0);
    if (auto text = s.GetString(KEY_LAST_GAME)) {
        // A text that does not parse leaves LastGameData as it was, which is none at a first Init.
        if (auto gd = ParseGameData(*text)) LastGameData = std::move(gd);
    }
    // Sent once all stored fields are read, so a listener sees the whole profile and not half of
    // it.
    EventManager::SendEvent(EventName::UserInfoInited);
    // One more registration per Init, each syncing once per login.
    static int registrations = 0;
    EventManager::AddEventListener(EventName::BackendLoggedIn,
                                   CommonEvent(&g_adapter, registrations++, &UserInfo::OnBackendLoggedIn));
    // A refused run or purchase: what this profile counted did not happen on the backend.
    BackendManager::SetRefusedListener([] {
        // A refused purchase leaves both a talent level and the coins wrong here, so both are
        // asked for again.
        Backend::RequestUserData();
        Backend::RequestUserGold();
    });
}

// The device's language decides only while no choice is stored or the stored one is empty. Of the
// stored texts only "Chinese" selects Chinese; any other selects English.
void UserInfo::InitLanguage() {
    const auto stored = Store().GetString(KEY_LANGUAGE);
    DataManager::Language lang;
    if (!stored || stored->empty())
        lang = eng::DeviceLocale::IsChinese() ? DataManager::Language::ChineseSimplified : DataManager::Language::English;
    else
        lang = *stored == "Chinese" ? DataManager::Language::ChineseSimplified : DataManager::Language::English;
    DataManager::SetLanguage(lang);
}

// Only stores the choice. The language shown changes when InitLanguage next reads it.
void UserInfo::SaveLanguageInfo(const std::string& s) {
    eng::Log::Info("SaveLanguageInfo:" + s);
    Store().SetString(KEY_LANGUAGE, s);
}

// Level 3, 120 coins, score 4500, 1 turntable, 2 chances, scenes 4 and 9, no restored life and a
// day state of 5 and 12 give "3|120|4500|1|2|4,9|0|5|12". Without a day state the text ends after
// the 0. ParseGameData reads the fields by position, so the order has to stay the same in both.
std::string UserInfo::FormatGameData(const GameData& gd) {
    std::string scenes;
    for (size_t i = 0; i < gd.PassedLevelSceneIds.size(); ++i) {
        if (i) scenes += ',';
        scenes += std::to_string(gd.PassedLevelSceneIds[i]);
    }
    return std::to_string(gd.Level) + "|" + std::to_string(gd.Coin) + "|" + std::to_string(gd.Score) + "|" +
           std::to_string(gd.TurntableTimes) + "|" + std::to_string(gd.LeftChance) + "|" + scenes + "|" +
           (gd.HasRestoredLife ? "1" : "0") +
           (gd.Day ? "|" + std::to_string(gd.Day->Chance) + "|" + std::to_string(gd.Day->TargetNum) : std::string());
}

std::optional<GameData> UserInfo::ParseGameData(std::string_view text) {
    std::vector<std::string_view> parts;
    // Empty parts are kept, so an empty scene list still takes its place as parts[5] and the later
    // fields do not shift. A text without a bar gives one part.
    for (size_t start = 0;;) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // Too few parts return none without an error line; the number checks below go through bad(),
    // which logs the text.
    if (parts.size() <= 5) return std::nullopt;
    auto bad = [&] {
        eng::Log::Error("UserInfo LastGameData error:cannot read " + std::string(text));
        return std::nullopt;
    };
    GameData gd;
    // Same order as the first five fields of FormatGameData.
    int* fields[] = {&gd.Level, &gd.Coin, &gd.Score, &gd.TurntableTimes, &gd.LeftChance};
    for (int i = 0; i < 5; ++i) {
        auto v = ReadInt(parts[size_t(i)]);
        if (!v) return bad();
        *fields[i] = *v;
    }
    const std::string_view list = parts[5];
    // An empty list runs the loop once and adds no scene. Empty pieces are passed over, so "4,,9"
    // gives 4 and 9, but one unreadable piece refuses the whole snapshot.
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view piece = list.substr(start, comma - start);
        if (!piece.empty()) {
            auto v = ReadInt(piece);
            if (!v) return bad();
            gd.PassedLevelSceneIds.push_back(*v);
        }
        start = comma + 1;
    }
    // A text of six parts has no such field and reads as false, as does anything but 1.
    gd.HasRestoredLife = parts.size() > 6 && ReadInt(parts[6]) == 1;
    // The day state needs both parts[7] and parts[8]; with only eight parts it is left out.
    if (parts.size() > 8) {
        // Where a decided day stood; without it (or unreadable) the day starts afresh.
        auto chance = ReadInt(parts[7]);
        auto target = ReadInt(parts[8]);
        if (chance && target)
            gd.Day = GameData::DayState{*chance, *target};
        else
            eng::Log::Error("UserInfo LastGameData error:cannot read the day's state of " + std::string(text));
    }
    return gd;
}

void UserInfo::SaveLastGameData(int level, int coin, int score, int turntableTimes, int leftChance,
                                const std::vector<int>& passedLevels, bool hasRestoredLife) {
    // The last {} leaves Day empty, so a snapshot saved this way has seven fields and carries no
    // day state.
    SaveLastGameData(GameData{level, coin, score, turntableTimes, leftChance, passedLevels, hasRestoredLife, {}});
}

// Writes the store only. LastGameData in memory stays what Init found until ClearLastGameData
// drops it.
void UserInfo::SaveLastGameData(const GameData& gd) { Store().SetString(KEY_LAST_GAME, FormatGameData(gd)); }

void UserInfo::ClearLastGameData() {
    LastGameData.reset();
    Store().DeleteKey(KEY_LAST_GAME);
}

void UserInfo::GuideShowed() {
    IsGuideShowed = true;
    Store().SetString(KEY_GUIDE, "True");
}

bool UserInfo::IsPropIntroSeen(int kind) {
    return std::find(PropIntrosSeen.begin(), PropIntrosSeen.end(), kind) != PropIntrosSeen.end();
}

void UserInfo::PropIntroSeen(int kind) {
    // A kind seen before is neither listed twice nor written again.
    if (IsPropIntroSeen(kind)) return;
    PropIntrosSeen.push_back(kind);
    std::string text;
    // The whole list is rewritten each time: 1 seen first and then 7 gives "1,7", the form Init
    // splits.
    for (int k : PropIntrosSeen) text += (text.empty() ? "" : ",") + std::to_string(k);
    Store().SetString(KEY_PROP_INTRO, text);
}

void UserInfo::ChangeSound(bool b) {
    IsSoundOn = b;
    Store().SetString(KEY_SOUND, BoolText(b));
    SoundManager::SetSoundEnabled(b);
}

void UserInfo::ChangeMusic(bool b) {
    IsMusicOn = b;
    Store().SetString(KEY_MUSIC, BoolText(b));
    SoundManager::SetBgmEnabled(b);
}

void UserInfo::ClearAllData() {
    Store().DeleteAll();
    // The running game shows the cleared profile at once, as a first start would read it. The
    // adverts watched since the start still count against their limit.
    IsGuideShowed = false;
    PropIntrosSeen.clear();
    IsSoundOn = true;
    SoundManager::SetSoundEnabled(true);
    IsMusicOn = true;
    SoundManager::SetBgmEnabled(true);
    // Reads from the store just emptied, so DeleteAll has to come first. The same goes for
    // InitLanguage below.
    PlayerSettings::Load();
    Coin = 0;
    TalentInfo.emplace();
    for (int id = 0; id < DataManager::GetTalentCount(); ++id) (*TalentInfo)[id] = 0;
    LastGameData.reset();
    MaxScore = 0;
    MaxDay = 0;
    DisplayName.clear();
    InitLanguage();
    // The events go last, after every field is back at its start value, since listeners may read
    // any of them.
    EventManager::SendEvent(EventName::RefreshCoinTopBar);
    EventManager::SendEvent(EventName::RefreshCoin);
    EventManager::SendEvent(EventName::UserInfoInited);
}

void UserInfo::UpdateCoin(int n) {
    Coin = MathEx::AddSat(Coin, n);
    // The new balance is set and stored before the events, so a screen that reads Coin on hearing
    // them shows the new value.
    Store().SetInt(KEY_COIN, Coin);
    EventManager::SendEvent(EventName::RefreshCoinTopBar);
    EventManager::SendEvent(EventName::RefreshCoin);
}

// The profile takes the result first, without waiting for the backend's answer. If the backend
// refuses the run, the listener set in Init asks for the backend's own figures again.
void UserInfo::EndRun(int coins, int score, int day) {
    UpdateCoin(coins);
    UpdateData(score, day);
    std::string replays = RunReplays ? RunReplays() : std::string();
    // Only the figures sent are clamped: a score of -5 goes out as 0 and day 0 as day 1, while the
    // profile above took them unchanged.
    BackendManager::SubmitRun(std::max(score, 0), std::max(day, 1), std::max(coins, 0), replays);
}

void UserInfo::AdvertReward(int coins) {
    UpdateCoin(coins);
    BackendManager::ClaimAdvertReward();
}

bool UserInfo::BuyTalent(int id, int cost) {
    // A negative cost is turned away because UpdateCoin(-cost) would then add coins.
    if (cost < 0 || Coin < cost) return false;
    UpdateCoin(-cost);
    UpdateTalentLevel(id);
    // The level is read after it was raised, so the backend gets the level bought: going from 2 to
    // 3 sends 3.
    Backend::BuyTalent(TalentKey(id), GetTalentLevel(id), cost);
    return true;
}

void UserInfo::AddAdsCount(bool isRefreshInfo) {
    ++CurAdsGetCoinTimes;
    if (isRefreshInfo) EventManager::SendEvent(EventName::RefreshCoinTopBar);
}

int UserInfo::GetTalentLevel(int id) {
    if (!TalentInfo) return 0;
    auto it = TalentInfo->find(id);
    return it == TalentInfo->end() ? 0 : it->second;
}

void UserInfo::UpdateTalentLevel(int id) {
    if (!TalentInfo) TalentInfo.emplace();
    // try_emplace leaves an existing level alone. A talent without an entry starts at 0 and
    // becomes 1 with its first purchase.
    auto [it, fresh] = TalentInfo->try_emplace(id, 0);
    it->second = fresh ? 1 : MathEx::AddSat(it->second, 1);
    SaveTalentLevel(id, it->second);
}

void UserInfo::SaveTalentLevel(int id, int lv) { Store().SetInt(TalentKey(id), lv); }

// The two bests are kept apart. With bests of 1000 and day 3, a run of 900 on day 4 changes only
// the day; equal values write nothing.
void UserInfo::UpdateData(int score, int day) {
    eng::Log::Info("UpdateData:" + std::to_string(score) + "-" + std::to_string(day));
    if (score > MaxScore) {
        MaxScore = score;
        Store().SetInt(KEY_MAX_SCORE, MaxScore);
    }
    if (day > MaxDay) {
        MaxDay = day;
        Store().SetInt(KEY_MAX_DAY, MaxDay);
    }
}

void UserInfo::OnBackendLoggedIn(void*) {
    Backend::RequestUserData();
    Backend::RequestPlayerProfile();
    Backend::RequestUserGold();
    Backend::RequestTitleData();
}

void UserInfo::OnDataRecieved(const std::map<std::string, std::string>* data) {
    eng::Log::Info("OnDataRecieved!");
    if (!data) return;
    // Walks the talents of the data tables and not the reply, so unknown keys in the reply are
    // ignored and a talent missing from it keeps its local level.
    for (int id = 0; id < DataManager::GetTalentCount(); ++id) {
        auto it = data->find(TalentKey(id));
        if (it == data->end()) continue;
        auto lv = ReadInt(it->second);
        // One unreadable level is logged and skipped; the other talents are still taken.
        if (!lv) {
            eng::Log::Error("UserInfo OnDataRecieved error:" + it->first + " is not a level: " + it->second);
            continue;
        }
        if (!TalentInfo) TalentInfo.emplace();
        // An unchanged level costs no store write and no event. The lookup creates a missing entry
        // at 0, so a reply of 0 counts as unchanged too.
        if ((*TalentInfo)[id] == *lv) continue;
        (*TalentInfo)[id] = *lv;
        SaveTalentLevel(id, *lv);
        EventManager::SendEvent(EventName::RefreshCoin);  // the talent rows read their levels again
    }
}

void UserInfo::OnGetPlayerProfileResult(const std::string* displayName) {
    eng::Log::Info("OnGetPlayerProfileResult");
    if (displayName) DisplayName = *displayName;
}

void UserInfo::OnUserGoldRecieved(const std::map<std::string, int>& currencies) {
    auto it = currencies.find("GD");
    const int backend = it == currencies.end() ? 0 : it->second;
    eng::Log::Info("OnUserGoldRecieved!" + std::to_string(backend));
    // The backend's balance is the account of the coins (the writes still on their way are
    // counted in it already); the profile takes it.
    Store().DeleteKey(KEY_COIN_FROM_BACKEND);
    // The balance is replaced and never added to: with 120 here and 100 from the backend, Coin
    // becomes 100. The key above is deleted before this test, so it goes even when the two
    // balances agree.
    if (backend == Coin) return;
    Coin = backend;
    Store().SetInt(KEY_COIN, Coin);
    EventManager::SendEvent(EventName::RefreshCoinTopBar);
    EventManager::SendEvent(EventName::RefreshCoin);
}

void UserInfo::OnTitleDataRecieved(const std::map<std::string, std::string>* data) {
    if (!data) return;
    auto blog = data->find("Studio Blog Link");
    if (blog == data->end()) return;
    StudioLink = blog->second;
    // Without a report link in the reply, the earlier address stays.
    if (auto rep = data->find("Studio Report Link"); rep != data->end()) StudioLinkReport = rep->second;
}

void UserInfo::ResetForTests() {
    IsGuideShowed = false;
    PropIntrosSeen.clear();
    IsSoundOn = true;
    IsMusicOn = true;
    Coin = 0;
    CurAdsGetCoinTimes = 0;
    MaxAdsGetCoinTimes = 3;
    // No map at all, as before Init; GetTalentLevel answers 0 for every id until one is made.
    TalentInfo.reset();
    LastGameData.reset();
    MaxScore = 0;
    MaxDay = 0;
    DisplayName.clear();
    RunReplays = nullptr;
    StudioLink.clear();
    StudioLinkReport.clear();
    // Only the process store is emptied. A store given through SetStore keeps its contents and is
    // merely let go.
    g_processStore.DeleteAll();
    g_store = &g_processStore;
    PlayerSettings::ResetForTests();
    PlayerSettings::SetStore(g_store);
}
