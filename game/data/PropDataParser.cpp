/*
 * Splits a prop's function columns into a name and integer parameters. SplitFunc handles one
 * column, BuildPropFunc applies it to both and names the faulty one, and PropFunc logs a fault and
 * caches whatever was split.
 */
#include "game/data/PropDataParser.h"

#include "engine/core/Log.h"
#include "game/data/DataText.h"

namespace {
// "addUnit:2,5" gives the name "addUnit" and the list 2, 5. On a bad parameter the name and the
// numbers before it stay set.
bool SplitFunc(const std::string& column, std::optional<std::string>& name, std::optional<std::vector<int>>& params,
               std::string& what) {
    name.reset();
    params.reset();
    if (column.empty()) return true;
    std::vector<std::string_view> pieces = DataText::Split(column, ':');
    name = std::string(pieces[0]);
    if (pieces.size() < 2) return true;
    params.emplace();
    // Only the piece after the first ":" is read; text behind a second one is dropped.
    for (std::string_view p : DataText::Split(pieces[1], ',')) {
        std::optional<int> n = DataText::ParseInt(p);
        if (!n) {
            what = "parameter \"" + std::string(p) + "\" of \"" + column + "\" is not an integer";
            return false;
        }
        params->push_back(*n);
    }
    return true;
}
}  // namespace

const PropDataParser::PropFuncClass& PropDataParser::PropFunc() {
    if (!propFunc) {
        PropFuncClass f;
        std::string attr, what;
        if (!BuildPropFunc(cfg, f, attr, what)) {
            eng::Log::Error("PropDataParser PropFunc error:Id(" + std::to_string(cfg.Id) + ") attribute " + attr +
                            ": " + what);
        }
        propFunc = std::move(f);
    }
    return *propFunc;
}

bool PropDataParser::BuildPropFunc(const PropData& data, PropFuncClass& out, std::string& attr, std::string& what) {
    out = PropFuncClass{};
    // Both columns are split even when the first is faulty, so a lazy read keeps what it can.
    std::string secondWhat;
    bool funcOk = SplitFunc(data.Func, out.FuncName, out.FuncParams, what);
    bool createOk =
        SplitFunc(data.FuncOnCreate, out.FuncOnCreateName, out.FuncOnCreateParams, funcOk ? what : secondWhat);
    if (!funcOk)
        attr = "Func";
    else if (!createOk)
        attr = "FuncOnCreate";
    return funcOk && createOk;
}
