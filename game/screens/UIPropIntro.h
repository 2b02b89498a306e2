#pragma once
// The first card of a prop kind: its picture, its name and what breaks it and what it gives (its
// row of the prop table). Opened by the board before the first move on a board that holds a prop
// kind the profile has not seen; closing it marks the kind seen for good.
//   UIManager::OpenUI(UIType::UIPropIntro, CanvasType::CanvasTop, std::any(int(UnitPropType::PropRice)), -1);
#include "engine/scene/Reflection.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/ui/UIPopupBase.h"

class UIPropIntro : public UIPopupBase {
public:
    eng::Handle<eng::Picture> Icon;
    eng::Handle<eng::Label> Name;
    eng::Handle<eng::Label> Des;

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void Close() override;
    int Kind() const { return m_kind; }

    std::string_view TypeName() const override { return "UIPropIntro"; }
    static void Fields(eng::FieldTable<UIPropIntro>& f) {
        PopupFields(f);
        f("Icon", &UIPropIntro::Icon)("Name", &UIPropIntro::Name)("Des", &UIPropIntro::Des);
    }

private:
    int m_kind = 0;
};
