// The real program, copied into a folder of its own beside a fresh data folder.
#include "Child.h"
#include "ProgramTest.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace xuma::testing {
namespace {

class Binary : public ProgramTest {
protected:
    // Starts the program with the environment given, nothing else.
    void launch(std::vector<std::string> environment)
    {
        ASSERT_TRUE(child.start({program}, std::move(environment), temp.path() + "stderr"));
    }
    int exited() { return child.exited(); }

    Child child;
};

TEST_F(Binary, StartsOnTheDataFolderBesideItAndRewritesTheDirectory)
{
    writeBytes(folder + "-1", "ALICE\n\nBOB");
    launch({"QT_QPA_PLATFORM=offscreen", "HOME=" + temp.path()});
    EXPECT_TRUE(waitFor([&] { return readBytes(folder + "-1") == "ALICE\r\n\r\nBOB\r\n"; }))
        << readBytes(temp.path() + "stderr");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(exited(), -1) << "the program keeps running with its window open";
}

// The history is the user's own: in the user's data place, private, and nothing of it in the
// data folder.
TEST_F(Binary, KeepsItsHistoryInTheUsersOwnPlaceNeverInTheDataFolder)
{
    writeBytes(folder + "-1", "");
    launch({"QT_QPA_PLATFORM=offscreen", "HOME=" + temp.path()});
    const std::string history = temp.path() + ".local/share/xuma/history.sqlite";
    ASSERT_TRUE(waitFor([&] { return exists(history); })) << readBytes(temp.path() + "stderr");
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(history).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(temp.path() + ".local/share/xuma").permissions() & fs::perms::all, fs::perms::owner_all);
    std::vector<std::string> inData;
    for (const auto& entry : fs::directory_iterator(folder))
        inData.push_back(entry.path().filename().string());
    EXPECT_EQ(inData, std::vector<std::string>{"-1"});
}

TEST_F(Binary, EndsLikeAClosedWindowWhenTheSystemAsksItToEnd)
{
    writeBytes(folder + "-1", "ALICE\n");
    launch({"QT_QPA_PLATFORM=offscreen", "HOME=" + temp.path()});
    ASSERT_TRUE(waitFor([&] { return readBytes(folder + "-1") == "ALICE\r\n"; }));
    // What the close finds is the directory as it is then, not as it was at start.
    writeBytes(folder + "-1", "BOB\n");
    child.signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return (status = exited()) != -1; }));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(folder + "-1"), "BOB\r\n");
}

TEST_F(Binary, SaysPlainlyWhenThereIsNoDisplay)
{
    launch({"HOME=" + temp.path()});
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return (status = exited()) != -1; }));
    EXPECT_EQ(status, 1);
    EXPECT_NE(readBytes(temp.path() + "stderr").find("no display"), std::string::npos);
}

}  // namespace
}  // namespace xuma::testing
