/*
 * Builds zip archives from a map of names to contents, makes the few bytes of a PNG that carry its
 * size, and owns a scratch folder. Tests create a TempDir, join names to it with the slash
 * operator and pass the result to WriteZip.
 */
#pragma once
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

// Small zip archives for package tests, and a temporary folder that cleans up after itself.
namespace fixture {

inline bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& [name, data] : entries) {
        if (!name.empty() && name.back() == '/') {
            if (zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                zip_discard(z);
                return false;
            }
            continue;
        }
        // libzip reads the buffer only at zip_close and then releases it with free(), hence a
        // malloc copy for each entry.
        void* copy = data.empty() ? nullptr : std::malloc(data.size());
        if (copy) std::memcpy(copy, data.data(), data.size());
        zip_source_t* s = zip_source_buffer(z, copy, data.size(), 1);
        // A successful add hands the source to the archive; after a failed one it is still ours to
        // free.
        if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (s) zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// A PNG signature and an IHDR header are enough for the headless renderer to take a size.
inline std::string TinyPng(uint32_t w, uint32_t h) {
    std::string s = "\x89PNG\r\n\x1a\n";
    // The explicit length keeps the zero bytes, which would otherwise end the literal.
    s += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xff);
    s += std::string("\x08\x06\0\0\0", 5);
    return s;
}

// If mkdtemp fails, Path() stays empty and the destructor removes nothing.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "bw_content_XXXXXX").string();
        if (char* d = mkdtemp(tmpl.data())) m_path = d;
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

}  // namespace fixture
