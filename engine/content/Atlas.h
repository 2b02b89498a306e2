#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/Package.h"

namespace eng {

// The pictures of one atlas tag: the "<tag>/" folder of the atlas package, read out of it so the
// package itself can be let go.
class Atlas {
public:
    // Null when the package has no picture under "<tag>/".
    static std::shared_ptr<const Atlas> FromPackage(const Package& p, std::string_view tag);
    const std::string& Tag() const { return m_tag; }
    std::shared_ptr<const PictureAsset> Picture(std::string_view name) const;
    std::vector<std::string> Names() const;
    size_t Count() const { return m_pictures.size(); }

private:
    std::string m_tag;
    std::map<std::string, std::shared_ptr<const PictureAsset>, std::less<>> m_pictures;
};

// Late-bound atlases: a request by tag goes to the provider (the content package manager), which
// answers on a later frame; the atlases handed back are kept by tag for picture look-ups.
// Usage: Atlases::Request("ui_icons"); ... if (auto a = Atlases::Find("ui_icons")) a->Picture("coin");
class Atlases {
public:
    using Callback = std::function<void(std::shared_ptr<const Atlas>)>;
    using Provider = std::function<void(const std::string& tag, Callback done)>;

    static void SetProvider(Provider p);
    static bool HasProvider();
    // Asks the provider unless the atlas is here or already asked for; false without a provider.
    static bool Request(const std::string& tag);
    static bool Pending(std::string_view tag);
    static void Add(std::shared_ptr<const Atlas> atlas);  // an atlas loaded without a request
    static std::shared_ptr<const Atlas> Find(std::string_view tag);
    static std::shared_ptr<const PictureAsset> FindPicture(std::string_view name);  // in any atlas here
    static void Clear();  // forgets every atlas and request (and the provider with clearProvider)
    static void Clear(bool clearProvider);
};

}  // namespace eng
