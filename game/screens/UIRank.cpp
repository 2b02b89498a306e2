#include "game/screens/UIRank.h"

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendManager.h"
#include "game/run/UserInfo.h"

void UIRank::Awake() {
    UIPopupBase::Awake();
    eng::Node* tmpl = TemplateRankItem.Get();
    eng::Node* container = TsRankContainer.Get();
    RankItems.clear();
    if (tmpl && container) {
        for (int i = 0; i < MAX_RANK_COUNT; ++i) {
            eng::Node* row = eng::Templates::Clone(*tmpl, container);
            UIRankItem* item = row ? row->Get<UIRankItem>() : nullptr;
            RankItems.push_back(item ? eng::Handle<UIRankItem>(item) : eng::Handle<UIRankItem>());
        }
    } else {
        eng::Log::Error("UIRank Awake error: no row template or container");
    }
    if (UIRankItemMine* mine = RankMine.Get())
        mine->InitSettingButton([h = eng::Handle<UIRank>(this)] {
            if (UIRank* r = h.Get()) r->OnSetting();
        });
}

void UIRank::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    if (eng::Node* n = ObjEditName.Get()) n->SetActive(false);
    if (UIRankItemMine* mine = RankMine.Get()) mine->Init();
    for (auto& h : RankItems)
        if (UIRankItem* row = h.Get()) row->Init();
    if (eng::Node* n = ObjLoading.Get()) n->SetActive(true);
    PlayerNameUnkown = DataManager::GetText("PlayerUnknown");
    WaitForLogin(!BackendManager::IsLoggedIn());
    RequestLeaderboard();
}

void UIRank::RequestLeaderboard() {
    // The reply may come after this popup is gone.
    BackendManager::GetLeaderboard([h = eng::Handle<UIRank>(this)](const GetLeaderboardResult& r) {
        if (UIRank* rank = h.Get()) rank->OnLeaderboard(r);
    });
}

void UIRank::WaitForLogin(bool on) {
    if (on == m_waitingForLogin) return;
    m_waitingForLogin = on;
    const CommonEvent h = CommonEvent::Of(this, &UIRank::OnBackendLoggedIn);
    if (on)
        EventManager::AddEventListener(EventName::BackendLoggedIn, h);
    else
        EventManager::RemoveEventListener(EventName::BackendLoggedIn, h);
}

void UIRank::OnBackendLoggedIn(void*) {
    WaitForLogin(false);
    if (IsOpen() && IsLoading()) RequestLeaderboard();
}

void UIRank::Close() {
    UIPopupBase::Close();
    WaitForLogin(false);
}

void UIRank::OnDestroy() {
    WaitForLogin(false);
    UIPopupBase::OnDestroy();
}

bool UIRank::IsLoading() const {
    eng::Node* n = ObjLoading.Get();
    return n && n->ActiveSelf();
}

void UIRank::FillRow(UIRankItem& row, const PlayerLeaderboardEntry& e) {
    std::string name = e.DisplayName ? *e.DisplayName : PlayerNameUnkown;
    int maxDay = 1;
    if (e.Profile && e.Profile->Statistics)
        for (const auto& s : *e.Profile->Statistics)
            if (s.StatisticName == BackendManager::STAT_LEVEL) maxDay = s.Value;
    row.Refresh(e.PlayerId, e.Position, name, e.StatValue, maxDay);
}

void UIRank::OnLeaderboard(const GetLeaderboardResult& result) {
    if (eng::Node* n = ObjLoading.Get()) n->SetActive(false);
    const PlayerLeaderboardEntry* mine = nullptr;
    for (const auto& e : result.Leaderboard) {
        // Positions outside the rows do not come with the request made; they are skipped.
        if (e.Position >= 0 && e.Position < int(RankItems.size()))
            if (UIRankItem* row = RankItems[size_t(e.Position)].Get()) FillRow(*row, e);
        if (e.PlayerId == BackendManager::BackendId) mine = &e;
    }
    UIRankItemMine* own = RankMine.Get();
    if (!own) return;
    // The list may come from the backend's short cache; the own entry is read fresh.
    if (result.Mine && result.Mine->PlayerId == BackendManager::BackendId) mine = &*result.Mine;
    if (mine) {
        FillRow(*own, *mine);
    } else {
        std::string name = BackendManager::DisplayName.empty() ? PlayerNameUnkown : BackendManager::DisplayName;
        own->Refresh(BackendManager::BackendId, -1, name, UserInfo::MaxScore, UserInfo::MaxDay);
    }
}

void UIRank::OnSetting() {
    if (eng::TextInput* in = InputName.Get()) in->SetText("");
    if (eng::Node* n = ObjEditName.Get()) n->SetActive(true);
}

void UIRank::OnEditNameConfirm() {
    std::string name = InputName.Get() ? InputName.Get()->Text : std::string();
    if (name.empty()) {
        if (eng::Node* n = ObjEditName.Get()) n->SetActive(false);
        return;
    }
    UserInfo::DisplayName = name;
    EventManager::SendEvent(EventName::RankNameUpdate);
    if (eng::Node* n = ObjEditName.Get()) n->SetActive(false);
    BackendManager::UpdateUserTitleDisplayName(name, [](const UpdateUserTitleDisplayNameResult&) {
        eng::Log::Info("OnUpdateUserTitleDisplayName");
    });
}
