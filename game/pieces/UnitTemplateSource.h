#pragma once
#include <functional>
#include <memory>
#include <string>

namespace eng {
class Node;
}

// A piece template as the pools hold it: its name and how to make a copy of it under a parent.
struct UnitTemplate {
    std::string Name;
    std::function<eng::Node*(eng::Node& parent)> Instantiate;  // the copy's root, or null
};

// Where the piece pools fetch their templates (package "unit", asset "<Kind>.tmpl") and how they
// release the package. By default the content packages (AssetPackManager); tests hand in
// templates built in code.
class IUnitTemplateSource {
public:
    virtual ~IUnitTemplateSource() = default;
    virtual std::shared_ptr<const UnitTemplate> GetTemplate(const std::string& tag, const std::string& name) = 0;
    virtual void Unload(const std::string& tag) = 0;
};

class UnitTemplates {
public:
    // Not owned. Null restores the content packages as the source.
    static void SetSource(IUnitTemplateSource* source);
    // The source set, else the content packages while an AssetPackManager exists, else null.
    static IUnitTemplateSource* Source();
};
