// The share thread: file work off the user-interface thread, in the order asked, its outcomes
// back on the user-interface thread in that order (the close that never hangs is the worker
// thread's, in WorkerThreadTest).
#include "Gate.h"
#include "RecordingDialogs.h"
#include "Reporting.h"
#include "ShareThread.h"
#include "store/StoreError.h"
#include "store/TestHooks.h"
#include "StoreReads.h"

#include <QCoreApplication>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using xuma::ImmediateRunner;
using xuma::InFlight;
using xuma::ShareRunner;
using xuma::ShareThread;
using xuma::store::StoreError;
using xuma::testing::Gate;

namespace {

constexpr int kPatienceMs = 20000;  // only a broken program waits this long

bool onUiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

ShareRunner::Failed failNever()
{
    return [](std::exception_ptr) { ADD_FAILURE() << "the job failed"; };
}

std::string messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "?";
    }
}

struct ShareThreadTest : ::testing::Test {
    ShareThread share;
    QObject window;  // stands for the window a continuation applies to
};

TEST_F(ShareThreadTest, JobsRunInOrderOffTheUiThreadAndTheirOutcomesComeBackInOrderOnIt)
{
    constexpr int kJobs = 300;
    std::vector<int> ran;  // touched by the share thread only, until all is back
    std::vector<std::thread::id> jobThreads;
    std::vector<int> outcomes;
    bool outcomesOnUiThread = true;
    for (int i = 0; i < kJobs; ++i) {
        auto job = [&, i] {
            ran.push_back(i);
            jobThreads.push_back(std::this_thread::get_id());
            if (i % 3 == 2)
                throw StoreError(StoreError::Kind::Open, std::to_string(i));
            return i;
        };
        auto done = [&](int value) {
            outcomesOnUiThread = outcomesOnUiThread && onUiThread();
            outcomes.push_back(value);
        };
        auto failed = [&](std::exception_ptr error) {
            outcomesOnUiThread = outcomesOnUiThread && onUiThread();
            outcomes.push_back(std::stoi(messageOf(error).substr(std::string("Cannot open file ").size())));
        };
        share.run(&window, job, done, failed);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == kJobs; }, kPatienceMs));

    std::vector<int> expected(kJobs);
    for (int i = 0; i < kJobs; ++i)
        expected[i] = i;
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(outcomes, expected);
    EXPECT_TRUE(outcomesOnUiThread);
    ASSERT_FALSE(jobThreads.empty());
    EXPECT_NE(jobThreads.front(), std::this_thread::get_id());
    EXPECT_EQ(std::count(jobThreads.begin(), jobThreads.end(), jobThreads.front()), kJobs);
}

// A sign-in or a send typed while the share is busy with the timers' work waits for the one
// background job under way, not for those queued behind it; each lane keeps its own order.
TEST_F(ShareThreadTest, WhatTheUserAsksForRunsBeforeQueuedBackgroundWork)
{
    Gate gate;
    std::vector<std::string> ran;  // touched by the share thread only, until all is back
    std::vector<std::string> outcomes;
    auto job = [&](std::string name) {
        return [&, name] {
            if (name == "refresh under way")
                gate.pass();
            ran.push_back(name);
            return name;
        };
    };
    auto done = [&](std::string name) { outcomes.push_back(std::move(name)); };
    share.runInBackground(&window, job("refresh under way"), done, failNever());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kPatienceMs));
    for (const char* name : {"poll 1", "refresh 2", "poll 3"})
        share.runInBackground(&window, job(name), done, failNever());
    share.run(&window, job("sign-in"), done, failNever());
    share.run(&window, job("send"), done, failNever());
    InFlight poll;
    EXPECT_TRUE(share.runIfIdle(poll, &window, job("poll 4"), done, failNever()));
    share.run(&window, job("sign-out"), done, failNever());
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 8; }, kPatienceMs));

    const std::vector<std::string> expected{"refresh under way", "sign-in", "send",  "sign-out", "poll 1",
                                            "refresh 2",         "poll 3",  "poll 4"};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(outcomes, expected);
}

// Both runners hand the window the same outcomes; the immediate one before run returns.
struct ShareRunners : ShareThreadTest, ::testing::WithParamInterface<bool> {
    ShareRunner& runner() { return GetParam() ? static_cast<ShareRunner&>(share) : immediate; }
    bool waitFor(const std::function<bool()>& condition)
    {
        if (!GetParam())
            return condition();  // the immediate runner has nothing to wait for
        return QTest::qWaitFor(condition, kPatienceMs);
    }
    ImmediateRunner immediate;
};

TEST_P(ShareRunners, WhatAJobThrowsReachesTheFailureCallbackOnTheUiThread)
{
    const struct {
        const char* name;
        std::function<void()> thrower;
        std::string what;
        bool fromStore;
    } cases[] = {
        {"store error", [] { throw StoreError(StoreError::Kind::Create, "/d/-1"); }, "Cannot create file /d/-1", true},
        {"busy file", [] { throw StoreError(StoreError::Kind::Open, "/d/0", true); }, "Cannot open file /d/0", true},
        {"other error", [] { throw std::runtime_error("broken"); }, "broken", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        std::exception_ptr error;
        bool failedOnUiThread = false;
        runner().run(
            &window,
            [&] {
                c.thrower();
                return 1;
            },
            [&](int) { done = true; },
            [&](std::exception_ptr e) {
                failedOnUiThread = onUiThread();
                error = e;
            });
        ASSERT_TRUE(waitFor([&] { return error != nullptr; }));
        EXPECT_FALSE(done);
        EXPECT_TRUE(failedOnUiThread);
        EXPECT_EQ(messageOf(error), c.what);
        if (!c.fromStore)
            continue;
        // The window reports it through the error seam, as when the handler threw it itself.
        xuma::testing::RecordingDialogs dialogs;
        const xuma::ErrorSink sink{&dialogs, nullptr, [] { return QStringLiteral("ALICE"); }};
        EXPECT_FALSE(xuma::runReported(sink, [&] { std::rethrow_exception(error); }));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text.toStdString(), c.what + ".");
        EXPECT_EQ(dialogs.shown[0].title, "ALICE");
    }
}

TEST_P(ShareRunners, ValuesAndVoidJobsReachTheirContinuation)
{
    std::vector<std::string> got;
    runner().run(
        &window,
        [] {
            return std::vector<std::string>{"A", "B"};
        },
        [&](std::vector<std::string> value) { got = std::move(value); }, failNever());
    bool voidDone = false;
    runner().run(
        &window, [] {}, [&] { voidDone = true; }, failNever());
    if (!GetParam()) {
        // The immediate runner is done before run returns: window tests need no waiting.
        EXPECT_TRUE(voidDone);
    }
    ASSERT_TRUE(waitFor([&] { return voidDone; }));
    EXPECT_EQ(got, (std::vector<std::string>{"A", "B"}));
}

TEST_P(ShareRunners, ATickIsSkippedWhileItsJobIsUnderWayAndRunsAgainOnceItIsBack)
{
    for (const bool jobFails : {false, true}) {
        SCOPED_TRACE(jobFails ? "job fails" : "job succeeds");
        InFlight drain;
        Gate gate;
        int jobs = 0;
        int outcomes = 0;
        auto tick = [&] {
            return runner().runIfIdle(
                drain, &window,
                [&, jobFails] {
                    ++jobs;
                    if (GetParam())
                        gate.pass();
                    if (jobFails)
                        throw StoreError(StoreError::Kind::Open, "/d/0", true);
                },
                [&] { ++outcomes; }, [&](std::exception_ptr) { ++outcomes; });
        };
        if (GetParam()) {
            EXPECT_TRUE(tick());
            ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kPatienceMs));
            EXPECT_TRUE(drain.active());
            EXPECT_FALSE(tick());
            EXPECT_FALSE(tick());
            gate.open();
        } else {
            EXPECT_TRUE(tick());
        }
        ASSERT_TRUE(waitFor([&] { return outcomes == 1; }));
        EXPECT_FALSE(drain.active());
        EXPECT_EQ(jobs, 1);

        // Once the outcome is back, the next tick runs again.
        gate.open();
        EXPECT_TRUE(tick());
        ASSERT_TRUE(waitFor([&] { return outcomes == 2; }));
        EXPECT_EQ(jobs, 2);
        EXPECT_FALSE(drain.active());
    }
}

TEST_P(ShareRunners, NoticesWhileAJobIsUnderWayAskForOneMoreRun)
{
    InFlight drain;
    Gate gate;
    int jobs = 0;
    int outcomes = 0;
    auto notice = [&] {
        runner().runSoon(
            drain, &window,
            [&] {
                if (++jobs == 1 && GetParam())
                    gate.pass();
            },
            [&] { ++outcomes; }, failNever());
    };
    notice();
    if (GetParam()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kPatienceMs));
        notice();
        notice();
        notice();
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes == 2; }, kPatienceMs));
        // One more round trip through the thread, behind the background work: had a third run been
        // started, it is back now.
        bool synced = false;
        share.runInBackground(
            &window, [] {}, [&] { synced = true; }, failNever());
        ASSERT_TRUE(QTest::qWaitFor([&] { return synced; }, kPatienceMs));
        EXPECT_EQ(jobs, 2);
    } else {
        EXPECT_EQ(jobs, 1);
    }
    EXPECT_EQ(outcomes, jobs);
    EXPECT_FALSE(drain.active());
}

// A change notice that comes while the poll's job still waits in the queue asks for no second
// run: the queued one reads the file after the change anyway. One that comes once the job has
// started gets its one run more (above).
TEST_F(ShareThreadTest, ANoticeAndATickAtOnceMakeOneRun)
{
    Gate gate;
    share.runInBackground(
        &window, [&] { gate.pass(); }, [] {}, failNever());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kPatienceMs));
    InFlight drain;
    int jobs = 0;
    int outcomes = 0;
    const auto ask = [&](bool notice) {
        auto job = [&] { ++jobs; };
        auto done = [&] { ++outcomes; };
        if (notice)
            share.runSoon(drain, &window, job, done, failNever());
        else
            share.runIfIdle(drain, &window, job, done, failNever());
    };
    ask(false);  // the tick
    ask(true);   // the notice, while the tick's job still waits
    ask(true);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes >= 1 && !drain.active(); }, kPatienceMs));
    bool synced = false;
    share.runInBackground(
        &window, [] {}, [&] { synced = true; }, failNever());
    ASSERT_TRUE(QTest::qWaitFor([&] { return synced; }, kPatienceMs));
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(outcomes, 1);
}

INSTANTIATE_TEST_SUITE_P(, ShareRunners, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ShareThread" : "Immediate"; });

TEST_F(ShareThreadTest, AnOutcomeIsDroppedWhenItsWindowIsGone)
{
    Gate gate;
    auto closing = std::make_unique<QObject>();
    bool lateOutcome = false;
    share.run(
        closing.get(),
        [&] {
            gate.pass();
            return 1;
        },
        [&](int) { lateOutcome = true; }, [&](std::exception_ptr) { lateOutcome = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kPatienceMs));
    closing.reset();
    gate.open();
    // Outcomes come back in order, so once a later one is back the dropped one would have been.
    bool later = false;
    share.run(
        &window, [] {}, [&] { later = true; }, failNever());
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, kPatienceMs));
    EXPECT_FALSE(lateOutcome);
}

}  // namespace
