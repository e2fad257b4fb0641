// The real program in a desktop session with a tray and a notification service: Debian's trayer
// as the tray host, dunst on a private session bus, printing each notice it gets. And the same
// program where the desktop has neither.
#include "Child.h"
#include "ProgramTest.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace xuma::testing {
namespace {

class TrayDesktop : public ProgramTest {
protected:
    TrayDesktop()
    {
        writeBytes(folder + "-1", "ALICE\r\n");
        writeBytes(folder + "0", "");
    }

    void SetUp() override
    {
        if (const std::string missing =
                missingTool({"Xvfb", "openbox", "xdotool", "xwininfo", "trayer", "dunst", "dbus-daemon", "dbus-send"});
            !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(desktop.start(temp.path())) << desktop.whyNotStarted(temp.path());
    }

    // A session bus of the test's own, with dunst printing every notice it gets.
    void startNotificationService()
    {
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        const bool started = bus.start({"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                                       desktop.environment(temp.path()), temp.path() + "bus.log", pipeFds[1]);
        close(pipeFds[1]);
        char c;
        while (started && read(pipeFds[0], &c, 1) == 1 && c != '\n')
            busAddress += c;
        close(pipeFds[0]);
        ASSERT_FALSE(busAddress.empty()) << readBytes(temp.path() + "bus.log");
        ASSERT_TRUE(dunst.start({"dunst", "-print"}, environment(), temp.path() + "dunst.log"));
        ASSERT_TRUE(waitFor([&] {
            return run("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                       "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications")
                       .find("boolean true") != std::string::npos;
        })) << readBytes(temp.path() + "dunst.log");
    }

    void startTrayHost()
    {
        ASSERT_TRUE(
            tray.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
                       environment(), temp.path() + "trayer.log"));
        ASSERT_TRUE(waitFor([&] { return !panel().empty(); })) << "trayer never showed its panel";
    }

    std::vector<std::string> environment() const
    {
        auto env = desktop.environment(temp.path());
        env.push_back("XUMA_TRAY_TRACE=1");
        if (!busAddress.empty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
        return env;
    }

    std::string run(const std::string& command) const
    {
        std::string line = command;
        if (!busAddress.empty())
            line = "DBUS_SESSION_BUS_ADDRESS='" + busAddress + "' " + command;
        return desktop.run(line);
    }

    std::string log() const { return readBytes(temp.path() + "xuma.log"); }
    std::string notices() const { return readBytes(temp.path() + "dunst.log"); }

    // The window trayer shows the icons in, and the program's icon window inside it: a window
    // named as the program somewhere below the panel in the window tree.
    std::string panel() const
    {
        return windowBelow(run("xwininfo -root -tree"), "\"panel\": (\"panel\" \"trayer\")", "");
    }
    std::string dockedIcon() const
    {
        return windowBelow(run("xwininfo -root -tree"), "\"panel\": (\"panel\" \"trayer\")", "\"xuma\": (\"xuma\"");
    }
    // The id on the line that holds `parent`, or, with a `child`, on the first line below it (deeper
    // in the tree) that holds the child.
    static std::string windowBelow(const std::string& tree, const std::string& parent, const std::string& child)
    {
        std::istringstream lines(tree);
        std::size_t depth = std::string::npos;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t indent = line.find_first_not_of(' ');
            if (indent == std::string::npos)
                continue;
            if (depth == std::string::npos) {
                if (line.find(parent) == std::string::npos)
                    continue;
                if (child.empty())
                    return line.substr(indent, line.find(' ', indent) - indent);
                depth = indent;
            } else if (indent <= depth) {
                return {};
            } else if (line.find(child) != std::string::npos) {
                return line.substr(indent, line.find(' ', indent) - indent);
            }
        }
        return {};
    }

    std::vector<std::string> visibleWindowsOfTheProgram() const
    {
        std::istringstream ids(
            run("xdotool search --all --onlyvisible --pid " + std::to_string(xuma.pid()) + " --name '^BOB$'"));
        std::vector<std::string> windows;
        for (std::string id; ids >> id;)
            windows.push_back(id);
        return windows;
    }
    bool mainWindowShown() const { return !visibleWindowsOfTheProgram().empty(); }
    bool active(const std::string& window) const { return run("xdotool getactivewindow") == window + "\n"; }

    void click(int x, int y, int button = 1) const
    {
        run("xdotool mousemove --window " + mainWindow + " " + std::to_string(x) + " " + std::to_string(y) + " click " +
            std::to_string(button));
    }

    // Starts the program and signs in as BOB, slot 1, beside ALICE.
    void startAsBob()
    {
        ASSERT_TRUE(xuma.start({program}, environment(), temp.path() + "xuma.log"));
        std::string window;
        ASSERT_TRUE(waitFor([&] {
            std::istringstream ids(run("xdotool search --all --onlyvisible --pid " + std::to_string(xuma.pid()) +
                                       " --name '^X . U . M . A .$'"));
            return static_cast<bool>(ids >> window) && active(window);
        })) << log();
        mainWindow = window;
        ASSERT_TRUE(desktop.signIn(mainWindow, "bob")) << log();
    }

    // HIDE with 0 in the spin field: hidden until a line, the tray or a notice brings it back.
    void hideWithZero() const
    {
        click(640, 202);
        run("xdotool key ctrl+a");
        run("xdotool type 0");
        click(585, 202);
    }

    // The last tooltip the icon got.
    std::string toolTip() const
    {
        const std::string text = log();
        const auto at = text.rfind("tray: ");
        return at == std::string::npos ? std::string() : text.substr(at + 6, text.find('\n', at) - at - 6);
    }

    std::string busAddress;
    std::string mainWindow;
    PrivateDisplay desktop;
    Child bus;
    Child dunst;
    Child tray;
    Child xuma;  // last, so it ends first
};

// The course of the user who works elsewhere: HIDE 0, another program has the keyboard, ALICE
// writes. The desktop says who wrote and what, the tray counts one unread, the keyboard stays;
// a click on the icon brings the window back with the keyboard, and the line is read.
TEST_F(TrayDesktop, ALineWhileAwayIsNotifiedCountedAndReadThroughTheTray)
{
    if (const std::string missing = missingTool({"xev"}); !missing.empty())
        GTEST_SKIP() << missing;
    startNotificationService();
    startTrayHost();
    startAsBob();
    ASSERT_TRUE(waitFor([&] { return !dockedIcon().empty(); }))
        << "the icon never docked: " << run("xwininfo -root -tree");
    const std::string icon = dockedIcon();
    EXPECT_EQ(toolTip(), "xuma: BOB");

    // The conversation with ALICE is the current one; then the window goes.
    run("xdotool mousemove --window " + mainWindow + " 560 50 click --repeat 2 --delay 100 1");
    hideWithZero();
    ASSERT_TRUE(waitFor([&] { return !mainWindowShown(); })) << "HIDE hid nothing";

    Child other;
    const std::string otherWindow = desktop.startKeyLogger(other, temp.path());
    ASSERT_FALSE(otherWindow.empty()) << "the other program never had the keyboard";

    writeBytes(folder + "1", "ALICE\r\nare you there?\r\n");
    EXPECT_TRUE(waitFor([&] {
        const std::string shown = notices();
        return shown.find("ALICE") != std::string::npos && shown.find("are you there?") != std::string::npos;
    })) << "no notice: "
        << notices();
    EXPECT_TRUE(waitFor([&] { return toolTip() == "xuma: BOB, 1 unread from ALICE"; })) << toolTip();
    EXPECT_TRUE(active(otherWindow)) << "the notice or the line took the keyboard";

    // The line brought the window up, without the keyboard; "Hide" from the icon's menu sends it
    // away again, the line still unread.
    ASSERT_TRUE(waitFor([&] { return mainWindowShown(); }));
    run("xdotool mousemove --window " + icon + " 10 10 click 3");
    const auto shownWindows = [&] {
        std::istringstream ids(run("xdotool search --onlyvisible --pid " + std::to_string(xuma.pid())));
        int count = 0;
        for (std::string id; ids >> id;)
            ++count;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return shownWindows() == 3; })) << "no menu on the icon: " << shownWindows();
    run("xdotool key Down Down Return");
    ASSERT_TRUE(waitFor([&] { return !mainWindowShown(); })) << "Hide hid nothing";
    ASSERT_EQ(toolTip(), "xuma: BOB, 1 unread from ALICE");

    run("xdotool mousemove --window " + icon + " 10 10 click 1");
    EXPECT_TRUE(waitFor([&] { return mainWindowShown() && active(mainWindow); }))
        << "the click did not bring the window back";
    EXPECT_TRUE(waitFor([&] { return toolTip() == "xuma: BOB"; })) << "still unread: " << toolTip();
}

// A click on the notice opens the sender's conversation, whichever was current.
TEST_F(TrayDesktop, AClickOnTheNoticeOpensTheSendersConversation)
{
    if (const std::string missing = missingTool({"dunstctl"}); !missing.empty())
        GTEST_SKIP() << missing;
    startNotificationService();
    startAsBob();
    hideWithZero();
    ASSERT_TRUE(waitFor([&] { return !mainWindowShown(); })) << "HIDE hid nothing";
    writeBytes(folder + "1", "ALICE\r\nlunch?\r\n");
    ASSERT_TRUE(waitFor([&] { return notices().find("lunch?") != std::string::npos; })) << notices();
    ASSERT_TRUE(waitFor([&] { return toolTip() == "xuma: BOB, 1 unread from ALICE"; })) << toolTip();

    run("dunstctl action 0");
    EXPECT_TRUE(waitFor([&] { return toolTip() == "xuma: BOB"; })) << "not opened: " << toolTip();
    EXPECT_TRUE(active(mainWindow));
}

// No tray host and no session bus, as on many desktops: the program runs its course as ever and
// signs out at the close.
TEST_F(TrayDesktop, WithoutTrayOrNotificationServiceNothingBreaks)
{
    startAsBob();
    writeBytes(folder + "1", "ALICE\r\nhello\r\n");
    EXPECT_TRUE(waitFor([&] { return readBytes(folder + "1").empty(); })) << "the line was never taken";
    run("xdotool key --window " + mainWindow + " alt+F4");
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return (status = xuma.exited()) != -1; })) << log();
    EXPECT_EQ(status, 0) << log();
    EXPECT_EQ(readBytes(folder + "-1"), "ALICE\r\n\r\n");
}

}  // namespace
}  // namespace xuma::testing
