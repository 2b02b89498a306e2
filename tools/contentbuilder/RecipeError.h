#pragma once
#include <stdexcept>
#include <string>

namespace cb {

// A content problem the author must fix: the message already names the file and, where known, the line
// ("content/art/pictures.xml:12: unknown element <blob>").
class RecipeError : public std::runtime_error {
public:
    explicit RecipeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace cb
