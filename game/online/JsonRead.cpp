/*
 * Reads typed fields out of parsed JSON and gathers faults instead of throwing. The getters look
 * fields up through Find, which treats an absent field and null alike, and report a wrong type
 * through Fail. After a fault they return an empty value or the fallback and reading can go on, so
 * a caller may read all its fields and check Ok once at the end. ParseOutsideJson stands apart and
 * turns raw text into the document to read.
 */
#include "game/online/JsonRead.h"

using nlohmann::json;

std::string JsonRead::Printable(std::string_view text, size_t max) {
    std::string out(text.substr(0, max));
    // The cast keeps bytes from 0x80 up, as in UTF-8 text: as a signed char they would be negative
    // and become '?'.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    if (text.size() > max) out += "...";
    return out;
}

void JsonRead::Fail(const std::string& why) {
    // Only the first fault is kept; later ones are often just its consequences.
    if (m_error.empty()) m_error = m_what + ": " + Printable(why, 160);
}

bool JsonRead::IsObject(const json& j, std::string_view name) {
    if (j.is_object()) return true;
    Fail(std::string(name) + " is not an object");
    return false;
}

const json* JsonRead::Find(const json& obj, const char* key) {
    if (!obj.is_object()) {
        Fail(std::string("no object holds ") + key);
        return nullptr;
    }
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    // The pointer leads into obj, so it is valid only while that document lives unchanged.
    return &*it;
}

std::optional<std::string> JsonRead::OptText(const json& obj, const char* key) {
    const json* v = Find(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        Fail(std::string(key) + " is not a text");
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::string JsonRead::Text(const json& obj, const char* key) {
    // A value that is no object is left to OptText, whose lookup records that fault. The ""
    // returned after a fault looks like a real empty text; only Ok tells them apart.
    if (obj.is_object() && !Find(obj, key)) Fail(std::string(key) + " is missing");
    return OptText(obj, key).value_or("");
}

std::optional<int64_t> JsonRead::OptInt(const json& obj, const char* key) {
    const json* v = Find(obj, key);
    if (!v) return std::nullopt;
    // True for signed and unsigned integers but not for floating-point numbers, so 3.0 is refused.
    if (!v->is_number_integer()) {
        Fail(std::string(key) + " is not an integer");
        return std::nullopt;
    }
    // A plain conversion would wrap: 18446744073709551615 would read as -1.
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) return INT64_MAX;
    return v->get<int64_t>();
}

int64_t JsonRead::Int(const json& obj, const char* key) {
    if (obj.is_object() && !Find(obj, key)) Fail(std::string(key) + " is missing");
    return OptInt(obj, key).value_or(0);
}

bool JsonRead::OptBool(const json& obj, const char* key, bool fallback) {
    const json* v = Find(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
        Fail(std::string(key) + " is not true or false");
        return fallback;
    }
    return v->get<bool>();
}

const json* JsonRead::OptObject(const json& obj, const char* key) {
    const json* v = Find(obj, key);
    // Null comes back for an absent field as well as for a wrong type, but only the latter records
    // a fault.
    if (v && !v->is_object()) {
        Fail(std::string(key) + " is not an object");
        return nullptr;
    }
    return v;
}

const json* JsonRead::OptArray(const json& obj, const char* key) {
    const json* v = Find(obj, key);
    if (v && !v->is_array()) {
        Fail(std::string(key) + " is not a list");
        return nullptr;
    }
    return v;
}

namespace {

// Nesting depth of JSON text, counted outside strings; stops counting once past `limit`.
bool DepthWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets after it are not counted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            // With limit 2, "[[1]]" passes and a third open bracket stops the scan. Mismatched
            // closers are left for the parser to reject.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

json ParseOutsideJson(std::string_view text, int maxDepth) {
    if (!DepthWithin(text, maxDepth)) return json(json::value_t::discarded);
    // The last argument turns exceptions off, so malformed text gives a discarded value, just as
    // too deep a document does above.
    return json::parse(text.begin(), text.end(), nullptr, false);
}
