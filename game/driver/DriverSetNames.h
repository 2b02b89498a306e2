#pragma once
#include <string>
#include <string_view>
#include <vector>

class GameApp;

// The values the driver's `set NAME VALUE` can change, each with what it sets and what it
// refreshes so that the screen shows the new value. A name is one entry of the table in
// DriverSetNames.cpp; scripts naming any other value are refused when they are read.
struct DriverSetName {
    std::string_view name;
    bool isBool = false;  // true/false, else a whole number
    // Sets the value; false with a message when there is nothing to set it on (no board, ...).
    bool (*apply)(GameApp& app, long long value, std::string& error) = nullptr;
    bool isText = false;    // any text (the value goes to applyNamed)
    bool isPrefix = false;  // a family of names: the prefix followed by a decimal id
    // For text values and name families: the full name, the number (or 0) and the text.
    bool (*applyNamed)(std::string_view name, long long value, const std::string& text, std::string& error) = nullptr;
};

const std::vector<DriverSetName>& DriverSetNames();
const DriverSetName* FindDriverSetName(std::string_view name);  // null for an unknown name
