#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

// Tells its handlers when the rectangle of its object changes size (the screen turned or the
// window was resized). Put it on a rectangle that follows the screen (a screen-space canvas
// root), or set FollowScreen to make its own rectangle the screen's pixel size.
// Usage: resize.AddListener([h = fit.Self()] { ... }); or in a template
//   <OnScreenResize><screenResizeEvent><item Target="Camera" Operation="OnResize"/></screenResizeEvent></OnScreenResize>
class OnScreenResize : public eng::Component {
public:
    // One handler set by a template: an operation called on an object found as buttons find
    // theirs (eng::ResolveTarget: "" is this object).
    struct Handler {
        std::string Target;
        std::string Operation;
        static void Fields(eng::FieldTable<Handler>& f) { f("Target", &Handler::Target)("Operation", &Handler::Operation); }
    };

    std::vector<Handler> screenResizeEvent;
    bool FollowScreen = false;

    std::string_view TypeName() const override { return "OnScreenResize"; }
    static void Fields(eng::FieldTable<OnScreenResize>& f) {
        f("screenResizeEvent", &OnScreenResize::screenResizeEvent)("FollowScreen", &OnScreenResize::FollowScreen);
    }

    // Handlers added by code; they run after the template's, in the order added.
    int AddListener(std::function<void()> fn) { return m_listeners.Add(std::move(fn)); }
    void RemoveListener(int id) { m_listeners.Remove(id); }
    bool HasHandlers() const { return !screenResizeEvent.empty() || !m_listeners.Empty(); }

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    void Follow();
    void OnRectTransformDimensionsChange();

    eng::Listeners<> m_listeners;
    eng::Vec2 m_lastSize;
    bool m_seen = false;
};
