// How much of the user directory the online list shows, and when its damage is told.
#include "OnlineListLimit.h"

#include <gtest/gtest.h>

namespace xuma {
namespace {

TEST(OnlineListLimit, ADirectoryBeyondTheLimitIsCutAndReportedOnceForEachTimeItGrowsBeyond)
{
    struct Step {
        std::size_t lines;
        std::size_t rows;
        std::size_t hidden;
        bool report;
    };
    constexpr std::size_t limit = limits::kOnlineListLines;
    const Step steps[] = {
        {0, 0, 0, false},
        {limit, limit, 0, false},
        {limit + 1, limit, 1, true},
        {1000000, limit, 1000000 - limit, false},  // still damaged: not told again
        {limit + 1, limit, 1, false},
        {3, 3, 0, false},                 // sound again
        {2 * limit, limit, limit, true},  // damaged anew: news again
    };
    OnlineListLimit cut;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.lines);
        const OnlineListLimit::Shown shown = cut.take(step.lines);
        EXPECT_EQ(shown.rows, step.rows);
        EXPECT_EQ(shown.hidden, step.hidden);
        EXPECT_EQ(shown.reportDamage, step.report);
    }
}

}  // namespace
}  // namespace xuma
