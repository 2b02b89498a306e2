/*
 * Keeps one constant table of screen kinds and answers from it: kind to name, text to kind, and
 * the lists of names and package templates. Rows sit at the index equal to their kind's value,
 * which compile-time checks enforce, so a name is found by indexing while text is found by
 * searching the rows.
 */
#include "engine/core/CharConv.h"
#include "game/ui/UIType.h"

#include <charconv>
#include <iterator>

namespace {
struct ScreenRow {
    UIType type;
    std::string_view name;          // as templates, the dump and messages write it
    // Kept apart from the name because the two can differ: UISettings is made from "UISetting".
    std::string_view templateName;  // the manager's template in the package "ui"; "" for none
};

// Kinds without a template belong to the shared screen library and are never opened here. The
// boards (UIGame) are made by the run controller from its own template, not by the manager.
constexpr ScreenRow kScreens[] = {
    {UIType::None, "None", ""},
    {UIType::UICommonTip, "UICommonTip", ""},
    {UIType::UIGame, "UIGame", ""},
    {UIType::UIBottomBar, "UIBottomBar", ""},
    {UIType::UILevelMap, "UILevelMap", ""},
    {UIType::UIMapEdit, "UIMapEdit", ""},
    {UIType::UIStart, "UIStart", "UIStart"},
    {UIType::UISettings, "UISettings", "UISetting"},
    {UIType::UIShop, "UIShop", ""},
    {UIType::UIGuide, "UIGuide", "UIGuide"},
    {UIType::UITopBar, "UITopBar", ""},
    {UIType::UIWin, "UIWin", ""},
    {UIType::UILose, "UILose", ""},
    {UIType::UICongratulations, "UICongratulations", ""},
    {UIType::UICommonWaiting, "UICommonWaiting", ""},
    {UIType::UIStartup, "UIStartup", ""},
    {UIType::UIResult, "UIResult", "UIResult"},
    {UIType::UIBlackScreen, "UIBlackScreen", "UIBlackScreen"},
    {UIType::UIRank, "UIRank", "UIRank"},
    {UIType::UITalent, "UITalent", "UITalent"},
    {UIType::UIContinue, "UIContinue", "UIContinue"},
    {UIType::UILevelResult, "UILevelResult", "UILevelResult"},
    {UIType::UILoading, "UILoading", "UILoading"},
    {UIType::UIManual, "UIManual", "UIManual"},
    {UIType::UIDayCode, "UIDayCode", "UIDayCode"},
    {UIType::UIPropIntro, "UIPropIntro", "UIPropIntro"},
};

constexpr bool RowsInValueOrder() {
    for (size_t i = 0; i < std::size(kScreens); ++i)
        if (int(kScreens[i].type) != int(i)) return false;
    return true;
}
// Catches a kind added without a row; the next check catches rows that are swapped or repeated.
static_assert(std::size(kScreens) == size_t(UI_TYPE_COUNT), "one row per kind of screen");
static_assert(RowsInValueOrder(), "rows in value order, value = index");
}  // namespace

std::string_view UITypeName(UIType t) {
    const int v = int(t);
    // The range test guards the index: 25 is the last row, and 26 or -1 gives an empty name, which
    // callers can replace with the number.
    return v >= 0 && v < UI_TYPE_COUNT ? kScreens[v].name : std::string_view{};
}

// Names are tried first and must match exactly, including case. out is written only on success.
bool UITypeFromText(std::string_view text, UIType& out) {
    for (const ScreenRow& r : kScreens)
        if (r.name == text) {
            out = r.type;
            return true;
        }
    int v = 0;
    const auto [end, ec] = eng::FromChars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text and lie in the table: "18" gives UIRank, while "18x"
    // and "26" are refused.
    if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v >= UI_TYPE_COUNT) return false;
    out = UIType(v);
    return true;
}

std::vector<std::string> UITypeNames() {
    std::vector<std::string> names;
    names.reserve(std::size(kScreens));
    for (const ScreenRow& r : kScreens) names.emplace_back(r.name);
    return names;
}

// Rows without a template are left out, so positions here are not kind values: index 0 is
// "UIStart", whose kind is 6.
std::vector<std::string> UIPackageTemplates() {
    std::vector<std::string> names;
    for (const ScreenRow& r : kScreens)
        if (!r.templateName.empty()) names.emplace_back(r.templateName);
    return names;
}
