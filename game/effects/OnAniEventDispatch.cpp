/*
 * Turns the text of an animation event into a known event value and passes its canonical name up
 * through DeliverUpwards. The text overload parses and then calls the typed one, so both obey
 * Interactable.
 */
#include "game/effects/OnAniEventDispatch.h"

#include <string>

#include "engine/core/Log.h"
#include "game/effects/ContactEventDispatch.h"

namespace {
// Indexed by enum value, so the order must follow ANI_EVENT_TYPE. Receivers are sent these exact
// spellings.
constexpr std::string_view kNames[OnAniEventDispatch::ANI_EVENT_TYPE_COUNT] = {
    "GameComplete", "GameOver",   "UIStartAnimalsRunning", "GameChacatersLeave", "GameStart",       "FxEggBomb",
    "FxBearClaw",   "FxFrogTongue", "FxExplode",           "FxExplodeOver",      "LastPageFilpHalf",
};
}

std::string_view OnAniEventDispatch::AniEventTypeName(ANI_EVENT_TYPE t) {
    const int i = int(t);
    return i >= 0 && i < ANI_EVENT_TYPE_COUNT ? kNames[i] : std::string_view("?");
}

// Names are tried before numbers, so "FxEggBomb" and "5" both give FxEggBomb. For "11" or unknown
// text the result is false and out keeps its old value.
bool OnAniEventDispatch::ParseAniEventType(std::string_view text, ANI_EVENT_TYPE& out) {
    for (int i = 0; i < ANI_EVENT_TYPE_COUNT; ++i)
        if (text == kNames[i]) {
            out = ANI_EVENT_TYPE(i);
            return true;
        }
    int v = 0;
    if (eng::FieldText::ParseInt(text, v) && v >= 0 && v < ANI_EVENT_TYPE_COUNT) {
        out = ANI_EVENT_TYPE(v);
        return true;
    }
    return false;
}

void OnAniEventDispatch::OnEvent(std::string_view aniType) {
    ANI_EVENT_TYPE t{};
    if (!ParseAniEventType(aniType, t)) {
        eng::Log::Error("OnAniEventDispatch OnEvent error:" + std::string(aniType) + " on " + GetNode().Path());
        return;
    }
    OnEvent(t);
}

// Code that already holds a value can call this directly and skip parsing.
void OnAniEventDispatch::OnEvent(ANI_EVENT_TYPE aniType) {
    if (!Interactable) return;
    DeliverUpwards(GetNode(), MsgTarget.Get(), "OnAniEvent", AniEventTypeName(aniType));
}
