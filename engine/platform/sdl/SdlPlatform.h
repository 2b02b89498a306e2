#pragma once
#include <memory>
#include <string>

#include "engine/platform/Platform.h"

namespace eng {

struct SdlState;

// The windowed backend: a resizable SDL window (default: portrait, 85% of the desktop height)
// with an accelerated, vsynced renderer drawing at the full HiDPI resolution; mouse and touch
// become pointer events, keyboard text and IME composition become text events, and game
// controllers (plugged in at any time) press "Pad ..." keys. This header
// keeps SDL out of its includers.
// Usage: SdlPlatform p; if (!p.Open("Brambleway")) return 1; p.Run(world);
class SdlPlatform : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Opens the window and its renderer; false (with the reason logged) when no display is
    // available. The same as OpenWindow then OpenRenderer.
    bool Open(const std::string& title, int width = 0, int height = 0);
    // The window alone. Its renderer object is there already (GetRenderer): it knows the screen's
    // size and the fonts (opened on a worker meanwhile) and takes pictures to load or prefetch,
    // so a start can build its first screen while the renderer is still to be made.
    bool OpenWindow(const std::string& title, int width = 0, int height = 0);
    // Makes the renderer (the slow part: the GL driver loads and starts) and attaches it;
    // pictures loaded before get their textures. False (logged) when none can be made.
    bool OpenRenderer();
    // Runs the frame loop on the real-time clock until the window is closed or Quit() is called.
    // In the browser it hands the frames to the page and returns at once.
    void Run(World& world);
    void Quit();
    bool QuitRequested() const;

    void PollInput(World& world) override;
    void Draw(World& world) override;
    Renderer* GetRenderer() override;
    void SetTextInput(bool on, Rect area) override;
    bool TextInputActive() const override;
    void SetFullscreen(bool on) override;
    WindowPlacement Placement() const override;
    bool SetPlacement(const WindowPlacement& p) override;
    // Draws the world once more and writes it as an RGB PNG.
    bool SaveScreenshot(const std::string& path) override;
    // The system clipboard (the window must be open); false when it refused the text.
    static bool SetClipboardText(const std::string& text);
    bool CopyToClipboard(const std::string& text) override { return SetClipboardText(text); }
    std::string ClipboardText() const override;

private:
    std::unique_ptr<SdlState> m_s;
};

}  // namespace eng
