#pragma once
// The shown day's code with a copy button, for the day result and the settings popup. It reads
// the day being played each time it is shown and hides its Content without one (on the cover,
// or a day no code can name). Copy puts the code on the system clipboard.
//   <node name="DayCodeRow"><DayCodeRow TextCode="Panel/DayCodeRow/Content/Code:Label" Content="..." ObjCopied="..."/>
//     ... <Button Target="DayCodeRow" Operation="OnCopy"/> ...
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"

namespace eng {
class Label;
class Node;
}  // namespace eng

class DayCodeRow : public eng::Component {
public:
    static constexpr float COPIED_SECONDS = 2;  // how long the button says the code was copied

    eng::Handle<eng::Label> TextCode;  // the code, as the game writes it
    eng::Handle<eng::Node> Content;    // all of the row that shows only with a code
    eng::Handle<eng::Node> ObjCopied;  // shown for a moment after a copy, over the button's text

    void Refresh();
    void OnCopy();
    const std::string& Code() const { return m_code; }

    std::string_view TypeName() const override { return "DayCodeRow"; }
    static void Fields(eng::FieldTable<DayCodeRow>& f) {
        f("TextCode", &DayCodeRow::TextCode)("Content", &DayCodeRow::Content)("ObjCopied", &DayCodeRow::ObjCopied);
        f.Op("OnCopy", &DayCodeRow::OnCopy);
    }

protected:
    void OnEnable() override { Refresh(); }

private:
    std::string m_code;
    int m_copies = 0;  // a later copy keeps the mark up for its own full time
};
