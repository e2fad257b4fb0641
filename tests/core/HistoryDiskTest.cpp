// The history on a disk that fills up: the first write that finds no room ends the history for
// this run, said once; every later keep returns at once, and nothing is thrown at the caller.
#include "History.h"

#include "../support/TempFolder.h"
#include "SignalCounter.h"

#include <QtCore/qtestsupport_core.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace xuma {
namespace {

class HistoryOnASmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        disk_ = folder_.path() + "disk";
        ASSERT_EQ(::mkdir(disk_.c_str(), 0777), 0);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0777") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
        mounted_ = true;
    }
    void TearDown() override
    {
        if (mounted_ && ::umount2(disk_.c_str(), 0) != 0)
            ::umount2(disk_.c_str(), MNT_DETACH);
    }

    testing::TempFolder folder_;
    std::string disk_;
    bool mounted_ = false;
};

TEST_F(HistoryOnASmallDisk, AFullDiskEndsTheHistoryOnceAndTheKeepsGoOn)
{
    History history(QString::fromStdString(disk_) + QStringLiteral("/xuma/history.sqlite"), true);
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
