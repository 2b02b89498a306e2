/*
 * Fills and blanks the rows of the leaderboard and keeps the player's name in them current. Init
 * empties a row and hides it, Refresh fills it and shows it, and the id stored by Refresh decides
 * whether a RankNameUpdate event concerns the row. The player's own row builds on both methods but
 * stays visible when blank, and passes presses of its button to a callback.
 */
#include "game/screens/UIRankItem.h"

#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendManager.h"
#include "game/run/UserInfo.h"

namespace {
void Show(const eng::Handle<eng::Node>& h, bool on) {
    if (eng::Node* n = h.Get()) n->SetActive(on);
}
void SetText(const eng::Handle<eng::Label>& h, const std::string& text) {
    if (eng::Label* l = h.Get()) l->Text = text;
}
}  // namespace

void UIRankItem::Init() {
    Show(ObjRank, false);
    SetText(TextName, "");
    SetText(TextScore, "");
    SetText(TextMaxDay, "");
    GetNode().SetActive(false);
}

// The rank counts from 0: ranks 0 to 2 light a medal and leave the number blank, rank 3 shows "4",
// and a negative rank shows the text for no rank.
void UIRankItem::Refresh(const std::string& id, int rank, const std::string& name, int score, int maxDay) {
    backendId = id;
    Show(ObjRank1st, rank == 0);
    Show(ObjRank2nd, rank == 1);
    Show(ObjRank3rd, rank == 2);
    if (rank >= 3) SetText(TextRank, std::to_string(rank + 1));
    else if (rank >= 0) SetText(TextRank, "");
    else SetText(TextRank, DataManager::GetText("RankNone"));  // no score on the board
    Show(ObjRank, true);
    SetText(TextName, name);
    SetText(TextScore, std::to_string(score));
    SetText(TextMaxDay, std::to_string(maxDay));
    GetNode().SetActive(true);
}

void UIRankItem::OnEnable() {
    // Init and Refresh switch the node off and on, so enabling can happen many times; the flag
    // keeps it to one listener. The listener stays while the row is hidden and goes in OnDestroy.
    if (m_listening) return;
    m_listening = true;
    EventManager::AddEventListener(EventName::RankNameUpdate, CommonEvent::Of(this, &UIRankItem::OnRankNameUpdate));
}

void UIRankItem::OnDestroy() {
    if (m_listening) EventManager::RemoveEventListener(EventName::RankNameUpdate, CommonEvent::Of(this, &UIRankItem::OnRankNameUpdate));
    m_listening = false;
}

void UIRankItem::OnRankNameUpdate(void*) {
    // The empty id is ruled out first, or an unfilled row would match a BackendId that is still
    // empty.
    if (!backendId.empty() && backendId == BackendManager::BackendId && !UserInfo::DisplayName.empty())
        SetText(TextName, UserInfo::DisplayName);
}

void UIRankItemMine::Init() {
    UIRankItem::Init();
    // The base Init has just hidden the node.
    GetNode().SetActive(true);
}

void UIRankItemMine::Refresh(const std::string& id, int rank, const std::string& name, int score, int maxDay) {
    UIRankItem::Refresh(id, rank, name, score, maxDay);
    Show(ObjButtonSetting, true);
}

// The button stays hidden until the first Refresh, when the row has a name to edit.
void UIRankItemMine::InitSettingButton(std::function<void()> actSetting) {
    ActSetting = std::move(actSetting);
    Show(ObjButtonSetting, false);
}

void UIRankItemMine::OnSetting() {
    if (ActSetting) ActSetting();
}
