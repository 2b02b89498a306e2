#pragma once
#include <string>

#include "engine/platform/Platform.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"

namespace eng {
class SettingsStore;
class Node;
}  // namespace eng

// The game as a desktop window: F11 and Alt+Enter toggle desktop fullscreen; the window's
// placement and fullscreen are stored in the settings and applied at the next start; losing the
// focus (or being minimised) pauses the whole game (the clock stands still, the sound is lowered)
// under a "Paused" overlay until the focus comes back or the player clicks or presses a key.
// Runs in the input phase, before anything else reads the frame's keys.
// Usage: DesktopWindow::Create(world, &settings); ... desktop->ApplyStored(); ... desktop->Store();
class DesktopWindow : public eng::Component, private eng::FramePass {
public:
    static constexpr const char* FULLSCREEN_KEY = "Fullscreen";    // 1 fullscreen, 0 a window
    static constexpr const char* WINDOW_KEY = "WindowPlacement";   // "x,y,w,h" of the normal window
    static constexpr float PAUSED_VOLUME = 0.25f;                  // the sound's share while paused
    static constexpr int STORE_AFTER_FRAMES = 30;                  // a moved window is stored once still this long

    ~DesktopWindow() override;
    std::string_view TypeName() const override { return "DesktopWindow"; }

    static DesktopWindow& Create(eng::World& world, eng::SettingsStore* settings);
    static DesktopWindow* Find(eng::World& world);

    // The store goes before the world does: nothing is read or written after this.
    void SetSettings(eng::SettingsStore* settings) { m_settings = settings; }
    // The stored placement and fullscreen, put on the window (before its first frame).
    void ApplyStored();
    // The window's normal placement, for the next start.
    void Store();

    bool HasFocus() const { return m_focus; }
    bool Paused() const { return m_paused; }
    void Pause();
    void Resume();

protected:
    void Awake() override;

private:
    void Tick(eng::World& w) override;
    void BuildOverlay();

    eng::SettingsStore* m_settings = nullptr;
    eng::Handle<eng::Node> m_overlay;
    bool m_focus = true;
    bool m_paused = false;
    bool m_storedFullscreen = false;
    eng::WindowPlacement m_storedPlacement;   // what the settings hold
    eng::WindowPlacement m_pendingPlacement;  // a new placement waiting to stand still
    int m_pendingFrames = 0;
    float m_volumeBefore = 1;
};
