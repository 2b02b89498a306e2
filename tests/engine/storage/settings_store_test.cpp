/*
 * Runs the SQLite-backed settings store against a real file in a temporary directory and checks
 * what survives closing, what reads as absent and what happens when the file cannot be used as it
 * is. A test prepares the file through a first store, raw SQLite or a plain stream, closes that,
 * and then opens a store or a raw connection on the same path to look at the result. That order
 * matters, because the path is the one thing the two sides share.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "engine/core/Log.h"
#include "engine/storage/SqliteSettingsStore.h"
#include "tests/engine/content/ZipFixture.h"

using eng::SqliteSettingsStore;

namespace {

struct SettingsStoreTest : ::testing::Test {
    fixture::TempDir dir;
    // Declared after dir because members are initialised in declaration order and the path is
    // built from the directory.
    std::string path = dir / "settings.db";
    void SetUp() override { eng::Log::SetQuiet(true); }

    // Writes a row behind the store's back, as a damaged or foreign file would hold it.
    void RawExec(const std::string& sql) {
        // The ASSERT macros return from the function they stand in, which is why this helper has
        // to return void.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(SettingsStoreTest, ValuesSurviveReopeningAndKeysAreTakenLiterally) {
    {
        SqliteSettingsStore s(path);
        ASSERT_TRUE(s.IsPersistent());
        EXPECT_TRUE(s.SetInt("Coin", 500));
        EXPECT_TRUE(s.SetInt("Coin", -7));
        EXPECT_TRUE(s.SetString("LastGameData", "3|120|4500|2|5|7,12,7|0"));
        // Keys and values that look like SQL are stored as they are.
        EXPECT_TRUE(s.SetString("x'); DROP TABLE settings; --", "'; DELETE FROM settings; --"));
        EXPECT_TRUE(s.SetString("Gone", "soon"));
        EXPECT_TRUE(s.DeleteKey("Gone"));
    }
    SqliteSettingsStore s(path);
    EXPECT_EQ(s.GetInt("Coin"), -7);
    EXPECT_EQ(s.GetString("LastGameData"), "3|120|4500|2|5|7,12,7|0");
    EXPECT_EQ(s.GetString("x'); DROP TABLE settings; --"), "'; DELETE FROM settings; --");
    EXPECT_FALSE(s.HasKey("Gone"));
    EXPECT_EQ(s.GetInt("Never"), std::nullopt);
    // Coin counts once although it was written twice, and Gone was deleted, which leaves three.
    ASSERT_EQ(s.Entries().size(), 3u);
    EXPECT_TRUE(s.DeleteAll());
    EXPECT_TRUE(s.Entries().empty());
}

TEST_F(SettingsStoreTest, WrongKindAndDamagedValuesReadAsAbsentWithAnErrorLine) {
    { SqliteSettingsStore s(path); s.SetString("Coin", "lots"); s.SetInt("IsSoundOn", 1); }
    // The store opened above has already created the table these rows go into. 9999999999 is
    // beyond the 32-bit maximum of 2147483647, Blob holds bytes under the kind read as an int, and
    // Text holds an integer under the kind read as a string.
    RawExec("INSERT INTO settings VALUES('Big', 0, 9999999999), ('Blob', 0, x'00ff'), ('Text', 1, 42)");
    SqliteSettingsStore s(path);
    struct Case { const char* key; bool asInt; } const cases[] = {
        {"Coin", true}, {"IsSoundOn", false}, {"Big", true}, {"Blob", true}, {"Text", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new capture for each read, so that the single expected error belongs to this key
        // alone.
        eng::LogCapture log;
        if (c.asInt)
            EXPECT_EQ(s.GetInt(c.key), std::nullopt);
        else
            EXPECT_EQ(s.GetString(c.key), std::nullopt);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find(c.key), std::string::npos);
    }
}

TEST_F(SettingsStoreTest, UsesWalAndRecordsItsSchemaVersion) {
    { SqliteSettingsStore s(path); s.SetInt("Coin", 1); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto one = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_step(st);
        // Copied before sqlite3_finalize, which ends the life of the column's text.
        std::string v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return v;
    };
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one("PRAGMA user_version"), std::to_string(SqliteSettingsStore::SCHEMA_VERSION));
    sqlite3_close(db);
}

TEST_F(SettingsStoreTest, AFileThatIsNotASettingsDatabaseIsMovedAsideAndAFreshOneStarts) {
    { std::ofstream(path) << "this is not a database, just some text that is long enough to look like one"; }
    eng::LogCapture log;
    SqliteSettingsStore s(path);
    EXPECT_TRUE(s.IsPersistent());
    EXPECT_TRUE(log.Contains("is damaged"));
    EXPECT_TRUE(s.SetInt("Coin", 3));
    EXPECT_EQ(s.GetInt("Coin"), 3);
    std::ifstream aside(path + ".damaged");
    EXPECT_TRUE(aside.good());
}

TEST_F(SettingsStoreTest, ANewerSchemaIsLeftUntouchedAndValuesAreKeptInMemory) {
    // The version written here has to stay above SCHEMA_VERSION for the file to count as newer.
    RawExec("CREATE TABLE settings(key TEXT PRIMARY KEY, kind INTEGER, value); PRAGMA user_version=7;"
            "INSERT INTO settings VALUES('Coin', 0, 900)");
    eng::LogCapture log;
    SqliteSettingsStore s(path);
    EXPECT_TRUE(log.Contains("schema version 7"));
    EXPECT_FALSE(s.IsPersistent());
    EXPECT_TRUE(s.SetInt("Coin", 1));
    EXPECT_EQ(s.GetInt("Coin"), 1);
}

}  // namespace
