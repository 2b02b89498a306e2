#pragma once
#include <array>
#include <functional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"
#include "engine/ui/Label.h"
#include "game/common/GameTypes.h"

// One animal piece of the board (and the base of the prop piece, UnitProp). Owns its look and its
// motion; the board decides what happens and the piece reports back through UnitHooks when a
// slide ends (MoveOver) or when it leaves play (ClearOver, BeDestroy). Pieces belong to the pools:
// take them with UnitsPool::GetObj, never make or destroy them.
//
// A piece object carries this component and, optionally, an eng::Animator with the bool
// parameters "IsActived" (selected) and "IsHint" (hint look). Its parts, all optional, are
// template references: Outline (selection outline), TextNum (number label, an eng::Label; its object
// is shown only for numbers above 1), Frozen (ice overlay) and aniFrozen (the overlay's eng::Animator, bool
// "IsActived"; its false state plays the breaking ice and hides the overlay; found on Frozen
// when not given).
//
// Usage: float t = u->SetPos(2, 3, anchorPos, true);  // slide; schedule the next step at t + PUBLIC_DELAY
class Unit : public eng::Component {
public:
    // Clear-effect colour per animal kind, indexed by UnitType (yellow, green, white, orange).
    static const std::array<eng::Color, BOARD_ANIMAL_KIND_COUNT> UnitClearParticleColor;
    static constexpr float DurationBezier = 0.45f;    // curved first stage of the spiral flight, s
    static constexpr float DistanceConstant = 200.f;  // longer flights curve first; radius where the spiral starts
    static constexpr float SpeedAngle = -15.f;        // spiral angle change per second (taken as radians)
    static constexpr float SpeedLinear = 155.f;       // spiral speed toward the target, units per second

    UnitType Type = UnitType::Chick;
    bool IsUsingOutOfPool = false;  // handed out by its pool
    int PoolBuild = 0;              // the pool build that made the piece; only that build takes it back
    eng::Handle<eng::Node> Outline;
    eng::Handle<eng::Label> TextNum;
    Int2 Pos;
    bool IsMoving = false;  // a slide, fade or flight runs
    eng::Handle<eng::Node> Frozen;
    eng::Handle<eng::Animator> aniFrozen;
    int CurNum = 1;
    eng::Handle<eng::Animator> animator;
    std::function<void()> actionAniCompleted;  // run when the current SetPos slide ends
    bool isFrozen = false;

    Unit() = default;
    std::string_view TypeName() const override { return "Unit"; }
    static void Fields(eng::FieldTable<Unit>& f) {
        f.EnumValues("Type", &Unit::Type, EnumNames::Fields(UNIT_TYPE_NAMES));
        f("Outline", &Unit::Outline)("TextNum", &Unit::TextNum)("Frozen", &Unit::Frozen)("aniFrozen", &Unit::aniFrozen);
    }

    bool IsFrozen() const { return isFrozen; }
    // Icing shows the overlay; thawing a shown overlay lets its animation break the ice.
    void SetIsFrozen(bool v);

    // Places the piece on cell (x, y). Without animation it stands there at once (optionally fading
    // in) and 0 is returned; otherwise it slides (0.14 s per cell, plus a bounce when asked) and
    // the time until MoveOver is returned.
    float SetPos(int x, int y, eng::Vec3 localPosition, bool isPlayAni, bool isPlayFadeInAni = false,
                 bool hasBounceAni = false, std::function<void()> actionAniCompleted = nullptr);
    void MoveOver();
    // Slides to `position` without changing Pos (the cell it leaves is the one it counts for).
    float MovePos(int x, int y, eng::Vec3 position, bool isAutoDestroy);
    // Starts the spiral flight into `position`; returns its duration.
    float SpiralToPos(eng::Vec3 position, bool isAutoDestroy);

    void AddNum(int n);
    void RefreshTextNum();
    void BeAnimated(bool b);
    void BeHint(bool b);
    void BeAniFrozen(bool b);
    void BeFrozen();
    // A hit by a clear: returns the fade time, or 0 when nothing left the board.
    virtual float BeClear();
    void PlayHintAni(Direction::Type dir);
    void ClearHintAni();
    // A move the board does not take: the piece shakes its head (a fading wobble of its rotation,
    // so it never leaves its cell, even while it slides). Returns the wobble's length.
    float PlayRefuseAni();
    static constexpr float REFUSE_TIME = 0.3f;
    static constexpr float REFUSE_ANGLE = 14.f;  // degrees at the first swing
    void ClearOver();
    void BeDestroy();
    virtual void ActiveOutOfPool();
    virtual void ReturnToPool();

protected:
    // The piece's own animator, and the ice animator when the template names none.
    void Awake() override;

    bool m_clearing = false;  // the clear fade runs; further hits change nothing

private:
    eng::Routine Spiral(eng::Vec3 target, float time, bool hasCurve, float distance, bool isAutoDestroy);
    const void* MotionKey() const { return this; }  // tag of the position tweens (not the fade)
    const void* RefuseKey() const { return &m_refuseTag; }
    void StopRefuseAni();

    eng::TweenRef m_fade;
    eng::TweenRef m_hint;
    eng::Vec3 m_hintOrigin{};
    char m_refuseTag = 0;
    int m_issue = 0;  // counts hand-outs, so a stale fade of an earlier use cannot clear this one
};
