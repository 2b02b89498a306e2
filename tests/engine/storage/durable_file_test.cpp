/*
 * Checks eng::WriteFileDurably by what it leaves on disk: the whole new text under an owner-only
 * mode, or, when it refuses, no file at the path and no change to a link's target.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/storage/DurableFile.h"
#include "tests/engine/content/ZipFixture.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty one.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(DurableFile, ReplacesTheFileWholeAndLeavesNothingBeside) {
    fixture::TempDir dir;
    const std::string path = dir / "Version.xml";
    // The longer text goes first, so that a tail of it would show if the second write did not
    // replace the whole file.
    ASSERT_TRUE(eng::WriteFileDurably(path, "first, and longer than what follows"));
    ASSERT_TRUE(eng::WriteFileDurably(path, "second"));
    EXPECT_EQ(Read(path), "second");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the owner's only";
    // An empty text is a file of nothing, not a failure.
    ASSERT_TRUE(eng::WriteFileDurably(path, ""));
    EXPECT_EQ(Read(path), "");
}

TEST(DurableFile, RefusesWhatItCannotWriteWholeAndFollowsNoLink) {
    fixture::TempDir dir;
    EXPECT_FALSE(eng::WriteFileDurably(dir / "missing/file.txt", "x")) << "the folder must exist";
    // 5000 characters, where Linux allows 4096 for a path.
    EXPECT_FALSE(eng::WriteFileDurably(std::string(5000, 'a'), "x")) << "a path over the system's limit";

    // A link planted at the temporary name is not written through.
    const std::string target = dir / "elsewhere.txt", path = dir / "data.txt";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, path + ".tmp");
    EXPECT_FALSE(eng::WriteFileDurably(path, "payload"));
    EXPECT_EQ(Read(target), "keep");
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
