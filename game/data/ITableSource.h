#pragma once
#include <optional>
#include <string>

// Where DataManager gets the text of its six tables from: a folder of files, a content package,
// or memory. Usage: FileTableSource src(dir); DataManager::Init(src);
class ITableSource {
public:
    virtual ~ITableSource() = default;
    // The XML text of table `name` ("Level", "Prop", ...), or none when it cannot be had.
    virtual std::optional<std::string> ReadTable(const std::string& name) = 0;
    // Called once after a load has read every table it needed (whether or not they were valid):
    // a package-backed source unloads its package here. The loaded records stay valid.
    virtual void Release() {}
};
