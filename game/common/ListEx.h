#pragma once
#include <vector>

// List helpers.
class ListEx {
public:
    // Removes, from t itself, every value seen earlier in t (first occurrences keep their order).
    static std::vector<int>& RemoveRepeat(std::vector<int>& t);
};
