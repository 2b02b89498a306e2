#pragma once

// Registers the story strip's component classes (FSMAIControl, FSMMachine) by name, for templates.
// Call once at start-up, after eng::RegisterEngineComponents().
void RegisterStoryComponents();
