/*
 * Runs the leaderboard popup, from its row pool to the name editor and the watching of replays.
 * Awake clones the rows once; Open blanks them, turns the loading node on and asks the backend,
 * and OnLeaderboard fills rows by position and then the player's own row. Replies can arrive when
 * the popup is gone, so the callbacks hold a Handle and check it before use. A login that comes
 * while the list is still loading makes the request again.
 */
#include "game/screens/UIRank.h"

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "backend/RunPayload.h"
#include "engine/content/DeviceInfo.h"
#include "engine/content/Templates.h"
#include "engine/storage/DurableFile.h"
#include "engine/ui/Button.h"
#include "engine/core/Log.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "engine/ui/Label.h"
#include "game/online/BackendManager.h"
#include "game/run/UserInfo.h"

// Makes all the rows up front, so that a reply only has to fill them.
void UIRank::Awake() {
    UIPopupBase::Awake();
    eng::Node* tmpl = TemplateRankItem.Get();
    eng::Node* container = TsRankContainer.Get();
    RankItems.clear();
    if (tmpl && container) {
        // The rows stand one below the other from the top of the list, and the list is as tall as
        // all of them, so that the scroll view reaches the last.
        const float rowHeight = tmpl->Size().y, pitch = rowHeight + ROW_GAP;
        if (eng::Node* content = ObjContent.Get()) {
            // With rows 50 high and a gap of 10 the pitch is 60, and 99 rows need 99 * 60 + 10 =
            // 5950.
            const float height = std::max(content->Size().y, float(MAX_RANK_COUNT) * pitch + ROW_GAP);
            content->SetSize({content->Size().x, height});
            // The container's origin is the centre of the first row. At height 5950 that is 2975 -
            // 10 - 25 = 2940, so one gap stays free above the first row; the last row's centre is
            // 98 * 60 lower, at -2940, which leaves the same gap below it.
            container->SetLocalPosition({container->LocalPosition().x, height / 2 - ROW_GAP - rowHeight / 2, 0});
        }
        for (int i = 0; i < MAX_RANK_COUNT; ++i) {
            eng::Node* row = eng::Templates::Clone(*tmpl, container);
            if (row) row->SetLocalPosition({0, -float(i) * pitch, 0});
            UIRankItem* item = row ? row->Get<UIRankItem>() : nullptr;
            // A row that could not be made still gets an empty handle, because the index in
            // RankItems is the position on the board.
            RankItems.push_back(item ? eng::Handle<UIRankItem>(item) : eng::Handle<UIRankItem>());
            // A row pressed shows how that player's best run went; where nothing can play a replay
            // (the browser) the rows do not press at all.
            if (eng::Button* b = row ? row->Get<eng::Button>() : nullptr) {
                // ReplayPlayer is looked at here, once, so it has to be set before this popup
                // awakes for the rows to be pressable.
                if (ReplayPlayer)
                    b->AddClickListener([rank = eng::Handle<UIRank>(this), r = eng::Handle<UIRankItem>(item)] {
                        // The id is read at the press and not when the listener is made, since
                        // each Refresh can give the row another player.
                        if (rank.Get() && r.Get()) rank.Get()->Watch(r.Get()->backendId);
                    });
                else
                    b->SetEnabled(false);
            }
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
    // Rows of an earlier list are hidden, so positions the new reply does not fill stay out of
    // sight.
    for (auto& h : RankItems)
        if (UIRankItem* row = h.Get()) row->Init();
    if (eng::Node* n = ObjLoading.Get()) n->SetActive(true);
    PlayerNameUnkown = DataManager::GetText("PlayerUnknown");
    // The listener is added before the request goes out, so a login that the request starts cannot
    // finish unheard.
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
    // Repeated calls with the same value do nothing. That keeps adding and removing in pairs, and
    // lets Close, OnDestroy and the login event all switch the listener off.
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
    // If a reply has already turned the loading node off, the login needs no second request.
    if (IsOpen() && IsLoading()) RequestLeaderboard();
}

void UIRank::Close() {
    UIPopupBase::Close();
    WaitForLogin(false);
}

// Covers a popup that is destroyed without being closed, which would leave a listener on a dead
// object.
void UIRank::OnDestroy() {
    WaitForLogin(false);
    UIPopupBase::OnDestroy();
}

// The loading node's own active state serves as the flag: Open turns it on, OnLeaderboard turns it
// off. Without the node the popup counts as not loading.
bool UIRank::IsLoading() const {
    eng::Node* n = ObjLoading.Get();
    return n && n->ActiveSelf();
}

// An entry without a name gets the text Open fetched, and one without the level statistic shows
// day 1.
void UIRank::FillRow(UIRankItem& row, const PlayerLeaderboardEntry& e) {
    std::string name = e.DisplayName ? *e.DisplayName : PlayerNameUnkown;
    int maxDay = 1;
    if (e.Profile && e.Profile->Statistics)
        for (const auto& s : *e.Profile->Statistics)
            if (s.StatisticName == BackendManager::STAT_LEVEL) maxDay = s.Value;
    row.Refresh(e.PlayerId, e.Position, name, e.StatValue, maxDay);
}

// The own row takes the first source there is: the separate own entry of the reply, else the
// player's entry in the list, else the locally stored name and records.
void UIRank::OnLeaderboard(const GetLeaderboardResult& result) {
    if (eng::Node* n = ObjLoading.Get()) n->SetActive(false);
    // Points into result, so it is good only during this call.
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
        // Position -1 makes the row show the text for no rank instead of a number.
        own->Refresh(BackendManager::BackendId, -1, name, UserInfo::MaxScore, UserInfo::MaxDay);
    }
}

// The editor starts empty and without the tip of an earlier attempt.
void UIRank::OnSetting() {
    if (eng::TextInput* in = InputName.Get()) in->SetText("");
    ShowNameTip("");
    if (eng::Node* n = ObjEditName.Get()) n->SetActive(true);
}

void UIRank::Watch(const std::string& backendId) {
    // A row that was never filled has no player to ask for.
    if (backendId.empty()) return;
    eng::Log::Info("UIRank Watch:" + backendId);
    BackendManager::GetRunReplay(backendId, [h = eng::Handle<UIRank>(this)](const GetRunReplayResult& r) {
        if (UIRank* rank = h.Get()) rank->OnRunReplay(r);
    });
}


// Unpacks the reply step by step: the decoded bundle is JSON with an array Days, whose last
// element is the move log as a string. That string is written to a file and the file's path goes
// to ReplayPlayer. A step that fails is logged and ends the attempt.
void UIRank::OnRunReplay(const GetRunReplayResult& r) {
    std::string why;
    std::optional<std::string> bundle = bws::DecodeRunReplays(r.Replays, why);
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next check like a missing bundle.
    nlohmann::json b = bundle ? nlohmann::json::parse(*bundle, nullptr, false) : nlohmann::json();
    const nlohmann::json* days = b.is_object() && b.contains("Days") && b["Days"].is_array() && !b["Days"].empty() ? &b["Days"] : nullptr;
    if (!days || !days->back().is_string()) {
        eng::Log::Error("UIRank Watch error:the replay of " + r.PlayerId + " cannot be read" + (why.empty() ? "" : ": " + why));
        return;
    }
    const std::string folder = eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), WATCH_FOLDER);
    ::mkdir(folder.c_str(), 0700);
    // One fixed name, so the replays watched do not pile up in the folder.
    const std::string file = eng::DeviceInfo::Join(folder, "day.jsonl");
    // The result of mkdir is not looked at, because the folder is normally there already; one that
    // could not be made shows up here as a failed write.
    if (!eng::WriteFileDurably(file, days->back().get<std::string>())) {
        eng::Log::Error("UIRank Watch error:cannot write " + file);
        return;
    }
    if (!ReplayPlayer || !ReplayPlayer(file)) eng::Log::Error("UIRank Watch error:no replay player for " + file);
}

void UIRank::ShowNameTip(const std::string& textId) {
    eng::Label* tip = TextNameTip.Get();
    if (!tip) return;
    tip->Text = textId.empty() ? std::string() : DataManager::GetText(textId);
    tip->GetNode().SetActive(!textId.empty());
}

// No error gives an empty id, which ShowNameTip takes as hiding the tip.
std::string UIRank::NameTipOf(bws::DisplayNameCheck::Error e) {
    using E = bws::DisplayNameCheck::Error;
    switch (e) {
        case E::TooShort: return "NameTooShort";
        case E::TooLong: return "NameTooLong";
        case E::Markup: return "NameMarkup";
        case E::Empty:
        case E::NotText: return "NameEmpty";
        case E::None: break;
    }
    return "";
}

void UIRank::OnEditNameConfirm() {
    std::string typed = InputName.Get() ? InputName.Get()->Text : std::string();
    // Confirming an empty input closes the editor and changes nothing.
    if (typed.empty()) {
        if (eng::Node* n = ObjEditName.Get()) n->SetActive(false);
        return;
    }
    // The backend's own check: a name it would refuse stays in the editor with the reason.
    bws::DisplayNameCheck check = bws::CheckDisplayName(typed);
    if (!check.Ok()) {
        eng::Log::Info(std::string("UIRank OnEditNameConfirm: name refused: ") + bws::DisplayNameErrorCode(check.error));
        ShowNameTip(NameTipOf(check.error));
        return;
    }
    // Kept so that a refusal by the backend can put the old name back.
    const std::string before = UserInfo::DisplayName;
    UserInfo::DisplayName = check.name;
    // The rows showing the player take the new name at once, without waiting for the backend.
    EventManager::SendEvent(EventName::RankNameUpdate);
    if (eng::Node* n = ObjEditName.Get()) n->SetActive(false);
    BackendManager::UpdateUserTitleDisplayName(check.name, [before, h = eng::Handle<UIRank>(this)](const UpdateUserTitleDisplayNameResult& r) {
        eng::Log::Info("OnUpdateUserTitleDisplayName");
        if (r.Error.empty()) return;
        // The backend did not take it after all: the rows show the name it has, and the editor says why.
        UserInfo::DisplayName = before;
        EventManager::SendEvent(EventName::RankNameUpdate);
        // The old name is restored whether or not the popup still exists; the editor comes back
        // only if the popup is still on screen.
        if (UIRank* rank = h.Get(); rank && rank->GetNode().ActiveInHierarchy()) {
            if (eng::Node* n = rank->ObjEditName.Get()) n->SetActive(true);
            rank->ShowNameTip("NameRefused");
        }
    });
}
