/*
 * Loads a whole table file into a string, or gives none when the name is refused or the file
 * cannot be opened.
 */
#include "game/data/FileTableSource.h"

#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

std::optional<std::string> FileTableSource::ReadTable(const std::string& name) {
    // Only plain names: a table name never reaches outside the folder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
        eng::Log::Error("FileTableSource ReadTable error:bad table name " + name);
        return std::nullopt;
    }
    // An empty folder adds no slash, as "/Level.xml" would point at the file system root.
    std::string path = m_dir.empty() ? name + ".xml" : m_dir + "/" + name + ".xml";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file sets failbit on this stream, not on `in`, so it yields an empty string.
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}
