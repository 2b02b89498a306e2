/*
 * Turns the text of one XML table into a list of row nodes and hands out their attributes as
 * checked values. Open must succeed first, because it fills the rows and line starts that the
 * other methods index. The read methods report through Fail, which uses Where and LineOf to place
 * the fault in the text. There is room for one message, so a later fault replaces an earlier one.
 */
#include "game/data/TableReader.h"

#include <algorithm>
#include <charconv>

#include "engine/core/CharConv.h"
#include "game/data/DataText.h"

bool TableReader::Open(const std::string& text, const char* root, const char* row) {
    m_rows.clear();
    m_lineStarts.assign(1, 0);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        m_lineStarts.push_back(at + 1);
    }
    pugi::xml_parse_result result =
        m_doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        int line = LineOf(result.offset);
        size_t column = size_t(result.offset) - m_lineStarts[size_t(line - 1)] + 1;
        return FailTable("line " + std::to_string(line) + " column " + std::to_string(column) +
                         ": XML error: " + result.description());
    }
    pugi::xml_node top = m_doc.document_element();
    if (std::string_view(top.name()) != root) {
        return FailTable(std::string("root element is <") + top.name() + ">, expected <" + root + ">");
    }
    // A root without matching children gives zero rows and still succeeds.
    for (pugi::xml_node n = top.child(row); n; n = n.next_sibling(row)) m_rows.push_back(n);
    return true;
}

bool TableReader::Has(size_t row, const char* attr) const { return bool(m_rows[row].attribute(attr)); }

bool TableReader::ReadInt(size_t row, const char* attr, int& out) {
    pugi::xml_attribute a = m_rows[row].attribute(attr);
    // The field is overwritten with 0 here, while a malformed value below leaves it as it was.
    if (!a) {
        out = 0;
        return true;
    }
    std::optional<int> v = DataText::ParseInt(a.value());
    if (!v) return Fail(row, attr, std::string("\"") + a.value() + "\" is not an integer");
    out = *v;
    return true;
}

bool TableReader::ReadFloat(size_t row, const char* attr, float& out) {
    pugi::xml_attribute a = m_rows[row].attribute(attr);
    if (!a) {
        out = 0;
        return true;
    }
    std::optional<float> v = DataText::ParseFloat(a.value());
    if (!v) return Fail(row, attr, std::string("\"") + a.value() + "\" is not a decimal number");
    out = *v;
    return true;
}

bool TableReader::ReadIntIn(size_t row, const char* attr, int& out, int lo, int hi) {
    if (!ReadInt(row, attr, out)) return false;
    // A missing attribute arrives here as 0, so it is refused when lo is above 0.
    if (out < lo || out > hi)
        return Fail(row, attr, "must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", is " + std::to_string(out));
    return true;
}

bool TableReader::ReadFloatIn(size_t row, const char* attr, float& out, float lo, float hi) {
    if (!ReadFloat(row, attr, out)) return false;
    if (out < lo || out > hi) {
        const auto text = [](float v) {
            char buf[32];
            auto r = eng::ToChars(buf, buf + sizeof buf, v);
            return std::string(buf, r.ptr);
        };
        return Fail(row, attr, "must be " + text(lo) + " to " + text(hi) + ", is " + text(out));
    }
    return true;
}

void TableReader::ReadString(size_t row, const char* attr, std::string& out) const {
    // pugixml gives an empty string for a null attribute, so old text in the field is cleared.
    out = m_rows[row].attribute(attr).value();
}

bool TableReader::RequireInt(size_t row, const char* attr, int& out) {
    // ReadInt alone could not tell a missing key from a written 0.
    if (!Has(row, attr)) return Fail(row, attr, "missing");
    return ReadInt(row, attr, out);
}

bool TableReader::RequireString(size_t row, const char* attr, std::string& out) {
    if (!Has(row, attr)) return Fail(row, attr, "missing");
    ReadString(row, attr, out);
    return true;
}

bool TableReader::Fail(size_t row, std::string_view attr, std::string_view what) {
    m_error = m_table + " " + Where(row) + " attribute " + std::string(attr) + ": " + std::string(what);
    return false;
}

bool TableReader::FailTable(std::string_view what) {
    m_error = m_table + " " + std::string(what);
    return false;
}

std::string TableReader::Where(size_t row) const {
    std::string place = "row " + std::to_string(row + 1);
    // The bound is checked here, so a row past the end still gets a message, without its line.
    ptrdiff_t offset = row < m_rows.size() ? m_rows[row].offset_debug() : -1;
    if (offset >= 0) place += " (line " + std::to_string(LineOf(offset)) + ")";
    return place;
}

int TableReader::LineOf(ptrdiff_t offset) const {
    // upper_bound finds the first line starting after the offset, and its index is the 1-based
    // number of the line before it: with starts 0, 10 and 25, offset 12 gives 2.
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), size_t(std::max<ptrdiff_t>(offset, 0)));
    return int(it - m_lineStarts.begin());
}
