#pragma once
#include <functional>
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

namespace eng {

// A finished swipe: where the press started and ended, screen pixels with y upward, and the
// mean velocity in pixels per second.
// pressHits: the raycast targets under the press point when it went down, topmost first (empty
// once destroyed); valid during the delivery only.
struct SwipeGesture {
    Vec2 start, end, velocity;
    float duration = 0;
    std::span<const Handle<Node>> pressHits;
};
struct TapGesture {
    Vec2 pos;
    std::span<const Handle<Node>> pressHits;
};

// Components on the recogniser's object that want the gestures implement these.
class SwipeListener {
public:
    virtual ~SwipeListener() = default;
    virtual void OnSwipe(const SwipeGesture& g) = 0;
};
class TapListener {
public:
    virtual ~TapListener() = default;
    virtual void OnTap(const TapGesture& g) = 0;
};

// Follows the first pointer from press to release (real time). Distances are pixels of a
// 2340-pixel-high screen, scaled with the actual screen height. With blockedByUIAbove, a press
// that lands on a raycast target drawn over the owner's object (a popup's dim background or any
// of its widgets) is not followed: its release makes no gesture.
class PressTracker {
public:
    bool Feed(const Component& owner, bool blockedByUIAbove, Vec2& down, Vec2& up, float& seconds, float& travelled);
    float Scale(const Component& owner) const;
    // The released press's hits (see SwipeGesture::pressHits), until the next Feed.
    std::span<const Handle<Node>> ReleasedHits() const { return m_releasedHits; }

private:
    int m_id = -1;
    Vec2 m_down;
    double m_downTime = 0;
    float m_travelled = 0;  // farthest distance from the press point
    // The press's one hit-test, kept so that a listener need not test the same point again.
    std::vector<Node*> m_scratch;
    std::vector<Handle<Node>> m_pressHits, m_releasedHits;
};

// Reports a swipe when a press is released at least MinSwipeDistance from where it started
// (and within MaxSwipeDuration seconds, when that is above 0), to the SwipeListener components
// of its object and to the code listeners. A press that starts on UI drawn over the object
// belongs to that UI (BlockedByUIAbove, on by default).
// Usage: auto& s = board->Add<SwipeRecognizer>(); s.AddListener([](const SwipeGesture& g) { ... });
class SwipeRecognizer : public Component {
public:
    float MinSwipeDistance = 60;
    float MaxSwipeDuration = 0;
    bool BlockedByUIAbove = true;

    std::string_view TypeName() const override { return "SwipeRecognizer"; }
    static void Fields(FieldTable<SwipeRecognizer>& f) {
        f("MinSwipeDistance", &SwipeRecognizer::MinSwipeDistance)("MaxSwipeDuration",
                                                                  &SwipeRecognizer::MaxSwipeDuration);
        f("BlockedByUIAbove", &SwipeRecognizer::BlockedByUIAbove);
    }
    int AddListener(std::function<void(const SwipeGesture&)> f) { return m_listeners.Add(std::move(f)); }
    void RemoveListener(int id) { m_listeners.Remove(id); }

protected:
    void Update() override;

private:
    PressTracker m_track;
    Listeners<const SwipeGesture&> m_listeners;
};

// Reports a tap (at the press point) when a press is released within MaxTapDuration seconds
// and never moved further than MaxTapMovement from where it started; like the swipe, not for a
// press that starts on UI drawn over its object.
class TapRecognizer : public Component {
public:
    float MaxTapDuration = 0.5f;
    float MaxTapMovement = 40;
    bool BlockedByUIAbove = true;

    std::string_view TypeName() const override { return "TapRecognizer"; }
    static void Fields(FieldTable<TapRecognizer>& f) {
        f("MaxTapDuration", &TapRecognizer::MaxTapDuration)("MaxTapMovement", &TapRecognizer::MaxTapMovement);
        f("BlockedByUIAbove", &TapRecognizer::BlockedByUIAbove);
    }
    int AddListener(std::function<void(const TapGesture&)> f) { return m_listeners.Add(std::move(f)); }
    void RemoveListener(int id) { m_listeners.Remove(id); }

protected:
    void Update() override;

private:
    PressTracker m_track;
    Listeners<const TapGesture&> m_listeners;
};

}  // namespace eng
