// An office on a network share: two real copies of the program, each started from its own
// workstation's mount of one shared folder (the program and its data folder on the share), each
// on a display and in a home of its own. Nothing tells one workstation of another's writes: what
// arrives comes by the program's own polls and refreshes.
#include "Child.h"
#include "SimulatedShare.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;

// What Xvfb's screen file shows at a point: an XWD image, a header of big-endian 32-bit fields.
class Screen {
public:
    explicit Screen(const std::string& file) : bytes_(readBytes(file)) {}

    // The colour at a point as 0xRRGGBB, nullopt when the file is not a 32-bit image.
    std::optional<std::uint32_t> at(int x, int y) const
    {
        if (bytes_.size() < 100 || field(1) != 7 || field(11) != 32)
            return std::nullopt;
        const std::size_t start = field(0) + field(19) * 12;  // header and name, then the colour map
        const std::size_t offset = start + static_cast<std::size_t>(y) * field(12) + static_cast<std::size_t>(x) * 4;
        if (x < 0 || y < 0 || x >= static_cast<int>(field(4)) || offset + 4 > bytes_.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int shift = field(7) == 0 ? 8 * i : 8 * (3 - i);  // byte order: 0 is LSB first
            value |= std::uint32_t(static_cast<unsigned char>(bytes_[offset + i])) << shift;
        }
        return value & 0xFFFFFF;
    }

private:
    std::uint32_t field(int index) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes_[index * 4 + i]);
        return value;
    }

    std::string bytes_;
};

// How the online list shows a slot: the window draws running names in black, ghosts in the
// disabled grey; a selected row (white on the highlight) reads as blank.
enum class Shown { Blank, Running, Ghost };

// Text drawn in black, antialiased.
bool dark(std::uint32_t colour)
{
    return std::max({colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF}) < 0x60;
}

Shown classify(const Screen& screen, int left, int top, int width, int height)
{
    bool grey = false;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const auto colour = screen.at(x, y);
            if (!colour)
                return Shown::Blank;
            const int r = *colour >> 16 & 0xFF, g = *colour >> 8 & 0xFF, b = *colour & 0xFF;
            if (dark(*colour))
                return Shown::Running;
            const int high = std::max({r, g, b});
            if (high < 0xE0 && high - std::min({r, g, b}) < 0x18)
                grey = true;
        }
    }
    return grey ? Shown::Ghost : Shown::Blank;
}

const char* nameOf(Shown shown)
{
    return shown == Shown::Running ? "running" : shown == Shown::Ghost ? "ghost" : "blank";
}

// The main window's controls, in its client area: the online list at 530, 42 (one 16-pixel
// row per slot), the conversation list at 18, 16, and the conversation view at 137, 18.
constexpr int kOnlineListLeft = 530;
constexpr int kOnlineListTop = 42;
constexpr int kConversationListLeft = 18;
constexpr int kConversationListTop = 16;
constexpr int kRowHeight = 16;
constexpr int kViewLeft = 137;
constexpr int kViewTop = 18;
constexpr int kViewWidth = 378;
constexpr int kViewHeight = 105;

// One workstation: its mount of the share, its display and home, and the program it runs.
struct Workstation {
    std::unique_ptr<SimulatedShare> share;
    TempFolder home;
    PrivateDisplay display;
    std::string mainWindow;
    Child xuma;  // last, so that it ends before its display and its mount

    std::string run(const std::string& command) const { return display.run(command); }

    std::string windowName() const { return run("xdotool getwindowname " + mainWindow); }

    // Where the main window's client area lies on the screen; nullopt until it is known.
    std::optional<std::pair<int, int>> origin() const
    {
        const std::string info = run("xwininfo -id " + mainWindow);
        int x = 0, y = 0;
        const auto at = info.find("Absolute upper-left X:");
        const auto atY = info.find("Absolute upper-left Y:");
        if (at == std::string::npos || atY == std::string::npos ||
            std::sscanf(info.c_str() + at, "Absolute upper-left X: %d", &x) != 1 ||
            std::sscanf(info.c_str() + atY, "Absolute upper-left Y: %d", &y) != 1)
            return std::nullopt;
        return std::make_pair(x, y);
    }

    // How a row of a list of the main window is drawn now; its text sits in the row's middle.
    Shown row(int listLeft, int listTop, int index, int width) const
    {
        const auto client = origin();
        if (!client)
            return Shown::Blank;
        return classify(Screen(display.screenFile()), client->first + listLeft + 3,
                        client->second + listTop + 3 + index * kRowHeight, width, kRowHeight - 4);
    }
    Shown onlineRow(int slot) const { return row(kOnlineListLeft, kOnlineListTop, slot, 140); }
    Shown conversationRow(int index) const { return row(kConversationListLeft, kConversationListTop, index, 100); }

    // How far down the conversation view has text: the lowest line of the view with a dark
    // pixel, -1 when it shows nothing. A line that arrives moves it down.
    int viewTextBottom() const
    {
        const auto client = origin();
        if (!client)
            return -1;
        const Screen screen(display.screenFile());
        for (int y = kViewHeight - 3; y >= 3; --y) {
            for (int x = 3; x < kViewWidth - 20; ++x) {
                const auto colour = screen.at(client->first + kViewLeft + x, client->second + kViewTop + y);
                if (colour && dark(*colour))
                    return y;
            }
        }
        return -1;
    }

    // A double-click on the online list's row of a slot opens the conversation with that name,
    // the message field focused. The pointer then leaves the window: the screen file shows it,
    // and it must not be read as text.
    void openConversation(int slot) const
    {
        const int y = kOnlineListTop + kRowHeight / 2 + slot * kRowHeight;
        run("xdotool mousemove --window " + mainWindow + " 560 " + std::to_string(y) +
            " click --repeat 2 --delay 100 1 mousemove 0 0");
    }

    void type(const std::string& keys) const
    {
        run("xdotool type --delay 30 '" + keys + "'");
        run("xdotool key Return");
    }
};

class Office : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = SimulatedShare::unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"}) {
            if (!installed(tool))
                GTEST_SKIP() << tool << " is not installed (Debian packages xvfb, openbox, xdotool, x11-utils)";
        }
        std::filesystem::copy_file(XUMA_BINARY, server.path() + "xuma");
        std::filesystem::create_directory(server.path() + "data");
        writeBytes(server.path() + "data/-1", "");
    }

    // A workstation mounts the share, each request a millisecond's round trip to the server, and
    // starts the program from it, then waits for its window.
    void start(Workstation& workstation)
    {
        workstation.share = std::make_unique<SimulatedShare>(server.path(), SimulatedShare::Options{.delay = 1ms});
        ASSERT_TRUE(workstation.share->mounted()) << workstation.share->error();
        workstation.display.keepScreenInFile();
        ASSERT_TRUE(workstation.display.start(workstation.home.path())) << "no display";
        const std::string log = workstation.home.path() + "xuma.log";
        ASSERT_TRUE(workstation.xuma.start({workstation.share->path() + "xuma"},
                                           workstation.display.environment(workstation.home.path()), log));
        std::string window;
        ASSERT_TRUE(waitFor([&] {
            std::istringstream ids(workstation.run("xdotool search --onlyvisible --pid " +
                                                   std::to_string(workstation.xuma.pid())));
            return static_cast<bool>(ids >> window);
        }, 60s)) << readBytes(log);
        workstation.mainWindow = window;
        workstation.run("xdotool mousemove 0 0");  // off the window, where it draws nothing read
    }

    // Types the name in lower case and waits until the window carries it, signed in.
    static void signIn(Workstation& workstation, const std::string& name)
    {
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_TRUE(waitFor([&] { return workstation.run("xdotool getactivewindow") == workstation.mainWindow + "\n"; }));
        workstation.type(name);
        ASSERT_TRUE(waitFor([&] { return workstation.windowName() == upper + "\n"; }))
            << workstation.windowName() << readBytes(workstation.home.path() + "xuma.log");
    }

    // ALICE in slot 0 on one workstation, BOB in slot 1 on the other, each seeing the other run.
    void bothSignedIn()
    {
        start(alice);
        ASSERT_FALSE(HasFatalFailure());
        start(bob);
        ASSERT_FALSE(HasFatalFailure());
        signIn(alice, "alice");
        ASSERT_FALSE(HasFatalFailure());
        signIn(bob, "bob");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(readBytes(server.path() + "data/-1"), "ALICE\r\nBOB\r\n");
        // No notice crosses the share: ALICE's copy hears of BOB at its next refresh.
        EXPECT_TRUE(waitFor([&] { return alice.onlineRow(1) == Shown::Running; })) << nameOf(alice.onlineRow(1));
        EXPECT_TRUE(waitFor([&] { return bob.onlineRow(0) == Shown::Running; })) << nameOf(bob.onlineRow(0));
    }

    TempFolder server;  // the share's own folder, as the server keeps it
    Workstation alice;
    Workstation bob;
};

// A line is delivered by the receiving copy's one-second poll, since its mount hears nothing of
// the sender's write: it shows as a conversation there within the poll's bound and the slack of
// a busy machine, and the receiving inbox is empty again.
TEST_F(Office, TwoWorkstationsSeeEachOtherAndChatBothWays)
{
    bothSignedIn();
    ASSERT_FALSE(HasFatalFailure());
    const auto pollBound = 1s + 4s;

    // BOB's copy opens an unselected conversation for the new sender.
    alice.openConversation(1);
    alice.type("hello bob");
    EXPECT_TRUE(waitFor([&] { return bob.conversationRow(0) == Shown::Running; }, pollBound))
        << "the line never reached BOB's window";
    EXPECT_EQ(readBytes(server.path() + "data/1"), "") << "BOB's inbox was not emptied";

    // ALICE's view shows her conversation with BOB: his answer adds a line to it.
    int before = -1;
    ASSERT_TRUE(waitFor([&] { return (before = alice.viewTextBottom()) > 0; })) << "ALICE's own line is not shown";
    bob.openConversation(0);
    bob.type("hello alice");
    EXPECT_TRUE(waitFor([&] { return alice.viewTextBottom() > before; }, pollBound))
        << "the answer never reached ALICE's window";
    EXPECT_EQ(readBytes(server.path() + "data/0"), "") << "ALICE's inbox was not emptied";
}

// kill -9 leaves BOB listed; his workstation's mount drops his liveness lock with his process,
// and ALICE's copy shows him as a ghost at its next refresh (six seconds, plus a busy machine's
// slack).
TEST_F(Office, AKilledCopyShowsAsAGhostToTheOtherWithinARefresh)
{
    bothSignedIn();
    ASSERT_FALSE(HasFatalFailure());
    bob.xuma.kill(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return alice.onlineRow(1) == Shown::Ghost; }, 6s + 4s)) << nameOf(alice.onlineRow(1));
    EXPECT_EQ(readBytes(server.path() + "data/-1"), "ALICE\r\nBOB\r\n") << "the name stays listed";
}

} // namespace
} // namespace xuma::testing
