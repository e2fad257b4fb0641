// Instances die or hang in the middle of their work: killed between read and write, killed at
// random moments while sending, frozen while holding a lock. None of it may cost a record or
// leave a lock behind, and nobody waits on a frozen instance for longer than its patience.
#include "Processes.h"

#include "../store/StoreTest.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/Names.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace xuma::store::test {
namespace {

using namespace std::chrono_literals;
using Kind = StoreError::Kind;
using Step = std::function<void(const std::string& folder)>;

class KilledTest : public StoreTest {};

TEST_F(KilledTest, BetweenReadAndWriteLeavesTheFileAsItWasAndTheLockFree)
{
    struct Case {
        const char* what;
        const char* file;
        std::string before;
        Step killed;  // dies after its read
        Step next;    // runs with no patience at all: the dead instance must hold nothing
        std::string after;
    };
    // BOB's record or name shows up in no result unless it was there before, since each killed
    // step dies ahead of its write. In the sign-in case the blank second line is therefore still
    // free and CAROL gets it. Behind a NUL, CAROL's record takes the place of the NUL and the
    // junk. The start-up case begins with bare LF breaks and none at the end; CAROL's sign-in
    // leaves CRLF after all three names.
    const Case cases[] = {
        {"sender", "0", "ALICE\r\nhi\r\n",
         [](const std::string& f) { appendRecord(f, 0, "BOB", "never written", Wait::none()); },
         [](const std::string& f) { appendRecord(f, 0, "CAROL", "yo", Wait::none()); },
         "ALICE\r\nhi\r\nCAROL\r\nyo\r\n"},
        {"sender behind a NUL", "0", bytes("ALICE\r\nhi\r\n\0junk"),
         [](const std::string& f) { appendRecord(f, 0, "BOB", "never written", Wait::none()); },
         [](const std::string& f) { appendRecord(f, 0, "CAROL", "yo", Wait::none()); },
         "ALICE\r\nhi\r\nCAROL\r\nyo\r\n"},
        {"owner draining", "0", "ALICE\r\nhi\r\n", [](const std::string& f) { drainInbox(f, 0, Wait::none()); },
         [](const std::string& f) { appendRecord(f, 0, "CAROL", "yo", Wait::none()); },
         "ALICE\r\nhi\r\nCAROL\r\nyo\r\n"},
        {"sign-in", "-1", "ALICE\r\n\r\n", [](const std::string& f) { signIn(f, "BOB", Wait::none()); },
         [](const std::string& f) { signIn(f, "CAROL", Wait::none()); }, "ALICE\r\nCAROL\r\n"},
        {"sign-out", "-1", "ALICE\r\nBOB\r\n", [](const std::string& f) { signOut(f, 1, "BOB", Wait::none()); },
         [](const std::string& f) { signOut(f, 0, "ALICE", Wait::none()); }, "\r\nBOB\r\n"},
        {"start-up rewrite", "-1", "ALICE\nBOB",
         [](const std::string& f) {
             Lines seen;
             rewriteDirectory(f, seen, Wait::none());
         },
         [](const std::string& f) { signIn(f, "CAROL", Wait::none()); }, "ALICE\r\nBOB\r\nCAROL\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file, c.before);
        const pid_t child = startChild([&] {
            // Set in the child alone: after the fork each process has its own copy of the hook, so
            // the calls this process makes later run to their end.
            testHooks::betweenReadAndWrite = [](const std::string&) { ::raise(SIGKILL); };
            c.killed(folder_);
        });
        const int status = waitFor(child);
        // A child that misses the hook exits normally, and the checks below would then describe a
        // finished operation instead of a killed one.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the hook was not reached";
        EXPECT_EQ(contentOf(c.file), c.before);
        EXPECT_NO_THROW(c.next(folder_));
        EXPECT_EQ(contentOf(c.file), c.after);
    }
}

TEST_F(KilledTest, BetweenWritingAShorterTextAndCuttingTheFileShowsOnlyTheNewText)
{
    struct Case {
        const char* what;
        std::string before;
        Step killed;  // dies once the new text is written, before the file is cut to its length
        Lines seen;   // what every reader sees afterwards
    };
    // Signing ALEXANDRA out leaves a text of 7 bytes where 16 stood, so until the cut the end of
    // her name and the old BOB line still follow it in the file. In the second case EVE stands
    // behind the NUL and must not come back as a name.
    const Case cases[] = {
        {"sign-out of a long name",
         "ALEXANDRA\r\nBOB\r\n",
         [](const std::string& f) { signOut(f, 0, "ALEXANDRA", Wait::none()); },
         {"", "BOB"}},
        {"start-up rewrite dropping what lies behind a NUL",
         bytes("ALICE\r\nBOB\0garbage\r\nEVE\r\n"),
         [](const std::string& f) {
             Lines seen;
             rewriteDirectory(f, seen, Wait::none());
         },
         {"ALICE", "BOB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", c.before);
        const pid_t child = startChild([&] {
            testHooks::betweenWriteAndCut = [](const std::string&) { ::raise(SIGKILL); };
            c.killed(folder_);
        });
        const int status = waitFor(child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the hook was not reached";
        // The tail of the old text must not read as more names.
        EXPECT_EQ(readDirectory(folder_, Wait::none()), c.seen);
        // The sign-in has to count slots from the new text alone: the blank first line gives CAROL
        // slot 0, while ALICE and BOB fill slots 0 and 1 and push her to slot 2. A leftover line
        // read as a name would change the second number.
        EXPECT_EQ(signIn(folder_, "CAROL", Wait::none()).slot, c.seen.front().empty() ? 0 : 2);
        EXPECT_EQ(findName(readDirectory(folder_, Wait::none()), "BOB"), 1);
    }
}

TEST_F(KilledTest, AtRandomMomentsWhileSendingLeavesOnlyWholeRecords)
{
    put("0", "");
    // Kills land anywhere: before the first append, in the lock wait, in the middle of a write.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A sender name of its own for each round exposes a record that an earlier round left
        // behind.
        const std::string sender = "K" + std::to_string(round);
        const pid_t child = startChild([&] {
            for (int seq = 0;; ++seq)
                appendRecord(folder_, 0, sender, std::to_string(seq), Wait::retry());
        });
        // The delay grows from 300 microseconds in round 0 to 5050 in round 19, so that later
        // rounds tend to be killed after more appends.
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 250 * round));
        ::kill(child, SIGKILL);
        // kill() only sends the signal. Once the child is reaped its locks are gone, which the
        // drain below relies on because it does not wait.
        waitFor(child);

        const auto records = drainRecords(folder_, 0, Wait::none());
        // The child numbers its payloads from 0, so a record that is lost in between, doubled or
        // out of order no longer matches its index. An empty list passes too, as the kill may come
        // before the first append.
        for (std::size_t seq = 0; seq < records.size(); ++seq) {
            EXPECT_EQ(records[seq].sender, sender);
            EXPECT_EQ(records[seq].payload, std::to_string(seq));
        }
        EXPECT_EQ(contentOf("0"), "");
    }
}

TEST_F(KilledTest, WhileWritingLargeRecordsNeverDeliversACutRecordOrShiftsTheNextOnes)
{
    // A payload as long as the message field allows takes several pages, so a kill can land in
    // the middle of the write and leave a record cut anywhere, even inside its sender line.
    constexpr std::size_t kPayload = 30'000;
    // Each payload is one letter repeated, 'a' for 0, 'z' for 25 and 'a' again for 26, so a text
    // pieced together from two neighbouring records matches neither.
    const auto payloadOf = [](int seq) { return std::string(kPayload, static_cast<char>('a' + seq % 26)); };
    put("0", "");
    // The fixed seed gives the same series of delays in every run, though where a kill lands still
    // depends on scheduling.
    std::minstd_rand random(20261216);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::string sender = "K" + std::to_string(round);
        const pid_t child = startChild([&] {
            for (int seq = 0;; ++seq)
                appendRecord(folder_, 0, sender, payloadOf(seq), Wait::retry());
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        ::kill(child, SIGKILL);
        waitFor(child);
        // This append meets whatever the dead sender left at the end of the file. If half a record
        // stayed there, its lines would pair up with these and NEXT would not come out whole as
        // the last record.
        appendRecord(folder_, 0, "NEXT", "after the kill", Wait::none());

        const auto records = drainRecords(folder_, 0, Wait::none());
        ASSERT_FALSE(records.empty());
        // Stops before the last record, which is NEXT's. When the kill came before the first whole
        // record, NEXT is alone and the loop does not run.
        for (std::size_t seq = 0; seq + 1 < records.size(); ++seq) {
            EXPECT_EQ(records[seq].sender, sender);
            EXPECT_EQ(records[seq].payload, payloadOf(static_cast<int>(seq)));
        }
        EXPECT_EQ(records.back().sender, "NEXT");
        EXPECT_EQ(records.back().payload, "after the kill");
    }
}

// Starts with ALICE in slot 0, slot 1 free, and one record from BOB waiting in inbox 0.
class FrozenTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        put("-1", "ALICE\r\n\r\n");
        put("0", "BOB\r\nyo\r\n");
    }
};

TEST_F(FrozenTest, OthersGiveUpBusyAfterTheirPatienceAndTheHolderFinishesLater)
{
    struct Blocked {
        const char* what;
        std::function<void(const std::string&, Wait)> run;
        // Selects the wording expected in the error: Open for "Cannot open file", Create for
        // "Cannot create file".
        Kind kind;
    };
    struct Case {
        const char* what;
        const char* file;
        Step holder;
        std::vector<Blocked> blocked;
        std::string after;  // once the holder is thawed and one blocked call has gone through
    };
    const Blocked append{"append", [](const std::string& f, Wait w) { appendRecord(f, 0, "CAROL", "hi", w); },
                         Kind::Open};
    const Blocked drain{"drain", [](const std::string& f, Wait w) { drainInbox(f, 0, w); }, Kind::Open};
    const Blocked signInCarol{"sign-in", [](const std::string& f, Wait w) { signIn(f, "CAROL", w); }, Kind::Open};
    const Blocked read{"read", [](const std::string& f, Wait w) { readDirectory(f, w); }, Kind::Open};
    const Blocked reset{"reset", [](const std::string& f, Wait w) { resetDirectory(f, w); }, Kind::Create};
    // The first entry of each blocked list is the one run again after the thaw, so its effect is
    // part of the expected text and the order matters: a drain in first place would empty the
    // inbox. In the sign-in case DAVE finishes first and takes the blank slot 1, which leaves slot
    // 2 for CAROL.
    const Case cases[] = {
        {"frozen sender",
         "0",
         [](const std::string& f) { appendRecord(f, 0, "DAVE", "late", Wait::none()); },
         {append, drain},
         "BOB\r\nyo\r\nDAVE\r\nlate\r\nCAROL\r\nhi\r\n"},
        {"frozen owner",
         "0",
         [](const std::string& f) { drainInbox(f, 0, Wait::none()); },
         {append, drain},
         "CAROL\r\nhi\r\n"},
        {"frozen sign-in",
         "-1",
         [](const std::string& f) { signIn(f, "DAVE", Wait::none()); },
         {signInCarol, read, reset},
         "ALICE\r\nDAVE\r\nCAROL\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes these files, so they are put back before the next holder reads them.
        put("-1", "ALICE\r\n\r\n");
        put("0", "BOB\r\nyo\r\n");
        FrozenHolder holder([&] { c.holder(folder_); });
        ASSERT_TRUE(holder.frozen());
        for (const auto& blocked : c.blocked) {
            SCOPED_TRACE(blocked.what);
            for (const Wait wait : {Wait::none(), Wait{300ms}}) {
                const auto start = std::chrono::steady_clock::now();
                const StoreError error = storeErrorOf([&] { blocked.run(folder_, wait); });
                // Checks only the lower bound, so a slow machine does not fail the test; a call
                // must not give up before its patience is spent.
                EXPECT_GE(std::chrono::steady_clock::now() - start, wait.patience);
                EXPECT_TRUE(error.busy());
                EXPECT_EQ(error.what(),
                          std::string(blocked.kind == Kind::Open ? "Cannot open file " : "Cannot create file ") +
                              path(c.file));
            }
        }
        ASSERT_TRUE(holder.thaw());
        // thaw() has waited for the holder to exit, so the lock is free and no patience is needed.
        EXPECT_NO_THROW(c.blocked.front().run(folder_, Wait::none()));
        EXPECT_EQ(contentOf(c.file), c.after);
    }
}

TEST_F(FrozenTest, WhatAUserStartsWaitsTheFullRetryTimeThenReportsBusy)
{
    FrozenHolder holder([&] { appendRecord(folder_, 0, "DAVE", "late", Wait::none()); });
    ASSERT_TRUE(holder.frozen());
    const auto start = std::chrono::steady_clock::now();
    const StoreError error = storeErrorOf([&] { appendRecord(folder_, 0, "CAROL", "hi", Wait::retry()); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, Wait::retry().patience);
    EXPECT_TRUE(error.busy());
    EXPECT_EQ(error.what(), "Cannot open file " + path("0"));
    ASSERT_TRUE(holder.thaw());
    // DAVE's record is complete and CAROL's is absent: a call that reported busy has written
    // nothing, not even later.
    EXPECT_EQ(contentOf("0"), "BOB\r\nyo\r\nDAVE\r\nlate\r\n");
}

}  // namespace
}  // namespace xuma::store::test

namespace xuma::store::test {
namespace {

// A copy killed with SIGKILL never signs out: its name stays listed, but the system lets go of
// its liveness byte, so the others see a ghost at their next look and its owner gets the slot,
// and what waited in its inbox, back.
TEST_F(KilledTest, AKilledCopysNameIsAGhostItsOwnerTakesBack)
{
    put("-1", "ALICE\r\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t bob = startChild([&] {
        // Stays in scope while the child pauses, so the lease in it keeps BOB's liveness byte held
        // until the kill.
        const SignInResult held = signIn(folder_, "BOB", Wait::retry());
        const char done = held.slot == 1 ? 1 : 0;
        while (::write(ready[1], &done, 1) < 0) {
        }
        for (;;)
            ::pause();
    });
    ::close(ready[1]);
    char signedIn = 0;
    // With this process's write end closed, a child that dies early gives end of file here instead
    // of an endless wait.
    ASSERT_EQ(::read(ready[0], &signedIn, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(signedIn, 1);
    // ALICE's line was put there by hand and no process holds her byte, so only BOB counts as
    // alive.
    EXPECT_EQ(readListing(folder_, Wait::none()).alive, (std::vector<bool>{false, true}));
    EXPECT_TRUE(signIn(folder_, "BOB", Wait::none()).refused);

    ::kill(bob, SIGKILL);
    waitFor(bob);
    // The record goes to slot 1 while its owner is dead; the drain at the end shows that the
    // take-over did not clear the inbox.
    appendRecord(folder_, 1, "ALICE", "still there?", Wait::none());
    EXPECT_EQ(readListing(folder_, Wait::none()).alive, (std::vector<bool>{false, false}));
    const SignInResult again = signIn(folder_, "BOB", Wait::none());
    EXPECT_TRUE(again.tookOver);
    EXPECT_EQ(again.slot, 1);
    EXPECT_EQ(contentOf("-1"), "ALICE\r\nBOB\r\n");
    EXPECT_EQ(drainInbox(folder_, 1, Wait::none()), (Lines{"ALICE", "still there?"}));
}

}  // namespace
}  // namespace xuma::store::test
