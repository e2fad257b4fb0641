// Whether the share answers, from the outcomes and the waiting of the timer work, on a clock that
// stands still until the test moves it; and the session that shows it in place of boxes.
#include "FakeClock.h"
#include "RecordingDialogs.h"
#include "Session.h"
#include "ShareHealth.h"
#include "SignalCounter.h"
#include "TempFolder.h"
#include "UnansweringShare.h"
#include "store/Inbox.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;
using Work = ShareHealth::Work;
using store::StoreError;

// What the share can do to one job, and the time passing between.
struct Event {
    enum Kind {
        Send,
        Answer,
        NoAnswer,
        Busy,
        OtherFault,
        Wait
    } kind;
    // Read for every kind but Wait, which carries Refresh only as a filler; the wait below stays
    // zero unless the kind is Wait.
    Work work = Work::Refresh;
    std::chrono::seconds wait{};
};

Event send(Work w)
{
    return {Event::Send, w};
}
Event answer(Work w)
{
    return {Event::Answer, w};
}
Event noAnswer(Work w)
{
    return {Event::NoAnswer, w};
}
Event busy(Work w)
{
    return {Event::Busy, w};
}
Event otherFault(Work w)
{
    return {Event::OtherFault, w};
}
Event wait(std::chrono::seconds s)
{
    return {Event::Wait, Work::Refresh, s};
}

// Wraps the fault as an exception_ptr, the form in which failed() takes it. Both flags are passed
// outright, so these cases need no system error set beforehand. OtherFault leaves both false.
std::exception_ptr failure(Event::Kind kind)
{
    const bool isBusy = kind == Event::Busy;
    return std::make_exception_ptr(StoreError(StoreError::Kind::Open, "/d/-1", isBusy, kind == Event::NoAnswer));
}

TEST(ShareHealth, TheShareIsSilentFromTheFirstUnansweredJobUntilAnyAnswer)
{
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::optional<int> silentSinceSecond;  // counted from the start; none while it answers
    };
    const Work R = Work::Refresh;
    const Work D = Work::Drain;
    // The bound is 5s and counts as reached at exactly 5s. A drain sent at second 1 is still only
    // slow at second 5, after 4s, but silent at second 6, and then dated back to second 1, not to
    // the moment the bound ran out. A job may also fail with no send before it, in which case the
    // failure's own moment counts.
    const Case cases[] = {
        {"a job that fails unanswered counts from when it was sent", {send(R), wait(2s), noAnswer(R)}, 0},
        {"failures that go on keep the first moment",
         {noAnswer(D), wait(3s), send(D), wait(1s), noAnswer(D), send(R), noAnswer(R)},
         0},
        {"an answer to either kind of work ends it", {noAnswer(D), wait(1s), send(R), answer(R)}, std::nullopt},
        {"a job with the share for less than the bound is only slow", {wait(1s), send(D), wait(4s)}, std::nullopt},
        {"a job with the share for the bound is unanswered since it was sent", {wait(1s), send(D), wait(5s)}, 1},
        {"a tick that finds the job still there keeps when it was sent", {send(D), wait(3s), send(D), wait(2s)}, 0},
        {"the oldest of two stuck jobs", {send(R), wait(1s), send(D), wait(9s)}, 0},
        {"a hung job that returns ends it", {send(D), wait(9s), answer(D)}, std::nullopt},
        {"a busy file is another copy's, not the share's", {noAnswer(R), wait(1s), busy(D)}, std::nullopt},
        {"a fault of the file is reported as ever and ends it", {noAnswer(R), otherFault(D)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        const auto start = clock.now;
        // The lambda holds the clock by reference, so each Wait event moves the time that health
        // sees.
        ShareHealth health(5s, [&] { return clock.now; });
        for (const Event& e : c.events) {
            switch (e.kind) {
            case Event::Send:
                health.sent(e.work);
                break;
            case Event::Answer:
                health.answered(e.work);
                break;
            case Event::Wait:
                clock.now += e.wait;
                break;
            default:
                // NoAnswer, Busy and OtherFault all land here. The return value tells the caller
                // whether the failure was the share's silence, so only NoAnswer may give true.
                EXPECT_EQ(health.failed(e.work, failure(e.kind)), e.kind == Event::NoAnswer);
            }
        }
        // Asked once, after the last event. A job that is merely stuck reports nothing, so its
        // silence has to come out of the clock at this moment.
        const auto since = health.silentSince();
        // Stops the whole test on a mismatch, which also keeps the dereference of
        // silentSinceSecond below from meeting an empty optional.
        ASSERT_EQ(since.has_value(), c.silentSinceSecond.has_value());
        if (since) {
            EXPECT_EQ(*since - start, std::chrono::seconds(*c.silentSinceSecond));
        }
    }
}

TEST(ShareHealth, OnlyASystemErrorOfAShareThatDoesNotAnswerCounts)
{
#ifdef _WIN32
    const int unanswered = ERROR_NETNAME_DELETED;
    const int denied = ERROR_ACCESS_DENIED;
    auto set = [](int error) { SetLastError(static_cast<DWORD>(error)); };
#else
    const int unanswered = EIO;
    const int denied = EACCES;
    auto set = [](int error) { errno = error; };
#endif
    set(unanswered);
    // StoreError picks up the system error as it is built, so the code is set directly before each
    // one; a call in between could overwrite it.
    EXPECT_TRUE(StoreError(StoreError::Kind::Open, "/d/0").noAnswer());
    set(unanswered);
    // The same error code as above, but the busy flag outweighs it.
    EXPECT_FALSE(StoreError(StoreError::Kind::Open, "/d/0", true).noAnswer()) << "busy";
    set(denied);
    EXPECT_FALSE(StoreError(StoreError::Kind::Create, "/d/0").noAnswer());
    // An exception that is not a StoreError at all says nothing about the share.
    EXPECT_FALSE(ShareHealth().failed(Work::Drain, std::make_exception_ptr(std::bad_alloc())));
}

// The session on a share whose every open fails as a share without its server does.
class SilentShare : public ::testing::Test {
protected:
    // The share still answers here, so the start and the sign-in succeed; a test calls
    // stopAnswering() itself when it wants the silence.
    SilentShare() : folder(temp.path() + "data/")
    {
        std::filesystem::create_directory(folder);
        writeBytes(folder + "-1", "");
        session = std::make_unique<Session>(folder, share, nullptr,
                                            ErrorSink{&dialogs, nullptr, [] { return QStringLiteral("xuma"); }});
        session->setDrainSink([this](DrainedInbox& drained) {
            for (const ReceivedLine& arrival : drained.first)
                received.push_back(arrival.record.payload);
            // The first lines come with the drain itself; the rest is fetched slice by slice until
            // one is marked last. With more false the loop never runs.
            for (bool more = drained.more; more;) {
                const Slice slice = session->sliceMaker()();
                for (const ReceivedLine& arrival : slice.arrivals)
                    received.push_back(arrival.record.payload);
                more = !slice.last;
            }
        });
        session->start();
        session->signIn("ALICE");
    }
    // Runs before the members are destroyed, so the session and the temporary folder go while the
    // share answers, even when an ASSERT ended the test early.
    ~SilentShare() override { answerAgain(); }

    // Order matters: folder is built from temp, and session, which is given dialogs and share, is
    // declared after them so that it is destroyed before them.
    TempFolder temp;
    std::string folder;
    RecordingDialogs dialogs;
    ImmediateRunner share;
    std::unique_ptr<Session> session;
    std::vector<std::string> received;
};

TEST_F(SilentShare, TicksShowOneQuietStateAndWhatTheUserStartsStillGetsItsBox)
{
    ASSERT_TRUE(session->signedIn());
    // Attached after the sign-in, so it counts only what changes from here on.
    SignalCounter changes(session.get(), &Session::shareAnswerChanged);
    stopAnswering();
    // Six drains, plus refreshes at ticks 0 and 3, make eight jobs on a silent share, yet they
    // must give one signal and no box.
    for (int tick = 0; tick < 6; ++tick) {
        session->drainByTimer(false);
        if (tick % 3 == 0)
            session->refreshByTimer(false);
    }
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(session->silentSince().has_value());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(session->signedIn());
    EXPECT_EQ(session->online(), store::Lines{"ALICE"}) << "the list as last read";

    bool failed = false;
    // send() returns true although the write fails; the failure arrives through the second
    // callback, and this one does raise a box.
    EXPECT_TRUE(session->send(
        "ALICE", "hello", [] {}, [&] { failed = true; }));
    EXPECT_TRUE(failed);
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // Back by itself: what waited is taken once, and the state goes.
    answerAgain();
    // Appended only once the share answers again, since the write has to open files there too.
    store::appendRecord(folder, 0, "BOB", "still there?", store::Wait::none());
    // The second drain shows that the line is not delivered twice.
    session->drainByTimer(false);
    session->drainByTimer(false);
    EXPECT_FALSE(session->silentSince().has_value());
    // One signal for falling silent and one for coming back.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(received, std::vector<std::string>{"still there?"});
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

}  // namespace
}  // namespace xuma::testing
