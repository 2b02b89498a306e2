#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/contentbuilder/Image.h"

namespace cb {

class Fonts;
class XmlFile;
class DrawOp;

// One <picture> of the recipe file: where it ships and how it is drawn.
struct PictureDef {
    std::string name;
    std::vector<std::string> packages;  // package tags it is packed into; empty for a helper picture
    std::string atlas;                  // atlas tag in atlas.pack, or empty
    int width = 0, height = 0;
    bool wrapX = false;                 // drawing wraps around the left and right edges (tileable)
    std::string from;                   // picture whose rendering is scaled to this size first
    const PictureDef* fromDef = nullptr;
    std::vector<std::unique_ptr<DrawOp>> ops;
    int line = 0;

    bool Shipped() const { return !packages.empty() || !atlas.empty(); }
};

// The pictures recipe file, parsed and checked up front (syntax, references, cycles).
// A picture is drawn once, on first demand, and kept only until each of its counted uses has taken it: one
// use for shipping it, one per picture that draws it. Take is safe to call from several threads.
// Usage: PictureBook book(path, fonts); for (auto& p : book.Pictures()) if (p->Shipped()) png = book.Take(*p).EncodePng();
class PictureBook {
public:
    // Far beyond any recipe: layers inside layers, and pictures using pictures (use, from).
    static constexpr int kMaxLayerDepth = 32;
    static constexpr int kMaxUseDepth = 32;

    PictureBook(const std::filesystem::path& path, Fonts& fonts);  // throws RecipeError naming file:line
    ~PictureBook();
    PictureBook(const PictureBook&) = delete;
    PictureBook& operator=(const PictureBook&) = delete;

    const std::vector<std::unique_ptr<PictureDef>>& Pictures() const { return m_pictures; }
    Image Take(const PictureDef& def);  // throws RecipeError naming file:line
    // A reference is a picture name, or "package/name" when the name ships in several packages.
    const PictureDef* Find(const std::string& ref, std::string& whyNot) const;
    Fonts& FontSet() { return m_fonts; }
    const XmlFile& File() const { return *m_file; }

private:
    struct Slot {
        std::once_flag drawn;
        std::mutex mutex;
        Image image;
        int usesLeft = 0;
    };
    void ResolveRefs();
    void CheckCycles() const;
    Image Draw(const PictureDef& def);

    std::unique_ptr<XmlFile> m_file;
    Fonts& m_fonts;
    std::vector<std::unique_ptr<PictureDef>> m_pictures;
    std::map<const PictureDef*, std::unique_ptr<Slot>> m_slots;  // fixed after parsing, so read without a lock
};

// Asset and tag names: letters, digits, '_' and '-', not starting with '-' (never a path).
bool IsSafeName(const std::string& name);

}  // namespace cb
