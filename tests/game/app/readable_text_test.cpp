// The shipped board drawn offscreen at the smallest supported window, the phone's 401 x 870:
// every label of the table is at least 14 px high and stands out from what is behind it by a
// contrast ratio of at least 4.5:1 (WCAG AA). A label is measured by drawing the same frame with
// and without it: the pixels that differ are its ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/data/DataManager.h"
#include "game/pieces/Unit.h"
#include "game/run/GameController.h"
#include "game/run/SkillManager.h"
#include "game/run/UserInfo.h"
#include "game/screens/UILevelResult.h"
#include "game/screens/UIRank.h"
#include "game/screens/UIRankItem.h"
#include "game/screens/UIResult.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"
#include "tests/game/app/AppFixture.h"

namespace {

constexpr int W = 401, H = 870;
constexpr float MIN_HEIGHT_PX = 14;
constexpr float MIN_CONTRAST = 4.5f;

// Undoes the sRGB curve, so that luminance is summed from linear light. The dark end is a straight
// line and the rest a power curve: 0.5 comes out as about 0.21, not 0.5.
float Channel(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
// The weights add up to 1, so black gives 0 and white gives 1. Alpha is left out: the colours
// compared here are finished pixels.
float Luminance(eng::Color c) { return 0.2126f * Channel(c.r) + 0.7152f * Channel(c.g) + 0.0722f * Channel(c.b); }
// The lighter colour goes on top whichever argument it is, so the order of a and b does not matter
// and the result runs from 1 (equal) to 21 (black on white, 1.05 / 0.05). On white, a text passes
// 4.5 only with a luminance of about 0.18 or less.
float Contrast(eng::Color a, eng::Color b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The zeros stand for a label that left no trace on the frame; Expect then fails on all three
// values.
struct Ink {
    int pixels = 0;
    float height = 0;    // inked rows of a line of text (the median over the lines of a longer text)
    float contrast = 0;  // median over the glyphs' core pixels, each against the pixel behind it
};

// Shared tools of both tests: Grab reads a frame, Measure compares two of them for one label,
// Expect holds the result against the limits. The platform is declared after the world and so is
// destroyed before it, which is why the tests detach it at their end.
class Readable : public AppFixture {
protected:
    eng::World world;
    eng::SoftwarePlatform platform{{float(W), float(H)}};

    std::vector<eng::Color> Grab() {
        world.Frame(0);  // the same moment drawn again: only what the test changed differs
        // Row by row from the top: pixel (x, y) lies at y * W + x, and Measure relies on this to
        // get the row back from an index.
        std::vector<eng::Color> px(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) px[size_t(y) * W + size_t(x)] = platform.Pixel(x, y);
        return px;
    }

    // Expects an enabled label and leaves it enabled, but the last frame drawn is the one without
    // it. Nothing else may change between the two grabs, since any other difference would count as
    // ink.
    Ink Measure(eng::Label& label) {
        const std::vector<eng::Color> with = Grab();
        label.SetEnabled(false);
        const std::vector<eng::Color> without = Grab();
        label.SetEnabled(true);
        std::vector<float> diff(with.size());
        // The strongest change on the frame sets the scale for both thresholds below, so a pale
        // label is measured like a bold one. With a strongest change of 2.0, a pixel is ink from
        // 0.5 and core from 1.2.
        float most = 0;
        for (size_t i = 0; i < with.size(); ++i) {
            const eng::Color a = with[i], b = without[i];
            diff[i] = std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
            most = std::max(most, diff[i]);
        }
        Ink ink;
        // Without this return both thresholds would be 0 and every pixel of the window would pass
        // as ink.
        if (most <= 0) return ink;
        std::vector<bool> inkedRow(H, false);
        std::vector<float> core;
        for (size_t i = 0; i < diff.size(); ++i) {
            if (diff[i] < 0.25f * most) continue;  // the faint rim of anti-aliasing is no ink
            // Whole division by the width gives the row: index 1000 is in row 2, as 1000 / 401 =
            // 2.
            inkedRow[i / W] = true;
            ++ink.pixels;
            // Each core pixel is compared with what lies directly behind it, so a label over a
            // picture or a gradient is judged against its real background. Edge pixels are blends
            // of text and background and would pull the contrast down.
            if (diff[i] >= 0.6f * most) core.push_back(Contrast(with[i], without[i]));
        }
        // A line is a run of inked rows; the gaps between the lines of a wrapped text part them.
        std::vector<int> lines;
        for (int y = 0, run = 0; y <= H; ++y) {
            if (y < H && inkedRow[size_t(y)]) {
                ++run;
            } else if (run > 0) {
                lines.push_back(run);
                run = 0;
            }
        }
        if (!lines.empty()) {
            // The median keeps one odd line from deciding, such as a last line of low letters
            // only: of 15, 16 and 9 it takes 15. With an even number of lines it is the upper of
            // the middle two.
            std::nth_element(lines.begin(), lines.begin() + long(lines.size() / 2), lines.end());
            ink.height = float(lines[lines.size() / 2]);
        }
        // The pixel with the strongest change passes both thresholds, so core has at least one
        // entry here. The median keeps a few stray pixels from settling the result.
        std::nth_element(core.begin(), core.begin() + long(core.size() / 2), core.end());
        ink.contrast = core.empty() ? 0 : core[core.size() / 2];
        return ink;
    }

    // Expectations, not assertions, so that one bad label does not hide the others. A label
    // covered by something else changes no pixel and fails here as well.
    void Expect(eng::Label& l) {
        const Ink ink = Measure(l);
        EXPECT_GT(ink.pixels, 0) << l.Text;
        EXPECT_GE(ink.height, MIN_HEIGHT_PX) << l.Text;
        EXPECT_GE(ink.contrast, MIN_CONTRAST) << l.Text;
    }

    // Every label a player sees on a screen: shown, with text, not faded out.
    void ExpectEveryLabel(eng::Node& screen) {
        std::vector<eng::Label*> labels;
        screen.GetAllInChildren<eng::Label>(labels);
        int measured = 0;
        for (eng::Label* l : labels) {
            // These labels put no ink on the frame and would fail for nothing. Measure would also
            // switch a disabled label on when it restores it.
            if (!l->IsActiveAndEnabled() || l->Text.empty() || l->TextColor.a <= 0) continue;
            SCOPED_TRACE(l->GetNode().Path());
            Expect(*l);
            ++measured;
        }
        // A screen that came up empty would otherwise pass without one label having been checked.
        EXPECT_GT(measured, 0);
    }
};

// The board's labels, its feedback lines, a prop's first card and the Field Guide, in both languages.
TEST_F(Readable, LabelsAreFourteenPixelsHighWithAaContrastAtThePhoneWindow) {
    ASSERT_TRUE(platform.Ok());
    world.SetPlatform(&platform);
    {
        // The inner block ends the handle and the app while the platform is still attached to the
        // world.
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        UserInfo::GuideShowed();  // the first day's guide would cover the board
        eng::Handle<Game> g(app.StartDay(1));
        ASSERT_TRUE(g.Get());
        // Waits at most 600 frames, ten seconds of game time, until the day is running and the
        // board takes input, so a board that never gets there cannot hang the test.
        for (int i = 0; i < 600 && !(g->CurGameStatus == Game::GameStatus::Gaming &&
                                     g->CurCtrlStatus == Game::ControlStatus::Enable);
             ++i)
            world.Frame(1.f / 60);
        world.RunFor(2.f, 1.f / 60);  // the title has settled
        Unit* badgeLow = g->GridUnits[3][3].Get();
        Unit* badgeHigh = g->GridUnits[5][1].Get();
        ASSERT_TRUE(badgeLow && badgeHigh);
        // Writes the number straight into the piece, with no merge played, so the label has to be
        // refreshed by hand.
        auto number = [&](Unit* u, int n) {
            u->CurNum = n;
            u->RefreshTextNum();
        };
        eng::Node& root = g->GetNode();
        // Gives null for a missing node as well as for a node without a Label; the loop below
        // turns both into a failure.
        auto label = [&](const char* path) {
            eng::Node* n = root.Find(path);
            return n ? n->Get<eng::Label>() : nullptr;
        };
        // Fills or empties all four skills through a reference into the manager's own data, then
        // refreshes the labels once.
        auto skills = [&](bool charged) {
            for (int k = 0; k < 4; ++k) {
                SkillManager::SkillInfo& info = GameController::SkillManager->GetInfo(UnitType(k));
                info.CurCount = charged ? 1000 : 0;
            }
            g->RefreshSkillUI();
        };
        // Looks the screen up at each call, because a popup exists only after the case's prepare
        // has opened it.
        auto screenLabel = [](UIType type, const char* path) -> eng::Label* {
            UIBase* ui = UIManager::GetUI(type);
            eng::Node* n = ui ? ui->GetNode().Find(path) : nullptr;
            return n ? n->Get<eng::Label>() : nullptr;
        };
        // The loop runs prepare first and find second, so find may return a label that prepare has
        // just brought up. Where en and zh stay null, only the look of the label is checked, not
        // its words.
        struct Case {
            const char* what;
            std::function<eng::Label*()> find;
            std::function<void()> prepare;
            const char* en = nullptr;  // what a message says, in each language
            const char* zh = nullptr;
        };
        // The order matters: a case starts from what the one before it left, and an empty prepare
        // reads a further label of the same state. The three prop card cases, for example, share
        // the card that the first of them opens.
        const Case cases[] = {
            {"piece badge +7", [&] { return badgeLow->TextNum.Get(); },
             [&] {
                 UIManager::CloseUI(UIType::UIManual);
                 // Needed again in the second language, because the case of the skill without a
                 // target has set both pieces to 1.
                 number(badgeLow, 8);
             }},
            {"piece badge +11", [&] { return badgeHigh->TextNum.Get(); }, [&] { number(badgeHigh, 12); }},
            {"the day's title", [&] { return label("DayTitle/TextDay"); }, [] {}},
            {"chances", [&] { return label("UITop/Top/Chance/TextChance"); }, [] {}},
            {"target", [&] { return label("UITop/Top/Target/TextTarget"); }, [] {}},
            {"score of 7 digits", [&] { return label("UITop/Top/Score/TextScore"); },
             [&] { g->TextScore->Text = "9999999"; }},
            {"coins of 7 digits", [&] { return label("UITop/Top/Coins/TextCoin"); },
             [&] { g->TextCoin->Text = "9999999"; }},
            {"skill points still needed", [&] { return label("Skills/Frog/TextBar"); }, [&] { skills(false); }},
            {"skill ready", [&] { return label("Skills/Frog/TextBar"); }, [&] { skills(true); }},
            {"what to tap in skill-target mode", [&] { return label("Board/ObjUnitsMask/TextTip"); },
             [&] {
                 // The same call also leaves the mode, hence the check first. The skills are still
                 // charged from the case before.
                 if (!g->IsSkillTargetMode()) g->OnSkill(1);
             },
             "Tap an animal with a number", "点一只带数字的小动物"},
            {"skill without a target", [&] { return label("Skills/Frog/TextBar"); },
             [&] {
                 g->OnSkill(1);  // leaves skill-target mode
                 number(badgeLow, 1);
                 number(badgeHigh, 1);
                 skills(true);
             },
             "Merge first", "先合成"},
            {"a prop's first card: its name", [&] { return screenLabel(UIType::UIPropIntro, "Panel/Name"); },
             [&] { UIManager::OpenUI(UIType::UIPropIntro, CanvasType::CanvasTop, std::any(5), -1); }},
            {"a prop's first card: what it does", [&] { return screenLabel(UIType::UIPropIntro, "Panel/Des"); }, [] {}},
            {"a prop's first card: its button", [&] { return screenLabel(UIType::UIPropIntro, "Panel/BtnOk/Text"); }, [] {},
             "Got it", "知道了"},
            {"Field Guide: a page's title", [&] { return screenLabel(UIType::UIManual, "Panel/View/Content/Guide_Moves/Name"); },
             [&] {
                 // The card stayed open for the three cases that read it and would now lie over
                 // the guide.
                 UIManager::CloseUI(UIType::UIPropIntro);
                 UIManager::OpenUI(UIType::UIManual, CanvasType::CanvasTop, {}, -1);
                 world.RunFrames(3, 1.f / 60);  // the list takes its place at the top
             }},
            {"Field Guide: a page's text", [&] { return screenLabel(UIType::UIManual, "Panel/View/Content/Guide_Moves/Des"); },
             [] {}},
        };
        // Clears all banners at once, so that each is measured with no other one over it.
        auto hideBanners = [&] {
            eng::Node* tips = root.Find("Tips");
            for (size_t i = 0; i < tips->ChildCount(); ++i) tips->Child(i)->SetActive(false);
        };
        // The praise and warning banners over the board, each at rest after its entry.
        auto banner = [&](const char* name) {
            // The name is captured by value because these functions are called long after banner
            // has returned; what they capture by reference lives until the end of the block.
            return Case{name, [&, name] { return label((std::string("Tips/") + name + "/Text").c_str()); },
                        [&, name] {
                            UIManager::CloseUI(UIType::UIManual);
                            hideBanners();
                            eng::Node* b = root.Find((std::string("Tips/") + name).c_str());
                            b->SetActive(true);
                            // Scale and opacity are set to their resting values directly, since
                            // the frames that Measure draws let no time pass.
                            b->SetLocalScale({1, 1, 1});
                            b->SetOpacity(1);
                        }};
        };
        std::vector<Case> all(std::begin(cases), std::end(cases));
        for (const char* b : {"Good", "Great", "Perfect", "LastChance", "OutOfChance", "GameContinue"}) all.push_back(banner(b));
        for (DataManager::Language lang : {DataManager::Language::English, DataManager::Language::ChineseSimplified}) {
            DataManager::SetLanguage(lang);
            for (const Case& c : all) {
                SCOPED_TRACE(std::string(c.what) + (lang == DataManager::Language::English ? " (English)" : " (Chinese)"));
                c.prepare();
                eng::Label* l = c.find();
                // An assertion, as the label is dereferenced next.
                ASSERT_NE(l, nullptr);
                const char* says = lang == DataManager::Language::English ? c.en : c.zh;
                if (says) {
                    EXPECT_EQ(l->Text, says);
                }
                Expect(*l);
            }
            // The last banner is still up and would stand over the board when the next language
            // starts from the first case.
            hideBanners();
        }
        DataManager::SetLanguage(DataManager::Language::English);
    }
    world.SetPlatform(nullptr);
}

// Every label of the screens around the days: the cover, its settings and rank screen, the day
// result in each of its panels and the run's story page, in both languages.
TEST_F(Readable, EveryLabelAroundTheDaysIsFourteenPixelsHighWithAaContrastAtThePhoneWindow) {
    ASSERT_TRUE(platform.Ok());
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        UserInfo::GuideShowed();
        eng::Handle<Game> g(app.StartDay(4));
        ASSERT_TRUE(g.Get());
        world.RunFor(4.f, 1.f / 60);
        // Returns what the manager holds after the wait rather than the result of OpenUI, so a
        // screen that is not there gives null and fails in the loop below.
        auto open = [&](UIType type, std::any param) -> UIBase* {
            UIManager::OpenUI(type, CanvasType::CanvasTop, std::move(param), -1);
            world.RunFor(1.5f, 1.f / 60);  // entry animations and count-ups are over
            return UIManager::GetUI(type);
        };
        // With the studio's links set, the cover's settings show their buttons.
        UserInfo::StudioLink = "https://brambleway.example/contact";
        UserInfo::StudioLinkReport = "https://brambleway.example/report";
        struct Case {
            const char* what;
            std::function<UIBase*()> show;
            const char* panel = nullptr;  // the part of the screen to read, when a panel covers the rest
        };
        // These cases also run in order, each clearing away what the earlier ones left open. The
        // turntable and the restore-life offer have no screen of their own and carry on with the
        // lost day's result.
        const Case cases[] = {
            {"the cover", [&] { return open(UIType::UIStart, std::any(true)); }},
            {"settings from the cover", [&] { return open(UIType::UISettings, std::any(false)); }},
            {"settings from a board", [&] { return open(UIType::UISettings, std::any(true)); }},
            {"the rank screen",
             [&] {
                 UIManager::CloseUI(UIType::UISettings);
                 auto* rank = dynamic_cast<UIRank*>(open(UIType::UIRank, {}));
                 // The cast gives every return of this lambda the same type; a bare nullptr would
                 // not match the other one.
                 if (!rank) return static_cast<UIBase*>(nullptr);
                 // The leaderboard as the backend hands it over: medals, numbers, names long and short.
                 const char* names[] = {"Mia", "Brambleway42", rank->PlayerNameUnkown.c_str(), "小兔子跑得快", "Oskar"};
                 // Scores fall from 99999 in the first row to 68891 in the fifth, and the last
                 // number from 30 to 26, so the rows are read with wide values.
                 for (int i = 0; i < 5; ++i) rank->RankItems[size_t(i)]->Refresh("p" + std::to_string(i), i, names[i], 99999 - i * 7777, 30 - i);
                 rank->RankMine->Refresh("me", -1, rank->PlayerNameUnkown, 4321, 7);
                 if (eng::Node* loading = rank->ObjLoading.Get()) loading->SetActive(false);
                 world.RunFrames(2, 1.f / 60);
                 return static_cast<UIBase*>(rank);
             }},
            {"a won day",
             [&] {
                 // The rank screen was opened over the cover, so both have to go before the result
                 // is shown.
                 UIManager::CloseUI(UIType::UIRank);
                 UIManager::CloseUI(UIType::UIStart);
                 UILevelResultData d;
                 d.IsSucess = true;
                 d.Level = 4;
                 d.LeftChance = 12;
                 d.Callback = [](int) {};
                 return open(UIType::UILevelResult, std::any(d));
             }},
            {"a lost day",
             [&] {
                 // The next result is of the same type, so the won day's screen is removed before
                 // the lost one is opened with other data.
                 UIManager::DestroyUI(UIType::UILevelResult);
                 // Set before the screen opens; a number above zero makes this a lost day with
                 // spins left.
                 GameController::Instance->CurTurnTableChance = 2;
                 UILevelResultData d;
                 d.Callback = [](int) {};
                 return open(UIType::UILevelResult, std::any(d));
             }},
            {"the turntable",
             [&] {
                 // If the screen is missing, the cast gives null, the call is skipped and the null
                 // returned fails the case.
                 auto* r = dynamic_cast<UILevelResult*>(UIManager::GetUI(UIType::UILevelResult));
                 if (r) r->OnShowTurntable();
                 world.RunFor(1.5f, 1.f / 60);
                 return static_cast<UIBase*>(r);
             }},
            {"the restore-life offer",
             [&] {
                 auto* r = dynamic_cast<UILevelResult*>(UIManager::GetUI(UIType::UILevelResult));
                 if (r) {
                     // The case before left the turntable showing, and it would share the screen
                     // with the offer.
                     r->ObjTurntable.Get()->SetActive(false);
                     r->OnShowRestoreLife();
                 }
                 world.RunFor(1.5f, 1.f / 60);
                 return static_cast<UIBase*>(r);
             },
             "ObjRestoredLife"},
            {"the story page",
             [&] {
                 UIManager::DestroyUI(UIType::UILevelResult);
                 GameController::Instance->CurRewardCoin = 1234;
                 auto* page = dynamic_cast<UIResult*>(open(UIType::UIResult, {}));
                 if (page) page->m_TextComponent.Get()->MaxVisibleCharacters = -1;  // typed out
                 world.RunFrames(2, 1.f / 60);
                 return static_cast<UIBase*>(page);
             }},
        };
        for (DataManager::Language lang : {DataManager::Language::English, DataManager::Language::ChineseSimplified}) {
            DataManager::SetLanguage(lang);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (lang == DataManager::Language::English ? " (English)" : " (Chinese)"));
                UIBase* ui = c.show();
                ASSERT_NE(ui, nullptr);
                // Without a panel the whole screen is read, from its root node down.
                eng::Node* shown = c.panel ? ui->GetNode().Find(c.panel) : &ui->GetNode();
                ASSERT_NE(shown, nullptr);
                ExpectEveryLabel(*shown);
            }
            // The next pass begins with the cover again, and the story page must not be left over
            // it.
            UIManager::DestroyUI(UIType::UIResult);
        }
        DataManager::SetLanguage(DataManager::Language::English);
    }
    // Comes after the block, when the app is gone, and before the fixture destroys the platform,
    // so the world keeps no pointer to a dead one.
    world.SetPlatform(nullptr);
}

}  // namespace
