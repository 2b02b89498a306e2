#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

// Tells its handlers when the rectangle of its object changes size (the screen turned or the
// window was resized). Put it on a rectangle that follows the screen (a screen-space canvas
// root), or set FollowScreen to make its own rectangle the screen's pixel size.
// Usage: resize.screenResizeEvent.AddListener([h = fit.Self()] { if (auto* f = h.Get()) f->OnResize(); });
class OnScreenResize : public eng::Component {
public:
    // A parameterless event with any number of handlers.
    class Event {
    public:
        int AddListener(std::function<void()> fn);  // returns an id for RemoveListener
        void RemoveListener(int id);
        void RemoveAllListeners();
        size_t Count() const { return m_handlers.size(); }
        void Invoke() const;

    private:
        std::vector<std::pair<int, std::function<void()>>> m_handlers;
        int m_nextId = 1;
    };

    Event screenResizeEvent;
    // Handlers set by a template: "path:Operation" entries separated by ';'. The path names an
    // object from the scene root (World::Find); an empty path is this object. Each entry calls
    // the named operation on every component of that object that has it.
    std::string screenResizeCalls;
    bool FollowScreen = false;

    std::string_view TypeName() const override { return "OnScreenResize"; }
    static void Fields(eng::FieldTable<OnScreenResize>& f) {
        f("screenResizeEvent", &OnScreenResize::screenResizeCalls)("FollowScreen", &OnScreenResize::FollowScreen);
    }

    size_t HandlerCount() const;

protected:
    void LateUpdate() override;

private:
    void OnRectTransformDimensionsChange();
    void InvokeCalls();

    eng::Vec2 m_lastSize;
    bool m_seen = false;
};
