#include "game/app/OnScreenResize.h"

#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

void OnScreenResize::Follow() {
    if (FollowScreen)
        if (eng::Platform* p = GetWorld().GetPlatform())
            if (eng::Renderer* r = p->GetRenderer()) GetNode().SetSize(r->ScreenSize());
}

void OnScreenResize::Awake() {
    // Following the screen from the start, the screen when made is the reference: it is what
    // the handlers fitted then (a camera fit made beside this), so a change before the first
    // frame (a window put back to its stored size, or made fullscreen, at start) is reported.
    if (!FollowScreen) return;
    Follow();
    m_lastSize = GetNode().Size();
    m_seen = true;
}

void OnScreenResize::LateUpdate() {
    Follow();
    // Otherwise the first size seen is the reference. It is kept while hidden, so a resize made
    // meanwhile is reported once the object runs again.
    const eng::Vec2 size = GetNode().Size();
    if (!m_seen) {
        m_seen = true;
        m_lastSize = size;
        return;
    }
    if (size == m_lastSize) return;
    m_lastSize = size;
    OnRectTransformDimensionsChange();
}

void OnScreenResize::OnRectTransformDimensionsChange() {
    // A plain rectangle has no layout of its own to update first; the handlers run at once.
    if (!HasHandlers()) return;
    const auto handlers = screenResizeEvent;  // a handler may change the list
    for (const Handler& h : handlers) eng::InvokeBound(GetNode(), h.Target, h.Operation, {}, "OnScreenResize");
    m_listeners.Call();
}
