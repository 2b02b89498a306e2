#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

class Node;

// Finds the object a control's Target path names: "" is the control's own object; otherwise
// the path below the control, then below (or naming) each ancestor in turn, then in the world.
Node* ResolveTarget(Node& from, std::string_view path);

// Calls a named operation (Registry::Invoke) on the target object; logs
// "<who> error: no operation <op> on <target>" when nothing answered. An empty op does nothing.
bool InvokeBound(Node& from, std::string_view target, std::string_view op, std::string_view arg, std::string_view who);

// Code listeners of a control. Callbacks should capture handles, not raw pointers. Calling
// allocates nothing; a listener may add or remove listeners, or destroy the owner, meanwhile.
template <class... A>
class Listeners {
public:
    Listeners() = default;
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;
    ~Listeners() { *m_alive = false; }

    int Add(std::function<void(A...)> f) {
        m_list.emplace_back(m_next, std::make_shared<std::function<void(A...)>>(std::move(f)));
        return m_next++;
    }
    void Remove(int id) {
        for (auto& e : m_list)
            if (e.first == id) e.second.reset();
        if (m_depth == 0) Compact();
    }
    // Listeners added during the call are first called next time.
    void Call(A... a) const {
        const std::shared_ptr<bool> alive = m_alive;
        ++m_depth;
        const size_t n = m_list.size();
        for (size_t i = 0; i < n; ++i) {
            const auto f = m_list[i].second;  // keeps the callback alive while it runs
            if (f) (*f)(a...);
            if (!*alive) return;  // the owner is gone
        }
        if (--m_depth == 0) Compact();
    }
    bool Empty() const {
        for (auto& e : m_list)
            if (e.second) return false;
        return true;
    }

private:
    void Compact() const {
        for (size_t i = m_list.size(); i-- > 0;)
            if (!m_list[i].second) m_list.erase(m_list.begin() + long(i));
    }
    mutable std::vector<std::pair<int, std::shared_ptr<std::function<void(A...)>>>> m_list;
    mutable int m_depth = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_next = 1;
};

}  // namespace eng
