#pragma once
#include <map>
#include <string>

#include "engine/input/InjectedInput.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"

namespace eng {

// Renderer without a screen: keeps texture sizes (read from PNG headers) and counts draw calls.
// Text is measured with ApproxFontMetrics; no glyphs are drawn.
class NullRenderer : public Renderer {
public:
    explicit NullRenderer(Vec2 screen = {1080, 2340}) : m_screen(screen) {}
    Vec2 ScreenSize() const override { return m_screen; }
    void SetScreenSize(Vec2 s) { m_screen = s; }
    void Clear(Color) override {}
    void FillQuad(const ScreenQuad&, Color) override {
        if (!ClipEmpty()) ++m_calls;
    }
    void DrawTexture(int texture, const ScreenQuad&, Color, Rect) override {
        if (texture >= 0 && !ClipEmpty()) ++m_calls;
    }
    void DrawGeometry(int, const Vertex*, int vertexCount, const int*, int indexCount) override {
        if (vertexCount > 0 && indexCount > 0 && !ClipEmpty()) ++m_calls;
    }
    using Renderer::DrawGeometry;
    using Renderer::DrawTexture;
    int Texture(std::string_view name) override;
    Vec2 TextureSize(int texture) const override;
    void Present() override {
        m_lastCalls = m_calls;
        m_calls = 0;
    }
    int LastFrameDrawCalls() const { return m_lastCalls; }

private:
    Vec2 m_screen;
    int m_calls = 0;
    int m_lastCalls = 0;
    std::map<std::string, int, std::less<>> m_names;
    std::vector<Vec2> m_sizes;
};

// No window, no audio device: pointer and text events are injected, frames are stepped by the
// caller. Usage: HeadlessPlatform p; world.SetPlatform(&p); p.Inject({Kind::Down, {540, 1170}}); world.Frame(1/60.f);
class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(Vec2 screen = {1080, 2340}) : m_renderer(screen) {}
    void Inject(const PointerEvent& e) { m_input.Inject(e); }
    void InjectText(const TextEvent& e) { m_input.InjectText(e); }
    void InjectKey(const KeyEvent& e) { m_input.InjectKey(e); }
    void InjectWindow(const WindowEvent& e) { m_input.InjectWindow(e); }
    void PollInput(World& world) override;
    void Draw(World& world) override;
    Renderer* GetRenderer() override { return &m_renderer; }
    NullRenderer& Null() { return m_renderer; }
    void SetTextInput(bool on, Rect area) override {
        m_textOn = on;
        m_textArea = area;
    }
    bool TextInputActive() const override { return m_textOn; }
    // Off: frames draw nothing (no draw calls, no pictures or glyphs loaded); objects are still
    // laid out as a drawn frame lays them out, so the game sees the same positions.
    bool drawEnabled = true;

private:
    NullRenderer m_renderer;
    InjectedInput m_input;
    bool m_textOn = false;
    Rect m_textArea;
};

}  // namespace eng
