// A line to everyone: one record in every listed inbox but the own, in steps that let whatever
// the user asks for go first.
#include "EveryoneLine.h"
#include "ShareThread.h"

#include "TempFolder.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <optional>

using namespace xuma;
using xuma::testing::readBytes;
using xuma::testing::writeBytes;

namespace {
struct Ended {
    std::size_t delivered, offline, failed;
    friend bool operator==(const Ended&, const Ended&) = default;
};

// A folder listing ALICE (the sender) and the given others, each with an empty inbox.
class EveryoneSendTest : public ::testing::Test {
protected:
    void list(const std::vector<std::string>& others)
    {
        std::string directory = "ALICE\r\n";
        for (std::size_t slot = 0; slot <= others.size(); ++slot) {
            if (slot > 0)
                directory += others[slot - 1] + "\r\n";
            writeBytes(inbox(int(slot)), "");
        }
        writeBytes(folder_.path() + "-1", directory);
    }
    std::string inbox(int slot) const { return folder_.path() + std::to_string(slot); }

    std::unique_ptr<EveryoneSend> job(ShareRunner& runner, std::vector<std::string> peers)
    {
        auto send = std::make_unique<EveryoneSend>(runner, folder_.path(), "ALICE", std::move(peers),
                                                   markedForEveryone("lunch"));
        QObject::connect(send.get(), &EveryoneSend::progressed,
                         [this](std::size_t done, std::size_t) { progress_.push_back(done); });
        QObject::connect(send.get(), &EveryoneSend::finished, [this](std::size_t d, std::size_t o, std::size_t f) {
            ended_ = Ended{d, o, f};
        });
        return send;
    }

    xuma::testing::TempFolder folder_;
    std::vector<std::size_t> progress_;
    std::optional<Ended> ended_;
};
}  // namespace

TEST_F(EveryoneSendTest, EveryListedInboxButTheOwnGetsTheLineOnce)
{
    list({"bob", "", "CAROL", "dave", "erin", "frank"});
    ImmediateRunner runner;
    // "GONE" is in the list the user saw, no longer in the directory.
    auto send =
        job(runner, everyoneBut({"ALICE", "bob", "", "CAROL", "dave", "erin", "frank", "GONE", "alice"}, "alice"));
    send->start();
    ASSERT_TRUE(ended_);
    EXPECT_EQ(*ended_, (Ended{5, 1, 0}));
    EXPECT_EQ(readBytes(inbox(0)), "") << "not to the own inbox";
    for (int slot : {1, 3, 4, 5, 6})
        EXPECT_EQ(readBytes(inbox(slot)), "ALICE\r\n(to everyone) lunch\r\n") << slot;
    // Progress after each step: a step's worth more every time, the last whatever is left.
    std::vector<std::size_t> steps;
    for (std::size_t done = EveryoneSend::kPerStep; done < 6; done += EveryoneSend::kPerStep)
        steps.push_back(done);
    steps.push_back(6);
    EXPECT_EQ(progress_, steps);
}

// A busy inbox does not hold up the others: it is tried again at the end, and counts as failed
// when it stays busy.
TEST_F(EveryoneSendTest, ABusyInboxIsTriedLastAndReported)
{
    list({"bob", "carol", "dave"});
    xuma::testing::HeldLock busy(inbox(1));
    ImmediateRunner runner;
    auto send = job(runner, {"bob", "carol", "dave"});
    send->start();
    ASSERT_TRUE(ended_);
    EXPECT_EQ(*ended_, (Ended{2, 0, 1}));
    EXPECT_EQ(readBytes(inbox(2)), "ALICE\r\n(to everyone) lunch\r\n");
}

TEST_F(EveryoneSendTest, AStopEndsItAfterTheStepUnderWay)
{
    list({"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"});
    ImmediateRunner runner;
    auto send = job(runner, {"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"});
    QObject::connect(send.get(), &EveryoneSend::progressed, send.get(), &EveryoneSend::stop);
    send->start();
    ASSERT_TRUE(ended_);
    EXPECT_EQ(*ended_, (Ended{EveryoneSend::kPerStep, 0, 9 - EveryoneSend::kPerStep}));
    EXPECT_EQ(readBytes(inbox(9)), "");
}

// What the user asks for on the share thread runs after one step at most, not behind the crowd.
TEST_F(EveryoneSendTest, TheUsersOwnWorkGoesFirst)
{
    std::vector<std::string> others;
    for (int i = 1; i <= 40; ++i)
        others.push_back("n" + std::to_string(i));
    list(others);
    ShareThread thread;
    auto send = job(thread, others);
    std::optional<int> reachedBefore;
    send->start();
    QObject context;
    thread.run(
        &context,
        [&] {
            int reached = 0;
            for (int slot = 1; slot <= 40; ++slot)
                reached += readBytes(inbox(slot)).empty() ? 0 : 1;
            return reached;
        },
        [&](int reached) { reachedBefore = reached; }, [](std::exception_ptr) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended_.has_value(); }, 60000));
    ASSERT_TRUE(reachedBefore);
    EXPECT_LE(*reachedBefore, int(EveryoneSend::kPerStep));
    EXPECT_EQ(*ended_, (Ended{40, 0, 0}));
}
