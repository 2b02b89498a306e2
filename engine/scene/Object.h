#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

// Base of everything a weak handle may point at (nodes and components). Each live object holds a
// slot in a process-wide table: index + generation, so a handle to a destroyed object reads empty
// even when its slot was reused.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t SlotIndex() const { return m_slot; }
    uint32_t SlotGeneration() const { return m_gen; }

    static Object* Resolve(uint32_t index, uint32_t gen);
    static size_t LiveCount();

private:
    uint32_t m_slot;
    uint32_t m_gen;
};

// Weak reference that reads empty once its target is destroyed. Resolve it each time.
// Usage: Handle<Node> h = node->Self(); ... if (Node* n = h.Get()) n->SetActive(false);
template <class T>
class Handle {
public:
    Handle() = default;
    explicit Handle(const T* obj) {
        if (obj) {
            m_index = obj->SlotIndex();
            m_gen = obj->SlotGeneration();
        }
    }
    T* Get() const {
        if (m_gen == 0) return nullptr;
        return static_cast<T*>(Object::Resolve(m_index, m_gen));
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Handle& o) const { return m_index == o.m_index && m_gen == o.m_gen; }
    bool IsSet() const { return m_gen != 0; }  // was given a target (which may be gone)
    void Reset() { m_index = 0; m_gen = 0; }

private:
    uint32_t m_index = 0;
    uint32_t m_gen = 0;  // 0: never set
};

}  // namespace eng
