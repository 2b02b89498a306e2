#pragma once
#include <functional>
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

// Code listeners of a control. Callbacks should capture handles, not raw pointers.
template <class... A>
class Listeners {
public:
    int Add(std::function<void(A...)> f) {
        m_list.emplace_back(m_next, std::move(f));
        return m_next++;
    }
    void Remove(int id) {
        for (auto it = m_list.begin(); it != m_list.end(); ++it)
            if (it->first == id) {
                m_list.erase(it);
                return;
            }
    }
    // Safe against listeners that add or remove listeners.
    void Call(A... a) const {
        const auto copy = m_list;
        for (auto& l : copy) l.second(a...);
    }
    bool Empty() const { return m_list.empty(); }

private:
    std::vector<std::pair<int, std::function<void(A...)>>> m_list;
    int m_next = 1;
};

}  // namespace eng
