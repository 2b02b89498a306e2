// The run's story page: its story in both languages, the grade rules, the typewriter's pace over
// rich text, and its screenshot written for sharing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/DeviceInfo.h"
#include "engine/core/Log.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "game/board/BoardComponents.h"
#include "game/data/DataManager.h"
#include "game/run/GameController.h"
#include "game/screens/ScreenComponents.h"
#include "tests/engine/content/ZipFixture.h"
#include "tests/game/data/DataTestTables.h"
#include "tests/support/ShippedTexts.h"
#include "game/screens/UIResult.h"
#include "game/ui/TextConsoleSimulatorEx.h"

namespace {

// Checks the run's story page from its text up to the file it shares. The static text functions
// are called with plain numbers once the tables are loaded. The typewriter is then stepped by hand
// and judged by how many characters its label shows. The last tests build a page node by node,
// wire its handles, open it and read back the labels, the copied figures, the log and the written
// PNG. Time moves just through world.Frame(kDt), so 60 frames make one second and frame counts
// stand for durations. Tables, language, data folder and share hooks are set through static calls,
// so tests that change them put them back.
constexpr float kDt = 1.f / 60;

// The story and the comment as the shipped text table words them.
struct StoryPage : ::testing::Test {
    // Starts from a reset DataManager and swaps the shipped wording into the test tables, so the
    // expected strings below must follow the shipped text table. A failed Init is fatal here, and
    // gtest then skips the test body instead of comparing text against missing tables.
    void SetUp() override {
        eng::Log::SetQuiet(true);
        DataManager::ResetForTests();
        DataTestTables tables;
        tables.Localization = ShippedLocalization();
        MemoryTableSource src = tables.Source();
        ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
    }
    // The tables are reached through static calls, so without this reset the next test in the
    // process would start with this one's data.
    void TearDown() override { DataManager::ResetForTests(); }
};

TEST_F(StoryPage, TellsTheRunInEitherLanguage) {
    // The cases cover the branches of the wording. One day gives "day" and one coin gives "Coin",
    // while a score of 0 is still told. With no places the whole "They passed" clause goes and the
    // sentence starts at "In the end". Places are joined by ", " in English and by "、" in Chinese.
    struct Case {
        const char* name;
        int days, score, coins;
        std::vector<std::string> places;
        bool english;
        std::string story;
    } cases[] = {
        {"short run, English", 4, 1234, 56, {"A", "B"}, true,
         "The pets ran away for <#237a23>4</color> days!\nThey passed A, B, but in the end they were caught by the "
         "hunter.\nScore: <#8F6337>1234</color>\nCoins: <#8C5E00>56</color>"},
        {"one day, one coin, no places", 1, 0, 1, {}, true,
         "The pets ran away for <#237a23>1</color> day!\nIn the end they were caught by the hunter.\nScore: "
         "<#8F6337>0</color>\nCoin: <#8C5E00>1</color>"},
        {"short run, Chinese", 3, 80, 12, {"森林"}, false,
         "小动物们共逃跑了<#237a23>3</color>天！\n经过了森林，但最后还是被猎人抓了回去。\n获得积分：<#8F6337>80</"
         "color>\n获得金币：<#8C5E00>12</color>"},
        {"long run, Chinese", 27, 98765, 1450, {"森林", "河流", "雪山"}, false,
         "小动物们共逃跑了<#237a23>27</color>天！\n经过了森林、河流、雪山，但最后还是被猎人抓了回去。\n获得积分：<#"
         "8F6337>98765</color>\n获得金币：<#8C5E00>1450</color>"},
        {"long run, English", 27, 98765, 1450, {"Forest", "River", "Snow"}, true,
         "The pets ran away for <#237a23>27</color> days!\nThey passed Forest, River, Snow, but in the end they were "
         "caught by the hunter.\nScore: <#8F6337>98765</color>\nCoins: <#8C5E00>1450</color>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // StoryText takes no language argument and reads the current one, so the language has to
        // be set before the call.
        DataManager::SetLanguage(c.english ? DataManager::Language::English : DataManager::Language::ChineseSimplified);
        EXPECT_EQ(UIResult::StoryText(c.days, c.score, c.coins, c.places), c.story);
    }
}

// English breaks its lines between words only: the places, joined with a space, never split.
TEST_F(StoryPage, AStoryOnANarrowPageBreaksBetweenWordsInEnglish) {
    eng::RegisterEngineComponents();
    eng::World world;
    eng::Node* n = world.CreateNode("Story");
    // The width is what forces the wrapping: at font size 48 the sentence naming four places can't
    // fit in 700 units.
    n->SetSize({700, 900});
    eng::Label& l = n->Add<eng::Label>();
    l.FontSize = 48;
    l.Text = UIResult::StoryText(8, 1200, 90, {"Forest", "River", "Snowfield", "Graveyard"});
    // No frame is run in this test, so the layout is asked for directly before its glyphs are
    // read.
    l.ForceLayout();
    std::u32string lines;
    int line = 0;
    // Rebuilds the text as it is seen, with a newline wherever the glyphs move to a later line.
    // The inner loop adds one newline per line passed, so an empty line is kept too. A word cut by
    // wrapping ends up with a newline inside it, and the search below no longer finds it.
    for (const eng::LaidGlyph& g : l.Layout().glyphs) {
        for (; line < g.line; ++line) lines += U'\n';
        lines += g.c;
    }
    // The story has three newlines of its own, hence four lines before wrapping. More than five
    // means that at least two lines were added by the narrow width; otherwise the word check would
    // prove nothing.
    ASSERT_GT(l.Layout().lineCount, 5);  // narrow enough that the long lines wrap
    const std::string shown = eng::EncodeUtf8(lines);
    // The places are searched with their commas, so a break between a name and its comma fails as
    // well.
    for (const char* word : {"Forest,", "River,", "Snowfield,", "Graveyard,", "caught", "hunter."})
        EXPECT_NE(shown.find(word), std::string::npos) << word << " is cut in:\n" << shown;
}

// The days sit on both sides of each threshold: 4 is still C and 5 is B, 9 is B and 10 is A, 19 is
// A and 20 is S. 0 and 300 show that the lowest and highest grades hold far from their edges.
// Moving a threshold by one day breaks one of these rows.
TEST_F(StoryPage, GradesByDaysRun) {
    struct Case {
        int days;
        const char* grade;
        const char* english;
        const char* chinese;
    } cases[] = {
        {0, "C", "Mom, this storybook is so weird...", "妈妈，这本故事书好奇怪。。。"},
        {4, "C", "Mom, this storybook is so weird...", "妈妈，这本故事书好奇怪。。。"},
        {5, "B", "Haha, this story is kind of interesting!", "哈哈，这故事有点意思！"},
        {9, "B", "Haha, this story is kind of interesting!", "哈哈，这故事有点意思！"},
        {10, "A", "Wow, what fun! How wonderful!", "哇，好有趣！太精彩了~~~"},
        {19, "A", "Wow, what fun! How wonderful!", "哇，好有趣！太精彩了~~~"},
        {20, "S", "Perfect! I have never seen such an interesting storybook!", "完美！从来没有见过这么有趣的故事书！"},
        {300, "S", "Perfect! I have never seen such an interesting storybook!", "完美！从来没有见过这么有趣的故事书！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(UIResult::Grade(c.days), c.grade);
        DataManager::SetLanguage(DataManager::Language::English);
        EXPECT_EQ(UIResult::Comment(c.days), c.english);
        DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
        EXPECT_EQ(UIResult::Comment(c.days), c.chinese);
    }
}

// Holds one label with its typewriter, and counts in `completes` how often the reveal has
// finished. The world has no platform, so nothing is drawn and the tests read the label's
// MaxVisibleCharacters instead.
struct Typewriter : ::testing::Test {
    eng::World world;
    eng::Label* label = nullptr;
    TextConsoleSimulatorEx* tw = nullptr;
    int completes = 0;
    void SetUp() override {
        eng::Log::SetQuiet(true);
        eng::RegisterEngineComponents();
        RegisterScreenComponents();
    }
    // Call it once per test: a second call would redirect `label` and `tw` while the first
    // typewriter went on adding to the same `completes`. PlayOnce and the listener are set before
    // any frame runs, so the first reveal already obeys the one and is counted by the other.
    void Make(const std::string& text, bool playOnce) {
        eng::Node* n = world.CreateNode("Story");
        n->SetSize({2000, 400});
        label = &n->Add<eng::Label>();
        label->Text = text;
        tw = &n->Add<TextConsoleSimulatorEx>();
        tw->PlayOnce = playOnce;
        tw->OnComplete.Add([this] { ++completes; });
    }
    // Frames until OnComplete has fired n times in all (or the limit), with the most shown.
    int FramesUntilComplete(int n, int limit, int* mostShown = nullptr) {
        // Here n is the total since the fixture was made, not since this call, so waiting for a
        // second completion means passing 2. The result is the 1-based frame of this call on which
        // the total was reached, or -1 at the limit. The count shown is sampled before returning,
        // so the completing frame is included in mostShown.
        for (int f = 1; f <= limit; ++f) {
            world.Frame(kDt);
            if (mostShown) *mostShown = std::max(*mostShown, label->MaxVisibleCharacters);
            if (completes >= n) return f;
        }
        return -1;
    }
};

TEST_F(Typewriter, RevealsOneCharacterAFrameAfterItsDelayWithMarkupExcluded) {
    // 100 visible characters, a fifth of them coloured.
    std::string text;
    // Each round adds 4 coloured and 16 plain characters, 20 visible, so five rounds give 100. The
    // tags add 17 more raw characters a round; were they counted, the total would be 185.
    for (int i = 0; i < 5; ++i) text += "<#00ff00>abcd</color>" + std::string(16, 'x');
    Make(text, true);
    int most = 0;
    const int frames = FramesUntilComplete(1, 400, &most);
    EXPECT_EQ(tw->totalVisibleCharacters, 100);
    EXPECT_EQ(most, 100);
    // 1 s of delay (60 frames), then 0..100 shown one a frame, the whole text one frame before
    // the end: about 100 frames after the delay.
    EXPECT_GE(frames, 60 + 100);
    // Three frames of slack cover the steps at the start and end of the reveal. One character a
    // frame is still pinned, since half that pace would need about 200 frames after the delay.
    EXPECT_LE(frames, 60 + 103);
    EXPECT_EQ(label->MaxVisibleCharacters, 100);
    // Played once: it stays whole and does not fire again.
    FramesUntilComplete(2, 200);
    // The 200 frames just run are longer than a one-second wait plus the 100 characters, about 160
    // frames, so a repeat would have fired by now. The -1 returned by the helper is ignored,
    // because the count is what matters.
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(label->MaxVisibleCharacters, 100);
    EXPECT_FALSE(tw->IsRevealing());
}

TEST_F(Typewriter, WithoutPlayOnceStartsAgainFromNothingAfterASecond) {
    Make("<#FFDB52>ab</color>c", false);
    ASSERT_GT(FramesUntilComplete(1, 200), 0);
    EXPECT_EQ(label->MaxVisibleCharacters, 3);
    // 58 frames stay just short of the 60-frame wait, and the 4 after them reach 62, just past it.
    // Checking on both sides pins the wait to about one second without depending on the exact
    // frame.
    for (int f = 0; f < 58; ++f) world.Frame(kDt);
    EXPECT_EQ(label->MaxVisibleCharacters, 3);  // whole for the wait
    for (int f = 0; f < 4; ++f) world.Frame(kDt);
    EXPECT_LE(label->MaxVisibleCharacters, 2);  // typed again from nothing
    const int again = FramesUntilComplete(2, 100);
    EXPECT_GT(again, 0);
    // Three characters need only a few frames. A repeat of the opening delay would add 60 and go
    // well past this bound.
    EXPECT_LE(again, 6);  // no second delay
}

TEST_F(Typewriter, PausesWhileDisabledAndGoesOnWithoutANewDelay) {
    Make("abcdefghijklmnopqrstuvwxyz", true);
    // 60 of the 70 frames go to the delay, leaving about ten for typing, so the pause falls in the
    // middle of the 26 letters. The two bounds below make sure of that, as a pause before the
    // start or after the end would test nothing.
    for (int f = 0; f < 70; ++f) world.Frame(kDt);
    const int shown = label->MaxVisibleCharacters;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 26);
    tw->SetEnabled(false);
    for (int f = 0; f < 30; ++f) world.Frame(kDt);
    EXPECT_EQ(label->MaxVisibleCharacters, shown);
    tw->SetEnabled(true);
    const int rest = FramesUntilComplete(1, 60);
    EXPECT_GT(rest, 0);
    // Only the letters still hidden may take time. With 10 shown, for example, the rest has to
    // finish within 19 frames, which a fresh 60-frame delay would make impossible.
    EXPECT_LE(rest, 26 - shown + 3);
}

TEST_F(Typewriter, RevealWordsShowsWholeWordsEveryTenthOfASecond) {
    Make("ab cd ef", true);
    world.Frame(kDt);
    tw->RevealWords(*label);
    // Starts with the count right after the call, then the loop adds a value only when it changes,
    // so frames between two words leave no entry.
    std::vector<int> steps{label->MaxVisibleCharacters};
    for (int f = 0; f < 60 && completes == 0; ++f) {
        world.Frame(kDt);
        if (label->MaxVisibleCharacters != steps.back()) steps.push_back(label->MaxVisibleCharacters);
    }
    // Spaces count as visible characters: "ab" ends at 2, "ab cd" at 5 and "ab cd ef" at 8. A
    // value such as 1 or 3 would mean a word was shown in part.
    EXPECT_EQ(steps, (std::vector<int>{0, 2, 5, 8}));
    EXPECT_EQ(completes, 1);
}

TEST(StoryPageScene, KeepsAHiddenCopyOfTheCaughtFiguresFittedByItsSettingsUntilThePageTurns) {
    eng::Log::SetQuiet(true);
    eng::RegisterEngineComponents();
    RegisterScreenComponents();
    eng::World world;
    eng::Node* group = world.CreateNode("Caught");
    group->AddChild("Bear");
    group->AddChild("SpriteMask");

    UIResult::SetBeCapturedUnits(group);  // no page yet: nothing happens
    EXPECT_EQ(UIResult::Instance.Get(), nullptr);

    // As its template makes it: hidden, the typewriter switched off.
    eng::Node* n = world.CreateNode("UIResult");
    // The node is hidden before the page component is added, and the handles and Units values are
    // filled in before Open, which is the order a page made from its template would have.
    n->SetActive(false);
    n->AddChild("LastScene");
    eng::Node* story = n->AddChild("Story");
    story->SetSize({900, 600});
    story->Add<eng::Label>();
    auto& tw = story->Add<TextConsoleSimulatorEx>();
    tw.SetEnabled(false);
    UIResult& page = n->Add<UIResult>();
    page.ImgLastScene = n->FindChild("LastScene")->Self();
    page.m_TextComponent = eng::Handle<eng::Label>(story->Get<eng::Label>());
    page.AniStartScript = eng::Handle<TextConsoleSimulatorEx>(&tw);
    page.UnitsScale = {0.5f, 0.5f, 1};
    page.UnitsPosition = {3, -13, 0};
    page.UnitsMaskScale = {100, 50, 1};
    world.Frame(kDt);
    page.Open({}, -1);
    ASSERT_EQ(UIResult::Instance.Get(), &page);
    // Open leaves the story blank, so the full text doesn't flash up before the typewriter starts.
    EXPECT_EQ(story->Get<eng::Label>()->MaxVisibleCharacters, 0);

    UIResult::SetBeCapturedUnits(group);
    eng::Node* copy = page.ObjBeCapturedUnits.Get();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), n->FindChild("LastScene"));
    // The copy is made ahead of time but stays hidden until PlayPanelAni shows it and switches the
    // typewriter on.
    EXPECT_FALSE(copy->ActiveSelf());
    EXPECT_EQ(copy->LocalScale().x, 0.5f);
    EXPECT_EQ(copy->LocalPosition().x, 3.f);
    EXPECT_EQ(copy->LocalPosition().y, -13.f);
    // The mask child gets its own scale from UnitsMaskScale, apart from the UnitsScale set on the
    // copy's root.
    EXPECT_EQ(copy->FindChild("SpriteMask")->LocalScale().x, 100.f);
    EXPECT_EQ(copy->FindChild("SpriteMask")->LocalScale().y, 50.f);
    EXPECT_NE(copy->FindChild("Bear"), nullptr);
    EXPECT_EQ(group->FindChild("SpriteMask")->LocalScale().x, 1.f);  // the board's own group is left alone

    UIResult::PlayPanelAni();
    EXPECT_TRUE(copy->ActiveSelf());
    EXPECT_TRUE(tw.Enabled());
    // 70 frames outlast the typewriter's one-second delay, so some characters must be showing by
    // now.
    for (int f = 0; f < 70; ++f) world.Frame(kDt);
    EXPECT_GT(page.Shown(), 0);

    n->Destroy();
    // Destroy is given a frame to take effect before the handle is checked. Instance must then
    // read as null, since the static calls rely on it to find out whether a page exists.
    world.Frame(kDt);
    EXPECT_EQ(UIResult::Instance.Get(), nullptr);
    UIResult::PlayPanelAni();  // no page: nothing happens
}

TEST(StoryPageFill, TellsTheRunsOwnValuesWithEachPlaceOnceInThePlayersLanguage) {
    eng::Log::SetQuiet(true);
    eng::RegisterEngineComponents();
    RegisterScreenComponents();
    RegisterBoardComponents();
    DataManager::ResetForTests();
    DataTestTables tables;
    tables.Localization = ShippedLocalization();
    MemoryTableSource src = tables.Source();
    ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
    eng::World world;
    auto* gc = &world.CreateNode("GameController")->Add<GameController>();
    struct Case {
        DataManager::Language language;
        const char* places;
        const char* share;
    } cases[] = {
        {DataManager::Language::English, "They passed Snowfield, Meadow, Farm, but", "UIResult OnShare: The little animals ran from the hunter for 12 days"},
        {DataManager::Language::ChineseSimplified, "经过了雪原、草地、农场，但", "UIResult OnShare: 小动物们在《荆棘小径》里躲了猎人12天"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        DataManager::SetLanguage(c.language);
        gc->CurLevel = 12;
        gc->CurScore = 4321;
        gc->CurRewardCoin = 77;
        // Set afresh for each language because Open rewrites this list in place. Repeats are
        // dropped and the first visit keeps its position: 2, 1, 2, 3, 1, 99 becomes 2, 1, 3, 99.
        // The 99 stays in the list but adds no name to the story, which reads Snowfield, Meadow,
        // Farm.
        gc->passedLevels = {2, 1, 2, 3, 1, 99};  // 99: no such scene
        eng::Node* n = world.CreateNode("UIResult");
        n->SetActive(false);
        eng::Node* story = n->AddChild("Story");
        story->SetSize({900, 600});
        eng::Node* grade = n->AddChild("Grade");
        eng::Node* comment = n->AddChild("Comment");
        UIResult& page = n->Add<UIResult>();
        page.m_TextComponent = eng::Handle<eng::Label>(&story->Add<eng::Label>());
        page.TextPreviewLevel = eng::Handle<eng::Label>(&grade->Add<eng::Label>());
        page.TextPreviewText = eng::Handle<eng::Label>(&comment->Add<eng::Label>());
        // Open fills the labels from the controller and the current language, so both have to be
        // set, and the label handles wired, before this call.
        page.Open({}, -1);
        EXPECT_EQ(gc->passedLevels, (std::vector<int>{2, 1, 3, 99}));
        const std::string text = page.m_TextComponent->Text;
        EXPECT_NE(text.find(c.places), std::string::npos) << text;
        // The bracket before and the closing tag after make the search match a whole figure, not
        // digits inside a longer number.
        EXPECT_NE(text.find(">12</color>"), std::string::npos);
        EXPECT_NE(text.find(">4321</color>"), std::string::npos);
        EXPECT_NE(text.find(">77</color>"), std::string::npos);
        // 12 days fall in the band from 10 to 19, which is grade A.
        EXPECT_EQ(page.TextPreviewLevel->Text, "A");
        EXPECT_EQ(page.TextPreviewText->Text, UIResult::Comment(12));
        eng::LogCapture cap;
        page.DoShare();
        EXPECT_TRUE(cap.Contains(c.share));
        // Removed at once, without waiting for a frame, so the next case doesn't build its page
        // while this one still exists.
        n->DestroyImmediate();
    }
    DataManager::SetLanguage(DataManager::Language::English);
    DataManager::ResetForTests();
}

TEST(StoryPageShare, WritesTheDrawnFrameAsAnRgbPngOfTheWindowsSize) {
    eng::Log::SetQuiet(true);
    eng::RegisterEngineComponents();
    RegisterScreenComponents();
    // A data folder of this run's own: test runs of other build trees go on at the same time.
    const fixture::TempDir tmp;
    const std::filesystem::path dir = tmp.Path();
    // SavePng takes no path; it writes ShareScreen.png into this folder, so the folder has to be
    // set first.
    eng::DeviceInfo::SetDataDir(dir.string());
    eng::World world;
    eng::SoftwarePlatform platform({540, 1170});
    ASSERT_TRUE(platform.Ok());
    world.SetPlatform(&platform);
    eng::Node* n = world.CreateNode("UIResult");
    UIResult& page = n->Add<UIResult>();
    // One frame must be drawn before the first capture, as the screenshot is taken from what the
    // platform has rendered.
    world.Frame(kDt);

    struct Case {
        const char* name;
        bool handler, clipboard;
        const char* log;
    } cases[] = {
        {"nothing to hand it to", false, false, "no system handler here"},
        {"the handler fails", true, false, "the system handler could not be started"},
        {"both there", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> opened, copied;
        UIResult::ShareHooks hooks;
        hooks.capture = [&platform](const std::string& p) { return platform.SaveScreenshot(p); };
        // The handler's answer reuses the clipboard flag: false in the second case, which makes it
        // a handler that fails, and true in the third. The hooks hold references to `opened` and
        // `copied`, which live for one pass of the loop, so they must be replaced before anything
        // is shared after that pass.
        if (c.handler) hooks.openFile = [&, c](const std::string& p) {
            opened.push_back(p);
            return c.clipboard;
        };
        if (c.clipboard) hooks.clipboard = [&](const std::string& t) {
            copied.push_back(t);
            return true;
        };
        UIResult::SetShareHooks(hooks);
        eng::LogCapture cap;
        // The counter runs on across cases, so the increase is checked and not the value.
        const int before = UIResult::PngWritten();
        // Saving succeeds in all three cases: a missing or failing handler or clipboard is only
        // logged, because the picture has been written by then.
        ASSERT_TRUE(page.SavePng());
        EXPECT_EQ(UIResult::PngWritten(), before + 1);
        if (*c.log) {
            EXPECT_TRUE(cap.Contains(c.log));
        }
        EXPECT_TRUE(cap.Contains("UIResult OnShare: "));
        if (!c.clipboard) {
            EXPECT_TRUE(cap.Contains("no clipboard here"));
        }
        EXPECT_EQ(opened.size(), c.handler ? 1u : 0u);
        EXPECT_EQ(copied.size(), c.clipboard ? 1u : 0u);
        if (c.handler) {
            EXPECT_EQ(opened[0], (dir / "ShareScreen.png").string());
        }

        std::ifstream in(dir / "ShareScreen.png", std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
        // 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk. Anything longer holds
        // data after the header, and the fixed offsets read below are within bounds.
        ASSERT_GT(b.size(), 33u);
        EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 4), "PNG");
        // PNG stores its integers with the high byte first. The width is at offset 16 and the
        // height at 20; 540 is stored as 0, 0, 2, 28, and 2 * 256 + 28 gives 540 again.
        auto be32 = [&](size_t at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
        EXPECT_EQ(be32(16), 540);
        EXPECT_EQ(be32(20), 1170);
        EXPECT_EQ(b[25], 2);  // RGB, no alpha
    }

    // Nothing drawn to capture: no file is claimed.
    UIResult::ShareHooks none;
    // A capture that returns false has to make SavePng return false and log the error, instead of
    // reporting a picture that was not written.
    none.capture = [](const std::string&) { return false; };
    UIResult::SetShareHooks(none);
    eng::LogCapture cap;
    EXPECT_FALSE(page.SavePng());
    EXPECT_TRUE(cap.Contains("UIResult SavePng error:"));
    // The hooks of the last case are dropped here, since they are static and would outlive the
    // test.
    UIResult::SetShareHooks({});
    // The platform is declared after the world and so is destroyed before it. Detaching it keeps
    // the world from holding a pointer to a destroyed object.
    world.SetPlatform(nullptr);
    eng::DeviceInfo::SetDataDir("");
}

}  // namespace
