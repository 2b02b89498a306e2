/*
 * Counts a label's number from one value to another, frame by frame. DoPlay writes From and starts
 * the wait, Update carries the phase through the delay and the count back to idle, and the values
 * written pass through FormatValue. The static helpers choose between rolling and writing the
 * value at once.
 */
#include "game/ui/TextAniNumRise.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/CharConv.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

void TextAniNumRise::Awake() {
    if (!Text.Get())
        if (auto* l = GetNode().Get<eng::Label>()) Text = eng::Handle<eng::Label>(l);
}

void TextAniNumRise::OnEnable() {
    if (AutoPlay) DoPlay();
}

void TextAniNumRise::OnDisable() { m_phase = Phase::Idle; }

void TextAniNumRise::DoPlay() {
    m_phase = Phase::Idle;
    if (!GetNode().ActiveInHierarchy() || !Enabled()) return;
    t = 0;
    m_waited = 0;
    RefreshText(From);
    m_phase = Phase::Waiting;
}

void TextAniNumRise::Update() {
    if (m_phase == Phase::Idle) return;
    const float dt = GetWorld().GetTime().deltaTime;
    if (m_phase == Phase::Waiting) {
        // The delay ends at the earliest on the frame after the start, as a timed wait does.
        m_waited += dt;
        if (m_waited < Delay) return;
        m_phase = Phase::Counting;
    }
    if (t < Duration) {
        t += dt;
        const float k = Duration > 0 ? std::min(1.f, t / Duration) : 1.f;
        // From 10 to 20, a third of the way through gives 13.33, shown as 13 when IsInt is set.
        RefreshText(From + (To - From) * k);
        return;
    }
    // The end value is written once more on the frame after it was reached.
    RefreshText(To);
    // The state is settled before the listeners are called, so one of them can set To and call
    // DoPlay without its new count being cancelled here.
    From = To;
    m_phase = Phase::Idle;
    OnComplete.Call();
}

void TextAniNumRise::FormatValue(float value, bool isInt, std::string& out) {
    char buf[48];
    std::to_chars_result r{};
    if (isInt) {
        const double f = std::floor(double(value));
        // Just under the long long limit of about 9.22e18, since converting a double beyond it is
        // undefined; infinities and NaN become 0.
        const double lim = 9.2e18;
        const long long v = std::isfinite(f) ? (long long)std::clamp(f, -lim, lim) : 0;
        r = eng::ToChars(buf, buf + sizeof buf, v);
    } else {
        r = eng::ToChars(buf, buf + sizeof buf, value);
    }
    out.assign(buf, size_t(r.ptr - buf));  // reuses the label's buffer: no allocation
}

void TextAniNumRise::RefreshText(float value) {
    eng::Label* l = Text.Get();
    if (!l) return;
    FormatValue(value, IsInt, l->Text);
}

void TextAniNumRise::ShowOn(eng::Label* label, float value) {
    if (!label) return;
    if (auto* r = label->GetNode().Get<TextAniNumRise>()) {
        r->Stop();
        r->From = r->To = value;
        FormatValue(value, r->IsInt, label->Text);
        return;
    }
    FormatValue(value, true, label->Text);
}

void TextAniNumRise::RollOn(eng::Label* label, float from, float to) {
    if (!label) return;
    // This start lasts only if the label can roll: otherwise ShowOn overwrites it with the end
    // value.
    if (auto* r = label->GetNode().Get<TextAniNumRise>()) r->From = from;
    RollOn(label, to);
}

void TextAniNumRise::RollOn(eng::Label* label, float to) {
    if (!label) return;
    auto* r = label->GetNode().Get<TextAniNumRise>();
    if (!r || !r->IsActiveAndEnabled()) {
        ShowOn(label, to);
        return;
    }
    r->To = to;
    r->DoPlay();
}
