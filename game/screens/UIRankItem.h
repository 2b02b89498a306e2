#pragma once
// One row of the leaderboard: the rank (a medal for the first three places), the name, the score
// and the best day. A row showing the player renames itself when RankNameUpdate is sent.
//   item.Refresh(entry.PlayerId, entry.Position, name, entry.StatValue, maxDay);
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Label.h"

class UIRankItem : public eng::Component {
public:
    eng::Handle<eng::Node> ObjRank;
    eng::Handle<eng::Node> ObjRank1st;
    eng::Handle<eng::Node> ObjRank2nd;
    eng::Handle<eng::Node> ObjRank3rd;
    eng::Handle<eng::Label> TextRank;
    eng::Handle<eng::Label> TextName;
    eng::Handle<eng::Label> TextScore;
    eng::Handle<eng::Label> TextMaxDay;
    std::string backendId;

    virtual void Init();
    virtual void Refresh(const std::string& backendId, int rank, const std::string& name, int score, int maxDay);

    std::string_view TypeName() const override { return "UIRankItem"; }
    static void Fields(eng::FieldTable<UIRankItem>& f) { ItemFields(f); }
    template <class T>
    static void ItemFields(eng::FieldTable<T>& f) {
        f("ObjRank", static_cast<eng::Handle<eng::Node> T::*>(&UIRankItem::ObjRank));
        f("ObjRank1st", static_cast<eng::Handle<eng::Node> T::*>(&UIRankItem::ObjRank1st));
        f("ObjRank2nd", static_cast<eng::Handle<eng::Node> T::*>(&UIRankItem::ObjRank2nd));
        f("ObjRank3rd", static_cast<eng::Handle<eng::Node> T::*>(&UIRankItem::ObjRank3rd));
        f("TextRank", static_cast<eng::Handle<eng::Label> T::*>(&UIRankItem::TextRank));
        f("TextName", static_cast<eng::Handle<eng::Label> T::*>(&UIRankItem::TextName));
        f("TextScore", static_cast<eng::Handle<eng::Label> T::*>(&UIRankItem::TextScore));
        f("TextMaxDay", static_cast<eng::Handle<eng::Label> T::*>(&UIRankItem::TextMaxDay));
    }

protected:
    void OnEnable() override;
    void OnDestroy() override;
    void OnRankNameUpdate(void* data);

private:
    bool m_listening = false;
};

// The player's own row, pinned below the list; always shown, with the edit-name button.
class UIRankItemMine : public UIRankItem {
public:
    eng::Handle<eng::Node> ObjButtonSetting;
    std::function<void()> ActSetting;

    void Init() override;
    void Refresh(const std::string& backendId, int rank, const std::string& name, int score, int maxDay) override;
    void InitSettingButton(std::function<void()> actSetting);
    void OnSetting();

    std::string_view TypeName() const override { return "UIRankItemMine"; }
    static void Fields(eng::FieldTable<UIRankItemMine>& f) {
        ItemFields(f);
        f("ObjButtonSetting", &UIRankItemMine::ObjButtonSetting);
        f.Op("OnSetting", &UIRankItemMine::OnSetting);
    }
};
