#pragma once
// The online services' component classes by name, for templates.
void RegisterOnlineComponents();
