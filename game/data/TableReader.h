#pragma once
#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// Reads the rows of one table document and words its faults as one line naming the table, the
// row (1-based among the row elements, with its XML line) and the attribute.
// Usage: TableReader r("Level"); if (!r.Open(text, "LevelCollection", "Level")) log(r.Error());
//        for (size_t i = 0; i < r.RowCount(); ++i) { r.ReadInt(i, "Id", d.Id); ... }
class TableReader {
public:
    explicit TableReader(std::string table) : m_table(std::move(table)) {}
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // Parses the text and checks the root element; the rows are its direct children named `row`.
    bool Open(const std::string& text, const char* root, const char* row);

    size_t RowCount() const { return m_rows.size(); }
    bool Has(size_t row, const char* attr) const;
    // A missing attribute leaves the field at 0 / empty and is no fault.
    bool ReadInt(size_t row, const char* attr, int& out);
    bool ReadFloat(size_t row, const char* attr, float& out);
    void ReadString(size_t row, const char* attr, std::string& out) const;
    // As ReadInt / ReadFloat, and the value must lie in lo .. hi ("must be 1 to 1000, is 0").
    bool ReadIntIn(size_t row, const char* attr, int& out, int lo, int hi);
    bool ReadFloatIn(size_t row, const char* attr, float& out, float lo, float hi);
    // The attribute must be there (keys, list columns).
    bool RequireInt(size_t row, const char* attr, int& out);
    bool RequireString(size_t row, const char* attr, std::string& out);

    // Record a fault; both return false so callers can `return r.Fail(...)`.
    bool Fail(size_t row, std::string_view attr, std::string_view what);
    bool FailTable(std::string_view what);

    std::string Where(size_t row) const;  // "row 3 (line 7)"
    const std::string& Error() const { return m_error; }
    const std::string& Table() const { return m_table; }

private:
    int LineOf(ptrdiff_t offset) const;

    std::string m_table;
    std::string m_error;
    pugi::xml_document m_doc;
    std::vector<pugi::xml_node> m_rows;
    std::vector<size_t> m_lineStarts;  // offset of the first character of each line
};
