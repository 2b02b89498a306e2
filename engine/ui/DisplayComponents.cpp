#include "engine/render/Camera2D.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Picture.h"

namespace eng {

void RegisterDisplayComponents() {
    Registry::Register<Picture>("Picture");
    Registry::Register<Camera2D>("Camera2D");
}

}  // namespace eng
