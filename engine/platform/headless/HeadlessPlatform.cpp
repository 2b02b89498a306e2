/*
 * Runs frames without a window: injected events are delivered when input is polled, and a frame is
 * either drawn into a counting renderer or only laid out. Pictures are cut down to their sizes,
 * and a texture id is an index into m_sizes, so layout sees real dimensions without decoding a
 * pixel.
 */
#include "engine/platform/headless/HeadlessPlatform.h"

#include <cstdio>
#include <fstream>

#include "engine/render/SceneDrawer.h"

namespace eng {
namespace {
// Width and height from a PNG's IHDR chunk.
bool PngSize(const std::vector<uint8_t>& b, Vec2& out) {
    // A PNG has 8 signature bytes, then the chunk's length and type, so width starts at byte 16,
    // height at 20, and 24 bytes are enough.
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    auto be = [&](size_t o) {
        return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
    };
    out = {float(be(16)), float(be(20))};
    return true;
}
}  // namespace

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
    Vec2 size;
    int id = -1;
    if (ok && PngSize(bytes, size)) {
        id = int(m_sizes.size());
        m_sizes.push_back(size);
    }
    // A failure is stored as -1, so that name is not loaded again.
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
