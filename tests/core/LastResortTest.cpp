// The sign-out at an exit() that closes no window.
#include "LastResort.h"
#include "Conversations.h"
#include "Handshake.h"
#include "Inbound.h"
#include "RecordingDialogs.h"
#include "Session.h"
#include "ShareThread.h"
#include "WaitingRecords.h"
#include "TempFolder.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets a folder of its own whose directory file already lists ALICE, so a sign-out of
// BOB can be told apart from a directory that was simply emptied.
class LastResort : public ::testing::Test {
protected:
    LastResort() : folder(temp.path() + "data/")
    {
        std::filesystem::create_directory(folder);
        writeBytes(directoryFile(), "ALICE\r\n");
    }
    ~LastResort() override
    {
        // The armed sign-out and the open hook belong to the process, not to the fixture: left
        // set, they would reach into the next test.
        lastResort::disarm();
        store::testHooks::beforeOpen = nullptr;
    }

    bool bobListed() { return readBytes(directoryFile()).find("BOB") != std::string::npos; }

    int signInBob() { return store::signIn(folder, "BOB", store::Wait::retry()).slot; }
    std::string directoryFile() const { return folder + "-1"; }

    // Declared before folder, whose initializer reads its path: members are built in the order
    // they are declared.
    TempFolder temp;
    std::string folder;
    RecordingDialogs dialogs;
};

TEST_F(LastResort, SignsOutTheArmedUserOnceAndNobodyWhenDisarmed)
{
    const int slot = signInBob();
    ASSERT_TRUE(bobListed());
    lastResort::armSignOut(folder, slot, "BOB");
    EXPECT_TRUE(lastResort::signOutNow(10s));
    // BOB's line is blanked, not removed. A slot is a line's position, so the lines after it keep
    // their numbers.
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n\r\n");

    // Someone else took the slot since: a second exit leaves it alone.
    writeBytes(directoryFile(), "ALICE\r\nBOB\r\n");
    // With nothing armed the answer is still true, so only the directory shows whether anyone was
    // signed out.
    EXPECT_TRUE(lastResort::signOutNow(10s));
    EXPECT_TRUE(bobListed()) << "armed once, signed out once";

    lastResort::armSignOut(folder, slot, "BOB");
    lastResort::disarm();
    EXPECT_TRUE(lastResort::signOutNow(10s));
    EXPECT_TRUE(bobListed()) << "the program ended by itself";
}

// What the inbox still holds at that end waits on this workstation, as at any sign-out, and BOB's
// next sign-in here is shown it; where it cannot wait, the name stays listed with its inbox.
TEST_F(LastResort, TakesAlongWhatTheInboxStillHoldsForTheNextSignIn)
{
    const QString place = QString::fromStdString(temp.path() + "home");
    const int slot = signInBob();
    writeBytes(folder + std::to_string(slot), "ALICE\r\nlate\r\n");
    // The last argument receives the records the inbox still holds at the sign-out; here it keeps
    // them under the place that the session below is given.
    lastResort::armSignOut(folder, slot, "BOB", leftoversWaitFor(place, "BOB"));
    EXPECT_TRUE(lastResort::signOutNow(10s));
    EXPECT_FALSE(bobListed());
    EXPECT_EQ(readBytes(folder + std::to_string(slot)), "");

    ImmediateRunner runner;
    Conversations conversations;
    Handshake handshake;
    const ErrorSink errors{&dialogs, nullptr, [] { return QStringLiteral("xuma"); }};
    Session session(folder, runner, nullptr, errors);
    Inbound inbound(runner, session, conversations, handshake, errors);
    std::vector<std::string> shown;
    QObject::connect(&inbound, &Inbound::recordsArrived, [&](const std::vector<ReceivedLine>& slice, bool) {
        for (const ReceivedLine& line : slice)
            shown.push_back(line.record.sender + ": " + line.record.payload);
    });
    // Set before the sign-in, so that the session already knows where BOB's records wait when he
    // comes back.
    session.setWaitingPlace(place);
    session.start();
    session.signIn("BOB");
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.signedIn(); }, 10000));
    inbound.poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 10000));
    EXPECT_EQ(shown, std::vector<std::string>{"ALICE: late"});
    // Once shown, the records no longer wait, so a later sign-in does not show them again.
    EXPECT_EQ(WaitingRecords(place).read("BOB"), "");
}

TEST_F(LastResort, LeavesTheNameListedWithItsInboxWhereTheRecordsCannotWait)
{
    const int slot = signInBob();
    writeBytes(folder + std::to_string(slot), "ALICE\r\nlate\r\n");
    std::string told;
    // Returning false says that the records could not be kept. The sign-out then leaves both the
    // name and the inbox as they were.
    lastResort::armSignOut(folder, slot, "BOB", [&](std::string_view records) {
        told = records;
        return false;
    });
    // True although BOB stays listed: the attempt came to its end within the time given.
    EXPECT_TRUE(lastResort::signOutNow(10s));
    EXPECT_EQ(told, "ALICE\r\nlate\r\n");
    EXPECT_TRUE(bobListed());
    EXPECT_EQ(readBytes(folder + std::to_string(slot)), "ALICE\r\nlate\r\n");
}

// Atomic because the test clears it while the sign-out, on another thread, is polling it in the
// hook.
std::atomic<bool> shareHangs{false};

void hangWhileTheShareHangs(const std::string&)
{
    while (shareHangs)
        std::this_thread::sleep_for(10ms);
}

TEST_F(LastResort, GivesUpOnAShareThatDoesNotAnswer)
{
    const int slot = signInBob();
    lastResort::armSignOut(folder, slot, "BOB");
    // Only after signInBob and the arming: the sign-in opens files on this thread and would wait
    // in the hook for good.
    shareHangs = true;
    store::testHooks::beforeOpen = hangWhileTheShareHangs;
    EXPECT_FALSE(lastResort::signOutNow(100ms));
    EXPECT_TRUE(bobListed());

    // The sign-out was left running: when the share answers after all, it goes through.
    shareHangs = false;
    bool signedOut = false;
    // Looks up to 400 times, 50 ms apart, so about 20 seconds at most. Waiting here also keeps the
    // folder in place until the late sign-out has written to it.
    for (int i = 0; i < 400 && !signedOut; ++i) {
        signedOut = !bobListed();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(signedOut);
}

}  // namespace
}  // namespace xuma::testing
