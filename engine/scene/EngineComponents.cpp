#include "engine/scene/EngineComponents.h"

#include "engine/anim/Animator.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Picture.h"

namespace eng {

void RegisterEngineComponents() {
    Registry::Register<Picture>("Picture");
    Registry::Register<Camera2D>("Camera2D");
    Registry::Register<Animator>("Animator");
}

}  // namespace eng
