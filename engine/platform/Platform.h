#pragma once

namespace eng {

class World;
class Renderer;

// What the frame loop needs from a backend: input delivered at the start of a frame and drawing.
// The SDL backend and the headless backend implement it; game code never sees either directly.
class Platform {
public:
    virtual ~Platform() = default;
    virtual void PollInput(World& world) = 0;
    virtual void Draw(World& world) = 0;
    virtual Renderer* GetRenderer() = 0;
};

}  // namespace eng
