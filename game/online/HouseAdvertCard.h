#pragma once
// The house advert's full-screen card: one of its pictures and one of its lines (in the display
// language), a countdown, and a close control. An ordinary advert shows "Skip" once it may be
// skipped; a rewarded one can be closed at any time, but only watching to the end is "finished":
// its first early close only says so (the video goes on), a second one closes it.
// The card counts real time, so a slowed game does not lengthen an advert.
//   card.Begin(true, 5, 0, [](IAdsListener::ShowResult r) { ... });   // the template's OnClose closes it
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/online/IAdsService.h"

class HouseAdvertCard : public eng::Component {
public:
    using Result = IAdsListener::ShowResult;

    eng::Handle<eng::Picture> ImgPicture;
    eng::Handle<eng::Label> TextLine;
    eng::Handle<eng::Label> TextCountdown;
    eng::Handle<eng::Button> BtnClose;
    eng::Handle<eng::Label> TextClose;
    std::vector<std::string> Pictures;  // one is shown, chosen at random
    std::vector<std::string> Lines;     // localized text ids of the line under it, same index as the picture

    // Shows the card for `length` seconds; an ordinary advert may be skipped after `skippableAfter`
    // seconds (rewarded: closing early is a skip). `done` is called once, with the result.
    void Begin(bool rewarded, float length, float skippableAfter, std::function<void(Result)> done);
    void OnClose();  // the close control
    float Remaining() const { return m_left; }
    bool Closable() const;
    bool WarnsOfEarlyClose() const { return m_warned; }
    void RefreshLanguage();  // the shown texts again, in the display language

    std::string_view TypeName() const override { return "HouseAdvertCard"; }
    static void Fields(eng::FieldTable<HouseAdvertCard>& f) {
        f("ImgPicture", &HouseAdvertCard::ImgPicture)("TextLine", &HouseAdvertCard::TextLine);
        f("TextCountdown", &HouseAdvertCard::TextCountdown)("BtnClose", &HouseAdvertCard::BtnClose);
        f("TextClose", &HouseAdvertCard::TextClose)("Pictures", &HouseAdvertCard::Pictures);
        f("Lines", &HouseAdvertCard::Lines);
        f.Op("OnClose", &HouseAdvertCard::OnClose);
    }

protected:
    void Update() override;

private:
    void Refresh();
    void End(Result r);

    bool m_rewarded = false;
    float m_length = 0;
    float m_skippableAfter = 0;
    float m_left = 0;
    int m_shownSeconds = -1;
    int m_pick = 0;
    bool m_warned = false;  // a rewarded card told that closing now pays nothing
    std::function<void(Result)> m_done;
};
