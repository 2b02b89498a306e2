#pragma once

namespace eng {
// Registers the engine's component classes by name (templates, animation events, buttons).
// Each area registers its own classes; this calls them all, once.
void RegisterEngineComponents();
void RegisterSceneComponents();    // scene/ and anim/
void RegisterDisplayComponents();  // render/, ui/, input/
void RegisterContentComponents();  // content/
void RegisterAudioComponents();    // audio/
}  // namespace eng
