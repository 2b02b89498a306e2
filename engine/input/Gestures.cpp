/*
 * Turns a frame's pointer events into swipes and taps. Each recognizer's Update runs its own
 * PressTracker over Input::Events(); when Feed reports a release, the press's figures are tested
 * against limits scaled to the screen. A gesture that passes goes to the listener components on
 * the same node, then to the callbacks added in code. A press may span many frames, so the tracker
 * keeps its start, time and travel between Updates.
 */
#include "engine/input/Gestures.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
// A listener may destroy this component or its node, so both handles and the component count are
// read again before each step.
template <class L, class G>
void Deliver(Component& self, const G& g, void (L::*fn)(const G&)) {
    Handle<Component> h(&self);
    const Handle<Node> n = self.GetNode().Self();
    for (size_t i = 0; h.Get() && n.Get() && i < n.Get()->ComponentCount(); ++i) {
        Component* c = n.Get()->ComponentAt(i);
        if (auto* l = dynamic_cast<L*>(c); l && c->IsActiveAndEnabled()) (l->*fn)(g);
    }
}
}  // namespace

float PressTracker::Scale(const Component& owner) const {
    Platform* p = owner.GetWorld().GetPlatform();
    Renderer* r = p ? p->GetRenderer() : nullptr;
    const float h = r ? r->ScreenSize().y : 0;
    // A 1170-pixel-high screen gives 0.5, so a limit of 60 becomes 30 pixels; without a renderer
    // or a height the limits apply unscaled.
    return h > 0 ? h / 2340.f : 1.f;
}

// Walks this frame's events; true (with the press's figures) when a press was released.
bool PressTracker::Feed(const Component& owner, bool blockedByUIAbove, Vec2& down, Vec2& up, float& seconds,
                        float& travelled) {
    World& w = owner.GetWorld();
    const double now = w.GetTime().unscaledTime;
    bool released = false;
    for (const PointerEvent& e : Input::Events()) {
        switch (e.kind) {
            case PointerEvent::Kind::Down:
                if (m_id >= 0) break;
                {
                    Platform* p = w.GetPlatform();
                    Renderer* r = p ? p->GetRenderer() : nullptr;
                    m_scratch.clear();
                    const bool covered = r && SceneDrawer::HitTestOver(w, *r, e.pos, owner.GetNode(), m_scratch);
                    // Leaving before m_id is set means the later moves and release of this press
                    // are not followed.
                    if (blockedByUIAbove && covered) break;
                    m_pressHits.clear();
                    for (Node* n : m_scratch) m_pressHits.emplace_back(n);
                }
                m_id = e.id;
                m_down = e.pos;
                m_downTime = now;
                m_travelled = 0;
                break;
            case PointerEvent::Kind::Move:
                if (e.id == m_id) m_travelled = std::max(m_travelled, (e.pos - m_down).Length());
                break;
            case PointerEvent::Kind::Up:
                if (e.id != m_id || released) break;
                m_id = -1;
                m_travelled = std::max(m_travelled, (e.pos - m_down).Length());
                down = m_down;
                up = e.pos;
                seconds = float(now - m_downTime);
                travelled = m_travelled;
                // Swapped out so that a later Down in the same frame, which refills m_pressHits,
                // leaves the released press's hits intact.
                m_releasedHits.swap(m_pressHits);
                released = true;
                break;
            case PointerEvent::Kind::Wheel:
                break;
        }
    }
    return released;
}

void SwipeRecognizer::Update() {
    Vec2 down, up;
    float seconds = 0, travelled = 0;
    if (!m_track.Feed(*this, BlockedByUIAbove, down, up, seconds, travelled)) return;
    if ((up - down).Length() < MinSwipeDistance * m_track.Scale(*this)) return;
    if (MaxSwipeDuration > 0 && seconds > MaxSwipeDuration) return;
    // A press and release in one frame share the same time, so seconds is 0 and the velocity stays
    // zero instead of being divided. 300 pixels in 0.25 s give 1200 per second.
    SwipeGesture g{down, up, seconds > 0 ? (up - down) * (1 / seconds) : Vec2{}, seconds, m_track.ReleasedHits()};
    Handle<Component> self(this);
    Deliver<SwipeListener>(*this, g, &SwipeListener::OnSwipe);
    if (self.Get()) m_listeners.Call(g);
}

void TapRecognizer::Update() {
    Vec2 down, up;
    float seconds = 0, travelled = 0;
    if (!m_track.Feed(*this, BlockedByUIAbove, down, up, seconds, travelled)) return;
    // travelled is the farthest distance reached, so at scale 1 a finger that strays 50 pixels and
    // returns is no tap under a limit of 40.
    if (seconds > MaxTapDuration || travelled > MaxTapMovement * m_track.Scale(*this)) return;
    TapGesture g{down, m_track.ReleasedHits()};
    Handle<Component> self(this);
    Deliver<TapListener>(*this, g, &TapListener::OnTap);
    if (self.Get()) m_listeners.Call(g);
}

}  // namespace eng
