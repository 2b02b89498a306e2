#pragma once
#include <string>

namespace eng {

// Writes text beside path, flushes it, renames it over path and flushes the folder: a crash leaves
// the old file or the new one, whole, never half of one. The file is the owner's only (0600); a
// link at the temporary name is not followed.
// Usage: if (!eng::WriteFileDurably(dir + "/Version.xml", text)) Log::Error(...);
bool WriteFileDurably(const std::string& path, const std::string& text);

// fsync of a file or a folder (flags O_RDONLY, with O_DIRECTORY for a folder); false when it cannot
// be opened or flushed.
bool SyncPath(const std::string& path, int flags);

}  // namespace eng
