#include "engine/scene/EngineComponents.h"

namespace eng {

void RegisterAudioComponents() {}

}  // namespace eng
