#include "game/app/OnScreenResize.h"

#include <algorithm>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

int OnScreenResize::Event::AddListener(std::function<void()> fn) {
    const int id = m_nextId++;
    m_handlers.emplace_back(id, std::move(fn));
    return id;
}

void OnScreenResize::Event::RemoveListener(int id) {
    std::erase_if(m_handlers, [id](const auto& h) { return h.first == id; });
}

void OnScreenResize::Event::RemoveAllListeners() { m_handlers.clear(); }

void OnScreenResize::Event::Invoke() const {
    // A handler may add or remove handlers: run the list as it was.
    const auto handlers = m_handlers;
    for (const auto& h : handlers)
        if (h.second) h.second();
}

namespace {

template <class Fn>
void ForEachCall(std::string_view calls, Fn fn) {
    while (!calls.empty()) {
        const size_t semi = calls.find(';');
        std::string_view entry = calls.substr(0, semi);
        calls = semi == std::string_view::npos ? std::string_view() : calls.substr(semi + 1);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        if (entry.empty()) continue;
        const size_t colon = entry.rfind(':');
        if (colon == std::string_view::npos)
            fn(std::string_view(), entry);
        else
            fn(entry.substr(0, colon), entry.substr(colon + 1));
    }
}

}  // namespace

size_t OnScreenResize::HandlerCount() const {
    size_t n = screenResizeEvent.Count();
    ForEachCall(screenResizeCalls, [&](std::string_view, std::string_view) { ++n; });
    return n;
}

void OnScreenResize::LateUpdate() {
    if (FollowScreen)
        if (eng::Platform* p = GetWorld().GetPlatform())
            if (eng::Renderer* r = p->GetRenderer()) GetNode().SetSize(r->ScreenSize());
    // The first size seen is the reference. It is kept while hidden, so a resize made meanwhile
    // is reported once the object runs again.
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
    // The plain rectangle has no layout of its own to update first; the handlers run at once.
    if (HandlerCount() == 0) return;
    screenResizeEvent.Invoke();
    InvokeCalls();
}

void OnScreenResize::InvokeCalls() {
    ForEachCall(screenResizeCalls, [&](std::string_view path, std::string_view op) {
        eng::Node* target = path.empty() ? &GetNode() : GetWorld().Find(path);
        if (!target) {
            eng::Log::Error("OnScreenResize error: no object " + std::string(path));
            return;
        }
        if (!eng::Registry::Invoke(*target, op))
            eng::Log::Error("OnScreenResize error: no operation " + std::string(op) + " on " + target->Name());
    });
}
