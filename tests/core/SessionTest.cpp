// Who an instance is on the share, without a window: sign-in over ghosts and running names, a
// reset pressed elsewhere, a slot taken by a writer that knows no liveness, and a close while
// the sign-in still waits for the share.
#include "RecordingDialogs.h"
#include "ShareThread.h"
#include "TempFolder.h"
#include "Session.h"
#include "SignalCounter.h"
#include "store/Inbox.h"
#include "store/UserDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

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

    std::unique_ptr<Copy> start(std::unique_ptr<ShareRunner> share = std::make_unique<ImmediateRunner>())
    {
        auto copy = std::make_unique<Copy>();
        copy->share = std::move(share);
        copy->session = std::make_unique<Session>(folder, *copy->share, nullptr,
                                                  ErrorSink{&copy->dialogs, nullptr, [] { return QStringLiteral("xuma"); }});
        Copy* c = copy.get();
        c->session->setDrainSink([c](DrainedInbox& drained) {
            while (drained.records != nullptr && !drained.records->atEnd()) {
                for (store::MailRecord& record : drained.records->take(100, 1 << 20))
                    c->received.push_back(std::move(record));
            }
        });
        QObject::connect(c->session.get(), &Session::slotLost, [c] { ++c->lost; });
        QObject::connect(c->session.get(), &Session::drainWanted, [c] { c->session->drainByTimer(true); });
        QObject::connect(c->session.get(), &Session::signInRefused, [c] { ++c->refused; });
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
    EXPECT_FALSE(bob->session->isRunning(1)) << "listed by a copy that no longer runs, as the start-up read";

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

TEST_F(SessionTest, ACopyWhoseSlotIsSomebodyElsesTakesNothingAndBlanksNothing)
{
    struct Case {
        const char* what;
        std::string written;  // the directory as another writer leaves it
        bool byRefresh;
    };
    const Case cases[] = {
        {"another name written over the own line", "MALLORY\r\n", false},
        {"same, seen by a refresh", "MALLORY\r\n", true},
        {"the own name listed elsewhere after a reset", "\r\nALICE\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "");
        auto alice = signedIn("ALICE");
        writeBytes(folder + "-1", c.written);
        writeBytes(folder + "0", "BOB\r\nfor whoever holds slot 0\r\n");
        if (c.byRefresh)
            alice->session->refreshByTimer(false);
        else
            alice->session->drainByTimer(false);
        EXPECT_EQ(alice->lost, 1);
        EXPECT_FALSE(alice->session->signedIn());
        alice->session->drainByTimer(false);
        EXPECT_TRUE(alice->received.empty());
        EXPECT_EQ(inbox(0), "BOB\r\nfor whoever holds slot 0\r\n");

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
    alice->session->drainByTimer(false);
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

} // namespace
} // namespace xuma::testing
