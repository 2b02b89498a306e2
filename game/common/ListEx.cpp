#include "game/common/ListEx.h"

#include <cstddef>
#include <unordered_set>

std::vector<int>& ListEx::RemoveRepeat(std::vector<int>& t) {
    std::unordered_set<int> seen;
    std::vector<size_t> repeats;
    for (size_t i = 0; i < t.size(); ++i)
        if (!seen.insert(t[i]).second) repeats.push_back(i);
    // From the back, so that the earlier positions stay valid.
    for (size_t k = repeats.size(); k-- > 0;) t.erase(t.begin() + long(repeats[k]));
    return t;
}
