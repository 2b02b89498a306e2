#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/driver/DriverScript.h"

class ScriptRunner;

// What a command's parser reads: the words of its own line and, for a block such as `board`,
// the lines after it. A parser that returns false without a message of its own gets its
// command's usage ("seed needs one number 0..4294967295").
class DriverParse {
public:
    // The next line's words (its comment stripped, a blank line gives none) and its number;
    // false at the script's end or when the line was refused by the reader.
    using NextLine = std::function<bool(std::vector<std::string>& words, int& line)>;
    DriverParse(const std::vector<std::string>& words, int line, NextLine next)
        : m_words(words), m_line(line), m_next(std::move(next)) {}
    DriverParse(const DriverParse&) = delete;
    DriverParse& operator=(const DriverParse&) = delete;

    size_t Args() const { return m_words.size() - 1; }
    const std::string& Arg(size_t k) const { return m_words[k]; }  // 1 is the first argument
    bool Next(std::vector<std::string>& words) { return m_next(words, m_line); }
    // A message of the command's own at the line read last; false.
    bool Fail(std::string what) { return FailAt(m_line, std::move(what)); }
    // A block that ends too early: the message names the line after the last one read.
    bool FailAfter(std::string what) { return FailAt(m_line + 1, std::move(what)); }
    const std::string& Message() const { return m_message; }
    int MessageLine() const { return m_messageLine; }

private:
    bool FailAt(int line, std::string what) {
        m_messageLine = line;
        m_message = std::move(what);
        return false;
    }
    const std::vector<std::string>& m_words;
    int m_line;
    NextLine m_next;
    std::string m_message;
    int m_messageLine = 0;
};

// One driver command, declared once: its name, the arguments it takes, how its words become a
// DriverCommand, and what the runner does with it.
struct DriverCommandSpec {
    std::string_view name;
    DriverCommand::Kind kind;
    size_t minArgs = 0, maxArgs = 0;
    std::string_view usage;                            // follows the name in the message for malformed arguments
    bool (*parse)(DriverParse& p, DriverCommand& c);   // null: the argument count is all there is to check
    bool (ScriptRunner::*run)(const DriverCommand& c);
};

std::span<const DriverCommandSpec> DriverCommands();
const DriverCommandSpec* FindDriverCommand(std::string_view name);  // null for an unknown name
const DriverCommandSpec* DriverCommandOf(DriverCommand::Kind kind);  // null for a kind none declares
