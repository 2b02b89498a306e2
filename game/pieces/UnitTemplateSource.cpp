#include "game/pieces/UnitTemplateSource.h"

namespace {
IUnitTemplateSource* g_source = nullptr;
}

void UnitTemplates::SetSource(IUnitTemplateSource* source) { g_source = source; }

IUnitTemplateSource* UnitTemplates::Source() { return g_source; }
