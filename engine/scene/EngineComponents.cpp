#include "engine/scene/EngineComponents.h"

#include "engine/anim/Animator.h"
#include "engine/scene/Reflection.h"

namespace eng {

void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterSceneComponents();
    RegisterDisplayComponents();
    RegisterContentComponents();
    RegisterAudioComponents();
}

void RegisterSceneComponents() { Registry::Register<Animator>("Animator"); }

}  // namespace eng
