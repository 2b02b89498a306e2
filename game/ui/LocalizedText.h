#pragma once
// Fills the label on its object with the localized text `Id` (in the display language) each time
// it is shown; a missing id leaves the label's own text.
//   <node name="Title"><Label FontSize="48"/><LocalizedText Id="Collect"/></node>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

class LocalizedText : public eng::Component {
public:
    std::string Id;

    void Refresh();

    std::string_view TypeName() const override { return "LocalizedText"; }
    static void Fields(eng::FieldTable<LocalizedText>& f) { f("Id", &LocalizedText::Id); }

protected:
    void OnEnable() override { Refresh(); }
};
