// One language at a time: every text a player can see, in the shipped templates, the tables and
// every screen of the booted game, is in the display language, without a letter of the other
// script (names aside).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextLayout.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/pieces/Unit.h"
#include "game/data/DataManager.h"
#include "game/online/AdsManager.h"
#include "game/online/BackendManager.h"
#include "game/online/HouseAdvertCard.h"
#include "game/run/GameController.h"
#include "game/run/UserInfo.h"
#include "game/screens/UIContinue.h"
#include "game/screens/UIDayCode.h"
#include "game/screens/UILevelResult.h"
#include "game/screens/UISetting.h"
#include "game/ui/UIManager.h"
#include "game/ui/UILevelResultData.h"
#include "game/ui/UIType.h"
#include "tests/game/app/AppFixture.h"

namespace fs = std::filesystem;

namespace {

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}
bool IsLatin(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What is wrong with `text` in `english` or Chinese: "" when it is of that language only. A
// Chinese text has no Latin letter; an English one no Chinese character, nor full-width marks.
std::string OtherScript(const std::string& text, bool english) {
    std::u32string chars;
    std::vector<eng::Color> colors;
    eng::ParseRichText(text, true, eng::Color::White(), chars, colors);  // the colour markup is no text
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        // A key's name, one capital standing alone ("N 下一步"), reads the same in both languages.
        const bool keyName = !english && c >= 'A' && c <= 'Z' && (i == 0 || !IsLatin(chars[i - 1])) &&
                             (i + 1 == chars.size() || !IsLatin(chars[i + 1]));
        if (!keyName && (english ? IsCjk(c) : IsLatin(c)))
            return "'" + eng::EncodeUtf8(std::u32string(1, c)) + "' in \"" + text + "\"";
    }
    return "";
}

// Any letter at all: a label without a localized text id may show numbers and signs only.
bool HasWords(const std::string& text) {
    for (char32_t c : eng::DecodeUtf8(text))
        if (IsCjk(c) || IsLatin(c)) return true;
    return false;
}

pugi::xml_document Load(const fs::path& p) {
    pugi::xml_document d;
    EXPECT_TRUE(d.load_file(p.c_str())) << p;
    return d;
}

const fs::path kContent = fs::path(BW_SOURCE_DIR) / "content";

TEST(LanguageWalk, TheTablesHoldEachLanguageInItsOwnColumn) {
    struct Column {
        const char* table;
        const char* row;
        const char* attribute;
        bool english;
    } const columns[] = {
        {"Localization", "Text", "us", true},  {"Localization", "Text", "cn", false}, {"Scene", "Scene", "EnName", true},
        {"Scene", "Scene", "CnName", false},   {"Prop", "Prop", "EnName", true},      {"Prop", "Prop", "CnName", false},
        {"Prop", "Prop", "EnDes", true},       {"Prop", "Prop", "CnDes", false},      {"Talent", "Talent", "title_en", true},
        {"Talent", "Talent", "title", false},  {"Talent", "Talent", "des_en", true},  {"Talent", "Talent", "des", false},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(std::string(c.table) + " " + c.attribute);
        const pugi::xml_document doc = Load(kContent / "data" / (std::string(c.table) + ".xml"));
        int rows = 0;
        for (pugi::xml_node r : doc.document_element().children(c.row)) {
            ++rows;
            EXPECT_EQ(OtherScript(r.attribute(c.attribute).value(), c.english), "") << r.attribute("id").value();
        }
        EXPECT_GT(rows, 0);
    }
}

// Every label of every template shipped to players takes its words from the table (a LocalizedText
// with a key the table has), or shows no words of its own: the code fills it from the table.
TEST(LanguageWalk, EveryTemplateLabelWithWordsNamesItsTextInTheTable) {
    std::set<std::string> keys;
    const pugi::xml_document texts = Load(kContent / "data/Localization.xml");
    for (pugi::xml_node r : texts.document_element().children("Text")) keys.insert(r.attribute("id").value());
    int labels = 0;
    for (const auto& e : fs::recursive_directory_iterator(kContent / "templates")) {
        if (e.path().extension() != ".tmpl" || e.path().stem() == "Gallery") continue;  // the developers' gallery
        const pugi::xml_document t = Load(e.path());
        for (const pugi::xpath_node& x : t.select_nodes("//node[Label]")) {
            const pugi::xml_node n = x.node();
            ++labels;
            SCOPED_TRACE(e.path().filename().string() + " " + n.attribute("name").value());
            if (pugi::xml_node loc = n.child("LocalizedText")) {
                EXPECT_TRUE(keys.count(loc.attribute("Id").value())) << loc.attribute("Id").value();
            } else {
                EXPECT_FALSE(HasWords(n.child("Label").attribute("Text").value())) << n.child("Label").attribute("Text").value();
            }
        }
    }
    EXPECT_GT(labels, 100);
}

// The booted game, every screen opened the way the game opens it, each of its panels shown.
struct LanguageWalkGame : AppFixture {
    eng::World world;
    eng::HeadlessPlatform platform;
    std::unique_ptr<GameApp> app;
    std::vector<std::string> faults;

    void SetUp() override {
        AppFixture::SetUp();
        world.SetPlatform(&platform);
        app = std::make_unique<GameApp>(world);
        ASSERT_TRUE(app->Boot({BW_SHIPPED_DIR, data.string()})) << app->Error();
        UserInfo::GuideShowed();
    }
    void TearDown() override {
        app.reset();
        world.SetPlatform(nullptr);
        AppFixture::TearDown();
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.f / 60) world.Frame(1.f / 60);
    }
    // Every shown label with words, names taken out.
    void Walk(const std::string& where, bool english) {
        std::vector<eng::Label*> labels;
        world.SceneRoot().GetAllInChildren(labels, false);
        world.PersistentRoot().GetAllInChildren(labels, false);
        // The shown day's code is a name too: the same symbols in both languages.
        const Game* g = GameController::Instance ? GameController::Instance->CurrentGame() : nullptr;
        const std::vector<std::string> names = {BackendManager::BackendId, UserInfo::DisplayName,
                                                g ? g->CurDayCode().value_or(std::string()) : std::string()};
        for (eng::Label* l : labels) {
            if (!l->GetNode().ActiveInHierarchy()) continue;
            if (l->GetNode().Name() == "TextPreviewLevel") continue;  // the story's grade, a letter mark in both languages
            std::string text = l->Text;
            for (const std::string& name : names)
                if (!name.empty())
                    for (size_t at; (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
            if (const std::string why = OtherScript(text, english); !why.empty())
                faults.push_back(where + ": " + l->GetNode().Path() + ": " + why);
        }
    }
    template <class T = UIBase>
    T* Open(UIType t, std::any p = {}) {
        UIBase* ui = UIManager::OpenUI(t, CanvasType::CanvasTop, p, -1);
        Run(0.6f);
        return dynamic_cast<T*>(ui);
    }
};

TEST_F(LanguageWalkGame, EveryScreenSpeaksOnlyTheDisplayLanguage) {
    for (bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        DataManager::SetLanguage(english ? DataManager::Language::English : DataManager::Language::ChineseSimplified);
        UISetting::RefreshLocalizedTexts(world);
        ASSERT_TRUE(app->OpenCover());
        Run(1.f);
        Walk("cover", english);
        for (bool fromBoard : {false, true}) {
            auto* s = Open<UISetting>(UIType::UISettings, std::any(fromBoard));
            ASSERT_NE(s, nullptr);
            s->OnExitCurGame();
            s->OnClearData();
            Walk("settings", english);
            UIManager::CloseUI(s);
        }
        for (UIType t : {UIType::UITalent, UIType::UIManual, UIType::UIRank, UIType::UIGuide, UIType::UILoading}) {
            UIBase* ui = Open(t);
            ASSERT_NE(ui, nullptr) << UITypeName(t);
            Run(1.f);
            Walk(std::string(UITypeName(t)), english);
            UIManager::CloseUI(ui);
        }
        Open(UIType::UIContinue, std::any(UIContinue::OpenParams{}));
        Walk("continue", english);
        UIManager::CloseUI(UIType::UIContinue);
        // The code popup with the reason a short code is refused.
        UIDayCode::OpenParams code;
        code.text = "12";
        code.submit = true;
        Open(UIType::UIDayCode, std::any(code));
        Walk("play a code", english);
        UIManager::CloseUI(UIType::UIDayCode);

        // A day on the board: its banners, its charged skills with and without a merged piece.
        Game* g = app->StartDay(3);
        ASSERT_NE(g, nullptr);
        Run(5.f);
        for (int k = 0; k < 4; ++k) GameController::AddSkillNum(1000, UnitType(k));
        g->RefreshSkillUI();
        if (eng::Node* tips = g->GetNode().Find("Tips"))
            for (size_t i = 0; i < tips->ChildCount(); ++i) tips->Child(i)->SetActive(true);
        world.Frame(1.f / 60);
        Walk("board", english);
        g->GridUnits[0][0]->AddNum(3);
        g->RefreshSkillUI();
        Walk("board with a merged piece", english);

        // The day result: won, lost with spins, on the wheel after a spin, and with none left.
        UILevelResultData won{true, 2, 3, [](int) {}};
        auto* r = Open<UILevelResult>(UIType::UILevelResult, std::any(won));
        ASSERT_NE(r, nullptr);
        Run(2.f);
        Walk("day won", english);
        UIManager::CloseUI(r);
        GameController* gc = GameController::Instance;
        gc->CurTurnTableChance = 1;
        UILevelResultData lost{false, 0, 3, [](int) {}};
        r = Open<UILevelResult>(UIType::UILevelResult, std::any(lost));
        Walk("day lost", english);
        r->OnShowTurntable();
        Run(0.5f);
        Walk("wheel", english);
        for (auto prize : {UILevelResult::TurntableRewardType::Heart2, UILevelResult::TurntableRewardType::CoinMany,
                           UILevelResult::TurntableRewardType::Empty}) {
            r->CurReward = prize;
            r->ShowRewardText();
            Walk("wheel's prize", english);
        }
        UIManager::CloseUI(r);
        for (bool usedLife : {false, true}) {
            gc->CurTurnTableChance = 0;
            gc->HasRestoredLife = usedLife;
            r = Open<UILevelResult>(UIType::UILevelResult, std::any(lost));
            Walk("day lost, no spins", english);
            if (!usedLife) {
                r->OnShowTurntable();
                Run(0.5f);
                Walk("restore-life offer", english);
            }
            UIManager::CloseUI(r);
        }

        // The story page of the run.
        gc->CurLevel = 8;
        gc->CurRewardCoin = 120;
        gc->passedLevels = {1, 2, 3, 4};
        Open(UIType::UIResult);
        Walk("story page", english);
        UIManager::CloseUI(UIType::UIResult);

        // The house advert, rewarded, closed once too early.
        if (AdsManager::Instance) {
            Run(3.f);
            AdsManager::Instance->PlayAds([] {}, true);
            Run(0.5f);
            std::vector<HouseAdvertCard*> cards;
            world.PersistentRoot().GetAllInChildren(cards, false);
            ASSERT_EQ(cards.size(), 1u);
            Walk("advert", english);
            cards[0]->OnClose();
            Walk("advert closed early", english);
            Run(6.f);
        }
        gc->ClearGame();
        Run(0.5f);
    }
    std::string all;
    for (const std::string& f : faults) all += "\n" + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts of the other script:" << all;
}

// A language switch mid-day shows every text in the new language at once, the day banner and
// the skill labels included.
TEST_F(LanguageWalkGame, ASwitchMidDayRefreshesTheBannerAndTheSkillLabels) {
    DataManager::SetLanguage(DataManager::Language::English);
    Game* g = app->StartDay(2);
    ASSERT_NE(g, nullptr);
    Run(5.f);
    GameController::AddSkillNum(1000, UnitType::Chick);
    g->RefreshSkillUI();
    ASSERT_EQ(g->TextDay->Text.rfind("Day 2  ", 0), 0u) << g->TextDay->Text;
    auto* s = Open<UISetting>(UIType::UISettings, std::any(true));
    ASSERT_NE(s, nullptr);
    s->OnChangeLanguage();
    EXPECT_EQ(g->TextDay->Text.rfind("第2天  ", 0), 0u) << g->TextDay->Text;
    EXPECT_EQ(g->SkillUIs[0]->TextBar->Text, "先合成");
    Walk("after the switch", false);
    EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults.front());
}

}  // namespace
