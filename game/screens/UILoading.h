#pragma once
// Shown on the top layer while the content is updated; its looks are the template's. While a
// content set downloads it shows the share of its bytes received on a bar and as a percentage, and
// it closes itself once that download has ended (done or failed).
#include "engine/scene/Object.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/ui/UIBase.h"

class UILoading : public UIBase {
public:
    eng::Handle<eng::Node> ObjProgress;     // the bar with its label; shown only while downloading
    eng::Handle<eng::Picture> ImgProgress;  // fill 0..1
    eng::Handle<eng::Label> TextProgress;   // "42%"

    std::string_view TypeName() const override { return "UILoading"; }
    static void Fields(eng::FieldTable<UILoading>& f) {
        BaseFields(f);
        f("ObjProgress", &UILoading::ObjProgress)("ImgProgress", &UILoading::ImgProgress)("TextProgress", &UILoading::TextProgress);
    }

protected:
    void Update() override;

private:
    bool m_sawDownload = false;
    int m_shownPercent = -1;
};
