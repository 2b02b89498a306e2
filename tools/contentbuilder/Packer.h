#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cb {

using Bytes = std::vector<std::uint8_t>;

// The entries of one zip archive, kept sorted by entry name so that the archive bytes never depend on the order
// in which assets were produced.
struct ZipEntries {
    std::map<std::string, Bytes> files;
};

// Builds the archive in memory: deflated text and sound, stored pictures, every entry dated 2020-01-01 12:00.
Bytes BuildZip(const ZipEntries& entries);  // throws std::runtime_error on a libzip failure

// Writes through a temporary file in the same folder, flushed and renamed over the target.
void WriteFileAtomic(const std::filesystem::path& path, const Bytes& data);
void WriteFileAtomic(const std::filesystem::path& path, const std::string& text);

}  // namespace cb
