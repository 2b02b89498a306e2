#pragma once
// The leaderboard popup: asks the backend for the best 99 scores, fills one row per position
// received, and pins the player's own row below the list, where the name can be changed.
//   UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop);
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "backend/DisplayName.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextInput.h"
#include "game/online/BackendTypes.h"
#include "game/screens/UIRankItem.h"
#include "game/ui/UIPopupBase.h"

class UIRank : public UIPopupBase {
public:
    static constexpr int MAX_RANK_COUNT = 99;

    eng::Handle<eng::Node> ObjLoading;
    eng::Handle<eng::Node> ObjContent;
    eng::Handle<eng::Node> SrItems;
    eng::Handle<eng::Node> TemplateRankItem;
    eng::Handle<UIRankItemMine> RankMine;
    eng::Handle<eng::Node> TsRankContainer;
    eng::Handle<eng::Node> ObjEditName;
    eng::Handle<eng::TextInput> InputName;
    eng::Handle<eng::Label> TextNameTip;  // under the input: why a name was not taken
    std::vector<eng::Handle<UIRankItem>> RankItems;  // made at creation, row i shows position i
    std::string PlayerNameUnkown;
    static constexpr float ROW_GAP = 10;  // layout units between two list rows

    // Plays a day's move log in a window of its own (set by the program; none: a row cannot be
    // watched). True when it started.
    static inline std::function<bool(const std::string& file)> ReplayPlayer;
    static constexpr const char* WATCH_FOLDER = "watch";  // in the data folder: the replay being watched

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    // A row pressed: fetches that player's best run and plays its last day (the furthest it went).
    void Watch(const std::string& backendId);
    void Close() override;
    void OnSetting();
    void OnEditNameConfirm();
    // The reply of the leaderboard request (public so the driver and tests can follow it).
    void OnLeaderboard(const GetLeaderboardResult& result);
    bool IsLoading() const;

    std::string_view TypeName() const override { return "UIRank"; }
    static void Fields(eng::FieldTable<UIRank>& f) {
        PopupFields(f);
        f("ObjLoading", &UIRank::ObjLoading)("ObjContent", &UIRank::ObjContent)("SrItems", &UIRank::SrItems);
        f("TemplateRankItem", &UIRank::TemplateRankItem)("RankMine", &UIRank::RankMine);
        f("TsRankContainer", &UIRank::TsRankContainer)("ObjEditName", &UIRank::ObjEditName);
        f("InputName", &UIRank::InputName)("TextNameTip", &UIRank::TextNameTip);
        f.Op("OnSetting", &UIRank::OnSetting);
        f.Op("OnEditNameConfirm", &UIRank::OnEditNameConfirm);
    }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void FillRow(UIRankItem& row, const PlayerLeaderboardEntry& e);
    void ShowNameTip(const std::string& textId);  // "" hides it
    static std::string NameTipOf(bws::DisplayNameCheck::Error e);
    void RequestLeaderboard();
    // Opened before the login was through: the request only started a login, so it is made again
    // once the login arrives.
    void OnBackendLoggedIn(void* data);
    void WaitForLogin(bool on);
    void OnRunReplay(const GetRunReplayResult& r);
    bool m_waitingForLogin = false;
};
