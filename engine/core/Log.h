#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Plain text log lines, normal or error. Lines go to standard error and, when set, to a log file;
// writing a line is safe from any thread (setting quiet, the hook and captures is main-thread only).
// Tests capture lines with a LogCapture. Usage: Log::Info("Game Ready"); Log::Error("UIManager OpenUI error:" + t);
class Log {
public:
    static void Info(std::string_view line);
    static void Error(std::string_view line);
    // Appends to a regular file (made 0600); false when it cannot be opened or is no regular file.
    // A write that fails (a full disk) is reported once on standard error, even when quiet.
    static bool SetFile(const std::string& path);
    static void CloseFile();
    static void SetQuiet(bool quiet);                // no standard-error echo (tests, benchmarks)
    // Called with every error line after it is written (null: none).
    using Hook = std::function<void(std::string_view line)>;
    static void SetErrorHook(Hook hook);
};

// Collects every line written while it lives (nested captures all receive them).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& Lines() const { return m_lines; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    bool Contains(std::string_view part) const;
    void Clear() { m_lines.clear(); m_errors.clear(); }

    void Add(std::string_view line, bool error) {
        m_lines.emplace_back(line);
        if (error) m_errors.emplace_back(line);
    }

private:
    std::vector<std::string> m_lines;   // every line, normal and error, in order
    std::vector<std::string> m_errors;  // error lines only
};

}  // namespace eng
