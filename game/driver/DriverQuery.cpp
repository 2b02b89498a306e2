/*
 * Answers one read-only command by sending the line through the script parser and a ScriptRunner
 * that lives for this call and prints into a string. A failure on the way comes back as a JSON
 * object holding the reason under `error`.
 */
#include "game/driver/DriverQuery.h"

#include <sstream>

#include "game/common/JsonWriter.h"
#include "game/driver/DriverScript.h"
#include "game/driver/ScriptRunner.h"

namespace {

std::string Refusal(const std::string& why) {
    JsonWriter j;
    j.BeginObject();
    j.FieldText("error", why);
    j.EndObject();
    return j.Str();
}

}  // namespace

std::string DriverQuery(eng::World& world, GameApp& app, std::string_view line) {
    if (line.find_first_of("\r\n") != std::string_view::npos) return Refusal("one command, one line");
    std::istringstream in{std::string(line)};
    std::string err;
    auto commands = ParseDriverScript(in, err);
    if (!commands) return Refusal(err);
    // A blank or comment-only line parses without error to zero commands, so it is refused here.
    if (commands->size() != 1) return Refusal("one command, one line");
    const DriverCommand::Kind k = commands->front().kind;
    using K = DriverCommand::Kind;
    if (k != K::Dump && k != K::Cell && k != K::Where) return Refusal("only dump, cell and where are answered here");
    std::ostringstream out;
    ScriptRunner runner(world, {}, app, 1.f / 60, out);
    if (!runner.Run(*commands)) return Refusal(runner.Error());
    std::string s = out.str();
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}
