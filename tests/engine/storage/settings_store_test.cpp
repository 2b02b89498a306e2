/*
 * Runs SqliteSettingsStore on real database files in a temporary folder, from plain reopening to
 * failing drives, damaged files and a newer schema. RawExec changes the file through a connection
 * of its own, while Bytes and Files look at the outcome without the store. A store that is to be
 * reopened lives in an inner scope, so that it is gone before the next one opens the path.
 * Injected faults are set just around the constructor and cleared before the checks, since the
 * constructor is where the store settles whether it is persistent.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/storage/SqliteSettingsStore.h"
#include "tests/engine/content/ZipFixture.h"
#include "tests/engine/storage/FaultyVfs.h"

using eng::SqliteSettingsStore;

namespace {

struct SettingsStoreTest : ::testing::Test {
    fixture::TempDir dir;
    std::string path = dir / "settings.db";
    void SetUp() override { eng::Log::SetQuiet(true); }

    // Writes a row behind the store's back, as a damaged or foreign file would hold it.
    void RawExec(const std::string& sql) {
        // A failing ASSERT leaves only this helper, not the test that called it. One call can hold
        // several statements, as sqlite3_exec runs them in turn.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Gives an empty string for a file that cannot be opened.
    static std::string Bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The names in the data folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        // directory_iterator promises no order, so the names are sorted before tests compare them.
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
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
    // Coin, LastGameData and the key that looks like SQL. Coin was set twice but is one entry, and
    // Gone was deleted.
    ASSERT_EQ(s.Entries().size(), 3u);
    EXPECT_TRUE(s.DeleteAll());
    EXPECT_TRUE(s.Entries().empty());
}

TEST_F(SettingsStoreTest, WrongKindAndDamagedValuesReadAsAbsentWithAnErrorLine) {
    { SqliteSettingsStore s(path); s.SetString("Coin", "lots"); s.SetInt("IsSoundOn", 1); }
    // The rows are key, kind and value. 9999999999 is over the int maximum of 2147483647, x'00ff'
    // is a blob where a number is read, and 42 is a number where a text is read.
    RawExec("INSERT INTO settings VALUES('Big', 0, 9999999999), ('Blob', 0, x'00ff'), ('Text', 1, 42)");
    SqliteSettingsStore s(path);
    // asInt picks the getter. Coin holds a text and is read as a number, IsSoundOn the other way
    // round; the last three are the rows put in by hand.
    struct Case { const char* key; bool asInt; } const cases[] = {
        {"Coin", true}, {"IsSoundOn", false}, {"Big", true}, {"Blob", true}, {"Text", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new capture for each key, so the single error line counted below comes from this read.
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
    // Gives the first column of the first row as text. The statement must yield a row with a value
    // there, since a null pointer cannot become a std::string.
    auto one = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_step(st);
        std::string v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return v;
    };
    // WAL mode is recorded in the database file, so a plain connection sees what the store has
    // set.
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one("PRAGMA user_version"), std::to_string(SqliteSettingsStore::SCHEMA_VERSION));
    sqlite3_close(db);
}

// Only what the file itself shows is damage. A full disk, a folder that cannot be written or a
// failing drive leave a good profile where it is: the run plays on in memory, says so, and the
// next start that can open the file finds every value.
TEST_F(SettingsStoreTest, AFileThatCannotBeOpenedIsLeftAsItIsAndTheRunPlaysOnInMemory) {
    using Fault = fixture::FaultyVfs::Fault;
    struct Case {
        const char* what;
        Fault fault;
        bool read;  // the stored values were read all the same
    } const cases[] = {
        {"no file can be opened", Fault::CannotOpen, false},
        {"disk full", Fault::DiskFull, false},
        {"read-only folder", Fault::ReadOnly, false},
        {"read-only file", Fault::ReadOnlyFile, true},
        {"reads fail", Fault::ReadError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty folder, so no database or journal of the case before can
        // affect it.
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        {
            SqliteSettingsStore s(path);
            ASSERT_TRUE(s.SetInt("Coin", 500));
        }
        const std::string before = Bytes(path);
        // Bytes SQLite holds at this moment. A connection that was never closed would keep the
        // figure higher after the store is gone.
        const sqlite3_int64 heap = sqlite3_memory_used();
        {
            // The fault has to be set before the store is constructed, as opening and reading
            // happen there. It is cleared straight after, so the calls below run on a working
            // drive and still must not reach the file.
            fixture::FaultyVfs::Set(c.fault);
            eng::LogCapture log;
            SqliteSettingsStore s(path, fixture::FaultyVfs::Name());
            fixture::FaultyVfs::Set(Fault::None);
            EXPECT_FALSE(s.IsPersistent());
            EXPECT_EQ(s.WasRead(), c.read);
            // Only the read-only file gives its 500; the other cases start without the key. The 7
            // set below replaces either in memory, and the store opened at the end still finds 500
            // in the file.
            EXPECT_EQ(s.GetInt("Coin"), c.read ? std::optional<int>(500) : std::nullopt);
            EXPECT_TRUE(log.Contains("cannot open " + path)) << (log.Errors().empty() ? "" : log.Errors()[0]);
            EXPECT_FALSE(log.Contains("damaged"));
            EXPECT_TRUE(s.SetInt("Coin", 7));
            EXPECT_EQ(s.GetInt("Coin"), 7);
        }
        EXPECT_EQ(sqlite3_memory_used(), heap);  // the failed connection was closed
        for (const std::string& f : Files()) EXPECT_EQ(f.find("damaged"), std::string::npos) << f;
        // Compared inside EXPECT_TRUE, so a failure does not print a binary database.
        EXPECT_TRUE(Bytes(path) == before);
        SqliteSettingsStore again(path);
        EXPECT_TRUE(again.WasRead());
        EXPECT_EQ(again.GetInt("Coin"), 500);
    }
}

// Where the WAL journal cannot be had, the store does not start: the connection it opened is
// closed again, and the values live in memory for the run.
TEST_F(SettingsStoreTest, AJournalThatCannotBeSetLeavesNoConnectionOpen) {
    const sqlite3_int64 heap = sqlite3_memory_used();
    {
        // The file opens, reads and writes as usual under this fault; just the switch to WAL
        // fails, as that needs shared memory.
        fixture::FaultyVfs::Set(fixture::FaultyVfs::Fault::NoSharedMemory);
        eng::LogCapture log;
        SqliteSettingsStore s(path, fixture::FaultyVfs::Name());
        fixture::FaultyVfs::Set(fixture::FaultyVfs::Fault::None);
        EXPECT_FALSE(s.IsPersistent());
        EXPECT_TRUE(log.Contains("journal mode: cannot switch to WAL")) << (log.Errors().empty() ? "" : log.Errors()[0]);
        EXPECT_TRUE(s.SetInt("Coin", 7));
        EXPECT_EQ(s.GetInt("Coin"), 7);
    }
    EXPECT_EQ(sqlite3_memory_used(), heap);
}

// The same without a fault injected: paths the store cannot use as its file.
TEST_F(SettingsStoreTest, APathThatIsNoFileIsLeftAsItIs) {
    std::filesystem::create_directory(path);
    { std::ofstream(dir / "inside") << "x"; }
    // settings.db is now a folder with a file in it, and plain is a file used as a folder in the
    // second path, so neither path can be opened as a database.
    std::filesystem::rename(dir / "inside", path + "/inside");
    { std::ofstream(dir / "plain") << "not a folder"; }
    for (const std::string& p : {path, dir / "plain/settings.db"}) {
        SCOPED_TRACE(p);
        eng::LogCapture log;
        SqliteSettingsStore s(p);
        EXPECT_FALSE(s.IsPersistent());
        EXPECT_FALSE(s.WasRead());
        EXPECT_TRUE(log.Contains("cannot open"));
        EXPECT_FALSE(log.Contains("damaged"));
    }
    EXPECT_TRUE(std::filesystem::exists(path + "/inside"));
    EXPECT_EQ(Bytes(dir / "plain"), "not a folder");
    // No third name: nothing was moved aside and no new database was made.
    EXPECT_EQ(Files(), (std::vector<std::string>{"plain", "settings.db"}));
}

// A damaged file is moved aside, never over an earlier copy, and a fresh store starts.
TEST_F(SettingsStoreTest, DamagedFilesAreMovedAsideWithoutOverwritingEarlierCopies) {
    const std::string garbage = "this is not a database, just some text that is long enough to look like one";
    // damage makes the bad file at path, and why is the reason the log line must give.
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* why;
    } const cases[] = {
        {"not a database", [&] { std::ofstream(path, std::ios::trunc) << garbage; }, "not a database"},
        {"fails its integrity check",
         [&] {
             // An index that no longer matches its table; the settings themselves still read.
             { SqliteSettingsStore s(path); s.SetInt("Coin", 5); }
             // The index is built on column a, then its stored definition is changed to b. It
             // holds the keys 1 and 3 where b has 2 and 4, so the check finds rows without their
             // entries, though the file opens and its tables read.
             RawExec("CREATE TABLE t(a, b); CREATE INDEX ta ON t(a); INSERT INTO t VALUES(1, 2), (3, 4);"
                     "PRAGMA writable_schema=ON;"
                     "UPDATE sqlite_schema SET sql='CREATE INDEX ta ON t(b)' WHERE name='ta';");
         },
         "integrity check"},
        {"not a settings database", [&] { RawExec("CREATE TABLE other(x); PRAGMA user_version=1;"); }, "no such table"},
        {"not a database again", [&] { std::ofstream(path, std::ios::trunc) << garbage << 2; }, "not a database"},
    };
    std::vector<std::string> copies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the fresh database of the case before but leaves the damaged copies, because
        // the next copy's name depends on them.
        std::filesystem::remove(path);
        c.damage();
        // Read before the store is constructed, which moves the file away.
        const std::string damaged = Bytes(path);
        eng::LogCapture log;
        SqliteSettingsStore s(path);
        EXPECT_TRUE(s.IsPersistent());
        EXPECT_FALSE(s.WasRead());
        // The names run settings.db.damaged, then .damaged.1, .damaged.2 and .damaged.3: the
        // number is how many copies were there before.
        const std::string expected = path + ".damaged" + (copies.empty() ? "" : "." + std::to_string(copies.size()));
        EXPECT_EQ(s.DamagedCopy(), expected);
        EXPECT_TRUE(log.Contains("is damaged")) << (log.Errors().empty() ? "" : log.Errors()[0]);
        EXPECT_TRUE(log.Contains(c.why)) << (log.Errors().empty() ? "" : log.Errors()[0]);
        EXPECT_TRUE(log.Contains("moved aside as " + expected));
        EXPECT_TRUE(Bytes(expected) == damaged);
        EXPECT_TRUE(s.SetInt("Coin", 3));
        EXPECT_EQ(s.GetInt("Coin"), 3);
        copies.push_back(expected);
    }
    // Every copy is still there, each as it was found.
    EXPECT_EQ(Bytes(copies[0]), garbage);
    // The fourth case writes the same text with a 2 behind it, so its copy can be told from the
    // first.
    EXPECT_EQ(Bytes(copies[3]), garbage + "2");
    SqliteSettingsStore s(path);
    EXPECT_TRUE(s.WasRead());
    EXPECT_EQ(s.GetInt("Coin"), 3);
}

TEST_F(SettingsStoreTest, ANewerSchemaIsLeftUntouchedAndValuesAreKeptInMemory) {
    // The table and its row are in good order, so the version number alone keeps the store from
    // using the file. The 900 is not taken over, and the 1 set below is kept in memory.
    RawExec("CREATE TABLE settings(key TEXT PRIMARY KEY, kind INTEGER, value); PRAGMA user_version=7;"
            "INSERT INTO settings VALUES('Coin', 0, 900)");
    eng::LogCapture log;
    SqliteSettingsStore s(path);
    EXPECT_TRUE(log.Contains("schema version 7"));
    EXPECT_FALSE(s.IsPersistent());
    EXPECT_FALSE(s.WasRead());
    EXPECT_TRUE(s.SetInt("Coin", 1));
    EXPECT_EQ(s.GetInt("Coin"), 1);
}

}  // namespace
