#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"

namespace eng {

void RegisterDisplayComponents() {
    Registry::Register<Picture>("Picture");
    Registry::Register<Camera2D>("Camera2D");
    Registry::Register<Canvas>("Canvas");
    Registry::Register<CanvasScaler>("CanvasScaler");
    Registry::Register<RectMask>("RectMask");
    Registry::Register<SpriteMask>("SpriteMask");
    Registry::Register<HitArea>("HitArea");
    Registry::Register<Label>("Label");
}

}  // namespace eng
