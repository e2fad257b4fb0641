/*
 * Tests how failures thrown by an action or a periodic tick become error boxes. Both paths,
 * runReported for one action and TickReporter::run for ticks, catch what the handler throws,
 * return false and show the text through an ErrorSink, which here writes to a recording dialog
 * object. The tick reporter also keeps state between runs, so the order of failing ticks, good
 * ticks and clock steps decides whether a box appears.
 */
#include "RecordingDialogs.h"
#include "Reporting.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

using namespace std::chrono_literals;
using xuma::ErrorSink;
using xuma::TickReporter;
using xuma::store::StoreError;
using xuma::testing::RecordingDialogs;

namespace {

struct Reporting : ::testing::Test {
    RecordingDialogs dialogs;
    ErrorSink sink{&dialogs, nullptr, [] { return QStringLiteral("ALICE"); }};
    TickReporter::Clock::time_point now{};
    // Reads the member now at each call, so a test moves time by adding to it and never sleeps.
    TickReporter ticks{10s, [this] { return now; }};

    void busyTick()
    {
        // The last argument marks the file as busy; the same Open error without it is shown at
        // once.
        ticks.run(sink, [] { throw StoreError(StoreError::Kind::Open, "/d/0", true); });
    }
};

TEST_F(Reporting, ErrorEndsTheActionAndIsShownAsASentenceUnderTheTitle)
{
    bool after = false;
    EXPECT_FALSE(xuma::runReported(sink, [&] {
        throw StoreError(StoreError::Kind::Create, "/d/-1");
        after = true;
    }));
    EXPECT_FALSE(after);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Cannot create file /d/-1.");
    EXPECT_EQ(dialogs.shown[0].title, "ALICE");
}

TEST_F(Reporting, BusyTicksStayQuietUntilTheFileHasBeenBusyForTheGracePeriod)
{
    busyTick();
    now += 9s;
    busyTick();
    EXPECT_TRUE(dialogs.shown.empty());
    // 9 s + 2 s = 11 s since the first busy tick, past the 10 s grace.
    now += 2s;
    busyTick();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Cannot open file /d/0.");

    // A good tick starts the count afresh.
    dialogs.shown.clear();
    ticks.run(sink, [] {});
    busyTick();
    // 5 s since the restarted count, though 16 s since the very first busy tick.
    now += 5s;
    busyTick();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Reporting, OtherTickFailuresAreReportedAtOnceButNeverTwiceOpenAtATime)
{
    int nested = 0;
    struct NestingDialogs : RecordingDialogs {
        std::function<void()> whileOpen;
        void error(QWidget* p, const QString& text, const QString& title) override
        {
            RecordingDialogs::error(p, text, title);
            // Empties the hook before calling it, so a box opened from inside the call could not
            // nest without end.
            if (whileOpen)
                std::exchange(whileOpen, nullptr)();
        }
    } nesting;
    ErrorSink nestingSink{&nesting, nullptr, [] { return QStringLiteral("xuma"); }};
    auto failingTick = [&] {
        ++nested;
        throw StoreError(StoreError::Kind::Open, "/d/3");
    };
    // A tick that comes while the box is still open fails again but adds no second box.
    nesting.whileOpen = [&] { ticks.run(nestingSink, failingTick); };
    ticks.run(nestingSink, failingTick);
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(nesting.shown.size(), 1u);

    // The first box has closed by now, so the same failure is shown again.
    ticks.run(nestingSink, failingTick);
    EXPECT_EQ(nesting.shown.size(), 2u);
}

TEST_F(Reporting, AnyOtherFailureEndsOnlyTheHandlerAndIsShown)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString text;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "Not enough memory."},
        {"library error", [] { throw std::length_error("basic_string::_M_create"); }, "basic_string::_M_create."},
        {"not an exception class", [] { throw 42; }, "Unexpected error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        EXPECT_FALSE(xuma::runReported(sink, c.fail));
        EXPECT_FALSE(ticks.run(sink, c.fail));
        // One box from runReported and one from the tick, which gets no grace period for these
        // failures.
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        EXPECT_EQ(dialogs.shown[1].text, c.text);
        EXPECT_EQ(dialogs.shown[1].title, "ALICE");
    }
}

}  // namespace
