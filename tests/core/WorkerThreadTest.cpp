// The thread under the share, the history and the file notices: jobs in their lanes' order,
// replies back on the thread that made it, and an end that never hangs.
#include "Gate.h"
#include "TimeBounds.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using xuma::WorkerThread;
using xuma::testing::Gate;
using Lane = WorkerThread::Lane;

namespace {

constexpr int kPatienceMs = 20000;  // only a broken program waits this long

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Holds the worker in a job at the gate until the test opens it, so what is posted meanwhile queues.
void holdAt(WorkerThread& worker, Gate& gate)
{
    worker.post([&gate] { gate.pass(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kPatienceMs));
}

TEST(WorkerThreadTest, TheFrontLaneRunsFirstEachLaneInOrderAndRepliesComeBackInTheOrderRun)
{
    const struct {
        const char* name;
        std::vector<std::pair<Lane, std::string>> posted;
        std::vector<std::string> ran;
    } cases[] = {
        {"front lane alone", {{Lane::Front, "a"}, {Lane::Front, "b"}, {Lane::Front, "c"}}, {"a", "b", "c"}},
        {"back lane alone", {{Lane::Back, "a"}, {Lane::Back, "b"}, {Lane::Back, "c"}}, {"a", "b", "c"}},
        {"both",
         {{Lane::Back, "poll"}, {Lane::Front, "sign-in"}, {Lane::Back, "refresh"}, {Lane::Front, "send"}},
         {"sign-in", "send", "poll", "refresh"}},
    };
    WorkerThread worker(QStringLiteral("test worker"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        holdAt(worker, gate);
        std::vector<std::string> ran;  // touched by the worker only, until the replies are back
        std::vector<std::string> replies;
        bool repliesOnMainThread = true;
        for (const auto& [lane, name] : c.posted) {
            worker.postWithReply(
                [&, name]() -> WorkerThread::Reply {
                    ran.push_back(name);
                    return [&, name] {
                        repliesOnMainThread = repliesOnMainThread && onMainThread();
                        replies.push_back(name);
                    };
                },
                lane);
        }
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return replies.size() == c.ran.size(); }, kPatienceMs));
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(replies, c.ran);
        EXPECT_TRUE(repliesOnMainThread);
    }
}

// The close queues the last sends and the sign-out behind whatever is under way; the history its
// last write.
TEST(WorkerThreadTest, FinishRunsEverythingQueuedInOrderBeforeItReturnsAndNothingAfter)
{
    WorkerThread worker(QStringLiteral("test worker"));
    auto* adopted = new QObject;
    worker.adopt(adopted);
    const QPointer<QObject> stillThere(adopted);
    Gate gate;
    holdAt(worker, gate);
    std::vector<std::string> ran;
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        const std::string line = "line " + std::to_string(i);
        worker.post([&ran, line] { ran.push_back(line); });
        expected.push_back(line);
    }
    worker.post([&ran] { ran.push_back("signed out"); });
    expected.push_back("signed out");
    gate.open();

    EXPECT_TRUE(worker.finish(QDeadlineTimer(xuma::timeBounds::kCloseDeadline * 10)));
    EXPECT_FALSE(worker.running());
    EXPECT_TRUE(worker.finish(QDeadlineTimer(0ms)));
    EXPECT_EQ(ran, expected);
    // What lived on the thread went with it.
    EXPECT_TRUE(stillThere.isNull());

    // After the end nothing more runs.
    bool ranLate = false;
    worker.post([&] { ranLate = true; });
    EXPECT_FALSE(worker.runAndWait([&] { ranLate = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranLate);
}

TEST(WorkerThreadTest, FinishGivesUpOnAHungJobAndWhatWasQueuedBehindItNeverRuns)
{
    for (const bool ownerGone : {false, true}) {
        SCOPED_TRACE(ownerGone ? "owner gone before the job returns" : "owner still there");
        auto worker = std::make_unique<WorkerThread>(QStringLiteral("test worker"));
        Gate gate;
        auto hungJobBack = std::make_shared<std::atomic<bool>>(false);
        bool replied = false;
        worker->postWithReply([&gate, &replied, hungJobBack]() -> WorkerThread::Reply {
            struct Back {
                std::shared_ptr<std::atomic<bool>> flag;
                ~Back() { *flag = true; }
            } back{hungJobBack};
            gate.pass();
            return [&replied] { replied = true; };
        });
        // What is queued behind holds a token: once the abandoned thread lets go of it, it is done.
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> queuedBehind = token;
        bool ranBehind = false;
        worker->post([&ranBehind, token] { ranBehind = true; }, Lane::Front);
        worker->post([&ranBehind, token] { ranBehind = true; }, Lane::Back);
        token.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kPatienceMs));

        // The job is still inside its gate here; it only opens after finish has returned.
        EXPECT_FALSE(worker->finish(QDeadlineTimer(200ms)));
        EXPECT_FALSE(worker->running());
        EXPECT_FALSE(worker->finish(QDeadlineTimer(200ms)));  // asked again, as the owner's destructor does
        EXPECT_FALSE(*hungJobBack);
        EXPECT_TRUE(queuedBehind.expired()) << "a job queued behind the hung one is still held after the abandon";

        if (ownerGone)
            worker.reset();
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return *hungJobBack && queuedBehind.expired(); }, kPatienceMs));
        QCoreApplication::processEvents();
        EXPECT_FALSE(ranBehind);
        EXPECT_FALSE(replied);
    }
}

}  // namespace
