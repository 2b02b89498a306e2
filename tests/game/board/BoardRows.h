#pragma once
// Boards written as 7 rows of tokens, for the rules and for boards in a world alike:
// C F R B animals ('*' iced), P<id> a prop of that kind (":n" its blocks, for boards in a world),
// '.' empty.
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/board/BoardModel.h"
#include "game/common/AnimalKinds.h"

namespace boardrows {

inline BoardModel::Cells CellsOf(const std::vector<std::string>& rows) {
    BoardModel::Cells cells{};
    for (int r = 0; r < 7; ++r) {
        std::istringstream in(rows[size_t(r)]);
        for (int c = 0; c < 7; ++c) {
            std::string t;
            in >> t;
            BoardModel::Cell& cell = cells[r][c];
            if (t[0] == 'P') {
                cell.kind = int8_t(UnitType::Prop);
                cell.prop = std::atoi(t.c_str() + 1);
            } else if (t[0] != '.') {
                cell.kind = int8_t(AnimalKindByLetter(t[0])->kind);
                cell.num = 1;
            }
            cell.frozen = t.find('*') != std::string::npos;
        }
    }
    return cells;
}

inline BoardModel ModelOf(const std::vector<std::string>& rows) {
    BoardModel m;
    m.cells = CellsOf(rows);
    return m;
}

// A board with no line and no move at all: kind (column + 2 x row) mod 4.
inline std::vector<std::string> DeadRows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 7; ++r) {
        std::string s;
        for (int c = 0; c < 7; ++c) s += std::string(c ? " " : "") + ANIMAL_KINDS[size_t(c + 2 * r) % 4].letter;
        rows.push_back(s);
    }
    return rows;
}

// Tombstones everywhere but the given cells, so that only the moves a case builds exist.
inline std::vector<std::string> Island(const std::map<std::pair<int, int>, std::string>& put) {
    std::vector<std::string> rows;
    for (int r = 0; r < 7; ++r) {
        std::string s;
        for (int c = 0; c < 7; ++c) {
            auto it = put.find({r, c});
            s += (c ? " " : "") + (it == put.end() ? std::string("P7") : it->second);
        }
        rows.push_back(s);
    }
    return rows;
}

// Row 0 "F C R B F R B" over two chicks in column 0: the only move is (0,1) left, lining up 2.
inline const std::map<std::pair<int, int>, std::string> kIslandA = {
    {{0, 0}, "F"}, {{0, 1}, "C"}, {{0, 2}, "R"}, {{0, 3}, "B"}, {{0, 4}, "F"}, {{0, 5}, "R"}, {{0, 6}, "B"},
    {{1, 0}, "C"}, {{2, 0}, "C"}};

}  // namespace boardrows
