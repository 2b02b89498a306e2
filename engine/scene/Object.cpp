/*
 * Keeps the process-wide slot table behind weak handles: construction takes a freed slot or
 * appends one, destruction empties it, and Resolve returns the object only while index and
 * generation both match.
 */
#include "engine/scene/Object.h"

namespace eng {
namespace {
struct Slot {
    Object* obj = nullptr;
    uint32_t gen = 0;
};
struct Table {
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
    size_t live = 0;
};
Table& T() {
    static Table t;
    return t;
}
}  // namespace

Object::Object() {
    Table& t = T();
    if (!t.free.empty()) {
        m_slot = t.free.back();
        t.free.pop_back();
    } else {
        m_slot = uint32_t(t.slots.size());
        t.slots.push_back({});
    }
    Slot& s = t.slots[m_slot];
    // Reuse raises the generation, so handles to the previous occupant stop matching. Wrapping
    // past the maximum gives 1, because 0 marks a handle never set.
    s.gen = s.gen + 1 == 0 ? 1 : s.gen + 1;
    s.obj = this;
    m_gen = s.gen;
    ++t.live;
}

Object::~Object() {
    Table& t = T();
    t.slots[m_slot].obj = nullptr;
    t.free.push_back(m_slot);
    --t.live;
}

Object* Object::Resolve(uint32_t index, uint32_t gen) {
    Table& t = T();
    if (index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[index];
    return s.gen == gen ? s.obj : nullptr;
}

size_t Object::LiveCount() { return T().live; }

}  // namespace eng
