#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace eng {
namespace {
FILE* g_file = nullptr;
bool g_quiet = false;
std::vector<LogCapture*> g_captures;

void Write(std::string_view line, bool error) {
    if (!g_quiet) {
        std::fprintf(stderr, "%s%.*s\n", error ? "[error] " : "", int(line.size()), line.data());
    }
    if (g_file) {
        std::fprintf(g_file, "%s%.*s\n", error ? "[error] " : "", int(line.size()), line.data());
        std::fflush(g_file);
    }
    for (LogCapture* c : g_captures) {
        c->Add(line, error);
    }
}
}  // namespace

void Log::Info(std::string_view line) { Write(line, false); }
void Log::Error(std::string_view line) { Write(line, true); }

bool Log::SetFile(const std::string& path) {
    CloseFile();
    g_file = std::fopen(path.c_str(), "a");
    return g_file != nullptr;
}

void Log::CloseFile() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

void Log::SetQuiet(bool quiet) { g_quiet = quiet; }

LogCapture::LogCapture() { g_captures.push_back(this); }
LogCapture::~LogCapture() { g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end()); }

bool LogCapture::Contains(std::string_view part) const {
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace eng
