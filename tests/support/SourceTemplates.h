#pragma once
// The shipped templates read from the content sources (as their package would hand them out), for
// tests and benchmarks that run without built packages. Needs BW_SOURCE_DIR.
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/content/Template.h"

// Each template is read and parsed once per process; null when there is no such file.
inline std::shared_ptr<const eng::Template> SourceTemplate(std::string_view tag, std::string_view name) {
    static std::map<std::string, std::shared_ptr<const eng::Template>> cache;
    auto& t = cache[std::string(tag) + ":" + std::string(name)];
    if (!t) {
        std::ifstream in(std::string(BW_SOURCE_DIR) + "/content/templates/" + std::string(tag) + "/" + std::string(name) +
                         ".tmpl");
        if (!in) return nullptr;
        std::stringstream ss;
        ss << in.rdbuf();
        t = eng::Template::Parse(ss.str(), std::string(name) + ".tmpl", std::string(tag));
    }
    return t;
}
