#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// Reads a whole file that came from outside (a package, a version file, a loose asset) without
// trusting it: regular files only (a folder, FIFO or device is refused at once, never waited on),
// at most maxBytes, in one bulk read. Nothing throws.
// Usage: std::vector<uint8_t> b; if (RegularFile::Read(p, 1 << 20, b) != RegularFile::Status::Ok) ...
class RegularFile {
public:
    enum class Status { Ok, Missing, NotRegular, TooLarge, Unreadable };

    static Status Read(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out);
    static Status Read(const std::string& path, uint64_t maxBytes, std::string& out);
    // Opens it for reading after the same checks; fd (blocking, close-on-exec) and size on Ok.
    static Status OpenForReading(const std::string& path, uint64_t maxBytes, int& fd, uint64_t& size);
    // True when path names a regular file (after links); false for anything else or nothing.
    static bool IsRegular(const std::string& path);
    // "does not exist", "is not a regular file", "is larger than 32 MiB", ...
    static std::string Describe(Status s, uint64_t maxBytes);
};

}  // namespace eng
