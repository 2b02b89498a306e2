#pragma once

struct SDL_Window;

namespace eng {

// The browser page around the game's window (built for the browser only): the canvas takes the
// page's window (a portrait window whole, a landscape one as a phone-shaped column of its full
// height) and follows it; the first touch, click or key of the player is noted, since browsers
// let a page start its sound only after one; and each frame's cost is kept on the page's clock.
// Usage: WebPage::FollowWindow(window); ... if (WebPage::UserActivated()) OpenAudio();
class WebPage {
public:
    static void FollowWindow(SDL_Window* window);
    static void NoteActivation();
    static bool UserActivated();
    // After each frame: what it cost in milliseconds of the page's clock (performance.now), and
    // how much of that its drawing took (the rest is the game's update, as a headless frame's).
    static void NoteFrame(double ms, double drawMs);
};

}  // namespace eng
