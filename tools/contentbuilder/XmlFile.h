#pragma once
#include <pugixml.hpp>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/contentbuilder/Color.h"

namespace cb {

// An XML document that remembers its text so that every error can name the file and line.
// Usage: XmlFile f(path); for (auto n : f.Root().children()) f.Fail(n, "unknown element");
class XmlFile {
public:
    explicit XmlFile(const std::filesystem::path& path);  // throws RecipeError when unreadable or malformed
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    pugi::xml_node Root() const { return m_doc.document_element(); }
    const std::filesystem::path& Path() const { return m_path; }
    int LineOf(pugi::xml_node node) const;
    std::string Where(pugi::xml_node node) const;  // "path:line"
    [[noreturn]] void Fail(pugi::xml_node node, const std::string& message) const;

private:
    int LineAtOffset(std::ptrdiff_t offset) const;

    std::filesystem::path m_path;
    std::string m_text;
    std::vector<std::size_t> m_lineStarts;
    pugi::xml_document m_doc;
};

// The whitespace-separated words of a text ("a b  c" -> a, b, c).
std::vector<std::string> Words(const std::string& s);

// Reads the attributes of one element, refusing attributes it was not told about (typos fail loudly).
// Usage: Attrs a(file, node, {"x", "y"}); float x = a.Num("x", 0);
class Attrs {
public:
    Attrs(const XmlFile& file, pugi::xml_node node, std::initializer_list<const char*> allowed);

    bool Has(const char* name) const;
    std::string Str(const char* name, const std::string& def = "") const;
    std::string ReqStr(const char* name) const;
    float Num(const char* name, float def) const;
    float ReqNum(const char* name) const;
    int Int(const char* name, int def) const;
    std::vector<float> Nums(const char* name) const;  // whitespace- or comma-separated numbers
    Color Col(const char* name, Color def) const;
    [[noreturn]] void Fail(const std::string& message) const { m_file.Fail(m_node, message); }
    const XmlFile& File() const { return m_file; }
    pugi::xml_node Node() const { return m_node; }

private:
    const XmlFile& m_file;
    pugi::xml_node m_node;
};

// Strict number parsing shared by the recipe readers; false when text is not exactly one number.
bool ParseFloat(std::string_view text, float& out);

}  // namespace cb
