// Who an instance is on the share, without a window: sign-in over ghosts and running names, a
// reset pressed elsewhere, a slot taken by a writer that knows no liveness, and a close while
// the sign-in still waits for the share.
#include "Limits.h"
#include "NumberedLines.h"
#include "RecordingDialogs.h"
#include "ScopedHook.h"
#include "ShareThread.h"
#include "TempFolder.h"
#include "Session.h"
#include "SignalCounter.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/Limits.h"
#include "store/Liveness.h"
#include "store/RequestCount.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <system_error>
#include <memory>
#include <optional>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace xuma::testing {
namespace {

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : folder(temp.path() + "data/")
    {
        std::filesystem::create_directory(folder);
        writeBytes(folder + "-1", "");
    }

    struct Copy {
        RecordingDialogs dialogs;
        std::unique_ptr<ShareRunner> share;
        std::unique_ptr<Session> session;
        std::vector<store::MailRecord> received;
        int lost = 0;
        int refused = 0;
    };

    std::unique_ptr<Copy> start(std::unique_ptr<ShareRunner> share = std::make_unique<ImmediateRunner>(),
                                std::vector<std::string> namesThatMatter = {})
    {
        auto copy = std::make_unique<Copy>();
        copy->share = std::move(share);
        copy->session = std::make_unique<Session>(
            folder, *copy->share, nullptr, ErrorSink{&copy->dialogs, nullptr, [] { return QStringLiteral("xuma"); }});
        Copy* c = copy.get();
        c->session->setDrainSink([c](DrainedInbox& drained) {
            for (ReceivedLine& arrival : drained.first)
                c->received.push_back(std::move(arrival.record));
            for (bool more = drained.more; more;) {
                Slice slice = c->session->sliceMaker()();
                for (ReceivedLine& arrival : slice.arrivals)
                    c->received.push_back(std::move(arrival.record));
                more = !slice.last;
            }
        });
        QObject::connect(c->session.get(), &Session::slotLost, [c] { ++c->lost; });
        QObject::connect(c->session.get(), &Session::drainWanted, [c] { c->session->drainByTimer(true); });
        QObject::connect(c->session.get(), &Session::signInRefused, [c] { ++c->refused; });
        c->session->setPriorityNames(std::move(namesThatMatter));
        c->session->start();
        return copy;
    }

    std::unique_ptr<Copy> signedIn(const std::string& name)
    {
        auto copy = start();
        copy->session->signIn(name);
        EXPECT_TRUE(copy->session->signedIn()) << name;
        return copy;
    }

    // A refresh or a drain finds the slot lost: the copy is signed out, and a drain after that
    // takes nothing.
    static void findsItsSlotLost(Copy& copy, bool byRefresh)
    {
        if (byRefresh)
            copy.session->refreshByTimer(false);
        else
            copy.session->drainByTimer(false);
        EXPECT_EQ(copy.lost, 1);
        EXPECT_FALSE(copy.session->signedIn());
        copy.session->drainByTimer(false);
    }

    std::string directory() const { return readBytes(folder + "-1"); }
    std::string inbox(int slot) const { return readBytes(folder + std::to_string(slot)); }

    TempFolder temp;
    std::string folder;
};

TEST_F(SessionTest, AGhostsOwnerGetsItsSlotBackWithWhatWaited)
{
    writeBytes(folder + "-1", "ALICE\r\nBob\r\n");
    writeBytes(folder + "1", "CAROL\r\nare you back?\r\n");
    auto bob = start();
    EXPECT_TRUE(bob->session->isRunning(1)) << "not tried by the start-up: shown as listed until tried";

    bob->session->signIn("BOB");
    EXPECT_EQ(bob->session->slot(), 1);
    EXPECT_EQ(bob->session->name(), "Bob") << "the name as the line holds it";
    EXPECT_TRUE(bob->session->isRunning(1));
    EXPECT_FALSE(bob->session->isListedAndRunning("alice")) << "a ghost, as the sign-in read";
    EXPECT_EQ(directory(), "ALICE\r\nBob\r\n");
    ASSERT_EQ(bob->received.size(), 1u);
    EXPECT_EQ(bob->received[0].payload, "are you back?");
    EXPECT_EQ(inbox(1), "");
}

// The start-up tries the names that matter now and leaves the others to the refreshes' turn: on
// a share each try is a round trip, and a sign-in typed at once waits behind the start-up. A
// damaged directory of ten thousand lines costs no more tries than one of two.
TEST_F(SessionTest, TheStartUpTriesOnlyTheNamesThatMatter)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "N" + std::to_string(i) + "\r\n";
    writeBytes(folder + "-1", text);
    const std::uint64_t locksBefore = store::requests::counts[store::requests::Lock].load();
    auto copy = start(std::make_unique<ImmediateRunner>(), {"n4321"});
    const std::uint64_t lockTries = store::requests::counts[store::requests::Lock].load() - locksBefore;
    EXPECT_LE(lockTries, 4u) << "the directory's lock and the one name that matters";
    EXPECT_FALSE(copy->session->isRunning(4321)) << "tried: nobody holds its byte";
    EXPECT_TRUE(copy->session->isRunning(17)) << "not tried yet: shown as listed";
    EXPECT_EQ(copy->session->online().size(), 10000u);
}

TEST_F(SessionTest, ANameOfARunningCopyIsRefusedAndTheOtherNamesSeenRunning)
{
    auto alice = signedIn("ALICE");
    auto other = start();
    other->session->signIn("alice");
    EXPECT_EQ(other->refused, 1);
    EXPECT_FALSE(other->session->signedIn());
    other->session->signIn("BOB");
    alice->session->refresh();
    EXPECT_TRUE(alice->session->isRunning(0));
    EXPECT_TRUE(alice->session->isRunning(1));
    other.reset();  // BOB's copy dies without signing out
    alice->session->refreshByTimer(false);
    EXPECT_EQ(alice->session->online(), (store::Lines{"ALICE", "BOB"}));
    EXPECT_FALSE(alice->session->isRunning(1));
}

// A refresh tries a few names, the partners of open conversations and the game peer every time:
// a copy that dies among a hundred names shows as a ghost within a round of refreshes, one in an
// open conversation at the next refresh, even when the directory itself has not changed. A ghost
// whose copy takes its name back (which writes nothing) shows as running at the next refresh.
TEST_F(SessionTest, AGhostShowsWithinItsBoundAmongManyNames)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "N" + std::to_string(i) + "\r\n";
    writeBytes(folder + "-1", text);
    store::ByteLocks running(folder + "-1", true);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(running.tryLock(store::livenessOffset(i), true));
    auto alice = signedIn("ALICE");
    alice->session->setPriorityNames({"n77"});
    const int bound = static_cast<int>(timeBounds::kRefreshesPerRound);
    for (const int dead : {77, 50}) {
        SCOPED_TRACE(dead);
        EXPECT_TRUE(alice->session->isRunning(dead));
        running.unlock(store::livenessOffset(dead));
        int refreshes = 0;
        while (alice->session->isRunning(dead) && refreshes <= bound) {
            alice->session->refreshByTimer(false);
            ++refreshes;
        }
        EXPECT_LE(refreshes, dead == 77 ? 1 : bound);

        ASSERT_TRUE(running.tryLock(store::livenessOffset(dead), true));
        alice->session->refreshByTimer(false);
        EXPECT_TRUE(alice->session->isRunning(dead)) << "taken back";
    }
    EXPECT_TRUE(alice->session->isRunning(100)) << "her own line";
}

// An idle copy's drain costs one look at its inbox's stamp and nothing else: the inbox is opened
// and locked only once something landed, and then what landed is taken at once. The directory is
// looked at only before something is taken.
TEST_F(SessionTest, AnIdleDrainOnlyLooksAtTheInboxStamp)
{
    static std::string inboxPath;
    static int looks = 0;
    static int otherLooks = 0;
    inboxPath = folder + "0";
    auto alice = signedIn("ALICE");
    const ScopedHook countsLooks(store::testHooks::beforeOpen,
                                 [](const std::string& path) { ++(path == inboxPath ? looks : otherLooks); });
    const auto looksAtDrain = [&] {
        looks = 0;
        otherLooks = 0;
        alice->session->drainByTimer(false);
        return looks;
    };
    EXPECT_EQ(looksAtDrain(), 1) << "found empty at the sign-in's drain";
    EXPECT_EQ(otherLooks, 0);
    EXPECT_EQ(looksAtDrain(), 1);
    EXPECT_EQ(otherLooks, 0);
    store::appendRecord(folder, 0, "BOB", "hello", store::Wait::none());
    EXPECT_EQ(looksAtDrain(), 2) << "a look, then the drain";
    EXPECT_EQ(otherLooks, 2) << "the directory's stamp, and the own line, first seen since the sign-in";
    ASSERT_EQ(alice->received.size(), 1u);
    EXPECT_EQ(looksAtDrain(), 1) << "emptied by the last drain";
    EXPECT_EQ(otherLooks, 0);
    store::appendRecord(folder, 0, "BOB", "again", store::Wait::none());
    EXPECT_EQ(looksAtDrain(), 2);
    EXPECT_EQ(otherLooks, 1) << "the directory unchanged since: its stamp alone";
    ASSERT_EQ(alice->received.size(), 2u);
    EXPECT_EQ(looksAtDrain(), 1);
    EXPECT_EQ(otherLooks, 0);
}

// An own inbox this copy may only read, however often it is drained: root too can only append
// to a file marked append-only, so the drain reads it and fails at the cut. Off again at the end.
class OnlyReadable {
public:
    OnlyReadable(std::string folder, int slot) : folder_(std::move(folder)), slot_(slot) { works_ = set(true); }
    ~OnlyReadable() { set(false); }
    bool works() const { return works_; }
    // Lets a sender in for one record.
    void append(const std::string& sender, const std::string& payload)
    {
        set(false);
        store::appendRecord(folder_, slot_, sender, payload, store::Wait::none());
        set(true);
    }

private:
    bool set(bool on)
    {
#ifdef __linux__
        const int file = ::open(store::inboxPath(folder_, slot_).c_str(), O_RDONLY);
        int flags = 0;
        bool done = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
        if (file >= 0)
            ::close(file);
        return done;
#else
        (void)on;
        return false;
#endif
    }
    std::string folder_;
    int slot_;
    bool works_ = false;
};

// While the cut fails nothing is shown, and the history is handed each record once: not the
// same records again at every tick, only what lands behind them (in place of a record that a
// dead sender left cut off).
TEST_F(SessionTest, WhileTheCutFailsTheHistoryIsHandedEachRecordOnce)
{
    auto alice = signedIn("ALICE");
    std::string kept;
    // As the history keeps them: whole records.
    alice->session->setKeeping(
        {[&](const std::string&, std::string_view bytes) { kept += bytes.substr(0, store::wholeRecordsEnd(bytes)); },
         {},
         {}});
    writeBytes(folder + "0", "BOB\r\nhi\r\nCAROL\r\nhal");
    OnlyReadable inbox(folder, 0);
    if (!inbox.works())
        GTEST_SKIP() << "no append-only files here";
    alice->session->drainByTimer(false);
    alice->session->drainByTimer(false);
    EXPECT_EQ(kept, "BOB\r\nhi\r\n");
    inbox.append("DAVE", "one");
    alice->session->drainByTimer(false);
    EXPECT_EQ(kept, "BOB\r\nhi\r\nDAVE\r\none\r\n") << "DAVE's record in place of the one cut off";
    EXPECT_TRUE(alice->received.empty()) << "nothing shown while the inbox could not be emptied";
    EXPECT_FALSE(alice->dialogs.shown.empty()) << "the failed cut is reported";
}

// A close after a cut that failed: the records the history was handed still begin the own
// inbox, and the history is told so, or the next run would keep them a second time.
TEST_F(SessionTest, RecordsKeptBeforeACutThatFailedAreToldTheHistoryAtTheClose)
{
    auto alice = signedIn("ALICE");
    std::string kept;
    std::string given;
    alice->session->setKeeping({[&](const std::string&, std::string_view bytes) { kept += bytes; },
                                {},
                                [&](const std::string&, std::string_view records) { given += records; }});
    writeBytes(folder + "0", "BOB\r\nhi\r\nCAROL\r\nhal");
    OnlyReadable inbox(folder, 0);
    if (!inbox.works())
        GTEST_SKIP() << "no append-only files here";
    alice->session->drainByTimer(false);
    ASSERT_FALSE(kept.empty());
    alice->session->signOut();
    EXPECT_EQ(given, "BOB\r\nhi\r\n") << "whole records only, as the history keeps them";
}

// A close while the window is still being handed a drain gives what no slice carried back to
// the own inbox, and tells the history, which kept those records already. The first slice is
// made in the drain's own job, so it is never given back.
TEST_F(SessionTest, WhatACloseGivesBackIsToldTheHistory)
{
    auto alice = signedIn("ALICE");
    std::string kept;
    std::string given;
    alice->session->setKeeping({[&](const std::string&, std::string_view bytes) { kept += bytes; },
                                {},
                                [&](const std::string& own, std::string_view records) {
                                    EXPECT_EQ(own, "ALICE");
                                    given += records;
                                }});
    std::size_t firstSlice = 0;
    alice->session->setDrainSink([&](DrainedInbox& drained) {
        firstSlice = drained.first.size();
        ASSERT_TRUE(drained.more);
        alice->session->sliceMaker()();  // one more slice was made
    });
    const std::size_t count = 2 * limits::kSliceRecords + 3;
    writeBytes(folder + "0", numberedRecords(0, count));
    alice->session->drainByTimer(false);
    alice->session->signOut();
    EXPECT_EQ(kept, numberedRecords(0, count));
    EXPECT_EQ(firstSlice, limits::kSliceRecords);
    EXPECT_EQ(given, numberedRecords(2 * limits::kSliceRecords, 3));
    EXPECT_EQ(inbox(0), given);
}

// A close while the window is still being handed a drain, with the history off or on: what no
// slice carried waits on this workstation for ALICE, not in the inbox of the slot her sign-out
// frees, which the next sign-in on it (hers or CAROL's) starts empty. ALICE's next sign-in shows
// those records first, then what landed since; CAROL's shows none of them; each record once.
TEST_F(SessionTest, WhatACloseCouldNotShowWaitsOnThisWorkstationForTheNamesNextSignIn)
{
    const std::size_t count = 3 * limits::kSliceRecords + 5;
    const std::size_t handed = 2 * limits::kSliceRecords;  // the first slice and one more
    const struct {
        const char* what;
        bool history;
        bool carolFirst;
    } cases[] = {
        {"history off, ALICE again", false, false},
        {"history off, CAROL first on the freed slot", false, true},
        {"history on, CAROL first on the freed slot", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "");
        TempFolder home;
        const QString place = QString::fromStdString(home.path() + "xuma");
        std::string kept;
        int givenBack = 0;
        auto withPlace = [&](std::unique_ptr<Copy> copy) {
            copy->session->setWaitingPlace(place);
            if (c.history) {
                copy->session->setKeeping({[&](const std::string&, std::string_view bytes) { kept += bytes; },
                                           {},
                                           [&](const std::string&, std::string_view) { ++givenBack; }});
            }
            return copy;
        };
        auto alice = withPlace(start());
        alice->session->setDrainSink([&](DrainedInbox& drained) {
            if (drained.more)
                alice->session->sliceMaker()();
        });
        alice->session->signIn("ALICE");
        writeBytes(folder + "0", numberedRecords(0, count));
        alice->session->drainByTimer(false);
        alice->session->signOut();
        EXPECT_EQ(directory(), "\r\n") << "signed out";
        EXPECT_EQ(inbox(0), "");

        if (c.carolFirst) {
            auto carol = withPlace(start());
            carol->session->signIn("CAROL");
            EXPECT_EQ(carol->session->slot(), 0) << "the freed slot";
            EXPECT_TRUE(carol->received.empty());
            carol->session->signOut();
        }
        auto again = withPlace(start());
        QObject::connect(again->session.get(), &Session::signInCompleted, [&] {
            store::appendRecord(folder, again->session->slot(), "DAVE", "later", store::Wait::none());
        });
        again->session->signIn("alice");
        std::string shown;
        for (const store::MailRecord& record : again->received)
            shown += record.sender + "\r\n" + record.payload + "\r\n";
        EXPECT_EQ(shown, numberedRecords(handed, count - handed) + "DAVE\r\nlater\r\n");
        again->session->signOut();
        auto third = withPlace(start());
        third->session->signIn("ALICE");
        EXPECT_TRUE(third->received.empty()) << "shown once only";
        if (c.history) {
            EXPECT_EQ(kept, numberedRecords(0, count) + "DAVE\r\nlater\r\n") << "each record kept once";
            EXPECT_EQ(givenBack, 0);
        }
        for (auto* copy : {alice.get(), again.get(), third.get()})
            EXPECT_TRUE(copy->dialogs.shown.empty());
    }
}

// Where the records cannot wait on this workstation (no place given, or none can be written),
// they go back to the front of the own inbox and ALICE stays listed, a ghost: CAROL signing in
// next gets a slot of her own and none of them, and ALICE takes hers back with them. Only a place
// that failed is reported.
TEST_F(SessionTest, WhatACloseCannotKeepOnThisWorkstationWaitsInTheOwnInboxUnderTheOwnName)
{
    const std::size_t count = limits::kSliceRecords + 4;
    const struct {
        const char* what;
        bool place;
    } cases[] = {{"no place", false}, {"a place that cannot be made", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "");
        TempFolder home;
        writeBytes(home.path() + "file", "");
        auto alice = start();
        if (c.place)
            alice->session->setWaitingPlace(QString::fromStdString(home.path() + "file/xuma"));
        alice->session->setDrainSink([](DrainedInbox&) {});
        alice->session->signIn("ALICE");
        writeBytes(folder + "0", numberedRecords(0, count));
        alice->session->drainByTimer(false);
        alice->session->signOut();
        EXPECT_EQ(directory(), "ALICE\r\n") << "still listed";
        EXPECT_EQ(inbox(0), numberedRecords(limits::kSliceRecords, 4));
        ASSERT_EQ(alice->dialogs.shown.size(), c.place ? 1u : 0u);
        if (c.place) {
            EXPECT_TRUE(alice->dialogs.shown[0].text.contains(QStringLiteral("could not be kept on this computer")));
        }

        auto carol = signedIn("CAROL");
        EXPECT_EQ(carol->session->slot(), 1);
        EXPECT_TRUE(carol->received.empty());
        auto again = signedIn("ALICE");
        EXPECT_EQ(again->session->slot(), 0);
        EXPECT_EQ(again->received.size(), 4u);
    }
}

// After a reset elsewhere nobody is listed; a newcomer passes the running copies' lines by, and
// each running copy lists itself again, at its next refresh or before its next drain.
TEST_F(SessionTest, AfterAResetRunningCopiesRelistThemselvesAndGetOnlyTheirOwnMail)
{
    auto alice = signedIn("ALICE");
    auto bob = signedIn("BOB");
    store::resetDirectory(folder, store::Wait::none());
    auto dave = signedIn("DAVE");
    EXPECT_EQ(dave->session->slot(), 2);
    EXPECT_EQ(directory(), "\r\n\r\nDAVE\r\n");

    alice->session->refreshByTimer(false);
    EXPECT_EQ(directory(), "ALICE\r\n\r\nDAVE\r\n");
    store::appendRecord(folder, 1, "CAROL", "for bob", store::Wait::none());
    bob->session->drainByTimer(false);
    EXPECT_EQ(directory(), "ALICE\r\nBOB\r\nDAVE\r\n");
    ASSERT_EQ(bob->received.size(), 1u);
    EXPECT_EQ(bob->received[0].payload, "for bob");

    dave->session->refresh();
    EXPECT_TRUE(dave->session->send("alice", "hi alice", [] {}));
    alice->session->drainByTimer(false);
    ASSERT_EQ(alice->received.size(), 1u);
    EXPECT_EQ(alice->received[0].sender, "DAVE");
    for (auto* copy : {alice.get(), bob.get(), dave.get()}) {
        EXPECT_EQ(copy->lost, 0);
        EXPECT_TRUE(copy->dialogs.shown.empty());
    }
}

// The online list is as last read, seconds old: the record goes where the peer is listed when it is
// written, and nowhere when the peer has gone. A slot given up meanwhile may already be someone
// else's, and a blank one is emptied by the next sign-in there.
TEST_F(SessionTest, ARecordGoesOnlyWhereItsPeerIsListedWhenItIsWritten)
{
    struct Case {
        const char* what;
        std::string written;  // the directory once BOB has gone from slot 1
        int deliveredTo;      // the slot whose inbox gets the record; -1 for none
    };
    const Case cases[] = {
        {"the peer signed out, another signed in on its slot", "ALICE\r\nCAROL\r\n", -1},
        {"the peer signed out", "ALICE\r\n\r\n", -1},
        {"the peer signed in again on another slot", "ALICE\r\nCAROL\r\nbob\r\n", 2},
        {"the peer still there, in another letter case", "ALICE\r\nBob\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "");
        auto alice = signedIn("ALICE");
        auto bob = signedIn("BOB");
        alice->session->refresh();
        ASSERT_EQ(alice->session->slotOf("BOB"), 1);
        bob->session.reset();
        writeBytes(folder + "-1", c.written);
        for (const int slot : {1, 2})
            writeBytes(folder + std::to_string(slot), "");

        int sent = 0;
        int gone = 0;
        EXPECT_TRUE(alice->session->send(
            "BOB", "for bob only", [&sent] { ++sent; }, {}, [&gone] { ++gone; }));
        for (const int slot : {1, 2})
            EXPECT_EQ(inbox(slot), slot == c.deliveredTo ? "ALICE\r\nfor bob only\r\n" : "") << slot;
        EXPECT_EQ(sent, c.deliveredTo >= 0 ? 1 : 0);
        EXPECT_EQ(gone, c.deliveredTo >= 0 ? 0 : 1);
        EXPECT_TRUE(alice->dialogs.shown.empty());
    }
}

// The byte a copy holds is on one file: a user directory put in its place, or a server that forgot
// every lock, leaves that copy looking like a ghost. It takes its byte again on the file at the
// path, before a drain takes anything or at its next refresh, and nobody can sign in under its
// name or take its slot meanwhile.
TEST_F(SessionTest, ACopyHoldsItsByteOnTheDirectoryAtThePath)
{
    // Each fault says whether it took effect: Windows keeps the file that a running copy holds its
    // byte in from being renamed over or deleted, and the copy then simply goes on.
    const auto replace = [this](const std::string& text) {
        writeBytes(folder + "new", text);
        std::error_code refused;
        std::filesystem::rename(folder + "new", folder + "-1", refused);
        return !refused;
    };
    const struct {
        const char* what;
        std::function<bool()> fault;
        bool byRefresh;
    } cases[] = {
        {"saved by rename, seen by the drain", [&] { return replace("\r\nALICE\r\n"); }, false},
        {"saved by rename, seen by a refresh", [&] { return replace("\r\nALICE\r\n"); }, true},
        {"deleted, and made anew by a reset",
         [&] {
             std::error_code refused;
             std::filesystem::remove(folder + "-1", refused);
             store::resetDirectory(folder, store::Wait::none());
             return !refused;
         },
         true},
        {"the server forgot its locks",
         [] {
             store::forgetEveryLease();
             return true;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "BOB\r\n");
        auto alice = signedIn("ALICE");
        ASSERT_EQ(alice->session->slot(), 1);
        const bool happened = c.fault();
#ifndef _WIN32
        ASSERT_TRUE(happened);
#endif
        const std::vector<bool> seen = store::readListing(folder, store::Wait::none()).alive;
        if (happened) {
            EXPECT_FALSE(seen.size() > 1 && seen[1]) << "a ghost, as others see it meanwhile";
        }

        if (c.byRefresh) {
            alice->session->refreshByTimer(false);
        } else {
            // An idle drain looks at the inbox alone; one with something to take looks first.
            store::appendRecord(folder, 1, "BOB", "waited", store::Wait::none());
            alice->session->drainByTimer(false);
            ASSERT_EQ(alice->received.size(), 1u);
            EXPECT_EQ(alice->received[0].payload, "waited");
            alice->received.clear();
        }
        EXPECT_EQ(alice->lost, 0);
        EXPECT_TRUE(alice->dialogs.shown.empty());
        EXPECT_TRUE(store::readListing(folder, store::Wait::none()).alive.at(1));
        auto other = start();
        other->session->signIn("alice");
        EXPECT_EQ(other->refused, 1);

        store::appendRecord(folder, 1, "BOB", "still yours", store::Wait::none());
        alice->session->drainByTimer(false);
        ASSERT_EQ(alice->received.size(), 1u);
        EXPECT_EQ(alice->received[0].payload, "still yours");
    }
}

// A server that restarts forgets every lock, and another copy may sign in under the name before
// this one takes its byte again. Its byte then reads held from anywhere else: this copy has lost
// the slot, says so at its next refresh or before its next drain, and takes nothing more from the
// inbox, which is the other copy's now.
TEST_F(SessionTest, ACopyWhoseByteAnotherTookWhileTheServerForgotItLosesItsSlot)
{
    for (const bool byRefresh : {true, false}) {
        SCOPED_TRACE(byRefresh ? "seen by a refresh" : "seen by a drain");
        writeBytes(folder + "-1", "");
        auto alice = signedIn("ALICE");
        store::forgetEveryLease();
        const store::SignInResult other = store::signIn(folder, "alice", store::Wait::none());
        ASSERT_TRUE(other.tookOver);

        store::appendRecord(folder, 0, "BOB", "for the copy that holds the name", store::Wait::none());
        findsItsSlotLost(*alice, byRefresh);
        EXPECT_TRUE(alice->received.empty());
        EXPECT_EQ(inbox(0), "BOB\r\nfor the copy that holds the name\r\n");
        EXPECT_TRUE(alice->dialogs.shown.empty());

        // Signing in again under the name is refused while the other copy runs under it.
        alice->session->signIn("ALICE");
        EXPECT_EQ(alice->refused, 1);
        EXPECT_FALSE(alice->session->signedIn());
        EXPECT_EQ(inbox(0), "BOB\r\nfor the copy that holds the name\r\n");

        // The close leaves the other copy's line and byte alone.
        alice->session->signOut();
        EXPECT_EQ(directory(), "ALICE\r\n");
        EXPECT_TRUE(store::readListing(folder, store::Wait::none()).alive.at(0));
    }
}

// A line that holds another name is somebody else's slot: nothing more is taken from its inbox.
// A blank own line while the own name is listed elsewhere (signed in anew after a reset) is still
// this copy's slot while it holds the byte: what waited there is handed over before it lets go,
// never left for the next owner of the slot.
TEST_F(SessionTest, ACopyThatGivesUpItsSlotTakesOnlyWhatIsProvablyItsOwn)
{
    struct Case {
        const char* what;
        std::string written;  // the directory as another writer leaves it
        bool byRefresh;
        bool drainedFirst;
    };
    const Case cases[] = {
        {"another name written over the own line", "MALLORY\r\n", false, false},
        {"same, seen by a refresh", "MALLORY\r\n", true, false},
        {"the own name listed elsewhere after a reset", "\r\nALICE\r\n", false, true},
        {"same, seen by a refresh", "\r\nALICE\r\n", true, true},
    };
    const std::string waiting = "BOB\r\nfor whoever holds slot 0\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "");
        auto alice = signedIn("ALICE");
        writeBytes(folder + "-1", c.written);
        writeBytes(folder + "0", waiting);
        findsItsSlotLost(*alice, c.byRefresh);
        EXPECT_EQ(alice->received.size(), c.drainedFirst ? 1u : 0u);
        EXPECT_EQ(inbox(0), c.drainedFirst ? "" : waiting);

        // The byte is let go, and the close writes the directory back as it stands.
        EXPECT_FALSE(store::readListing(folder, store::Wait::none()).alive.at(0));
        alice->session->signOut();
        EXPECT_EQ(directory(), c.written);
    }
}

TEST_F(SessionTest, ACopySignedOutElsewhereSignsInAgain)
{
    auto alice = signedIn("ALICE");
    writeBytes(folder + "-1", "MALLORY\r\n");
    alice->session->refreshByTimer(false);
    ASSERT_EQ(alice->lost, 1);
    alice->session->signIn("ALICE");
    EXPECT_TRUE(alice->session->signedIn());
    EXPECT_EQ(alice->session->slot(), 1);
    EXPECT_EQ(directory(), "MALLORY\r\nALICE\r\n");
}

// The close comes while the sign-in still waits for the directory: the sign-out, queued behind
// it, takes back what it claimed, and nobody has to type anything for it.
TEST_F(SessionTest, ACloseDuringAQueuedSignInLeavesTheDirectoryClean)
{
    auto alice = start(std::make_unique<ShareThread>());
    SignalCounter out(alice->session.get(), &Session::signedOut);
    {
        HeldLock held(folder + "-1");
        alice->session->signIn("ALICE");
        alice->session->signOut();
        std::this_thread::yield();
    }
    ASSERT_TRUE(out.waitFor(1, 20000));
    EXPECT_EQ(directory(), "\r\n");
    EXPECT_FALSE(store::readListing(folder, store::Wait::none()).alive.at(0));
    EXPECT_TRUE(alice->dialogs.shown.empty());
}

// A crowd signing in at once, or signing out for a server's maintenance, keeps the directory busy
// past a user's two seconds. The sign-in and the close wait on, the window told that they wait,
// and go through once the directory is free: no box, and the directory as the action leaves it.
TEST_F(SessionTest, ASignInOrCloseWaitsOutAStormOnTheDirectory)
{
    enum class Action {
        StartUp,
        SignIn,
        SignOut
    };
    const struct {
        const char* what;
        Action action;
        std::string directory;
    } cases[] = {
        {"start-up", Action::StartUp, "BOB\r\n"},
        {"sign-in", Action::SignIn, "BOB\r\nALICE\r\n"},
        {"sign-out", Action::SignOut, "BOB\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "BOB");
        std::optional<HeldLock> held;
        if (c.action == Action::StartUp)
            held.emplace(folder + "-1");
        auto alice = start(std::make_unique<ShareThread>());
        SignalCounter in(alice->session.get(), &Session::signInCompleted);
        SignalCounter out(alice->session.get(), &Session::signedOut);
        SignalCounter listed(alice->session.get(), &Session::onlineListChanged);
        std::vector<bool> told;
        QObject::connect(alice->session.get(), &Session::waitingForDirectory,
                         [&told](bool waiting) { told.push_back(waiting); });
        if (c.action != Action::StartUp) {
            ASSERT_TRUE(listed.waitFor(1, 20000)) << "the start-up's read";
            if (c.action == Action::SignOut) {
                alice->session->signIn("ALICE");
                ASSERT_TRUE(in.waitFor(1, 20000));
            }
            held.emplace(folder + "-1");
            if (c.action == Action::SignOut)
                alice->session->signOut();
            else
                alice->session->signIn("ALICE");
        }
        // Held until the action has met the busy directory for its first two seconds.
        ASSERT_TRUE(QTest::qWaitFor([&told] { return !told.empty(); }, 20000));
        EXPECT_TRUE(told.front());
        held.reset();
        switch (c.action) {
        case Action::StartUp:
            ASSERT_TRUE(listed.waitFor(1, 20000));
            EXPECT_EQ(alice->session->online(), (store::Lines{"BOB"}));
            break;
        case Action::SignIn:
            ASSERT_TRUE(in.waitFor(1, 20000));
            break;
        case Action::SignOut:
            ASSERT_TRUE(out.waitFor(1, 20000));
            break;
        }
        EXPECT_EQ(told.back(), false) << "the window still shows the wait";
        EXPECT_EQ(directory(), c.directory);
        EXPECT_TRUE(alice->dialogs.shown.empty());
    }
}

// The reset gives the claim up in its own job: a drain or refresh already queued behind it finds
// nothing to write back, and the program ends leaving the directory empty, not a ghost.
TEST_F(SessionTest, WorkQueuedBehindTheResetDoesNotListTheNameAgain)
{
    auto alice = start(std::make_unique<ShareThread>());
    SignalCounter in(alice->session.get(), &Session::signInCompleted);
    SignalCounter reset(alice->session.get(), &Session::resetDone);
    alice->session->signIn("ALICE");
    ASSERT_TRUE(in.waitFor(1, 20000));
    alice->session->reset();
    alice->session->drainByTimer(false);
    alice->session->refreshByTimer(false);
    bool fenced = false;
    alice->share->run(
        alice->session.get(), [] {}, [&fenced] { fenced = true; }, [](std::exception_ptr) {});
    ASSERT_TRUE(reset.waitFor(1, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&fenced] { return fenced; }, 20000));
    EXPECT_EQ(directory(), "");
    EXPECT_EQ(alice->lost, 0);
    EXPECT_TRUE(alice->dialogs.shown.empty());
}

}  // namespace
}  // namespace xuma::testing
