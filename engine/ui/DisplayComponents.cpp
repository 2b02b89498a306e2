/*
 * Enters the engine's display, input and UI component types in Registry under text names, through
 * one function that keeps no state of its own.
 */
#include "engine/input/EventSystem.h"
#include "engine/input/Gestures.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/render/Collider2D.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "engine/ui/FillView.h"
#include "engine/ui/RectAnchor.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextInput.h"

namespace eng {

// The compiler checks the type in the angle brackets but not the string beside it: a misspelt name
// still builds, so compare the two when adding or renaming an entry.
void RegisterDisplayComponents() {
    Registry::Register<Picture>("Picture");
    Registry::Register<Camera2D>("Camera2D");
    Registry::Register<Canvas>("Canvas");
    Registry::Register<CanvasScaler>("CanvasScaler");
    Registry::Register<RectMask>("RectMask");
    Registry::Register<SpriteMask>("SpriteMask");
    Registry::Register<HitArea>("HitArea");
    Registry::Register<RectAnchor>("RectAnchor");
    Registry::Register<FillView>("FillView");
    Registry::Register<Label>("Label");
    // This string equals what Button::TypeName() returns; a rename must change both to keep them
    // equal.
    Registry::Register<Button>("Button");
    // Toggle needs its own entry: it shares a header with Button but derives from Component
    // directly.
    Registry::Register<Toggle>("Toggle");
    Registry::Register<TextInput>("TextInput");
    Registry::Register<ScrollView>("ScrollView");
    Registry::Register<Slider>("Slider");
    Registry::Register<EventSystem>("EventSystem");
    Registry::Register<ParticleEmitter>("ParticleEmitter");
    Registry::Register<Collider2D>("Collider2D");
    Registry::Register<SwipeRecognizer>("SwipeRecognizer");
    Registry::Register<TapRecognizer>("TapRecognizer");
}

}  // namespace eng
