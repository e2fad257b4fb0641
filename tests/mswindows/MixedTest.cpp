// xuma.exe under wine and the Linux xuma on one data folder and one X display, as a Windows and a
// Linux workstation share a folder: both sign in, each sees the other running (the liveness bytes
// of the one are seen by the other), and a line typed in each reaches the other's inbox and is
// taken from there by its owner.
#include "UnderWine.h"
#include "Child.h"
#include "TempFolder.h"

#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace xuma::testing {
namespace {

// The file as it is, empty when it is missing.
std::string bytesOf(const std::string& path)
{
    return exists(path) ? readBytes(path) : std::string();
}

class Mixed : public ::testing::Test {
protected:
    Mixed() : folder(temp.path() + "data/") {}

    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "wine"}) {
            if (!installed(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        windowsProgram = windowsBuildFile("xuma.exe");
        if (windowsProgram.empty() || !exists(windowsProgram))
            GTEST_SKIP() << "no xuma.exe (./test --windows builds it and names its folder in XUMA_WINDOWS_BUILD)";
        // Both programs beside one data folder, as on a share.
        std::filesystem::copy_file(XUMA_BINARY, temp.path() + "xuma");
        std::filesystem::copy_file(windowsProgram, temp.path() + "xuma.exe");
        std::filesystem::create_directory(folder);
        writeBytes(folder + "-1", "");
        ASSERT_TRUE(desktop.start(temp.path())) << desktop.whyNotStarted(temp.path());
    }

    std::vector<std::string> environment() const { return desktop.environment(temp.path()); }

    // xuma.exe under wine, on the test's display.
    std::vector<std::string> wineEnvironment() const
    {
        std::vector<std::string> environment = xuma::testing::wineEnvironment();
        environment.push_back("DISPLAY=" + desktop.name());
        return environment;
    }

    std::string run(const std::string& command) const { return desktop.run(command); }

    std::vector<std::string> visibleWindowsNamed(const std::string& title) const
    {
        std::istringstream ids(run("xdotool search --onlyvisible --name '^" + title + "$'"));
        std::vector<std::string> windows;
        for (std::string id; ids >> id;)
            windows.push_back(id);
        return windows;
    }

    // The one main window that is not `other`, once shown.
    std::string newMainWindow(const std::string& other, const std::string& log)
    {
        std::string found;
        EXPECT_TRUE(waitFor(
            [&] {
                for (const auto& id : visibleWindowsNamed("X . U . M . A ."))
                    if (id != other)
                        found = id;
                return !found.empty();
            },
            std::chrono::seconds(90)))
            << "no main window came up; its log:\n"
            << bytesOf(log);
        return found;
    }

    // Types the name into that copy's window and waits until it is signed in under it.
    void signIn(const std::string& window, const std::string& name, const std::string& upper)
    {
        run("xdotool windowactivate --sync " + window);
        run("xdotool type --delay 50 " + name);
        run("xdotool key Return");
        ASSERT_TRUE(
            waitFor([&] { return run("xdotool getwindowname " + window) == upper + "\n"; }, std::chrono::seconds(60)))
            << "still named " << run("xdotool getwindowname " + window);
    }

    // Opens the conversation with the user in that slot of the online list, then types the line
    // into the message field and sends it with Enter.
    void sendTo(const std::string& window, int slot, const std::string& line)
    {
        run("xdotool windowactivate --sync " + window);
        // "refresh" first, so the list holds the other name even where no change notice came.
        run("xdotool mousemove --window " + window + " 659 27 click 1");
        const int listX = 10 + 520 + 40;
        const int listY = 10 + 32 + 2 + slot * 16 + 8;
        run("xdotool mousemove --window " + window + " " + std::to_string(listX) + " " + std::to_string(listY) +
            " click --repeat 2 --delay 80 1");
        run("xdotool mousemove --window " + window + " 227 158 click 1");
        run("xdotool key ctrl+a");
        run("xdotool type --delay 50 '" + line + "'");
        run("xdotool key Return");
    }

    // True when no copy holds the lock of that file at this moment.
    bool free(const std::string& path)
    {
        try {
            HeldLock probe(path);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Stops a copy between two of its file operations, so that what is sent to it stays in its
    // inbox to be seen; false when it was caught holding a file, and it runs on.
    bool pauseBetweenOperations(pid_t pid, int slot)
    {
        kill(pid, SIGSTOP);
        if (free(folder + "-1") && free(folder + std::to_string(slot)))
            return true;
        kill(pid, SIGCONT);
        return false;
    }

    // wine starts the Windows program as a process of its own, not as the one it was called as:
    // the process behind the window is ended here, whatever became of the test.
    void TearDown() override
    {
        if (windowsProcess > 0) {
            kill(windowsProcess, SIGCONT);
            kill(windowsProcess, SIGKILL);
        }
    }

    pid_t windowsProcess = -1;
    TempFolder temp;
    std::string folder;
    std::string windowsProgram;
    PrivateDisplay desktop;
    Child linuxCopy;
    Child windowsCopy;
};

TEST_F(Mixed, AWindowsAndALinuxCopySeeEachOtherAndChatBothWays)
{
    ASSERT_TRUE(linuxCopy.start({temp.path() + "xuma"}, environment(), temp.path() + "xuma.log"));
    const std::string linuxWindow = newMainWindow("", temp.path() + "xuma.log");
    ASSERT_FALSE(linuxWindow.empty());
    signIn(linuxWindow, "alice", "ALICE");

    ASSERT_TRUE(windowsCopy.start({"wine", temp.path() + "xuma.exe"}, wineEnvironment(), temp.path() + "xuma.exe.log"));
    const std::string windowsWindow = newMainWindow(linuxWindow, temp.path() + "xuma.exe.log");
    ASSERT_FALSE(windowsWindow.empty());
    signIn(windowsWindow, "bob", "BOB");

    // Windows lines on the share, both names listed, both running as the liveness bytes tell.
    EXPECT_EQ(readBytes(folder + "-1"), "ALICE\r\nBOB\r\n");
    EXPECT_TRUE(waitFor([&] {
        return store::readListing(folder, store::Wait::retry()).alive == std::vector<bool>{true, true};
    })) << "the liveness bytes of the two copies are not both held";

    const pid_t windowsPid = std::atoi(run("xdotool getwindowpid " + windowsWindow).c_str());
    ASSERT_GT(windowsPid, 0) << "wine named no process for the window";
    windowsProcess = windowsPid;
    const pid_t linuxPid = linuxCopy.pid();

    // A line lands in the other user's inbox while that copy is held still, and the copy takes it
    // as soon as it runs again: Linux to Windows, and back.
    const auto lineWhileHeld = [&](pid_t receiver, int slot, const std::string& fromWindow, const std::string& line) {
        const std::string inbox = folder + std::to_string(slot);
        const std::string sender = slot == 1 ? "ALICE" : "BOB";
        ASSERT_TRUE(waitFor([&] { return pauseBetweenOperations(receiver, slot); }));
        sendTo(fromWindow, slot, line);
        EXPECT_TRUE(waitFor([&] { return bytesOf(inbox) == sender + "\r\n" + line + "\r\n"; }))
            << "inbox " << slot << ": " << bytesOf(inbox);
        kill(receiver, SIGCONT);
        EXPECT_TRUE(waitFor([&] { return bytesOf(inbox).empty(); }))
            << "the copy on slot " << slot << " did not take its line";
    };
    lineWhileHeld(windowsPid, 1, linuxWindow, "hello from linux");
    lineWhileHeld(linuxPid, 0, windowsWindow, "hello from windows");

    // Closing the Windows copy's window signs BOB out; ALICE stays.
    run("xdotool windowactivate --sync " + windowsWindow);
    run("xdotool key alt+F4");
    EXPECT_TRUE(waitFor([&] { return readBytes(folder + "-1") == "ALICE\r\n\r\n"; }, std::chrono::seconds(60)))
        << readBytes(folder + "-1");
}

}  // namespace
}  // namespace xuma::testing
