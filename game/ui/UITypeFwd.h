#pragma once
// The kind of screen by declaration only, the readers of the screen table, and the layers.
// Include this where a kind is passed on or written by name; include UIType.h only where a
// kind is named in code (UIType::UIRank), so adding a screen rebuilds just those files.
//   Log::Error("UIManager OpenUI error:" + std::string(UITypeName(type)));
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class UIType : int32_t;

// The enumerator name ("UIRank"); "" for a value outside the enumeration.
std::string_view UITypeName(UIType t);
// The kind written by name, or by number for templates older than names. False if neither.
bool UITypeFromText(std::string_view text, UIType& out);
// Every enumerator name in value order (value = index), for the template field "type".
std::vector<std::string> UITypeNames();
// The screen templates the manager takes from the package "ui", one per kind that has one.
std::vector<std::string> UIPackageTemplates();

// The layers; the value is the index of the layer root. Default is treated as Canvas.
enum class CanvasType : int32_t {
    Canvas = 0,
    CanvasBg = 1,
    CanvasTop = 2,
    Default = 999,
};

constexpr std::string_view CanvasTypeName(CanvasType c) {
    switch (c) {
        case CanvasType::Canvas:
            return "Canvas";
        case CanvasType::CanvasBg:
            return "CanvasBg";
        case CanvasType::CanvasTop:
            return "CanvasTop";
        case CanvasType::Default:
            return "Default";
    }
    return "";
}
