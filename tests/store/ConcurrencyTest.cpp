// Several processes on one data folder at once: nothing lost, nothing twice, no slot twice.
#include "StoreTest.h"

#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/Names.h"
#include "store/UserDirectory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

namespace xuma::store::test {
namespace {

// Starts children that all wait at one gate, so they hit the files together.
class Crowd {
public:
    Crowd() { EXPECT_EQ(::pipe(gate_), 0); }

    // The child runs the work once the gate opens and exits with what the work returns.
    void add(const std::function<int()>& work)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(gate_[1]);
            char ignored;
            while (::read(gate_[0], &ignored, 1) < 0) {}
            int code = 100;
            try {
                code = work();
            } catch (...) {
            }
            ::_exit(code);
        }
        children_.push_back(child);
    }

    void open() { ::close(gate_[1]); ::close(gate_[0]); }

    // True while a child is still running; collects exit codes of those that ended.
    bool running()
    {
        std::vector<pid_t> left;
        for (const pid_t child : children_) {
            int status = 0;
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child)
                codes_.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            else
                left.push_back(child);
        }
        children_ = left;
        return !children_.empty();
    }

    std::vector<int> finish()
    {
        while (running())
            ::usleep(1000);
        return codes_;
    }

private:
    int gate_[2] = {-1, -1};
    std::vector<pid_t> children_;
    std::vector<int> codes_;
};

class ConcurrencyTest : public StoreTest {};

TEST_F(ConcurrencyTest, DrainingWhileFourSendersAppendLosesAndRepeatsNothing)
{
    constexpr int kSenders = 4;
    constexpr int kRecords = 200;
    put("0", "");
    Crowd crowd;
    for (int s = 0; s < kSenders; ++s) {
        crowd.add([&, s] {
            for (int n = 0; n < kRecords; ++n)
                appendRecord(folder_, 0, "S" + std::to_string(s), std::to_string(n), Wait::retry());
            return 0;
        });
    }
    crowd.open();

    std::vector<MailRecord> received;
    auto drain = [&] {
        try {
            for (auto& record : parseRecords(drainInbox(folder_, 0, Wait::none())))
                received.push_back(std::move(record));
        } catch (const StoreError& error) {
            EXPECT_TRUE(error.busy()) << error.what();
        }
    };
    while (crowd.running())
        drain();
    drain();
    EXPECT_EQ(crowd.finish(), std::vector<int>(kSenders, 0));
    EXPECT_EQ(contentOf("0"), "");

    std::map<std::string, int> next;
    for (const auto& record : received) {
        EXPECT_EQ(record.payload, std::to_string(next[record.sender])) << record.sender;
        ++next[record.sender];
    }
    for (int s = 0; s < kSenders; ++s)
        EXPECT_EQ(next["S" + std::to_string(s)], kRecords);
    EXPECT_EQ(received.size(), static_cast<std::size_t>(kSenders * kRecords));
}

TEST_F(ConcurrencyTest, SimultaneousSignInsGetDistinctSlots)
{
    constexpr int kUsers = 8;
    put("-1", "ALICE\r\n\r\n");
    Crowd crowd;
    for (int u = 0; u < kUsers; ++u)
        crowd.add([&, u] { return signIn(folder_, "USER" + std::to_string(u), Wait::retry()).slot; });
    crowd.open();
    const std::vector<int> slots = crowd.finish();

    const Lines directory = readDirectory(folder_, Wait::none());
    ASSERT_EQ(directory.size(), static_cast<std::size_t>(kUsers + 1));
    EXPECT_EQ(directory[0], "ALICE");
    EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), static_cast<std::size_t>(kUsers));
    for (int u = 0; u < kUsers; ++u) {
        const int slot = findName(directory, "USER" + std::to_string(u));
        EXPECT_GE(slot, 1) << u;
        EXPECT_TRUE(exists(std::to_string(slot))) << slot;
    }
}

TEST_F(ConcurrencyTest, OneNameIsClaimedOnce)
{
    constexpr int kTries = 6;
    put("-1", "");
    Crowd crowd;
    for (int i = 0; i < kTries; ++i)
        crowd.add([&] { return signIn(folder_, "SAME", Wait::retry()).refused ? 1 : 0; });
    crowd.open();
    const std::vector<int> codes = crowd.finish();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), kTries - 1);
    EXPECT_EQ(contentOf("-1"), "SAME\r\n");
}

} // namespace
} // namespace xuma::store::test
