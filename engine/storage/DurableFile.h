#pragma once
#include <string>
#include <string_view>

namespace eng {

// Writes text beside path, flushes it, renames it over path and flushes the folder: a crash leaves
// the old file or the new one, whole, never half of one. The file is the owner's only (0600); a
// link at the temporary name is not followed. The folder must exist. Allocates nothing (a writer
// that must stay allocation-free can call it), so a path longer than the system's limit fails.
// Usage: if (!eng::WriteFileDurably(dir + "/Version.xml", text)) Log::Error(...);
bool WriteFileDurably(const char* path, std::string_view text);
inline bool WriteFileDurably(const std::string& path, std::string_view text) {
    return WriteFileDurably(path.c_str(), text);
}

// fsync of a file or a folder (flags O_RDONLY, with O_DIRECTORY for a folder); false when it cannot
// be opened or flushed.
bool SyncPath(const char* path, int flags);
inline bool SyncPath(const std::string& path, int flags) { return SyncPath(path.c_str(), flags); }

}  // namespace eng
