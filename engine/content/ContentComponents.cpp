/*
 * Defines an empty registration function, so calling it registers nothing.
 */
#include "engine/scene/EngineComponents.h"

namespace eng {

void RegisterContentComponents() {}

}  // namespace eng
