#pragma once
// The screens' component classes by name, for templates, and the screen templates the game
// ships in the package "ui" (the screen manager's preloadUisInPackage), read from the screen table.
#include <string>
#include <vector>

void RegisterScreenComponents();
std::vector<std::string> ShippedScreenTemplates();
