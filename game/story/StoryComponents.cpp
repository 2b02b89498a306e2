/*
 * Makes both chase components creatable by name; templates naming them depend on this call.
 */
#include "game/story/StoryComponents.h"

#include "engine/scene/Reflection.h"
#include "game/story/FSMAIControl.h"
#include "game/story/FSMMachine.h"

void RegisterStoryComponents() {
    eng::Registry::Register<FSMAIControl>("FSMAIControl");
    eng::Registry::Register<FSMMachine>("FSMMachine");
}
