#pragma once
// One page of the manual: a board prop with its icon, the picture of its scene, its name, the
// scene's name and its description, in the display language; or a page of the guide's own.
#include "engine/scene/Object.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"

class PropDataParser;

class UIGridManualProp : public eng::Component {
public:
    int Id = 0;
    eng::Handle<eng::Picture> Icon;
    eng::Handle<eng::Picture> SceneBg;
    eng::Handle<eng::Label> Name;
    eng::Handle<eng::Label> Scene;
    eng::Handle<eng::Label> Des;

    void Refresh(const PropDataParser* cfg);
    // A page that is not a prop's (how to move, an animal and its skill, the hunter): its texts are
    // the localized texts Guide<key>Name, Guide<key>Sub and Guide<key>Des.
    void RefreshEntry(const std::string& key, const std::string& icon, const std::string& sceneBg);

    std::string_view TypeName() const override { return "UIGridManualProp"; }
    static void Fields(eng::FieldTable<UIGridManualProp>& f) {
        f("Id", &UIGridManualProp::Id)("Icon", &UIGridManualProp::Icon)("SceneBg", &UIGridManualProp::SceneBg);
        f("Name", &UIGridManualProp::Name)("Scene", &UIGridManualProp::Scene)("Des", &UIGridManualProp::Des);
    }
};
