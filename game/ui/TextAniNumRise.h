#pragma once
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"
#include "engine/ui/Label.h"

// A number on a label that counts from From to To over Duration seconds (after Delay), one
// step per frame on game time, then fires OnComplete and keeps To as the next count's From.
// Stepped from its own per-frame hook (no routine), so a running count allocates nothing.
// Usage: rise->To = float(board.CurTargetUINum); rise->DoPlay();
class TextAniNumRise : public eng::Component {
public:
    eng::Handle<eng::Label> Text;  // the label it writes; the label on its own object when empty
    bool IsInt = true;             // whole numbers (rounded down), else the shortest decimal form
    bool AutoPlay = false;         // counts each time the object is shown
    float From = 0;
    float To = 1;
    float Duration = 0.3f;
    float Delay = 0;
    eng::Listeners<> OnComplete;
    float t = 0;  // seconds counted in the current count-up

    std::string_view TypeName() const override { return "TextAniNumRise"; }
    static void Fields(eng::FieldTable<TextAniNumRise>& f) {
        f("Text", &TextAniNumRise::Text)("IsInt", &TextAniNumRise::IsInt)("AutoPlay", &TextAniNumRise::AutoPlay);
        f("From", &TextAniNumRise::From)("To", &TextAniNumRise::To)("Duration", &TextAniNumRise::Duration);
        f("Delay", &TextAniNumRise::Delay);
        f.Op("DoPlay", &TextAniNumRise::DoPlay);
    }

    // Stops a count already running here and, if the object is active, starts a new one
    // (From is written at once).
    void DoPlay();
    void RefreshText(float value);
    bool IsPlaying() const { return m_phase != Phase::Idle; }
    // Ends a running count where it stands (nothing more is written, OnComplete is not fired).
    void Stop() { m_phase = Phase::Idle; }

    // The text RefreshText writes for a value.
    static void FormatValue(float value, bool isInt, std::string& out);

    // For labels that may or may not roll up (a label without TextAniNumRise, or hidden, simply
    // shows the end value). ShowOn shows value at once and makes it the next count's start;
    // RollOn counts from `from` (or from where the last count ended) to `to`.
    static void ShowOn(eng::Label* label, float value);
    static void RollOn(eng::Label* label, float from, float to);
    static void RollOn(eng::Label* label, float to);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    enum class Phase { Idle, Waiting, Counting };
    Phase m_phase = Phase::Idle;
    float m_waited = 0;
};
