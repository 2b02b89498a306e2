// The desktop's input through the driver: keys, gamepad buttons, the window's focus and size,
// and sliders.
#include <string_view>

#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/scene/World.h"
#include "engine/scene/Node.h"
#include "engine/ui/Slider.h"
#include "game/driver/ScriptRunner.h"

namespace {
// Layout passes run on the frames after a resize: the camera fit, then the anchors under it.
constexpr int kResizeFrames = 2;
}  // namespace

bool ScriptRunner::Key(const DriverCommand& c) {
    eng::KeyEvent k;
    std::string_view name = c.text;
    for (bool more = true; more;) {
        more = false;
        for (auto [prefix, mod] : {std::pair{std::string_view("Shift+"), eng::KeyEvent::Shift},
                                   std::pair{std::string_view("Ctrl+"), eng::KeyEvent::Ctrl},
                                   std::pair{std::string_view("Alt+"), eng::KeyEvent::Alt}})
            if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
                k.mods |= mod;
                name.remove_prefix(prefix.size());
                more = true;
            }
    }
    k.key = c.kind == DriverCommand::Kind::Pad ? "Pad " + std::string(name) : std::string(name);
    // A focused text input owns the keyboard: its keys arrive as text events, as the window sends them.
    if (eng::Platform* p = m_world.GetPlatform(); p && p->TextInputActive() && m_inject.text) {
        using TK = eng::TextEvent::Kind;
        const bool ctrl = (k.mods & eng::KeyEvent::Ctrl) != 0;
        if (k.key == "Return" || k.key == "Keypad Enter") m_inject.text({TK::Submit, {}, 0});
        else if (k.key == "Backspace") m_inject.text({TK::Backspace, {}, 0});
        else if (k.key == "Delete") m_inject.text({TK::Delete, {}, 0});
        else if (k.key == "Escape") m_inject.text({TK::Cancel, {}, 0});
        else if (ctrl && (k.key == "V" || k.key == "v")) m_inject.text({TK::Commit, p->ClipboardText(), 0});
        RunFrames(2);
        return true;
    }
    if (!m_inject.key) {
        m_error = "key: this platform takes no keys";
        return false;
    }
    // Pressed for one frame, then released, as a quick key press.
    k.kind = eng::KeyEvent::Kind::Down;
    m_inject.key(k);
    RunFrames(1);
    k.kind = eng::KeyEvent::Kind::Up;
    m_inject.key(k);
    RunFrames(1);
    return true;
}

bool ScriptRunner::WindowFocus(const DriverCommand& c) {
    if (!m_inject.window) {
        m_error = "focus: this platform has no window events";
        return false;
    }
    using WK = eng::WindowEvent::Kind;
    m_inject.window({c.text == "lost" ? WK::FocusLost : WK::FocusGained});
    RunFrames(1);
    return true;
}

bool ScriptRunner::WindowSize(const DriverCommand& c) {
    if (!m_inject.resize || !m_inject.resize(c.row, c.col)) {
        m_error = "window: the screen keeps its size here (a --screenshot run draws a fixed frame)";
        return false;
    }
    RunFrames(kResizeFrames);
    return true;
}

bool ScriptRunner::Slide(const DriverCommand& c) {
    eng::Node* n = FindOnScreens(c.text);
    eng::Slider* s = n ? n->Get<eng::Slider>() : nullptr;
    if (!s) {
        m_error = "slide " + c.text + ": no slider there";
        return false;
    }
    // Like a player's drag: a hidden or switched-off slider does not move.
    if (s->IsActiveAndEnabled() && s->Interactable) s->SetValue(c.seconds);
    RunFrames(1);
    return true;
}
