#pragma once
// Lists of lists that keep their storage between uses: a cleared list goes to a spare pile with
// its capacity, and the next list added takes one from there, so a settled board allocates
// nothing for its lines.
//   RecycleLists(groups, spare);  AddReusedList(groups, spare, run);
#include <utility>
#include <vector>

template <class List>
void RecycleLists(std::vector<List>& groups, std::vector<List>& spare) {
    for (List& l : groups) {
        l.clear();
        spare.push_back(std::move(l));
    }
    groups.clear();
}

template <class List, class Run>
void AddReusedList(std::vector<List>& groups, std::vector<List>& spare, const Run& run) {
    if (!spare.empty()) {
        groups.push_back(std::move(spare.back()));
        spare.pop_back();
        groups.back().assign(run.begin(), run.end());
    } else {
        groups.emplace_back(run.begin(), run.end());
    }
}
