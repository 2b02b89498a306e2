#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"

// The free pieces of one pool kind, oldest first: a ring over storage sized to the pieces the
// kind owns, so giving back and handing out never allocate during play. A piece waits behind
// every piece freed before it, which keeps the pieces in rotation.
template <class T>
class PoolFreeList {
public:
    // Room for `n` pieces; a kind never has more free pieces than it owns.
    void Reserve(size_t n) {
        if (n <= m_ring.size()) return;
        std::vector<eng::Handle<T>> ring(n);
        for (size_t i = 0; i < m_count; ++i) ring[i] = m_ring[(m_head + i) % m_ring.size()];
        m_ring = std::move(ring);
        m_head = 0;
    }
    void Clear() {
        m_ring.clear();
        m_head = m_count = 0;
    }
    size_t Size() const { return m_count; }
    // False when full: the piece was already queued, or is not one of the kind's own.
    bool Push(T* piece) {
        if (m_count == m_ring.size()) return false;
        m_ring[(m_head + m_count) % m_ring.size()] = eng::Handle<T>(piece);
        ++m_count;
        return true;
    }
    // The piece freed longest ago; a null handle when that piece was destroyed meanwhile.
    eng::Handle<T> Pop() {
        eng::Handle<T> h = m_ring[m_head];
        m_ring[m_head] = eng::Handle<T>();
        m_head = (m_head + 1) % m_ring.size();
        --m_count;
        return h;
    }
    // Hands out the next free piece that still lives and is not out of the pool already, or
    // returns null when none is; `dropDestroyed` runs for each destroyed piece met on the way.
    template <class F>
    T* TakeFree(F&& dropDestroyed) {
        while (m_count > 0) {
            T* u = Pop().Get();
            if (!u || u->GetNode().IsDestroying()) {
                dropDestroyed();
                continue;
            }
            if (u->IsUsingOutOfPool) continue;  // handed out behind the pool's back; it queues again when returned
            u->ActiveOutOfPool();
            return u;
        }
        return nullptr;
    }

private:
    std::vector<eng::Handle<T>> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
};

// Pieces destroyed behind the pool's back (with a board that still held them, or where they
// waited) leave the list of every piece of their kind, each with an error line.
template <class T>
void DropDestroyedPieces(std::vector<eng::Handle<T>>& list, std::string_view pool, std::string_view kind) {
    for (auto h = list.begin(); h != list.end();) {
        if (h->Get()) {
            ++h;
            continue;
        }
        eng::Log::Error(std::string(pool) + " GetObj: a pooled piece was destroyed:" + std::string(kind));
        h = list.erase(h);
    }
}

// Tells apart the builds of the pools: a piece is taken back only by the build that made it, so a
// piece of a build a refresh replaced (destroyed at the end of the frame) never queues again.
inline int NextPoolBuild() {
    static int builds = 0;
    return ++builds;
}
