#include "game/common/EventManager.h"

std::map<EventName, std::vector<std::shared_ptr<const CommonEvent>>>& EventManager::dicEvents() {
    static std::map<EventName, std::vector<std::shared_ptr<const CommonEvent>>> events;
    return events;
}

void EventManager::AddEventListener(EventName en, CommonEvent ce) {
    dicEvents()[en].push_back(std::make_shared<const CommonEvent>(std::move(ce)));
}

void EventManager::RemoveEventListener(EventName en, const CommonEvent& ce) {
    auto it = dicEvents().find(en);
    if (it == dicEvents().end()) return;
    auto& list = it->second;
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i]->SameAs(ce)) {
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
    // Handlers may add or remove handlers: those changes count from the next send. The copy of
    // the list lives in a buffer of this nesting depth, reused by later sends.
    static std::vector<std::vector<std::shared_ptr<const CommonEvent>>> buffers;
    static size_t depth = 0;
    const size_t d = depth;
    if (buffers.size() <= d) buffers.resize(d + 1);
    buffers[d].assign(it->second.begin(), it->second.end());
    struct Nest {
        Nest() { ++depth; }
        ~Nest() { --depth; }
    } nest;
    // By index: a nested send may grow the list of buffers and move this one.
    for (size_t i = 0; i < buffers[d].size(); ++i) {
        const std::shared_ptr<const CommonEvent> h = buffers[d][i];
        (*h)(data);
    }
    buffers[d].clear();
}

size_t EventManager::HandlerCount(EventName en) {
    auto it = dicEvents().find(en);
    return it == dicEvents().end() ? 0 : it->second.size();
}

void EventManager::ResetForTests() { dicEvents().clear(); }
