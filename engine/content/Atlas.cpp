/*
 * Gathers the pictures of one package folder into a read-only atlas and keeps atlases by tag in a
 * single process-wide State. A tag waits in pending from Request until the provider answers or Add
 * supplies the atlas, then moves to loaded, where Find and FindPicture look. A provider has to be
 * set before Request can ask for a tag that is not yet here.
 */
#include "engine/content/Atlas.h"

#include <set>

namespace eng {
namespace {
struct State {
    Atlases::Provider provider;
    std::map<std::string, std::shared_ptr<const Atlas>, std::less<>> loaded;
    std::set<std::string, std::less<>> pending;
    unsigned epoch = 0;  // answers to requests made before a Clear are dropped
};
State& S() {
    static State s;
    return s;
}
}  // namespace

std::shared_ptr<const Atlas> Atlas::FromPackage(const Package& p, std::string_view tag) {
    auto a = std::make_shared<Atlas>();
    a->m_tag = std::string(tag);
    for (const std::string& name : p.PicturesIn(tag))
        if (auto pic = p.PictureIn(tag, name)) a->m_pictures.emplace(name, std::move(pic));
    if (a->m_pictures.empty()) return nullptr;
    return a;
}

std::shared_ptr<const PictureAsset> Atlas::Picture(std::string_view name) const {
    auto it = m_pictures.find(name);
    return it == m_pictures.end() ? nullptr : it->second;
}

std::vector<std::string> Atlas::Names() const {
    std::vector<std::string> out;
    for (auto& [n, p] : m_pictures) out.push_back(n);
    return out;
}

void Atlases::SetProvider(Provider p) { S().provider = std::move(p); }
bool Atlases::HasProvider() { return bool(S().provider); }

bool Atlases::Request(const std::string& tag) {
    State& s = S();
    if (s.loaded.count(tag) || s.pending.count(tag)) return true;
    if (!s.provider) return false;
    // Marked before the provider is called, so an answer given inside the call itself still finds
    // the mark to erase.
    s.pending.insert(tag);
    const unsigned epoch = s.epoch;
    s.provider(tag, [tag, epoch](std::shared_ptr<const Atlas> atlas) {
        State& st = S();
        // A request made at epoch 0 and answered after a Clear sees epoch 1 and stops here, before
        // it can erase the mark of a newer request for the same tag.
        if (st.epoch != epoch) return;
        st.pending.erase(tag);
        // A null answer only ends the wait, so the tag can be requested again.
        if (atlas) st.loaded[tag] = std::move(atlas);
    });
    return true;
}

std::shared_ptr<const PictureAsset> Atlases::FindPicture(std::string_view name) {
    // Tags are visited in sorted order, so when two atlases hold the same name the lower tag wins.
    for (auto& [tag, atlas] : S().loaded)
        if (auto p = atlas->Picture(name)) return p;
    return nullptr;
}

void Atlases::Add(std::shared_ptr<const Atlas> atlas) {
    if (!atlas) return;
    S().pending.erase(atlas->Tag());
    S().loaded[atlas->Tag()] = std::move(atlas);
}

bool Atlases::Pending(std::string_view tag) { return S().pending.count(tag) > 0; }

std::shared_ptr<const Atlas> Atlases::Find(std::string_view tag) {
    auto it = S().loaded.find(tag);
    return it == S().loaded.end() ? nullptr : it->second;
}

void Atlases::Clear() { Clear(false); }

void Atlases::Clear(bool clearProvider) {
    State& s = S();
    s.loaded.clear();
    s.pending.clear();
    ++s.epoch;
    if (clearProvider) s.provider = nullptr;
}

}  // namespace eng
