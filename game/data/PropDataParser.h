#pragma once
#include <optional>
#include <string>
#include <vector>

#include "game/data/PropData.h"

// A prop row with its two function columns split on first use.
// Usage: if (prop->PropFunc().FuncName == "addUnit") ...
class PropDataParser {
public:
    struct PropFuncClass {
        std::optional<std::string> FuncName;         // none when the column is empty
        std::optional<std::vector<int>> FuncParams;  // none when the column holds no ":"
        std::optional<std::string> FuncOnCreateName;
        std::optional<std::vector<int>> FuncOnCreateParams;
    };

    explicit PropDataParser(PropData data) : cfg(std::move(data)) {}

    const PropData cfg;

    // Built on the first read, then the same object. A malformed parameter is logged and ends its
    // list there (tables that loaded never have one: the loader checks it).
    const PropFuncClass& PropFunc();
    void PropFunc(PropFuncClass f) { propFunc = std::move(f); }

    // The split itself; false with the faulty column in `attr` and the fault in `what`.
    static bool BuildPropFunc(const PropData& data, PropFuncClass& out, std::string& attr, std::string& what);

private:
    std::optional<PropFuncClass> propFunc;
};
