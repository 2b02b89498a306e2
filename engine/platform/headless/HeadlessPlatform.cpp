#include "engine/platform/headless/HeadlessPlatform.h"

#include <cstdio>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/render/PictureDecoder.h"
#include "engine/render/SceneDrawer.h"

namespace eng {

int NullRenderer::Texture(std::string_view name) {
    auto it = m_names.find(name);
    if (it != m_names.end()) return it->second;
    std::vector<uint8_t> bytes;
    bool ok = false;
    // With a provider (the game's content), a picture name never becomes a file path.
    if (m_provider) {
        ok = m_provider(name, bytes);
    } else {
        std::ifstream f{std::string(name), std::ios::binary};
        if (f) {
            bytes.assign(std::istreambuf_iterator<char>(f), {});
            ok = true;
        }
    }
    int id = -1;
    uint32_t w = 0, h = 0;
    if (ok && ReadPngSides(bytes.data(), bytes.size(), w, h)) {
        // Refused as the window refuses it, so that a script sees what a player would.
        if (const std::string why = CheckPictureHeader(bytes.data(), bytes.size()); !why.empty()) {
            Log::Error("NullRenderer Texture error: " + std::string(name) + " " + why);
        } else {
            id = int(m_sizes.size());
            m_sizes.push_back({float(w), float(h)});
        }
    }
    m_names.emplace(std::string(name), id);
    return id;
}

Vec2 NullRenderer::TextureSize(int texture) const {
    return texture >= 0 && texture < int(m_sizes.size()) ? m_sizes[size_t(texture)] : Vec2{};
}

void HeadlessPlatform::PollInput(World&) { m_input.Deliver(); }

void HeadlessPlatform::Draw(World& world) {
    if (!drawEnabled) {
        SceneDrawer::Layout(world, m_renderer);
        return;
    }
    SceneDrawer::Draw(world, m_renderer);
    m_renderer.Present();
}

}  // namespace eng
