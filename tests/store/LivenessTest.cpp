// Liveness: who holds a slot's byte, ghosts taken over by their owner, and a running instance
// that keeps, or loses, its own line after a reset elsewhere.
#include "ScopedHook.h"
#include "StoreTest.h"

#include "store/Liveness.h"
#include "store/Names.h"
#include "store/RequestCount.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <filesystem>
#include <system_error>
#include <functional>
#include <memory>

namespace xuma::store::test {
namespace {

using xuma::testing::ScopedHook;

class LivenessTest : public StoreTest {
protected:
    // Stands for instances that are running on these slots: their bytes are held.
    std::unique_ptr<ByteLocks> runningOn(std::initializer_list<int> slots)
    {
        auto locks = std::make_unique<ByteLocks>(path("-1"), true);
        for (int slot : slots)
            EXPECT_TRUE(locks->tryLock(livenessOffset(slot), true)) << slot;
        return locks;
    }
};

TEST_F(LivenessTest, TheListingTellsRunningNamesFromGhosts)
{
    put("-1", "ALICE\r\n\r\nBOB\r\nCAROL\r\n");
    const SignInResult dave = [&] {
        put("-1", "ALICE\r\n\r\nBOB\r\nCAROL\r\n");
        return signIn(folder_, "DAVE", Wait::none());
    }();
    ASSERT_EQ(dave.slot, 1);
    const auto carol = runningOn({3});
    for (int round = 0; round < 2; ++round) {  // a probe leaves every byte as it found it
        const Listing listing = readListing(folder_, Wait::none());
        EXPECT_EQ(listing.lines, (Lines{"ALICE", "DAVE", "BOB", "CAROL"}));
        EXPECT_EQ(listing.alive, (std::vector<bool>{false, true, false, true}));
    }
}

// The start-up rewrite tries every byte once its lock is let go: what it hands back says who
// runs without a listing of its own. A sign-in tries none but its own: its caller tries a few.
TEST_F(LivenessTest, TheStartUpTellsWhoRunsAsItReads)
{
    put("-1", "ALICE\r\n\r\nBOB\r\nCAROL\r\n");
    const auto carol = runningOn({3});
    Lines seen;
    EXPECT_EQ(rewriteDirectory(folder_, seen, Wait::none()), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(seen, (Lines{"ALICE", "", "BOB", "CAROL"}));
}

// On a share every try is a round trip: none is made while the directory's lock is held, or a
// thousand names kept every sign-in and sign-out waiting. Each open of the directory notes whether
// its lock could be had then: the last open is the one of the tries.
TEST_F(LivenessTest, NoNameIsTriedWhileTheDirectoryIsLocked)
{
    static std::string directoryPath;
    static std::vector<bool> lockFree;
    static bool inHook = false;
    directoryPath = path("-1");
    lockFree.clear();
    const ScopedHook notesTheLock(testHooks::beforeOpen, [](const std::string& opened) {
        if (inHook || opened != directoryPath)
            return;
        inHook = true;
        try {
            LockedFile(opened, LockedFile::Access::Modify, Wait::none()).close();
            lockFree.push_back(true);
        } catch (const StoreError&) {
            lockFree.push_back(false);
        }
        inHook = false;
    });
    const struct {
        const char* what;
        std::function<void()> read;
    } cases[] = {
        {"refresh", [this] { readListing(folder_, Wait::none()); }},
        {"start-up rewrite",
         [this] {
             Lines seen;
             rewriteDirectory(folder_, seen, Wait::none());
         }},
    };
    put("-1", "ALICE\r\n\r\nBOB\r\nCAROL\r\n");
    const auto carol = runningOn({3});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", "ALICE\r\n\r\nBOB\r\nCAROL\r\n");
        lockFree.clear();
        c.read();
        ASSERT_GE(lockFree.size(), 2u);
        EXPECT_TRUE(lockFree.back());
    }
}

TEST_F(LivenessTest, TheSignOutOrTheEndOfTheLeaseFreesTheByte)
{
    put("-1", "");
    {
        const SignInResult alice = signIn(folder_, "ALICE", Wait::none());
        EXPECT_TRUE(readListing(folder_, Wait::none()).alive.at(0));
    }
    EXPECT_FALSE(readListing(folder_, Wait::none()).alive.at(0));
}

// The owner of a ghost signs in again under its name, in any letter case: same slot, its line as
// first written, and whatever waited in its inbox still there for the first drain.
TEST_F(LivenessTest, AGhostsOwnerTakesItsSlotAndInboxBack)
{
    struct Case {
        const char* what;
        std::string directory;
        std::string name;
        int slot;
        std::string listedAs;
    };
    const Case cases[] = {
        {"same spelling", "ALICE\r\n\r\nBOB\r\n", "BOB", 2, "BOB"},
        {"other letter case", "ALICE\r\nBob\r\n", "BOB", 1, "Bob"},
        {"first of two equal lines", "BOB\r\nBOB\r\n", "BOB", 0, "BOB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", c.directory);
        const std::string inbox = std::to_string(c.slot);
        put(inbox, "CAROL\r\nyou there?\r\n");
        const SignInResult result = signIn(folder_, c.name, Wait::none());
        EXPECT_FALSE(result.refused);
        EXPECT_TRUE(result.tookOver);
        EXPECT_EQ(result.slot, c.slot);
        EXPECT_EQ(result.name, c.listedAs);
        EXPECT_EQ(contentOf("-1"), c.directory);
        EXPECT_EQ(contentOf(inbox), "CAROL\r\nyou there?\r\n");
        EXPECT_TRUE(readListing(folder_, Wait::none()).alive.at(static_cast<std::size_t>(c.slot)));
    }
}

TEST_F(LivenessTest, AGhostWithoutAnInboxGetsAnEmptyOne)
{
    put("-1", "ALICE\r\n");
    EXPECT_TRUE(signIn(folder_, "ALICE", Wait::none()).tookOver);
    ASSERT_TRUE(exists("0"));
    EXPECT_EQ(contentOf("0"), "");
}

// After a reset, instances still running hold the bytes of their old slots: a sign-in passes
// their lines by, blank or past the end.
TEST_F(LivenessTest, ASignInNeverClaimsALineWhoseByteIsHeld)
{
    struct Case {
        const char* what;
        std::string directory;
        std::initializer_list<int> running;
        int slot;
        std::string after;
    };
    const Case cases[] = {
        {"reset directory", "", {0, 1}, 2, "\r\n\r\nDAVE\r\n"},
        {"blank line held, next one free", "ALICE\r\n\r\n\r\n", {0, 1}, 2, "ALICE\r\n\r\nDAVE\r\n"},
        {"held bytes with gaps", "", {0, 2}, 1, "\r\nDAVE\r\n"},
        {"nothing held", "\r\n", {}, 0, "DAVE\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", c.directory);
        const auto others = runningOn(c.running);
        const SignInResult result = signIn(folder_, "DAVE", Wait::none());
        EXPECT_EQ(result.slot, c.slot);
        EXPECT_EQ(contentOf("-1"), c.after);
    }
}

TEST_F(LivenessTest, ARunningInstanceKeepsOrLosesItsLine)
{
    struct Case {
        const char* what;
        std::string directory;
        int slot;
        bool held;
        bool relisted;
        std::string after;
    };
    const Case cases[] = {
        {"own line", "ALICE\r\nBOB\r\n", 1, true, false, "ALICE\r\nBOB\r\n"},
        {"own line in other case", "ALICE\r\nBob\r\n", 1, true, false, "ALICE\r\nBob\r\n"},
        {"blanked", "ALICE\r\n\r\n", 1, true, true, "ALICE\r\nBOB\r\n"},
        {"reset", "", 2, true, true, "\r\n\r\nBOB\r\n"},
        {"blanked, name listed elsewhere", "BOB\r\n\r\n", 1, false, false, "BOB\r\n\r\n"},
        {"another name", "ALICE\r\nDAVE\r\n", 1, false, false, "ALICE\r\nDAVE\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", c.directory);
        const OwnSlotCheck check = keepOwnSlot(folder_, c.slot, "BOB", Wait::none());
        EXPECT_EQ(check.held, c.held);
        EXPECT_EQ(check.drainFirst, c.what == std::string("blanked, name listed elsewhere"));
        EXPECT_EQ(check.relisted, c.relisted);
        EXPECT_EQ(contentOf("-1"), c.after);
        EXPECT_EQ(check.directory, parseLines(c.after));
    }
}

// A user directory put in place of the one a copy holds its byte on (an editor saving by rename, a
// restore, a delete and a reset) has that byte free: the copy takes it again on the new file and
// keeps its line, unless someone running holds that byte or the line by now.
TEST_F(LivenessTest, ACopyTakesItsByteAgainOnAReplacedDirectory)
{
    struct Case {
        const char* what;
        std::string replacement;
        std::initializer_list<int> runningOnNewFile;
        bool held;
        bool drainFirst;
        std::string after;
    };
    const Case cases[] = {
        {"saved by rename, same text", "ALICE\r\nBOB\r\n", {}, true, false, "ALICE\r\nBOB\r\n"},
        {"deleted and made anew by a reset", "", {}, true, false, "\r\nBOB\r\n"},
        {"a newcomer holds the byte on the new file", "\r\nDAVE\r\n", {1}, false, false, "\r\nDAVE\r\n"},
        {"another name on the line", "ALICE\r\nMALLORY\r\n", {}, false, false, "ALICE\r\nMALLORY\r\n"},
        {"blank line, the name signed in elsewhere", "BOB\r\n\r\n", {}, false, true, "BOB\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", "ALICE\r\n");
        const SignInResult bob = signIn(folder_, "BOB", Wait::none());
        ASSERT_EQ(bob.slot, 1);
        EXPECT_TRUE(bob.lease->isOn(fileStamp(path("-1"))));

        put("new", c.replacement);
        std::error_code refused;
        std::filesystem::rename(path("new"), path("-1"), refused);
#ifdef _WIN32
        // Windows keeps the file a running copy holds its byte in from being renamed over.
        if (refused) {
            EXPECT_TRUE(bob.lease->isOn(fileStamp(path("-1"))));
            EXPECT_EQ(contentOf("-1"), "ALICE\r\nBOB\r\n");
            continue;
        }
#endif
        ASSERT_FALSE(refused) << refused.message();
        const auto others = runningOn(c.runningOnNewFile);
        EXPECT_FALSE(bob.lease->isOn(fileStamp(path("-1"))));
        const std::vector<bool> seen = readListing(folder_, Wait::none()).alive;
        EXPECT_EQ(seen.size() > 1 && seen[1], c.runningOnNewFile.size() != 0) << "a ghost, as others see it";

        const OwnSlotCheck check = retakeOwnSlot(folder_, 1, "BOB", Wait::none());
        EXPECT_EQ(check.held, c.held);
        EXPECT_EQ(check.drainFirst, c.drainFirst);
        EXPECT_EQ(check.lease != nullptr, c.held || c.drainFirst);
        EXPECT_EQ(contentOf("-1"), c.after);
        if (check.held) {
            EXPECT_TRUE(check.lease->isOn(fileStamp(path("-1"))));
            EXPECT_TRUE(readListing(folder_, Wait::none()).alive.at(1));
            EXPECT_TRUE(signIn(folder_, "bob", Wait::none()).refused);
        }
    }
}

// A listed name's byte is tried a few times some way apart before a running owner is told from
// another copy's brief try, and the directory's lock is let go between the tries: another sign-in
// goes through meanwhile instead of waiting behind them. The other sign-in is made at the
// directory's next open after a refused try.
TEST_F(LivenessTest, TheDirectoryIsFreeBetweenTheTriesOfAListedByte)
{
    static std::string directoryPath;
    static bool refusedBefore = false;
    static bool inHook = false;
    static int refusals = 0;
    static std::vector<std::string> between;  // what a sign-in between two tries got
    directoryPath = path("-1");
    const ScopedHook countsRefusals(testHooks::byteTryRefused, [](const std::string&) {
        ++refusals;
        refusedBefore = true;
    });
    const ScopedHook signsInBetween(testHooks::beforeOpen, [](const std::string& opened) {
        if (inHook || !refusedBefore || opened != directoryPath)
            return;
        inHook = true;
        refusedBefore = false;
        const std::string folder = directoryPath.substr(0, directoryPath.size() - 2);
        try {
            const SignInResult other = signIn(folder, "CAROL" + std::to_string(between.size()), Wait::none());
            between.push_back(other.name);
        } catch (const StoreError& e) {
            between.push_back(e.what());
        }
        inHook = false;
    });
    const struct {
        const char* what;
        std::function<bool()> refused;  // the try of BOB's byte, held by his running copy
    } cases[] = {
        {"a sign-in under a running name", [this] { return signIn(folder_, "bob", Wait::none()).refused; }},
        {"a copy whose byte another holds", [this] { return !retakeOwnSlot(folder_, 1, "BOB", Wait::none()).held; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        refusals = 0;
        refusedBefore = false;
        between.clear();
        put("-1", "ALICE\r\nBOB\r\n");
        const auto bob = runningOn({1});
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(refusals, 4);
        EXPECT_EQ(between, (std::vector<std::string>{"CAROL0", "CAROL1", "CAROL2"}));
        EXPECT_EQ(contentOf("-1"), "ALICE\r\nBOB\r\nCAROL0\r\nCAROL1\r\nCAROL2\r\n");
        refusedBefore = false;
    }
}

// A lease checks its byte on its own descriptor. Tried from any other, a byte it holds and a byte
// another copy took while the server had forgotten the lease's lock look the same: held. On its
// own descriptor the first is kept, a forgotten one is taken again, and the other's is refused.
TEST_F(LivenessTest, ALeaseTellsItsOwnByteFromAnotherCopys)
{
    struct Case {
        const char* what;
        bool restart;       // the server forgets the lease's lock
        bool anotherTakes;  // then another copy takes the byte
        bool held;          // what the lease finds
    };
    const Case cases[] = {
        {"nothing happened", false, false, true},
        {"the server forgot the lock", true, false, true},
        {"another copy took the byte after the restart", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", "ALICE\r\n");
        SignInResult alice = signIn(folder_, "ALICE", Wait::none());
        ASSERT_TRUE(alice.lease);
        if (c.restart)
            forgetEveryLease();
        std::unique_ptr<ByteLocks> intruder;
        if (c.anotherTakes)
            intruder = runningOn({0});
        EXPECT_EQ(readListing(folder_, Wait::none()).alive.at(0), c.anotherTakes || !c.restart)
            << "as any other descriptor sees it";

        EXPECT_EQ(alice.lease->stillHeld(Wait::none()), c.held);
        intruder.reset();
        // A lease that kept or took its byte again holds it for others to see; a refused one holds
        // nothing, the intruder gone.
        EXPECT_EQ(readListing(folder_, Wait::none()).alive.at(0), c.held);
    }
}

#ifndef _WIN32
// On a share each lock request is a round trip: a try of a listed name costs one, whether its
// copy runs or not, and leaves nothing to give back.
TEST_F(LivenessTest, ATryOfANameIsOneRequest)
{
    put("-1", "ALICE\r\nBOB\r\n\r\nCAROL\r\nDAVE\r\n");
    const auto running = runningOn({0, 3});
    const Lines lines{"ALICE", "BOB", "", "CAROL", "DAVE"};
    const auto lockRequests = [] {
        return requests::counts[requests::Lock].load() + requests::counts[requests::Unlock].load();
    };
    const std::uint64_t before = lockRequests();
    EXPECT_EQ(probeSlots(path("-1"), lines, {0, 1, 2, 3, 4}), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(lockRequests() - before, 4u) << "one per listed name, none for the blank line";
}
#endif

// Every instance tries listed names' bytes to see who runs, holding each for a moment. Such a try
// refuses neither a ghost's owner who signs in nor a running copy that takes its own byte back
// after the share's server forgot it: only a holder that keeps the byte does (see above).
TEST_F(LivenessTest, AnotherInstancesBriefTryRefusesNoOwner)
{
    static std::unique_ptr<ByteLocks> prober;
    static int refusals = 0;
    struct Hooked {
        Hooked()
        {
            testHooks::byteTryRefused = [](const std::string&) {
                ++refusals;
                prober.reset();
            };
        }
        ~Hooked()
        {
            testHooks::byteTryRefused = nullptr;
            prober.reset();
        }
    } hooked;
    const auto tryByteOf = [&](int slot) {
        prober = std::make_unique<ByteLocks>(path("-1"), false);
        EXPECT_TRUE(prober->tryLock(livenessOffset(slot), false));
    };
    struct Case {
        const char* what;
        std::function<bool()> takesItsSlot;
    };
    const Case cases[] = {
        {"a ghost's owner signs in",
         [&] {
             put("-1", "ALICE\r\nBOB\r\n");
             tryByteOf(1);
             const SignInResult bob = signIn(folder_, "BOB", Wait::none());
             return !bob.refused && bob.slot == 1;
         }},
        {"a running copy takes its byte back",
         [&] {
             put("-1", "ALICE\r\n");
             const SignInResult bob = signIn(folder_, "BOB", Wait::none());
             forgetEveryLease();
             tryByteOf(1);
             const OwnSlotCheck check = retakeOwnSlot(folder_, 1, "BOB", Wait::none());
             return check.held && readListing(folder_, Wait::none()).alive.at(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        refusals = 0;
        EXPECT_TRUE(c.takesItsSlot());
        EXPECT_EQ(refusals, 1) << "the brief try was not met";
    }
}

}  // namespace
}  // namespace xuma::store::test
