#pragma once
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/scene/Object.h"
#include "game/common/EventName.h"

// A bus handler. Handlers compare by identity (owner object and handler function), so a
// handler made twice from the same owner and method removes the one added before.
// Usage: CommonEvent::Of(this, &Game::OnParticleMoveToTargetOver)
class CommonEvent {
public:
    using Fn = std::function<void(void* data)>;

    CommonEvent() = default;
    // A free function or a captureless lambda converted to a function pointer.
    CommonEvent(void (*fn)(void*)) : m_owner(nullptr), m_fn(fn) { StoreKey(fn); }
    // Any callable with an explicit identity: the same (owner, tag) pair is the same handler.
    CommonEvent(const void* owner, int tag, Fn fn) : m_owner(owner), m_fn(std::move(fn)) { StoreKey(tag); }

    // A scene object (node or component) is held by a weak handle: once it is destroyed, its
    // handler does nothing, even in a send that began while it lived.
    template <class T>
    static CommonEvent Of(T* owner, void (T::*method)(void*)) {
        CommonEvent e;
        e.m_owner = owner;
        if constexpr (std::is_base_of_v<eng::Object, T>) {
            e.m_fn = [h = eng::Handle<T>(owner), method](void* d) {
                if (T* o = h.Get()) (o->*method)(d);
            };
        } else {
            e.m_fn = [owner, method](void* d) { (owner->*method)(d); };
        }
        e.StoreKey(method);
        return e;
    }

    void operator()(void* data) const { if (m_fn) m_fn(data); }
    bool SameAs(const CommonEvent& o) const { return m_owner == o.m_owner && m_keySize == o.m_keySize && m_key == o.m_key; }

private:
    template <class K>
    void StoreKey(const K& k) {
        static_assert(sizeof(K) <= 16, "handler key too large");
        m_key.fill(0);
        std::memcpy(m_key.data(), &k, sizeof(K));
        m_keySize = sizeof(K);
    }

    const void* m_owner = nullptr;
    std::array<unsigned char, 16> m_key{};
    size_t m_keySize = 0;
    Fn m_fn;
};

// The process-wide event bus. Handlers run synchronously, in the order they were added, on the
// handler list as it was when the send began.
class EventManager {
public:
    static void AddEventListener(EventName en, CommonEvent ce);
    static void RemoveEventListener(EventName en, const CommonEvent& ce);  // the last-added occurrence
    static void RemoveAllEventListener(EventName en);
    static void SendEvent(EventName en, void* data);
    static void SendEvent(EventName en) { SendEvent(en, nullptr); }

    static size_t HandlerCount(EventName en);
    static void ResetForTests();  // forgets every entry

private:
    // Each handler is shared, so that a send's copy of the list is a copy of pointers into a buffer
    // kept per nesting depth: a send allocates nothing.
    static std::map<EventName, std::vector<std::shared_ptr<const CommonEvent>>>& dicEvents();
};
