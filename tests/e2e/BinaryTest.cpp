// The real program, copied into a folder of its own beside a fresh data folder.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace xuma::testing {
namespace {

class Binary : public ::testing::Test {
protected:
    Binary() : program(temp.path() + "xuma"), folder(temp.path() + "data/")
    {
        std::filesystem::copy_file(XUMA_BINARY, program);
        std::filesystem::create_directory(folder);
    }
    ~Binary() override { stop(); }

    // Starts the program with the environment given, nothing else.
    void launch(std::vector<std::string> environment)
    {
        std::vector<char*> env;
        for (std::string& e : environment)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::string logPath = temp.path() + "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* argv[] = {program.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Exit status once the program has ended by itself, -1 while it still runs.
    int exited()
    {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    TempFolder temp;
    std::string program;
    std::string folder;
    pid_t pid = -1;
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

TEST_F(Binary, EndsLikeAClosedWindowWhenTheSystemAsksItToEnd)
{
    writeBytes(folder + "-1", "ALICE\n");
    launch({"QT_QPA_PLATFORM=offscreen", "HOME=" + temp.path()});
    ASSERT_TRUE(waitFor([&] { return readBytes(folder + "-1") == "ALICE\r\n"; }));
    // What the close finds is the directory as it is then, not as it was at start.
    writeBytes(folder + "-1", "BOB\n");
    kill(pid, SIGTERM);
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

} // namespace
} // namespace xuma::testing
