// The history on a disk that fills up: the first write that finds no room ends the history for
// this run, said once; every later keep returns at once, and nothing is thrown at the caller.
#include "History.h"

#include "../support/SmallDisk.h"
#include "../support/TempFolder.h"
#include "SignalCounter.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

namespace xuma {
namespace {

class HistoryOnASmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk_.refused().empty())
            GTEST_SKIP() << disk_.refused();
    }

    testing::TempFolder folder_;
    testing::SmallDisk disk_{folder_.path() + "disk", "256k"};
};

TEST_F(HistoryOnASmallDisk, AFullDiskEndsTheHistoryOnceAndTheKeepsGoOn)
{
    History history(QString::fromStdString(disk_.path()) + QStringLiteral("/xuma/history.sqlite"), true);
    testing::SignalCounter failed(&history, &History::failed);
    const std::string line(4000, 'x');
    // A megabyte of lines on a disk of a quarter of one.
    for (int i = 0; i < 250; ++i) {
        history.keepSent("ANI", "BUDI", line + std::to_string(i));
        history.keepInbox("ANI", "BUDI\r\n" + line + "\r\n");
    }
    ASSERT_TRUE(failed.waitFor(1, 10000));
    EXPECT_TRUE(history.hasFailed());
    EXPECT_FALSE(history.failure().isEmpty());
    history.keepSent("ANI", "BUDI", "after");
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
}

}  // namespace
}  // namespace xuma
