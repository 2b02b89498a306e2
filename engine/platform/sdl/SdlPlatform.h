#pragma once
#include <memory>
#include <string>

#include "engine/platform/Platform.h"

namespace eng {

struct SdlState;

// The windowed backend: an SDL window with an accelerated, vsynced renderer (HiDPI aware),
// mouse and touch turned into pointer events. This header keeps SDL out of its includers.
// Usage: SdlPlatform p; if (!p.Open("Brambleway")) return 1; p.Run(world);
class SdlPlatform : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Opens the window; false (with the reason logged) when no display is available.
    bool Open(const std::string& title, int width = 0, int height = 0);
    // Runs the frame loop on the real-time clock until the window is closed or Quit() is called.
    void Run(World& world);
    void Quit();
    bool QuitRequested() const;

    void PollInput(World& world) override;
    void Draw(World& world) override;
    Renderer* GetRenderer() override;

private:
    std::unique_ptr<SdlState> m_s;
};

}  // namespace eng
