/*
 * Turns each frame's window and key events into pausing, fullscreen switches and settings writes.
 * Create hangs the component under the persistent root, where Awake registers it for Tick and
 * builds a hidden overlay. ApplyStored then loads the saved state into m_storedFullscreen and
 * m_storedPlacement, and Tick and Store compare the live window with these so that only a change
 * is written. Pause and Resume are a guarded pair sharing m_paused and m_volumeBefore. Without a
 * settings store pausing still works, but nothing is kept.
 */
#include "game/app/DesktopWindow.h"

#include <charconv>
#include <cstdio>

#include "engine/audio/AudioDevice.h"
#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/Canvas.h"
#include "engine/scene/Node.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/FillView.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/ui/LocalizedText.h"

namespace {

// Above every screen and the house advert.
constexpr int kOverlaySortingOrder = 2000;

// Accepts exactly four integers joined by commas: "10,20,800,600" gives x 10, y 20, w 800, h 600.
// On false, p may already be overwritten, so callers use it only on true.
bool ParsePlacement(const std::string& s, eng::WindowPlacement& p) {
    int v[4] = {};
    const char* at = s.data();
    const char* end = s.data() + s.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != ',') return false;
            ++at;
        }
        auto r = eng::FromChars(at, end, v[i]);
        if (r.ec != std::errc()) return false;
        at = r.ptr;
    }
    // Leftover text, such as a fifth number, rejects the whole string.
    if (at != end) return false;
    p = {v[0], v[1], v[2], v[3]};
    return p.Known();
}

bool Same(const eng::WindowPlacement& a, const eng::WindowPlacement& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Repeats are ignored, or holding the key would flip the mode again and again. Enter counts only
// with Alt held, whatever other modifiers are down.
bool FullscreenKey(const eng::KeyEvent& k) {
    if (k.kind != eng::KeyEvent::Kind::Down || k.repeat) return false;
    if (k.key == "F11") return true;
    return (k.key == "Return" || k.key == "Keypad Enter") && (k.mods & eng::KeyEvent::Alt);
}

}  // namespace

// The settings pointer is borrowed and may be null. It is set after Add, so Awake must not rely on
// it.
DesktopWindow& DesktopWindow::Create(eng::World& world, eng::SettingsStore* settings) {
    eng::Node* n = world.PersistentRoot().AddChild("DesktopWindow");
    auto& d = n->Add<DesktopWindow>();
    d.m_settings = settings;
    return d;
}

DesktopWindow* DesktopWindow::Find(eng::World& world) {
    eng::Node* n = world.PersistentRoot().FindChild("DesktopWindow");
    return n ? n->Get<DesktopWindow>() : nullptr;
}

// The pass is removed first so the world keeps no pointer to a dead object. The clock and the
// volume outlive this component, so a pause still in force is undone here.
DesktopWindow::~DesktopWindow() {
    GetWorld().RemovePass(this);
    if (m_paused) {
        GetWorld().SetPaused(false);
        eng::AudioDevice::Current().SetMasterVolume(m_volumeBefore);
    }
}

void DesktopWindow::Awake() {
    GetWorld().AddPass(this, true);
    BuildOverlay();
}

void DesktopWindow::BuildOverlay() {
    eng::World::ConstructionScope scope(GetWorld());
    eng::Node* o = GetNode().AddChild("Paused");
    o->SetSize({1080, 2340});
    auto& canvas = o->Add<eng::Canvas>();
    canvas.SortingOrder = kOverlaySortingOrder;
    canvas.RenderMode = eng::Canvas::Mode::World;
    eng::Node* dim = o->AddChild("Dim");
    dim->SetSize({1080, 2340});
    dim->Add<eng::Picture>().Tint = {0, 0, 0, 0.78f};
    dim->Add<eng::FillView>();
    auto& b = dim->Add<eng::Button>();
    b.Transition = eng::Button::Look::None;
    // The handle, not a raw pointer, is captured, so a click after the component is gone does
    // nothing.
    b.AddClickListener([h = eng::Handle<DesktopWindow>(this)] {
        if (DesktopWindow* d = h.Get()) d->Resume();
    });
    auto text = [&](const char* name, const char* id, const char* fallback, float y, float size) {
        eng::Node* t = o->AddChild(name);
        t->SetLocalPosition({0, y, 0});
        t->SetSize({1000, size * 1.6f});
        auto& l = t->Add<eng::Label>();
        l.Text = fallback;
        l.FontSize = size;
        l.TextColor = {1, 1, 1, 1};
        l.BestFit = true;
        l.MinSize = 24;
        l.MaxSize = int(size);
        l.Wrap = false;
        // Clicks on the text fall through to the button on Dim behind it.
        l.RaycastTarget = false;
        t->Add<LocalizedText>().Id = id;
    };
    text("TextPaused", "Paused", "Paused", 80, 140);
    text("TextTip", "PausedTip", "Click or press a key to go on", -120, 56);
    o->SetActive(false);
    m_overlay = o->Self();
}

void DesktopWindow::ApplyStored() {
    eng::Platform* p = GetWorld().GetPlatform();
    if (!p || !m_settings) return;
    // Fullscreen first: a fullscreen window only keeps the placement for when it leaves.
    m_storedFullscreen = m_settings->GetInt(FULLSCREEN_KEY).value_or(0) != 0;
    // A stored 0 or a missing value leaves the window's mode as it is.
    if (m_storedFullscreen) p->SetFullscreen(true);
    if (auto s = m_settings->GetString(WINDOW_KEY)) {
        eng::WindowPlacement at;
        if (ParsePlacement(*s, at)) {
            p->SetPlacement(at);
            // Remembered as already stored, so Tick does not write the same placement back.
            m_storedPlacement = at;
        }
        else
            eng::Log::Error("DesktopWindow ApplyStored error: " + std::string(WINDOW_KEY) + " " + *s);
    }
}

void DesktopWindow::Store() {
    eng::Platform* p = GetWorld().GetPlatform();
    if (!p || !m_settings) return;
    const eng::WindowPlacement at = p->Placement();
    if (!at.Known()) return;
    if (Same(at, m_storedPlacement)) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", at.x, at.y, at.w, at.h);
    // Updated only when the write succeeds; after a failure Tick tries again on the next frame.
    if (m_settings->SetString(WINDOW_KEY, buf)) m_storedPlacement = at;
}

void DesktopWindow::Pause() {
    // Losing focus and being minimised can both arrive for one event. A second pass would save the
    // lowered volume as the original: 0.8 becomes 0.2, and Resume would restore 0.2.
    if (m_paused) return;
    m_paused = true;
    GetWorld().SetPaused(true);
    eng::AudioDevice& audio = eng::AudioDevice::Current();
    m_volumeBefore = audio.MasterVolume();
    audio.SetMasterVolume(m_volumeBefore * PAUSED_VOLUME);
    if (eng::Node* o = m_overlay.Get()) o->SetActive(true);
    eng::Log::Info("DesktopWindow Pause");
}

void DesktopWindow::Resume() {
    if (!m_paused) return;
    m_paused = false;
    GetWorld().SetPaused(false);
    eng::AudioDevice::Current().SetMasterVolume(m_volumeBefore);
    if (eng::Node* o = m_overlay.Get()) o->SetActive(false);
    eng::Log::Info("DesktopWindow Resume");
}

void DesktopWindow::Tick(eng::World& w) {
    bool resume = false;
    for (const eng::WindowEvent& e : eng::Input::WindowEvents()) {
        switch (e.kind) {
            case eng::WindowEvent::Kind::FocusLost:
            case eng::WindowEvent::Kind::Minimized:
                m_focus = false;
                // Events are taken in order and the last one wins: gained then lost stays paused,
                // lost then gained resumes below.
                resume = false;
                Pause();
                break;
            case eng::WindowEvent::Kind::FocusGained:
            case eng::WindowEvent::Kind::Restored:
                m_focus = true;
                resume = true;
                break;
        }
    }
    eng::Platform* p = w.GetPlatform();
    bool keyDown = false;
    for (const eng::KeyEvent& k : eng::Input::KeyEvents()) {
        if (FullscreenKey(k) && p) p->SetFullscreen(!p->Fullscreen());
        keyDown |= k.kind == eng::KeyEvent::Kind::Down;
    }
    // Whoever switched it (these keys, the settings), the choice is kept for the next start.
    if (p && m_settings && p->Fullscreen() != m_storedFullscreen) {
        m_storedFullscreen = p->Fullscreen();
        m_settings->SetInt(FULLSCREEN_KEY, m_storedFullscreen ? 1 : 0);
    }
    // A moved or resized window is stored once it has stood still for a moment (a drag sends
    // many moves), so a crash does not lose it either.
    if (p && m_settings) {
        const eng::WindowPlacement at = p->Placement();
        if (at.Known() && !Same(at, m_storedPlacement)) {
            if (!Same(at, m_pendingPlacement)) {
                m_pendingPlacement = at;
                // The count restarts at each new placement. One first seen on frame 100 and
                // unchanged since is stored on frame 130.
                m_pendingFrames = 0;
            } else if (++m_pendingFrames >= STORE_AFTER_FRAMES) {
                Store();
            }
        }
    }
    // Checked after the key loop, so F11 pressed while paused both switches fullscreen and ends
    // the pause.
    if (m_paused && keyDown) {
        // The key only brought the player back: nothing later in the frame acts on it.
        eng::Input::ConsumeKeys();
        resume = true;
    }
    if (resume) Resume();
}
