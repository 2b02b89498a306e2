/*
 * Registers the engine's component classes by calling each area's function in turn; the scene area
 * adds its two animation classes here.
 */
#include "engine/scene/EngineComponents.h"

#include "engine/anim/Animator.h"
#include "engine/anim/TweenAnimation.h"
#include "engine/scene/Reflection.h"

namespace eng {

void RegisterEngineComponents() {
    // Guards this combined call only; calling an area's function directly bypasses it.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterSceneComponents();
    RegisterDisplayComponents();
    RegisterContentComponents();
    RegisterAudioComponents();
}

void RegisterSceneComponents() {
    Registry::Register<Animator>("Animator");
    Registry::Register<TweenAnimation>("TweenAnimation");
}

}  // namespace eng
