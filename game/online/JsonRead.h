#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Reads JSON from outside (backend replies, the stored write queue) field by field with their
// types, never through conversions that throw. The first field of the wrong shape is kept as the
// reason, so a caller can refuse the whole document with one log line. Integers come as 64-bit
// values (an unsigned one above that range reads as its largest); their range is the caller's.
// Usage: JsonRead in(body, "Login"); auto t = in.Text(body, "SessionTicket"); if (!in.Ok()) fail(in.Error());
class JsonRead {
public:
    explicit JsonRead(std::string what = "reply") : m_what(std::move(what)) {}

    // Required fields: absent, null or of another type is a fault.
    std::string Text(const nlohmann::json& obj, const char* key);
    int64_t Int(const nlohmann::json& obj, const char* key);
    // Optional fields: absent or null is none; another type is a fault.
    std::optional<std::string> OptText(const nlohmann::json& obj, const char* key);
    std::optional<int64_t> OptInt(const nlohmann::json& obj, const char* key);
    bool OptBool(const nlohmann::json& obj, const char* key, bool fallback);
    const nlohmann::json* OptObject(const nlohmann::json& obj, const char* key);
    const nlohmann::json* OptArray(const nlohmann::json& obj, const char* key);

    // The document itself, or an element of an array, must be an object.
    bool IsObject(const nlohmann::json& j, std::string_view name);

    // Outside text fit for one log line: control bytes become '?', and it is cut at `max` bytes.
    static std::string Printable(std::string_view text, size_t max = 80);

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }  // e.g. "Login: SessionTicket is not a text"
    void Fail(const std::string& why);

private:
    const nlohmann::json* Find(const nlohmann::json& obj, const char* key);
    std::string m_what;
    std::string m_error;
};

// Deepest nesting of arrays and objects a reply may have; deeper documents are refused before
// parsing, as copying and printing them recurse.
constexpr int JSON_MAX_DEPTH = 32;

// Parses text from outside: a discarded value when it is not JSON or nests deeper than `maxDepth`.
nlohmann::json ParseOutsideJson(std::string_view text, int maxDepth = JSON_MAX_DEPTH);
