// An office on a network share: two real copies of the program, each started from its own
// workstation's mount of one shared folder (the program and its data folder on the share), each
// on a display and in a home of its own. Nothing tells one workstation of another's writes: what
// arrives comes by the program's own polls and refreshes.
#include "Child.h"
#include "ProgramImage.h"
#include "SimulatedShare.h"
#include "TempFolder.h"
#include "store/Inbox.h"
#include "store/Liveness.h"
#include "store/UserDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;

// What memory pressure does to a program: the pages of its own file that it has mapped are
// dropped, to be read again from the file when next needed. Whatever the program keeps locked
// stays. Empty when done, else why it could not be (a system without process_madvise, or a test
// without the right to it): the test then goes on without.
std::string dropProgramPages(pid_t pid)
{
#if defined(SYS_pidfd_open) && defined(SYS_process_madvise) && defined(MADV_PAGEOUT)
    const std::vector<MappedRange> ranges = programMappings(std::to_string(pid));
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (ranges.empty() || process < 0)
        return "the program's mappings cannot be reached";
    std::string why;
    for (const MappedRange& range : ranges) {
        iovec pages{reinterpret_cast<void*>(range.start), range.end - range.start};
        if (syscall(SYS_process_madvise, process, &pages, 1, MADV_PAGEOUT, 0) < 0)
            why = std::string("process_madvise: ") + std::strerror(errno);
    }
    close(process);
    return why;
#else
    (void)pid;
    return "no process_madvise on this system";
#endif
}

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
enum class Shown {
    Blank,
    Running,
    Ghost
};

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
constexpr int kFieldLeft = 137;  // the message field
constexpr int kFieldTop = 146;
constexpr int kFieldWidth = 185;
constexpr int kFieldHeight = 24;

// One workstation: its mount of the share, its display and home, and the program it runs.
struct Workstation {
    std::unique_ptr<SimulatedShare> share;
    TempFolder home;
    PrivateDisplay display;
    std::string mainWindow;
    std::vector<std::string> environment;  // added to the display's, set before the start
    Child xuma;                            // last, so that it ends before its display and its mount

    std::string run(const std::string& command) const { return display.run(command); }

    std::string windowName() const { return run("xdotool getwindowname " + mainWindow); }

    // For a failure's message: whether the program still runs, else how it ended, and its log.
    std::string howItRuns()
    {
        const int status = xuma.exited();
        return (status < 0 ? std::string("still running") : "ended with status " + std::to_string(status)) +
               "; its log:\n" + readBytes(home.path() + "xuma.log");
    }

    // How a row of a list of the main window is drawn now; its text sits in the row's middle.
    Shown row(int listLeft, int listTop, int index, int width) const
    {
        const auto client = display.placement(mainWindow);
        if (!client)
            return Shown::Blank;
        return classify(Screen(display.screenFile()), client->left + listLeft + 3,
                        client->top + listTop + 3 + index * kRowHeight, width, kRowHeight - 4);
    }
    Shown onlineRow(int slot) const { return row(kOnlineListLeft, kOnlineListTop, slot, 140); }
    Shown conversationRow(int index) const { return row(kConversationListLeft, kConversationListTop, index, 100); }

    // How far down the conversation view has text: the lowest line of the view with a dark
    // pixel, -1 when it shows nothing. A line that arrives moves it down.
    int viewTextBottom() const
    {
        const auto client = display.placement(mainWindow);
        if (!client)
            return -1;
        const Screen screen(display.screenFile());
        for (int y = kViewHeight - 3; y >= 3; --y) {
            for (int x = 3; x < kViewWidth - 20; ++x) {
                const auto colour = screen.at(client->left + kViewLeft + x, client->top + kViewTop + y);
                if (colour && dark(*colour))
                    return y;
            }
        }
        return -1;
    }

    // How many columns of the message field show text: the caret alone is one or two.
    int fieldTextColumns() const
    {
        const auto client = display.placement(mainWindow);
        if (!client)
            return 0;
        const Screen screen(display.screenFile());
        int columns = 0;
        for (int x = 3; x < kFieldWidth - 3; ++x) {
            for (int y = 4; y < kFieldHeight - 4; ++y) {
                const auto colour = screen.at(client->left + kFieldLeft + x, client->top + kFieldTop + y);
                if (colour && dark(*colour)) {
                    ++columns;
                    break;
                }
            }
        }
        return columns;
    }

    // The program's windows on the screen: the main window, and a box when one is open.
    int windowsShown() const { return static_cast<int>(display.windowsShown(xuma.pid()).size()); }

    // A double-click on the online list's row of a slot opens the conversation with that name,
    // the message field focused. The pointer then leaves the window: the screen file shows it,
    // and it must not be read as text.
    void openConversation(int slot) const
    {
        const int y = kOnlineListTop + kRowHeight / 2 + slot * kRowHeight;
        run("xdotool mousemove --window " + mainWindow + " 560 " + std::to_string(y) +
            " click --repeat 2 --delay 100 1 mousemove 0 0");
    }

    void type(const std::string& text) const { display.typeLine(text); }
};

class Office : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = SimulatedShare::unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
        if (const std::string missing = missingTool({"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"});
            !missing.empty())
            GTEST_SKIP() << missing;
        std::filesystem::copy_file(XUMA_BINARY, server.path() + "xuma");
        std::filesystem::create_directory(server.path() + "data");
        writeBytes(server.path() + "data/-1", "");
    }

    // A workstation mounts the share, each request a millisecond's round trip to the server, and
    // starts the program from it, then waits for its window.
    void start(Workstation& workstation)
    {
        workstation.share = std::make_unique<SimulatedShare>(
            server.path(), SimulatedShare::Options{.delay = 1ms, .attributeCache = attributeCache});
        ASSERT_TRUE(workstation.share->mounted()) << workstation.share->error();
        workstation.display.keepScreenInFile();
        ASSERT_TRUE(workstation.display.start(workstation.home.path()))
            << workstation.display.whyNotStarted(workstation.home.path());
        const std::string log = workstation.home.path() + "xuma.log";
        auto environment = workstation.display.environment(workstation.home.path());
        environment.insert(environment.end(), workstation.environment.begin(), workstation.environment.end());
        ASSERT_TRUE(workstation.xuma.start({workstation.share->path() + "xuma"}, environment, log));
        ASSERT_TRUE(waitFor([&] { return workstation.windowsShown() > 0; }, 60s)) << readBytes(log);
        workstation.mainWindow = workstation.display.windowsShown(workstation.xuma.pid()).front();
        workstation.run("xdotool mousemove 0 0");  // off the window, where it draws nothing read
    }

    static void signIn(Workstation& workstation, const std::string& name)
    {
        ASSERT_TRUE(workstation.display.signIn(workstation.mainWindow, name))
            << workstation.windowName() << readBytes(workstation.home.path() + "xuma.log");
    }

    // Both programs started, ALICE signed in on one workstation, BOB at the sign-in panel of the other.
    void startBothAliceSignedIn()
    {
        start(alice);
        ASSERT_FALSE(HasFatalFailure());
        start(bob);
        ASSERT_FALSE(HasFatalFailure());
        signIn(alice, "alice");
    }

    // ALICE signs in on one workstation, then BOB on the other.
    void signInBoth()
    {
        startBothAliceSignedIn();
        ASSERT_FALSE(HasFatalFailure());
        signIn(bob, "bob");
    }

    // ALICE in slot 0 on one workstation, BOB in slot 1 on the other, each seeing the other run.
    void bothSignedIn()
    {
        signInBoth();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(readBytes(server.path() + "data/-1"), "ALICE\r\nBOB\r\n");
        // No notice crosses the share: ALICE's copy hears of BOB at its next refresh.
        EXPECT_TRUE(waitFor([&] { return alice.onlineRow(1) == Shown::Running; })) << nameOf(alice.onlineRow(1));
        EXPECT_TRUE(waitFor([&] { return bob.onlineRow(0) == Shown::Running; })) << nameOf(bob.onlineRow(0));
    }

    // The workstations' client cache of file attributes, 0 for none: set before they start.
    std::chrono::milliseconds attributeCache{0};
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

// A client that caches attributes answers a stat from its cache for the cache's time (cifs one
// second, a Windows SMB client ten, NFS up to a minute); an open and a read reach the server. The
// idle copy's poll asks the server, so a line sent to it arrives within the poll, whatever the
// cache: the bound here is the poll and a busy machine's slack, well under the longest cache.
class CachingClients : public Office, public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(CachingClients, ALineToAnIdleCopyIsDeliveredWithinThePoll)
{
    attributeCache = GetParam();
    bothSignedIn();
    ASSERT_FALSE(HasFatalFailure());
    // Lines from a third workstation: each is in BOB's inbox once the append returns, and gone
    // from it once his copy has drained it. His copy idles in between.
    SimulatedShare sender(server.path(), SimulatedShare::Options{.delay = 1ms});
    ASSERT_TRUE(sender.mounted()) << sender.error();
    const auto bound = 1s /* the poll */ + 5s /* a busy machine's slack */;
    for (const char* line : {"hello bob", "are you there", "still there"}) {
        SCOPED_TRACE(line);
        store::appendRecord(sender.path() + "data/", 1, "ALICE", line, store::Wait::retry());
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitFor([&] { return readBytes(server.path() + "data/1").empty(); }, bound))
            << "BOB's copy never drained the line";
        std::fprintf(stderr, "attribute cache %lld ms: drained after %lld ms\n",
                     static_cast<long long>(GetParam().count()),
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                             .count()));
    }
}

INSTANTIATE_TEST_SUITE_P(, CachingClients, ::testing::Values(1000ms, 10000ms, 30000ms),
                         [](const auto& info) { return "Cache" + std::to_string(info.param.count()) + "ms"; });

// The user's own data place on a network mount too, as with a home folder on the server: the
// history's file there takes the rollback journal (WAL needs memory shared between the
// connections, which a network file system does not give), and keeps the lines that arrive.
TEST_F(Office, AHistoryOnANetworkMountKeepsItsLinesWithTheRollbackJournal)
{
    TempFolder homes;  // the server's folder of the users' homes
    const SimulatedShare homesMount(homes.path(), SimulatedShare::Options{.delay = 1ms});
    ASSERT_TRUE(homesMount.mounted()) << homesMount.error();
    alice.environment = {"XDG_DATA_HOME=" + homesMount.path() + "alice"};
    start(alice);
    ASSERT_FALSE(HasFatalFailure());
    signIn(alice, "alice");
    ASSERT_FALSE(HasFatalFailure());

    const std::string history = homes.path() + "alice/xuma/history.sqlite";
    const auto kept = [&](const std::string& line) { return readBytes(history).find(line) != std::string::npos; };
    for (const std::string line : {"kept on the server", "and the next one"}) {
        store::appendRecord(server.path() + "data/", 0, "BOB", line, store::Wait::retry());
        EXPECT_TRUE(waitFor([&] { return kept(line); })) << line << " is not in the history; " << alice.howItRuns();
    }
    // The file's header says which journal it has: 1 and 1 at bytes 18 and 19 for the rollback
    // journal, 2 and 2 for WAL.
    const std::string header = readBytes(history).substr(0, 20);
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header[18], 1);
    EXPECT_EQ(header[19], 1);
    EXPECT_FALSE(exists(history + "-wal"));
    EXPECT_EQ(alice.windowsShown(), 1) << "a box came up: " << alice.howItRuns();
    // The program ends before the mount its history is on.
    alice.xuma.signal(SIGTERM);
    EXPECT_TRUE(waitFor([&] { return alice.xuma.exited() == 0; })) << alice.howItRuns();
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

// A client that keeps attributes for a minute (NFS's longest) answers a look at the directory by
// name from its cache: ALICE's copy sees BOB's sign-in on another workstation at its next refresh
// all the same, since the refresh's look at the directory opens it, and an open asks the server.
TEST_F(Office, ASignInOnAnotherWorkstationIsShownWithinARefreshWhateverTheClientCaches)
{
    attributeCache = 60s;
    startBothAliceSignedIn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return alice.onlineRow(0) == Shown::Running; })) << nameOf(alice.onlineRow(0));
    // Not a wait for something to happen: two refreshes pass, so that ALICE's client holds the
    // directory's attributes in its cache, as it does most of an idle day, when BOB signs in.
    std::this_thread::sleep_for(2 * 6s + 1s);
    signIn(bob, "bob");
    ASSERT_EQ(readBytes(server.path() + "data/-1"), "ALICE\r\nBOB\r\n");
    EXPECT_TRUE(waitFor([&] { return alice.onlineRow(1) == Shown::Running; }, 6s + 6s)) << nameOf(alice.onlineRow(1));
}

// Whether BOB's liveness byte (slot 1) is held, as a copy on ALICE's workstation tries it.
bool bobRunsAsSeenFrom(const Workstation& other)
{
    return store::probeSlots(other.share->path() + "data/-1", {"ALICE", "BOB"}, {1}).at(0);
}

// The server behind BOB's mount restarts and forgets every lock taken through it, his liveness
// byte among them. His copy finds its byte free at its next refresh and takes it again: ALICE's
// copy shows him as a ghost for a refresh at most, and nobody can sign in under his name.
TEST_F(Office, ACopyTakesItsByteAgainAfterTheServerRestarts)
{
    bothSignedIn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(bobRunsAsSeenFrom(alice));
    ASSERT_GT(bob.share->restart(), 0) << "the server forgot no lock";
    std::fprintf(stderr, "right after the restart BOB's byte is %s\n", bobRunsAsSeenFrom(alice) ? "held" : "free");

    const auto refresh = 6s;
    const auto slack = 4s;
    const auto restarted = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> ghostSince;
    auto longestGhost = std::chrono::steady_clock::duration::zero();
    std::optional<std::chrono::steady_clock::duration> heldAgainAfter;
    // Watched until his byte is held again and ALICE's list shows him running, and for two
    // refreshes more: a ghost that comes back later would show then.
    const auto watched = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!heldAgainAfter && bobRunsAsSeenFrom(alice))
            heldAgainAfter = now - restarted;
        if (alice.onlineRow(1) == Shown::Ghost) {
            ghostSince = ghostSince.value_or(now);
            longestGhost = std::max(longestGhost, now - *ghostSince);
        } else {
            ghostSince.reset();
        }
        return heldAgainAfter && !ghostSince && now - restarted > *heldAgainAfter + 2 * refresh;
    };
    EXPECT_TRUE(waitFor(watched, 60s));
    ASSERT_TRUE(heldAgainAfter) << "BOB's copy never took its byte again";
    EXPECT_LE(*heldAgainAfter, refresh + slack)
        << "ms: " << std::chrono::duration_cast<std::chrono::milliseconds>(*heldAgainAfter).count();
    EXPECT_LE(longestGhost, refresh + slack)
        << "ms: " << std::chrono::duration_cast<std::chrono::milliseconds>(longestGhost).count();
    std::fprintf(stderr, "byte held again after %lld ms, shown as a ghost for %lld ms at most\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(*heldAgainAfter).count()),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longestGhost).count()));

    // A third workstation signs in under his name: refused, his slot and line kept.
    SimulatedShare carol(server.path(), SimulatedShare::Options{.delay = 1ms});
    ASSERT_TRUE(carol.mounted()) << carol.error();
    const store::SignInResult third = store::signIn(carol.path() + "data/", "bob", store::Wait::retry());
    EXPECT_TRUE(third.refused) << "signed in at slot " << third.slot;
    EXPECT_EQ(readBytes(server.path() + "data/-1"), "ALICE\r\nBOB\r\n");
    EXPECT_EQ(bob.windowName(), "BOB\n") << "BOB's copy lost its slot";
}

// The server behind ALICE's mount restarts and forgets her liveness lock; on the other workstation
// someone at the sign-in panel enters her name before her copy has taken its byte back. One copy
// keeps the name, the other is back at the sign-in panel (refused, or told it is no longer signed
// in), and stays so; lines sent to ALICE from a third workstation are all taken, by that one copy.
TEST_F(Office, AfterAServerRestartANameStaysWithOneCopy)
{
    startBothAliceSignedIn();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(alice.share->restart(), 0) << "the server forgot no lock";
    bob.type("alice");

    const auto alices = [&] {
        return (alice.windowName() == "ALICE\n" ? 1 : 0) + (bob.windowName() == "ALICE\n" ? 1 : 0);
    };
    const auto refresh = 6s;
    const auto slack = 4s;
    // BOB's workstation signs in under the name, or is refused with a box.
    ASSERT_TRUE(waitFor([&] { return bob.windowName() == "ALICE\n" || bob.windowsShown() > 1; }, slack))
        << bob.howItRuns();
    // At the first copy's next refresh at the latest, one of them has let the name go.
    EXPECT_TRUE(waitFor([&] { return alices() == 1; }, refresh + slack)) << "ALICE is signed in on both workstations";
    // Two refreshes more: the name never goes back to both.
    EXPECT_FALSE(waitFor([&] { return alices() != 1; }, 2 * refresh)) << alices() << " copies titled ALICE";
    EXPECT_EQ(readBytes(server.path() + "data/-1"), "ALICE\r\n");

    SimulatedShare carol(server.path(), SimulatedShare::Options{.delay = 1ms});
    ASSERT_TRUE(carol.mounted()) << carol.error();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(store::sendRecord(carol.path() + "data/", "alice", "CAROL", "line " + std::to_string(i),
                                    store::Wait::retry()),
                  0);
    EXPECT_TRUE(waitFor([&] { return readBytes(server.path() + "data/0").empty(); }, 1s + slack))
        << "nobody took ALICE's lines";
}

// The share behind ALICE's mount stops answering for eight seconds: every request fails, or
// hangs. Her window keeps answering and shows no box for it; what she types meanwhile stays in
// the field, and once the share answers again it is sent once, and BOB's line reaches her. Her
// program runs from that share: the system drops its pages meanwhile, as under memory pressure,
// and it goes on all the same.
// Her line goes to CAROL, listed but not running, whose inbox nobody empties: it can be counted.
class Outage : public Office, public ::testing::WithParamInterface<SimulatedShare::Outage> {};

TEST_P(Outage, TheWindowAnswersAndNothingIsLostOrSentTwice)
{
    writeBytes(server.path() + "data/-1", "\r\n\r\nCAROL\r\n");
    writeBytes(server.path() + "data/2", "");
    signInBoth();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return alice.onlineRow(2) == Shown::Ghost; })) << nameOf(alice.onlineRow(2));
    ASSERT_TRUE(waitFor([&] { return bob.onlineRow(0) == Shown::Running; })) << nameOf(bob.onlineRow(0));
    alice.openConversation(2);
    bob.openConversation(0);
    ASSERT_TRUE(waitFor([&] { return alice.fieldTextColumns() < 3; }));

    const auto outage = 8s;
    ASSERT_TRUE(alice.share->outage(GetParam(), outage));
    const auto began = std::chrono::steady_clock::now();
    if (const std::string why = dropProgramPages(alice.xuma.pid()); !why.empty())
        std::fprintf(stderr, "ALICE's program keeps its pages: %s\n", why.c_str());
    alice.run("xdotool type --delay 30 'kept line'");
    EXPECT_TRUE(waitFor([&] { return alice.fieldTextColumns() > 20; }, 4s)) << "the typing did not show";
    EXPECT_LT(std::chrono::steady_clock::now() - began, outage) << "the window stood still with the share";
    // Through the outage and two polls after it, no box opens.
    int mostWindows = 0;
    waitFor(
        [&] {
            mostWindows = std::max(mostWindows, alice.windowsShown());
            return std::chrono::steady_clock::now() - began > outage + 2s;
        },
        60s);
    EXPECT_EQ(mostWindows, 1) << "a box opened for the outage, or the window went: " << alice.howItRuns();
    EXPECT_GT(alice.fieldTextColumns(), 20) << "the typed text is gone";

    alice.run("xdotool key Return");
    EXPECT_TRUE(waitFor([&] { return readBytes(server.path() + "data/2").find("kept line") != std::string::npos; }))
        << "the line typed in the outage was not sent";
    bob.type("after the outage");
    EXPECT_TRUE(waitFor([&] { return alice.conversationRow(1) == Shown::Running; }))
        << "BOB's line never reached ALICE's window";
    const std::string carols = readBytes(server.path() + "data/2");
    EXPECT_EQ(carols.find("kept line"), carols.rfind("kept line")) << "sent twice: " << carols;
    EXPECT_EQ(alice.windowsShown(), 1) << "a box opened after the outage";
}

INSTANTIATE_TEST_SUITE_P(Share, Outage, ::testing::Values(SimulatedShare::Outage::Eio, SimulatedShare::Outage::Hang),
                         [](const auto& info) { return info.param == SimulatedShare::Outage::Eio ? "Eio" : "Hang"; });

// Measured by hand, not in ./test (figures, not checks):
//   xuma_share_e2e_tests --gtest_also_run_disabled_tests --gtest_filter='*AThousandNames*'
// An office of a thousand listed names, all but two of them ghosts, on the share at a
// millisecond per request: how long ALICE's sign-in takes from Enter to her name in the file,
// what her idle copy asks of the server per second, and how soon a line from BOB's workstation
// leaves her inbox for her window.
TEST_F(Office, DISABLED_MeasuredAmongAThousandNames)
{
    std::string directory = "\r\n\r\n";
    for (int i = 2; i < 1000; ++i)
        directory += "USER" + std::to_string(i) + "\r\n";
    writeBytes(server.path() + "data/-1", directory);
    for (int i = 2; i < 1000; ++i)
        writeBytes(server.path() + "data/" + std::to_string(i), "");
    start(alice);
    ASSERT_FALSE(HasFatalFailure());
    start(bob);
    ASSERT_FALSE(HasFatalFailure());
    // The sign-in is typed as soon as the window shows: the start-up tries only the names that
    // matter, and the sign-in goes before the timers' work still queued.
    const auto settled = [](const Workstation& w) {
        w.share->reset();
        std::this_thread::sleep_for(1s);
        return w.share->counters()["setlk"] < 50;
    };

    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    ASSERT_TRUE(waitFor([&] { return alice.run("xdotool getactivewindow") == alice.mainWindow + "\n"; }));
    alice.run("xdotool type --delay 30 alice");
    const auto enter = Clock::now();
    alice.run("xdotool key Return");
    while (readBytes(server.path() + "data/-1").rfind("ALICE\r\n", 0) != 0 && Clock::now() - enter < 60s)
        std::this_thread::sleep_for(1ms);
    const double signInMs = ms(Clock::now() - enter);
    ASSERT_TRUE(waitFor([&] { return alice.windowName() == "ALICE\n"; }));
    ASSERT_TRUE(waitFor([&] { return settled(bob); }, 120s));
    signIn(bob, "bob");
    ASSERT_FALSE(HasFatalFailure());

    alice.share->reset();
    std::this_thread::sleep_for(30s);
    const double idlePerSecond = static_cast<double>(alice.share->counters()["total"]) / 30;
    std::string idleKinds;
    for (const auto& [kind, n] : alice.share->counters())
        idleKinds += " " + kind + " " + std::to_string(n);

    // Each line from BOB at a random phase of ALICE's poll; delivered when her inbox was written
    // and is empty again.
    bob.openConversation(0);
    std::vector<double> deliveries;
    std::minstd_rand random(7);
    for (int round = 0; round < 12; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 1000));
        bob.run("xdotool type --delay 30 'line " + std::to_string(round) + "'");
        const auto sent = Clock::now();
        bob.run("xdotool key Return");
        bool arrived = false;
        while (Clock::now() - sent < 20s) {
            const bool waiting = !readBytes(server.path() + "data/0").empty();
            if (arrived && !waiting)
                break;
            arrived = arrived || waiting;
            std::this_thread::sleep_for(1ms);
        }
        if (arrived)
            deliveries.push_back(ms(Clock::now() - sent));
    }
    ASSERT_FALSE(deliveries.empty());
    std::sort(deliveries.begin(), deliveries.end());
    std::fprintf(stderr,
                 "1000 names, 1 ms per request: sign-in %.0f ms; idle copy %.1f requests/s (30 s:%s); "
                 "delivery over %zu lines: median %.0f ms, worst %.0f ms\n",
                 signInMs, idlePerSecond, idleKinds.c_str(), deliveries.size(), deliveries[deliveries.size() / 2],
                 deliveries.back());
}

}  // namespace
}  // namespace xuma::testing
