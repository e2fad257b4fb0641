// Change notices: a record is drained as soon as it lands, without waiting for a poll, and the
// drain's own emptying of the inbox does not start an endless round of drains.
#include "ShareThread.h"
#include "ShareWatcher.h"
#include "TempFolder.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "StoreReads.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

using xuma::InFlight;
using xuma::ShareThread;
using xuma::ShareWatcher;
namespace store = xuma::store;

namespace {

constexpr int kPatienceMs = 20000;  // only a broken program waits this long

struct ShareWatcherTest : ::testing::Test {
    ShareWatcherTest()
        : folder(temp.path()), inbox(store::inboxPath(folder, 0)), directory(store::userDirectoryPath(folder))
    {
        xuma::testing::writeBytes(inbox, "");
        xuma::testing::writeBytes(directory, "ALICE\r\n");
        QObject::connect(&watcher, &ShareWatcher::inboxChanged, [this] { ++inboxNotices; });
        QObject::connect(&watcher, &ShareWatcher::directoryChanged, [this] { ++directoryNotices; });
        watcher.watch(inbox, directory);
        syncWithShare();
    }

    // Returns once everything asked of the share thread so far, watching included, is done and
    // whatever it posted back has been handled.
    void syncWithShare()
    {
        bool back = false;
        share.run(
            &window, [] {}, [&] { back = true; }, [](std::exception_ptr) {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return back; }, kPatienceMs));
    }

    // A change of the directory, noticed: every notice of an earlier change is in by then, as
    // the system reports changes in order. The file is written over in place with what it
    // holds, in one write, so that the change makes one notice and no stray one comes later.
    void directoryMarker()
    {
        const int before = directoryNotices;
        {
            std::fstream file(directory, std::ios::in | std::ios::out | std::ios::binary);
            file << "ALICE\r\n";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return directoryNotices > before; }, kPatienceMs));
        syncWithShare();
    }

    xuma::testing::TempFolder temp;
    std::string folder;
    std::string inbox;
    std::string directory;
    ShareThread share;
    QObject window;  // stands for the main window
    ShareWatcher watcher{share};
    int inboxNotices = 0;
    int directoryNotices = 0;
};

TEST_F(ShareWatcherTest, AChangeOfEitherFileIsNoticedWithoutAnyPoll)
{
    // Another instance sends a record: no timer runs here, the notice alone tells.
    store::appendRecord(folder, 0, "BOB", "hi", store::Wait::retry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return inboxNotices > 0; }, kPatienceMs));
    EXPECT_EQ(directoryNotices, 0);

    directoryMarker();  // every notice of that append is in now
    EXPECT_GE(directoryNotices, 1);

    // A change of the directory alone is not taken for one of the inbox.
    const int inboxBefore = inboxNotices;
    directoryMarker();
    EXPECT_EQ(inboxNotices, inboxBefore);
}

TEST_F(ShareWatcherTest, NoticesDrainTheInboxAndTheDrainsOwnEmptyingStartsNoEndlessRound)
{
    InFlight drain;
    std::atomic<int> drains = 0;
    std::atomic<int> drainsThatWrote = 0;
    store::Lines delivered;
    QObject::connect(&watcher, &ShareWatcher::inboxChanged, &window, [&] {
        share.runSoon(
            drain, &window,
            [&] {
                ++drains;
                store::Lines lines = store::drainInbox(folder, 0, store::Wait::retry());
                if (!lines.empty())
                    ++drainsThatWrote;  // only an inbox with records in it is emptied
                return lines;
            },
            [&](store::Lines lines) { delivered.insert(delivered.end(), lines.begin(), lines.end()); },
            [](std::exception_ptr) { ADD_FAILURE() << "a drain failed"; });
    });

    for (const char* text : {"one", "two", "three"})
        store::appendRecord(folder, 0, "BOB", text, store::Wait::retry());
    const store::Lines sent{"BOB", "one", "BOB", "two", "BOB", "three"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= sent.size(); }, kPatienceMs));

    // Let the notices settle: a round ends quiet when it started no drain and saw no change of
    // the inbox. A storm never gets there.
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 10) << "drains keep starting each other";
        const int drainsBefore = drains;
        const int noticesBefore = inboxNotices;
        directoryMarker();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !drain.active(); }, kPatienceMs));
        if (drains == drainsBefore && inboxNotices == noticesBefore)
            break;
    }
    EXPECT_EQ(delivered, sent);
    EXPECT_EQ(xuma::testing::readBytes(inbox), "");
    EXPECT_GE(drainsThatWrote, 1);
    EXPECT_LE(drainsThatWrote, 3);
}

TEST_F(ShareWatcherTest, WatchingAgainFollowsTheOwnSlotAndAFileMadeAnew)
{
    // Signed in again at slot 1: the old inbox is no longer the own one.
    const std::string newInbox = store::inboxPath(folder, 1);
    xuma::testing::writeBytes(newInbox, "");
    watcher.watch(newInbox, directory);
    syncWithShare();
    store::appendRecord(folder, 0, "BOB", "old slot", store::Wait::retry());
    directoryMarker();
    EXPECT_EQ(inboxNotices, 0);
    store::appendRecord(folder, 1, "BOB", "new slot", store::Wait::retry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return inboxNotices > 0; }, kPatienceMs));

    // A reset makes the directory anew; watching again picks the new file up.
    std::filesystem::remove(directory);
    ASSERT_TRUE(QTest::qWaitFor([&] { return directoryNotices > 0; }, kPatienceMs));
    xuma::testing::writeBytes(directory, "");
    watcher.watch(newInbox, directory);
    syncWithShare();
    const int before = directoryNotices;
    xuma::testing::writeBytes(directory, "CAROL\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return directoryNotices > before; }, kPatienceMs));
}

}  // namespace
