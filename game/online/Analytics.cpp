/*
 * Turns an event name and its fields into one JSON line stamped with UTC time and passes it to the
 * current sink. Send looks for the sink first, so without one no line is built. The file sink
 * opens and closes its file for each line.
 */
#include "game/online/Analytics.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/core/Log.h"
#include "game/common/JsonWriter.h"

namespace {
// A function-local static is built on first use, so a sink can be set even while other globals are
// still being initialised.
std::shared_ptr<IAnalyticsSink>& CurrentSink() {
    static std::shared_ptr<IAnalyticsSink> sink;
    return sink;
}

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so both parts agree; 1234567 ms leaves
    // 567.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
    return buf;
}
}  // namespace

// After a failed open the line is dropped, but the next call tries again. m_reported is not
// cleared, so later failures stay silent.
void FileAnalyticsSink::Write(std::string_view line) {
    std::FILE* f = std::fopen(m_path.c_str(), "ab");
    if (!f) {
        if (!m_reported) eng::Log::Error("Analytics error: cannot write " + m_path);
        m_reported = true;
        return;
    }
    std::string out(line);
    out += '\n';
    // One write of the whole line in append mode: lines never interleave or overwrite.
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

void Analytics::SetSink(std::shared_ptr<IAnalyticsSink> sink) { CurrentSink() = std::move(sink); }

IAnalyticsSink* Analytics::Sink() { return CurrentSink().get(); }

std::string Analytics::Line(std::string_view event, const Fields& fields, std::string_view time) {
    JsonWriter j;
    j.BeginObject();
    j.FieldText("event", event);
    if (!time.empty()) j.FieldText("time", time);
    for (const auto& [key, value] : fields) {
        j.Key(key);
        if (const bool* b = std::get_if<bool>(&value)) j.Bool(*b);
        else if (const int* i = std::get_if<int>(&value)) j.Int(*i);
        else j.Text(std::get<std::string>(value));
    }
    j.EndObject();
    return j.Str();
}

void Analytics::Send(std::string_view event, const Fields& fields) {
    if (IAnalyticsSink* s = Sink()) s->Write(Line(event, fields, UtcNow()));
}
