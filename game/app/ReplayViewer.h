#pragma once
// Watching a day's replay in the window: the log plays on its board at real speed while the
// player's own pointer and keys are taken before anything else hears them. Space pauses and goes
// on, N plays up to the next input, 1, 2 and 4 set the speed; a banner at the top says where
// the replay stands.
// Usage: ReplayViewer::Create(world, board);
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"

namespace eng {
class Label;
}
class Game;

class ReplayViewer : public eng::Component, private eng::FramePass {
public:
    ~ReplayViewer() override;
    std::string_view TypeName() const override { return "ReplayViewer"; }
    static ReplayViewer& Create(eng::World& world, Game& board);

    float Speed() const { return m_speed; }
    bool IsPaused() const { return m_paused; }

protected:
    void Awake() override;
    void Update() override;  // the banner, the step's end

private:
    void Tick(eng::World& w) override;  // first of the input phase: the keys are the viewer's
    void Apply();                       // the world's time scale from pause and speed

    eng::Handle<Game> m_board;
    eng::Handle<eng::Label> m_banner;
    float m_speed = 1;
    bool m_paused = false;
    bool m_stepping = false;  // N: runs until the next input is in
    size_t m_stepFrom = 0;
    std::string m_shown;
};
