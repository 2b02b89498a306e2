#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/storage/DataFolderLock.h"
#include "tests/engine/content/ZipFixture.h"

using eng::DataFolderLock;

namespace {

// flock locks belong to an open file, so two locks in one process stand for two processes.
TEST(DataFolderLock, OneHolderPerFolderUntilItEnds) {
    fixture::TempDir dir, other;
    {
        DataFolderLock first(dir.Path());
        ASSERT_EQ(first.GetState(), DataFolderLock::State::Held) << first.Message();
        EXPECT_TRUE(first.Message().empty());

        DataFolderLock second(dir.Path());
        EXPECT_TRUE(second.Busy());
        EXPECT_EQ(second.Message(), "another Brambleway is running on the data folder " + dir.Path() + " (process " +
                                        std::to_string(::getpid()) + ")");
        DataFolderLock elsewhere(other.Path());
        EXPECT_EQ(elsewhere.GetState(), DataFolderLock::State::Held);
    }
    // Released with its holder; the file stays (removing it would let two holders lock two files).
    EXPECT_TRUE(std::filesystem::exists(dir / DataFolderLock::FILE_NAME));
    DataFolderLock again(dir.Path());
    EXPECT_EQ(again.GetState(), DataFolderLock::State::Held);
}

TEST(DataFolderLock, AFolderWhereNoLockCanBeTakenIsNotTakenForBusy) {
    fixture::TempDir dir;
    { std::ofstream(dir / "plain") << "not a folder"; }
    DataFolderLock lock(dir / "plain");
    EXPECT_EQ(lock.GetState(), DataFolderLock::State::Unavailable);
    EXPECT_NE(lock.Message().find("cannot open"), std::string::npos) << lock.Message();
}

}  // namespace
