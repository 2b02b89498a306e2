#pragma once
#include <memory>
#include <string>

#include "engine/input/InjectedInput.h"
#include "engine/platform/Platform.h"

namespace eng {

struct SoftwareState;

// Draws for real without a window: SDL's software renderer onto an offscreen surface (no video
// driver needed, so it works with SDL_VIDEODRIVER=dummy and on CI), with the same fonts and
// pictures as the window. Input is injected as with HeadlessPlatform.
// Nothing shows an offscreen frame, so a frame is drawn only when it is read: by SaveScreenshot,
// Pixel, or when the world takes another platform (so "the last frame" is there to read).
// DrawEveryFrame(true) draws each frame as it comes (what a benchmark of the drawing wants).
// Usage: SoftwarePlatform p({540, 1170}); world.SetPlatform(&p); world.Frame(1/60.f); p.SaveScreenshot("shot.png");
class SoftwarePlatform : public Platform {
public:
    explicit SoftwarePlatform(Vec2 screen = {1080, 2340});
    ~SoftwarePlatform() override;
    SoftwarePlatform(const SoftwarePlatform&) = delete;
    SoftwarePlatform& operator=(const SoftwarePlatform&) = delete;

    bool Ok() const;  // the surface and renderer were made
    void Inject(const PointerEvent& e) { m_input.Inject(e); }
    void InjectText(const TextEvent& e) { m_input.InjectText(e); }
    void InjectKey(const KeyEvent& e) { m_input.InjectKey(e); }
    void InjectWindow(const WindowEvent& e) { m_input.InjectWindow(e); }
    void PollInput(World& world) override;
    void Draw(World& world) override;
    void Detach(World& world) override;
    void DrawEveryFrame(bool on) { m_eager = on; }
    Renderer* GetRenderer() override;
    void SetTextInput(bool on, Rect) override { m_textOn = on; }
    bool TextInputActive() const override { return m_textOn; }
    // Writes the last drawn frame (RGB).
    bool SaveScreenshot(const std::string& path) override;
    // Colour of a pixel of the last drawn frame, screen coordinates (y up).
    Color Pixel(int x, int y);
    // Frames actually drawn so far.
    int DrawnFrames() const { return m_drawn; }

private:
    void DrawPending();

    std::unique_ptr<SoftwareState> m_s;
    World* m_pending = nullptr;  // the world whose last frame is not drawn yet
    bool m_eager = false;
    int m_drawn = 0;
    InjectedInput m_input;
    bool m_textOn = false;
};

}  // namespace eng
