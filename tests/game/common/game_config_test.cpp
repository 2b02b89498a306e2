/*
 * Runs GameConfig::Parse over tables of small XML texts and checks its result, the reason text and
 * the fields it fills. Each case starts from a fresh GameConfig, so the values expected after a
 * refusal are the defaults and nothing carries over from the row before. The first test covers the
 * advert setting, the other two the addresses, which must be http or https when given and stay
 * empty when left out.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/common/GameConfig.h"

TEST(GameConfig, ReadsTheAdvertSettingAndRefusesFaultyFiles) {
    struct Case {
        const char* xml;
        bool ok;
        bool adsEnabled;
        const char* gameId;
    } cases[] = {
        {"<GameConfig><Ads Enabled=\"false\" GameId=\"1234567\"/></GameConfig>", true, false, "1234567"},
        {"<GameConfig/>", true, true, "3170347"},
        {"<GameConfig><Ads Enabled=\"maybe\"/></GameConfig>", false, true, "3170347"},
        {"<Config><Ads Enabled=\"false\"/></Config>", false, true, "3170347"},
        {"<GameConfig><Ads Enabled=\"false\"", false, true, "3170347"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        GameConfig cfg;
        std::string why;
        EXPECT_EQ(GameConfig::Parse(c.xml, cfg, why), c.ok);
        // The reason is filled exactly when the file is refused: a missing element is no fault,
        // while a bad value, a wrong root or XML cut short is.
        EXPECT_EQ(why.empty(), c.ok);
        EXPECT_EQ(cfg.AdsEnabled, c.adsEnabled);  // a faulty file keeps every default
        EXPECT_EQ(cfg.AdsGameId, c.gameId);
    }
}

TEST(GameConfig, ReadsTheServerAddressesAndRefusesAnythingButWebOnes) {
    struct Case {
        const char* xml;
        bool ok;
        const char* backend;
        const char* content;
    } const cases[] = {
        {"<GameConfig><Backend Url=\"http://b:8080\"/><Content Url=\"https://c.example\"/></GameConfig>", true, "http://b:8080",
         "https://c.example"},
        {"<GameConfig><Content Url=\"http://c:1\"/></GameConfig>", true, "", "http://c:1"},
        {"<GameConfig/>", true, "", ""},
        {"<GameConfig><Content Url=\"file:///etc\"/></GameConfig>", false, "", ""},
        {"<GameConfig><Backend Url=\"ftp://b\"/></GameConfig>", false, "", ""},
    };
    // Either address may be left out on its own. http and https both pass, with or without a port;
    // file: and ftp: make the parse fail, and the address stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        GameConfig cfg;
        std::string why;
        EXPECT_EQ(GameConfig::Parse(c.xml, cfg, why), c.ok) << why;
        EXPECT_EQ(cfg.BackendUrl, c.backend);
        EXPECT_EQ(cfg.ContentUrl, c.content);
    }
}

// The settings' links: web addresses only; none set, no button.
TEST(GameConfig, ReadsTheSettingsLinksAndRefusesAnythingButWebOnes) {
    struct Case {
        const char* xml;
        bool ok;
        const char* contact;
        const char* report;
    } const cases[] = {
        {"<GameConfig><Links Contact=\"https://s.example/blog\" Report=\"http://s.example/bug\"/></GameConfig>", true,
         "https://s.example/blog", "http://s.example/bug"},
        {"<GameConfig><Links Report=\"https://s.example/bug\"/></GameConfig>", true, "", "https://s.example/bug"},
        {"<GameConfig/>", true, "", ""},
        {"<GameConfig><Links Contact=\"javascript:alert(1)\"/></GameConfig>", false, "", ""},
        {"<GameConfig><Links Report=\"https://s.example/a b\"/></GameConfig>", false, "", ""},
    };
    // A space inside the address is refused just as a foreign scheme is, though the address starts
    // with https.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        GameConfig cfg;
        std::string why;
        EXPECT_EQ(GameConfig::Parse(c.xml, cfg, why), c.ok) << why;
        EXPECT_EQ(cfg.ContactUrl, c.contact);
        EXPECT_EQ(cfg.ReportUrl, c.report);
    }
}
