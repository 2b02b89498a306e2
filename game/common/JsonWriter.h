/*
 * Builds JSON text by appending to one string, placing the commas itself. Each value, key or
 * opening bracket first passes through Comma, which consults a stack with one flag per open
 * container and a flag set by Key. The caller keeps opens and closes paired and writes a Key
 * before each value in an object.
 */
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Writes one line of JSON, keys in the order given. Usage:
//   JsonWriter j; j.BeginObject(); j.Key("CurLevel"); j.Int(3); j.EndObject(); puts(j.Str().c_str());
class JsonWriter {
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view k) {
        Comma();
        String(k);
        m_out += ':';
        m_afterKey = true;
    }
    void Int(long long v) { Value(std::to_string(v)); }
    void UInt(unsigned long long v) { Value(std::to_string(v)); }
    void Bool(bool v) { Value(v ? "true" : "false"); }
    void Null() { Value("null"); }
    // Keeps six significant digits: 1234567 comes out as 1.23457e+06, so whole numbers that must
    // stay exact go through Int.
    void Number(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", v);
        Value(buf);
    }
    void Text(std::string_view s) {
        Comma();
        String(s);
    }
    void Field(std::string_view k, long long v) {
        Key(k);
        Int(v);
    }
    void FieldBool(std::string_view k, bool v) {
        Key(k);
        Bool(v);
    }
    void FieldText(std::string_view k, std::string_view v) {
        Key(k);
        Text(v);
    }
    const std::string& Str() const { return m_out; }

private:
    // For [1,2], Open pushes true, 1 turns it false without a comma, and 2 finds false and writes
    // one. A value right after its key skips this, as the key already did it.
    void Comma() {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first.empty()) {
            if (!m_first.back()) m_out += ',';
            m_first.back() = false;
        }
    }
    void Value(std::string_view v) {
        Comma();
        m_out += v;
    }
    // Comma runs before the push because the separator belongs to the enclosing container.
    void Open(char c) {
        Comma();
        m_out += c;
        m_first.push_back(true);
    }
    void Close(char c) {
        m_out += c;
        if (!m_first.empty()) m_first.pop_back();
    }
    void String(std::string_view s) {
        m_out += '"';
        for (char ch : s) {
            const unsigned char u = static_cast<unsigned char>(ch);
            if (ch == '"' || ch == '\\') {
                m_out += '\\';
                m_out += ch;
            } else if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                m_out += buf;
            } else {
                m_out += ch;
            }
        }
        m_out += '"';
    }
    std::string m_out;
    std::vector<bool> m_first;
    bool m_afterKey = false;
};
