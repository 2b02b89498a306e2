#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "tests/engine/content/ZipFixture.h"

using namespace eng;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogTest, TheLogFileIsAPrivateRegularFileAndNothingElseIsOpened) {
    Log::SetQuiet(true);
    fixture::TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // None of these may hang the start or take the log: a FIFO without a reader, a device, a folder.
    for (const std::string& path : {dir / "fifo", std::string("/dev/null"), dir / "folder", dir / "no/such/folder/log"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Log::SetFile(path));
    }
    ASSERT_TRUE(Log::SetFile(dir / "game.log"));
    Log::Info("one");
    Log::Error("two");
    Log::CloseFile();
    EXPECT_EQ(ReadAll(dir / "game.log"), "one\n[error] two\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "game.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A full disk must not empty the log without a word: the first failed write is reported (once,
// on standard error even when quiet), later lines still reach the captures.
TEST(LogTest, AFailedWriteIsReportedOnce) {
    Log::SetQuiet(true);
    fixture::TempDir dir;
    ASSERT_TRUE(Log::SetFile(dir / "game.log"));
    Log::Info("fits");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;  // the file may grow to 64 bytes: like a disk that fills up
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    LogCapture cap;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) Log::Info("a line that will not fit in the little room left " + std::to_string(i));
    const std::string err = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    Log::CloseFile();
    EXPECT_EQ(cap.Lines().size(), 21u);
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_NE(cap.Errors()[0].find("Log error: cannot write the log file " + (dir / "game.log")), std::string::npos) << cap.Errors()[0];
    EXPECT_NE(err.find("Log error: cannot write the log file"), std::string::npos) << err;
    EXPECT_EQ(err.find("a line that will not fit"), std::string::npos);  // quiet: only the report
}

}  // namespace
