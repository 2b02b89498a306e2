/*
 * Makes AudioSource known to the component registry under its own name.
 */
#include "engine/audio/AudioSource.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Reflection.h"

namespace eng {

void RegisterAudioComponents() { Registry::Register<AudioSource>("AudioSource"); }

}  // namespace eng
