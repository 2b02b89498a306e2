#include "game/common/EventManager.h"

std::map<EventName, std::vector<CommonEvent>>& EventManager::dicEvents() {
    static std::map<EventName, std::vector<CommonEvent>> events;
    return events;
}

void EventManager::AddEventListener(EventName en, CommonEvent ce) { dicEvents()[en].push_back(std::move(ce)); }

void EventManager::RemoveEventListener(EventName en, const CommonEvent& ce) {
    auto it = dicEvents().find(en);
    if (it == dicEvents().end()) return;
    auto& list = it->second;
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].SameAs(ce)) {
            list.erase(list.begin() + long(i));
            return;
        }
    }
}

void EventManager::RemoveAllEventListener(EventName en) {
    auto it = dicEvents().find(en);
    if (it != dicEvents().end()) it->second.clear();
}

void EventManager::SendEvent(EventName en, void* data) {
    auto it = dicEvents().find(en);
    if (it == dicEvents().end() || it->second.empty()) return;
    // Handlers may add or remove handlers: those changes count from the next send.
    const std::vector<CommonEvent> snapshot = it->second;
    for (const CommonEvent& h : snapshot) h(data);
}

size_t EventManager::HandlerCount(EventName en) {
    auto it = dicEvents().find(en);
    return it == dicEvents().end() ? 0 : it->second.size();
}

void EventManager::ResetForTests() { dicEvents().clear(); }
