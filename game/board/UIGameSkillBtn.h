#pragma once
// One skill button under the board: the charge gauge, the points still needed or the state text,
// pressability and the selection tint.
//   btn->RefreshInfo(charge, price, boardHasMergedPiece, dayIsOver);
// Parts (references below the button): Btn the button's picture (the button itself is on Btn's
// object or on this one), Mask the gauge picture, TextBar the label, Fx an optional glow while the
// rabbit's skill runs, Glow an optional glow while the skill can be used.
#include <string_view>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "game/common/GameTypes.h"

namespace eng {
class Button;
class Label;
class Picture;
}  // namespace eng

class UIGameSkillBtn : public eng::Component {
public:
    static constexpr eng::Color ColorSelect{1, 0.63529414f, 0.63529414f, 1};

    UnitType Type = UnitType::Chick;
    eng::Handle<eng::Node> Btn;
    eng::Handle<eng::Picture> Mask;
    eng::Handle<eng::Label> TextBar;
    eng::Handle<eng::Node> Fx;
    eng::Handle<eng::Node> Glow;  // optional: shown while the button can be pressed
    static constexpr const char* TEXT_NO_TARGET = "SkillMergeFirst";  // localized text of a charged skill without a target

    void RefreshInfo(int cur, int max, bool hasTarget, bool isGameOver);
    void SetMaskAlpha(float f);
    void SetBtnInterActable(bool b);
    void SetSelect(bool b);
    void SetFx(bool b);
    void SetGlow(bool b);
    bool Interactable() const { return m_interactable; }

    std::string_view TypeName() const override { return "UIGameSkillBtn"; }
    static void Fields(eng::FieldTable<UIGameSkillBtn>& f);

protected:
    void Awake() override;

private:
    eng::Button* Button() const;
    bool m_interactable = true;
};
