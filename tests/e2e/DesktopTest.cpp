// The real program on a private X display with a real window manager: what the desktop sees
// and what a user types, and the display going away under the running program.
#include "Child.h"
#include "ProgramTest.h"
#include "TempFolder.h"
#include "store/Inbox.h"
#include "store/Liveness.h"
#include "store/LockedFile.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace xuma::testing {
namespace {

class Desktop : public ProgramTest {
protected:
    Desktop() { writeBytes(folder + "-1", ""); }

    void SetUp() override
    {
        if (const std::string missing = missingTool({"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"});
            !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(desktop.start(temp.path())) << desktop.whyNotStarted(temp.path());
    }

    std::vector<std::string> environment() const { return desktop.environment(temp.path()); }

    std::string run(const std::string& command) const { return desktop.run(command); }

    std::vector<std::string> visibleWindowsOfTheProgram() const { return desktop.windowsShown(xuma.pid()); }

    // Starts the program and waits until its main window is shown and has the focus.
    void startProgram()
    {
        ASSERT_TRUE(xuma.start({program}, environment(), temp.path() + "xuma.log"));
        ASSERT_TRUE(waitFor([&] {
            const auto windows = visibleWindowsOfTheProgram();
            return !windows.empty() && run("xdotool getactivewindow") == windows.front() + "\n";
        })) << readBytes(temp.path() + "xuma.log");
        mainWindow = visibleWindowsOfTheProgram().front();
    }

    // The frame the window manager put around the window, as the desktop sees it.
    struct Frame {
        int left;   // where the frame's left edge lies on the screen
        int width;  // the window's width with the frame
    };
    std::optional<Frame> frame() const
    {
        int left = -1;
        int right = -1;
        const auto client = desktop.placement(mainWindow);
        if (!client)
            return std::nullopt;
        const std::string extents = run("xprop -id " + mainWindow + " _NET_FRAME_EXTENTS");
        const auto equals = extents.find('=');
        if (equals == std::string::npos || std::sscanf(extents.c_str() + equals + 1, " %d, %d", &left, &right) != 2)
            return std::nullopt;
        return Frame{client->left - left, left + client->width + right};
    }

    // -1 until the frame is known.
    int outerWidth() const
    {
        const auto known = frame();
        return known ? known->width : -1;
    }
    int outerLeft() const
    {
        const auto known = frame();
        return known ? known->left : -1;
    }

    // A click of a mouse button at a point of the main window's client area.
    void click(int x, int y, int button = 1) const
    {
        run("xdotool mousemove --window " + mainWindow + " " + std::to_string(x) + " " + std::to_string(y) + " click " +
            std::to_string(button));
    }

    // The window manager shows the main window's task bar entry as asking for attention.
    bool demandsAttention() const
    {
        return run("xprop -id " + mainWindow + " _NET_WM_STATE").find("_NET_WM_STATE_DEMANDS_ATTENTION") !=
               std::string::npos;
    }

    void signIn(const std::string& name) { ASSERT_TRUE(desktop.signIn(mainWindow, name)); }

    void lineWhileAway(const std::function<void()>& away, const std::function<bool()>& back);

    void type(const std::string& text) const { desktop.typeLine(text); }

    std::string mainWindow;
    PrivateDisplay desktop;
    Child xuma;  // last, so it ends first
};

TEST_F(Desktop, StartShowsOnlyTheMainWindowAt720WideFrameIncluded)
{
    startProgram();
    EXPECT_EQ(visibleWindowsOfTheProgram().size(), 1u) << "the duel windows wait hidden";
    EXPECT_EQ(run("xdotool getwindowname " + mainWindow), "X . U . M . A .\n");
    int width = -1;
    EXPECT_TRUE(waitFor([&] { return (width = outerWidth()) == 720; })) << "measured " << width;
}

TEST_F(Desktop, TypingRightAfterStartSignsInUnderTheTypedName)
{
    startProgram();
    type("bob");
    EXPECT_TRUE(waitFor([&] { return readBytes(folder + "-1") == "BOB\r\n"; })) << readBytes(folder + "-1");
}

TEST_F(Desktop, SignsOutWhenTheDisplayGoesAway)
{
    writeBytes(folder + "-1", "ALICE\r\n");
    startProgram();
    type("bob");
    ASSERT_TRUE(waitFor([&] { return readBytes(folder + "-1") == "ALICE\r\nBOB\r\n"; }));

    desktop.kill();
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return (status = xuma.exited()) != -1; })) << "the program outlived its display";
    EXPECT_EQ(readBytes(folder + "-1"), "ALICE\r\n\r\n");
    EXPECT_NE(status, 0);
    EXPECT_NE(readBytes(temp.path() + "xuma.log").find("X11 connection broke"), std::string::npos)
        << readBytes(temp.path() + "xuma.log");
}

// The toggle sits at 496 + 10 across the client area, 152 + 10 down; at the compact width
// only its left end is inside the window.
TEST_F(Desktop, WidthToggleGivesOuterWidths526And720KeepingTheLeftEdge)
{
    startProgram();
    signIn("bob");
    int width = -1;
    ASSERT_TRUE(waitFor([&] { return (width = outerWidth()) == 720; })) << "measured " << width;
    const int left = outerLeft();

    click(530, 170);
    EXPECT_TRUE(waitFor([&] { return (width = outerWidth()) == 526; })) << "measured " << width;
    EXPECT_EQ(outerLeft(), left);

    click(512, 170);
    EXPECT_TRUE(waitFor([&] { return (width = outerWidth()) == 720; })) << "measured " << width;
    EXPECT_EQ(outerLeft(), left);
}

// HIDE with 1 in the spin field: the window goes away and is back a second later, where it was.
TEST_F(Desktop, HideForOneSecondBringsTheWindowBackWhereItWas)
{
    startProgram();
    signIn("bob");
    ASSERT_TRUE(waitFor([&] { return outerWidth() == 720; }));
    const int left = outerLeft();
    click(640, 202);
    run("xdotool key ctrl+a");
    run("xdotool type 1");
    click(585, 202);
    EXPECT_TRUE(waitFor([&] { return visibleWindowsOfTheProgram().empty(); })) << "HIDE hid nothing";
    EXPECT_TRUE(waitFor([&] { return visibleWindowsOfTheProgram().size() == 1; })) << "not back";
    EXPECT_TRUE(waitFor([&] { return outerLeft() == left && outerWidth() == 720; }))
        << outerLeft() << " wide " << outerWidth();
}

// A line received in one run is in the user's own history when the program has ended, and the
// next run, signed in again, opens the search over it with Ctrl+F.
TEST_F(Desktop, ALineOfOneRunIsInTheHistoryAndCtrlFOpensTheSearchInTheNext)
{
    startProgram();
    signIn("bob");
    writeBytes(folder + "0", "ALICE\r\nhalo dari kemarin\r\n");  // BOB signed in on slot 0
    const std::string history = temp.path() + ".local/share/xuma/history.sqlite";
    auto kept = [&] {
        return (readBytes(history) + (exists(history + "-wal") ? readBytes(history + "-wal") : std::string()))
                   .find("halo dari kemarin") != std::string::npos;
    };
    ASSERT_TRUE(waitFor([&] { return readBytes(folder + "0").empty(); })) << "the inbox was not drained";
    ASSERT_TRUE(waitFor(kept)) << "the received line is not in the history";
    xuma.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return xuma.exited() != -1; }));
    EXPECT_TRUE(kept()) << "the history lost the line at the end of the program";

    startProgram();
    signIn("bob");
    run("xdotool key ctrl+f");
    EXPECT_TRUE(waitFor([&] { return !run("xdotool search --onlyvisible --name '^Search history$'").empty(); }))
        << "Ctrl+F opened no search";
}

// Another program holds the history's file (a backup tool, the sqlite3 shell) longer than the
// history waits for it: what arrives meanwhile is drained all the same, kept once the file is
// free, and the history stays on for what follows, without a box.
TEST_F(Desktop, AHistoryHeldByAnotherProgramKeepsWhatCameMeanwhileAndStaysOn)
{
    if (const std::string missing = missingTool({"sqlite3"}); !missing.empty())
        GTEST_SKIP() << missing;
    startProgram();
    signIn("bob");
    const std::string history = temp.path() + ".local/share/xuma/history.sqlite";
    auto kept = [&](const std::string& line) {
        return (readBytes(history) + (exists(history + "-wal") ? readBytes(history + "-wal") : std::string()))
                   .find(line) != std::string::npos;
    };
    const auto arrives = [&](const std::string& line) {
        store::appendRecord(folder, 0, "ALICE", line, store::Wait::retry());
        EXPECT_TRUE(waitFor([&] { return readBytes(folder + "0").empty(); })) << line << " was not drained";
    };
    arrives("before the hold");
    ASSERT_TRUE(waitFor([&] { return kept("before the hold"); })) << readBytes(temp.path() + "xuma.log");

    // The shell's output tells when it holds the file; it lets go when its input ends.
    const std::string said = temp.path() + "sqlite3.out";
    FILE* shell = popen(("sqlite3 '" + history + "' > '" + said + "' 2>&1").c_str(), "w");
    ASSERT_NE(shell, nullptr);
    std::fputs("BEGIN EXCLUSIVE;\n.print held\n", shell);
    std::fflush(shell);
    ASSERT_TRUE(waitFor([&] { return readBytes(said).find("held") != std::string::npos; })) << readBytes(said);
    arrives("while it was held");
    EXPECT_FALSE(kept("while it was held"));
    std::fputs("COMMIT;\n", shell);
    pclose(shell);

    EXPECT_TRUE(waitFor([&] { return kept("while it was held"); })) << "lost with the busy file";
    arrives("after the hold");
    EXPECT_TRUE(waitFor([&] { return kept("after the hold"); })) << "the history is off";
    EXPECT_EQ(visibleWindowsOfTheProgram().size(), 1u) << "a box came up";
}

// The conversation list at 18 + 40, 16 + 40 of the client area.
TEST_F(Desktop, RightClickOnTheConversationListOpensItsMenu)
{
    startProgram();
    signIn("bob");
    click(58, 56, 3);
    EXPECT_TRUE(waitFor([&] { return visibleWindowsOfTheProgram().size() == 2; })) << "no menu came up";
    run("xdotool key Escape");
    EXPECT_TRUE(waitFor([&] { return visibleWindowsOfTheProgram().size() == 1; }));
}

// Another program's window over the main window: the re-show tick brings the main window back
// on top. HIDE with 4 makes the tick come every four seconds: long enough for the other window to
// be seen on top in between, also on a loaded machine.
TEST_F(Desktop, ReshowTickRaisesTheMainWindowOverAnotherProgram)
{
    if (const std::string missing = missingTool({"xmessage"}); !missing.empty())
        GTEST_SKIP() << missing;
    startProgram();
    signIn("bob");
    click(640, 202);
    run("xdotool key ctrl+a");
    run("xdotool type 4");
    click(585, 202);
    ASSERT_TRUE(waitFor([&] { return visibleWindowsOfTheProgram().size() == 1; }));

    Child other;
    ASSERT_TRUE(other.start({"xmessage", "-geometry", "600x200+150+200", "in front"}, environment(),
                            temp.path() + "xmessage.log"));
    std::string otherWindow;
    ASSERT_TRUE(waitFor([&] {
        std::istringstream ids(run("xdotool search --onlyvisible --classname xmessage"));
        return static_cast<bool>(ids >> otherWindow);
    }));
    const auto topmost = [&] {
        const std::string stacking = run("xprop -root _NET_CLIENT_LIST_STACKING");
        const auto last = stacking.rfind("0x");
        return last == std::string::npos ? 0ul : std::stoul(stacking.substr(last), nullptr, 16);
    };
    EXPECT_TRUE(waitFor([&] { return topmost() == std::stoul(otherWindow); })) << "the other window never came on top";
    EXPECT_TRUE(waitFor([&] { return topmost() == std::stoul(mainWindow); })) << "the main window stayed below";
    EXPECT_TRUE(waitFor([&] { return demandsAttention(); })) << "no flashing task bar entry";
    EXPECT_EQ(run("xdotool getactivewindow"), otherWindow + "\n") << "the keyboard left the other program";
}

// A user types in another program while a line arrives and xuma is out of sight: its main window
// comes up and asks for attention, and every key goes where the user typed it. Enter in xuma would
// send the message field to ALICE, the current conversation: her inbox shows whether anything
// typed got there. A click into xuma's message field gives it the keyboard.
void Desktop::lineWhileAway(const std::function<void()>& away, const std::function<bool()>& back)
{
    writeBytes(folder + "-1", "ALICE\r\n");
    writeBytes(folder + "0", "");
    startProgram();
    signIn("bob");
    // A double-click on ALICE in the online list opens the conversation, the message field focused.
    run("xdotool mousemove --window " + mainWindow + " 560 50 click --repeat 2 --delay 100 1");
    away();
    if (HasFatalFailure())
        return;
    Child other;
    const std::string otherWindow = desktop.startKeyLogger(other, temp.path());
    ASSERT_FALSE(otherWindow.empty()) << "the other program never had the keyboard";

    // The program may hear of its window's state a moment after the test does: a line within
    // that moment finds the window as it was, so ALICE writes again until it is back.
    ASSERT_TRUE(waitFor([&] {
        if (readBytes(folder + "1").empty())
            writeBytes(folder + "1", "ALICE\r\nare you there?\r\n");
        return back() && demandsAttention();
    })) << "the line brought up no window that asks for attention";
    type("my secret");
    EXPECT_TRUE(waitFor([&] {
        return readBytes(temp.path() + "xev.log").find("(keysym 0xff0d, Return)") != std::string::npos;
    })) << "the keys never reached the other program";
    EXPECT_EQ(run("xdotool getactivewindow"), otherWindow + "\n");
    EXPECT_EQ(readBytes(folder + "0"), "") << "a key typed elsewhere reached xuma";

    click(150, 158);
    ASSERT_TRUE(waitFor([&] { return run("xdotool getactivewindow") == mainWindow + "\n"; }))
        << "the window never took the keyboard back";
    type("hello");
    EXPECT_TRUE(waitFor([&] { return readBytes(folder + "0") == "BOB\r\nhello\r\n"; })) << readBytes(folder + "0");
}

// Hidden by HIDE with 0 (no re-show tick).
TEST_F(Desktop, ALineWhileAnotherProgramHasTheKeyboardTakesNoKeyFromIt)
{
    if (const std::string missing = missingTool({"xev"}); !missing.empty())
        GTEST_SKIP() << missing;
    const auto hide = [&] {
        click(640, 202);
        run("xdotool key ctrl+a");
        run("xdotool type 0");
        click(585, 202);
        ASSERT_TRUE(waitFor([&] { return visibleWindowsOfTheProgram().empty(); })) << "HIDE hid nothing";
    };
    lineWhileAway(hide, [&] { return visibleWindowsOfTheProgram().size() == 1; });
}

// Minimised: window managers hand the keyboard to a window they restore, so xuma's refuses it
// until it is on screen.
TEST_F(Desktop, AMinimisedWindowComesBackForALineAndLeavesTheKeyboard)
{
    if (const std::string missing = missingTool({"xev"}); !missing.empty())
        GTEST_SKIP() << missing;
    const auto wmState = [&] { return run("xprop -id " + mainWindow + " WM_STATE"); };
    const auto minimise = [&] {
        run("xdotool windowminimize " + mainWindow);
        ASSERT_TRUE(waitFor([&] { return wmState().find("Iconic") != std::string::npos; })) << wmState();
    };
    lineWhileAway(minimise, [&] { return wmState().find("Normal") != std::string::npos; });
}

// The real program as BOB, the test as ALICE writing her records into BOB's inbox as her copy
// would: whoever leaves a duel, BOB's copy tells ALICE or is freed, and accepts the next
// invitation at once.
TEST_F(Desktop, WhoeverLeavesADuelTheOtherSideIsToldOrFreed)
{
    const std::string invitation =
        "ALICE\r\nHi! I want to play game with u. so, please turn your game invitation on.\r\n";
    const std::string refusal = "I can not play with you\r\n";
    writeBytes(folder + "-1", "ALICE\r\n");
    writeBytes(folder + "0", "");
    // ALICE runs, as far as anyone can tell: her byte is held. A game peer found gone would call
    // the duel off at the next refresh.
    store::ByteLocks aliceRuns(folder + "-1", true);
    ASSERT_TRUE(aliceRuns.tryLock(store::livenessOffset(0), true));
    startProgram();
    signIn("bob");
    const auto battleWindow = [&] {
        std::istringstream ids(run("xdotool search --onlyvisible --name '^scopeduel$'"));
        std::string id;
        return ids >> id ? id : std::string();
    };
    // ALICE invites; BOB turns his switch on (it must be free) and accepts, and the battle opens.
    const auto agree = [&] {
        click(436, 154);  // "ON"
        writeBytes(folder + "1", invitation);
        ASSERT_TRUE(waitFor([&] { return readBytes(folder + "1").empty(); })) << "the invitation was never taken";
        const std::string before = readBytes(folder + "0");
        click(197, 110);  // "Accept" on the banner
        ASSERT_TRUE(waitFor([&] { return readBytes(folder + "0") == before + "BOB\r\n=y accept\r\n"; }))
            << "the switch was not free: " << readBytes(folder + "0");
        ASSERT_TRUE(waitFor([&] { return !battleWindow().empty(); })) << "no battle window";
    };

    agree();
    // BOB leaves by closing the battle window: ALICE is told.
    const std::string battle = battleWindow();
    ASSERT_TRUE(waitFor([&] { return run("xdotool getactivewindow") == battle + "\n"; }));
    run("xdotool key alt+F4");
    EXPECT_TRUE(waitFor([&] { return readBytes(folder + "0") == "BOB\r\n=y accept\r\nBOB\r\n" + refusal; }))
        << readBytes(folder + "0");
    EXPECT_TRUE(waitFor([&] { return battleWindow().empty(); }));

    // ALICE leaves: her refusal closes BOB's duel.
    agree();
    writeBytes(folder + "1", "ALICE\r\n" + refusal);
    EXPECT_TRUE(waitFor([&] { return battleWindow().empty() && visibleWindowsOfTheProgram().size() == 1; }))
        << "the duel stayed open";

    // And the next invitation is accepted at once. The re-show tick, every four seconds after HIDE
    // with 4, brings the main window up below the battle window, never over it. Four seconds leave
    // a loaded machine time to see the main window gone in between.
    agree();
    const std::string opened = battleWindow();
    click(640, 202);
    run("xdotool key ctrl+a");
    run("xdotool type 4");
    click(585, 202);
    ASSERT_TRUE(waitFor([&] { return visibleWindowsOfTheProgram().size() == 1; })) << "HIDE hid nothing";
    const auto stackedAt = [&](const std::string& window) {
        const std::string stacking = run("xprop -root _NET_CLIENT_LIST_STACKING");
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(window));
        return stacking.find(hex);
    };
    EXPECT_TRUE(waitFor([&] {
        return visibleWindowsOfTheProgram().size() == 2 && stackedAt(mainWindow) < stackedAt(opened) &&
               stackedAt(opened) != std::string::npos;
    })) << run("xprop -root _NET_CLIENT_LIST_STACKING");
}

// A copy killed without signing out leaves its name listed, but no longer running: its owner
// signs in again under it, same slot, and gets what was sent meanwhile.
TEST_F(Desktop, AKilledCopysOwnerSignsInAgainAndGetsWhatWaited)
{
    startProgram();
    signIn("bob");
    xuma.kill(SIGKILL);
    writeBytes(folder + "0", "ALICE\r\nwhile you were away\r\n");
    startProgram();
    signIn("bob");
    EXPECT_EQ(readBytes(folder + "-1"), "BOB\r\n");
    EXPECT_TRUE(waitFor([&] { return readBytes(folder + "0").empty(); })) << "what waited was not taken";
}

// The end request comes while the sign-in waits for a directory that another copy holds: the
// program ends once the sign-in is through, and signs out what it claimed.
TEST_F(Desktop, AnEndRequestDuringABusySignInLeavesNoNameBehind)
{
    writeBytes(folder + "-1", "ALICE\r\n");
    startProgram();
    {
        HeldLock held(folder + "-1");
        type("bob");
        xuma.signal(SIGTERM);
        // Long enough for the sign-in to be queued behind the lock, well within its patience.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return (status = xuma.exited()) != -1; }));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(folder + "-1").find("BOB"), std::string::npos) << readBytes(folder + "-1");
}

// The user directory replaced under a running copy: saved by rename as an editor does, or deleted
// and made anew by a reset. The copy takes its byte again on the new file (within a poll or two)
// and keeps its line: others see it running, nobody else gets its name, and its mail reaches it.
TEST_F(Desktop, ACopyKeepsItsSlotWhenTheDirectoryIsReplaced)
{
    startProgram();
    signIn("alice");
    const std::string directory = folder + "-1";
    const auto aliceRuns = [&] {
        const std::vector<bool> alive = store::readListing(folder, store::Wait::retry()).alive;
        return !alive.empty() && alive[0];
    };
    ASSERT_TRUE(waitFor(aliceRuns));
    const struct {
        const char* what;
        std::function<void()> replace;
    } cases[] = {
        {"saved by rename",
         [&] {
             writeBytes(folder + "saved", "ALICE\r\n");
             std::filesystem::rename(folder + "saved", directory);
         }},
        {"deleted, and made anew by a reset",
         [&] {
             std::filesystem::remove(directory);
             store::resetDirectory(folder, store::Wait::retry());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.replace();
        EXPECT_TRUE(waitFor([&] { return readBytes(directory) == "ALICE\r\n" && aliceRuns(); }))
            << readBytes(directory);
        EXPECT_TRUE(store::signIn(folder, "alice", store::Wait::retry()).refused);
        store::appendRecord(folder, 0, "BOB", "still yours", store::Wait::retry());
        EXPECT_TRUE(waitFor([&] { return readBytes(folder + "0").empty(); })) << "her copy drains it";
    }
}

}  // namespace
}  // namespace xuma::testing
