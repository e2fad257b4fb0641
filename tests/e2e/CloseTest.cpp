// The real program closed while it hands a flood over to its window, each user with a home
// folder of their own on one workstation: what the window had not shown when it closed reaches
// the same name at its next sign-in, and nobody else who signs in on the slot; with the history
// off, nothing else holds those records.
#include "Child.h"
#include "ProgramTest.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace xuma::testing {
namespace {

class CloseDuringAFlood : public ProgramTest {
protected:
    void SetUp() override
    {
        if (const std::string missing = missingTool({"Xvfb", "openbox", "xdotool"}); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(desktop.start(temp.path())) << desktop.whyNotStarted(temp.path());
    }

    // A home of the user's own, with the history switched on or off in their settings.
    static std::string homeIn(const std::string& home, bool historyOn)
    {
        std::filesystem::create_directories(home + ".config/xuma");
        writeBytes(home + ".config/xuma/xuma.ini", historyOn ? "[history]\non=true\n" : "[history]\non=false\n");
        return home;
    }

    // Starts the program in the user's home and signs in under the user's name; its output to
    // `log`, each tooltip of the tray's icon among it.
    void signIn(Child& xuma, const std::string& home, const std::string& user, const std::string& log,
                bool historyOn = false)
    {
        auto environment = desktop.environment(homeIn(home, historyOn));
        environment.push_back("XUMA_TRAY_TRACE=1");
        ASSERT_TRUE(xuma.start({program}, environment, log));
        std::string window;
        ASSERT_TRUE(waitFor([&] {
            const auto windows = desktop.windowsShown(xuma.pid());
            return !windows.empty() && (window = windows.front(), true);
        })) << readBytes(log);
        ASSERT_TRUE(desktop.signIn(window, user)) << readBytes(log);
    }

    // Closes the program as the system asks it to, like the window's close box.
    static void close(Child& xuma, const std::string& log)
    {
        xuma.signal(SIGTERM);
        int status = -1;
        ASSERT_TRUE(waitFor([&] { return (status = xuma.exited()) != -1; })) << readBytes(log);
        ASSERT_EQ(status, 0) << readBytes(log);
    }

    // The lines from BOB the window has shown so far in this run: none of them is read, as no
    // conversation is opened, so the tray counts each. -1 before any tooltip names BOB.
    static int shownFromBob(const std::string& log)
    {
        const std::string text = readBytes(log);
        const auto at = text.rfind("tray: ");
        const std::string last = at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
        std::smatch count;
        return std::regex_search(last, count, std::regex(", (\\d+) unread from BOB$")) ? std::stoi(count[1]) : -1;
    }

    // Where the records a close could not show wait: beside the history in the user's home.
    static std::vector<std::string> waitingFiles(const std::string& home)
    {
        std::vector<std::string> found;
        const std::string place = home + ".local/share/xuma";
        if (std::filesystem::is_directory(place))
            for (const auto& entry : std::filesystem::directory_iterator(place))
                if (entry.path().filename().string().rfind("waiting-", 0) == 0)
                    found.push_back(entry.path().string());
        return found;
    }

    PrivateDisplay desktop;
};

TEST_F(CloseDuringAFlood, WhatTheWindowDidNotShowReachesTheSameNameAtItsNextSignInOnly)
{
    // Far more records than one slice of the hand-over, so that a close lands in the middle of it,
    // and few enough for a run of seconds.
    constexpr int kFlood = 20000;
    std::string flood;
    for (int i = 0; i < kFlood; ++i)
        flood += "BOB\r\nflood " + std::to_string(i) + "\r\n";

    const struct {
        const char* what;
        bool carolFirst;
        bool historyOn;  // ALICE's history: the rest reaches her window all the same
    } cases[] = {{"ALICE signs in again", false, false},
                 {"CAROL signs in on the freed slot first", true, false},
                 {"ALICE signs in again, her history on", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string run =
            temp.path() + (c.carolFirst ? "carol-first-" : "alice-again-") + (c.historyOn ? "kept-" : "");
        const std::string aliceHome = run + "alice/";
        writeBytes(folder + "-1", "");
        std::filesystem::remove(folder + "0");

        Child alice;
        signIn(alice, aliceHome, "alice", run + "alice-1.log", c.historyOn);
        ASSERT_EQ(readBytes(folder + "-1"), "ALICE\r\n");
        // The whole flood lands at once, as the last of many sends.
        writeBytes(folder + "0.landing", flood);
        std::filesystem::rename(folder + "0.landing", folder + "0");
        // The close comes as soon as the drain has cut the inbox: the window is still being handed
        // its slices.
        const auto start = std::chrono::steady_clock::now();
        while (std::filesystem::file_size(folder + "0") != 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(std::filesystem::file_size(folder + "0"), 0u) << "the flood was never taken";
        close(alice, run + "alice-1.log");
        const int shownBefore = std::max(shownFromBob(run + "alice-1.log"), 0);
        ASSERT_LT(shownBefore, kFlood) << "the hand-over was through before the close; a larger flood is needed";
        EXPECT_EQ(readBytes(folder + "-1"), "\r\n") << "the name signed out";
        EXPECT_EQ(waitingFiles(aliceHome).size(), 1u);

        if (c.carolFirst) {
            Child carol;
            signIn(carol, run + "carol/", "carol", run + "carol.log");
            ASSERT_EQ(readBytes(folder + "-1"), "CAROL\r\n") << "CAROL has ALICE's freed slot";
            // A line of her own shows that her drains have run.
            writeBytes(folder + "0.landing", "DAVE\r\nhi carol\r\n");
            std::filesystem::rename(folder + "0.landing", folder + "0");
            EXPECT_TRUE(waitFor([&] {
                return readBytes(run + "carol.log").find("1 unread from DAVE") != std::string::npos;
            })) << readBytes(run + "carol.log");
            EXPECT_EQ(readBytes(run + "carol.log").find("BOB"), std::string::npos) << "CAROL was shown ALICE's records";
            close(carol, run + "carol.log");
        }

        Child again;
        signIn(again, aliceHome, "alice", run + "alice-2.log", c.historyOn);
        EXPECT_TRUE(waitFor([&] { return shownFromBob(run + "alice-2.log") == kFlood - shownBefore; }))
            << shownBefore << " shown before the close, " << shownFromBob(run + "alice-2.log") << " after";
        EXPECT_TRUE(waitFor([&] { return waitingFiles(aliceHome).empty(); })) << "they wait still";
        close(again, run + "alice-2.log");
        EXPECT_EQ(shownFromBob(run + "alice-2.log"), kFlood - shownBefore) << "records shown twice";
    }
}

}  // namespace
}  // namespace xuma::testing
