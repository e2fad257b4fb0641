// Several processes on one data folder at once: nothing lost, nothing twice, no slot twice.
#include "StoreTest.h"

#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/Names.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace xuma::store::test {
namespace {

// Starts children that all wait at one gate, so they hit the files together. A crowd that holds
// on keeps every child running after its work until all of them have done theirs: what a child
// holds while it runs (a liveness byte) is held for everyone else's try.
class Crowd {
public:
    explicit Crowd(bool holdOn = false) : holdOn_(holdOn)
    {
        EXPECT_EQ(::pipe(gate_), 0);
        if (holdOn_) {
            EXPECT_EQ(::pipe(done_), 0);
            EXPECT_EQ(::pipe(release_), 0);
        }
    }

    // The child runs the work once the gate opens and exits with what the work returns.
    void add(const std::function<int()>& work)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(gate_[1]);
            char ignored;
            while (::read(gate_[0], &ignored, 1) < 0) {
            }
            int code = 100;
            try {
                code = work();
            } catch (...) {
            }
            if (holdOn_)
                holdOn();
            ::_exit(code);
        }
        children_.push_back(child);
    }

    void open()
    {
        ::close(gate_[1]);
        ::close(gate_[0]);
        if (!holdOn_)
            return;
        ::close(done_[1]);
        ::close(release_[0]);
        // Every child writes one byte when its work is done; then all are let go at once.
        char ignored;
        for (std::size_t count = 0; count < children_.size() && ::read(done_[0], &ignored, 1) == 1;)
            ++count;
        ::close(done_[0]);
        ::close(release_[1]);
    }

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
    void holdOn()
    {
        ::close(release_[1]);
        const char done = 1;
        while (::write(done_[1], &done, 1) < 0) {
        }
        char ignored;
        while (::read(release_[0], &ignored, 1) != 0) {
        }
    }

    bool holdOn_;
    int gate_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    int release_[2] = {-1, -1};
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
            for (auto& record : drainRecords(folder_, 0, Wait::none()))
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
    constexpr int kTries = 32;
    // The winner keeps running, and so holds the name, until every other has tried.
    for (const std::string directory : {"", "SAME\r\n"}) {
        SCOPED_TRACE(directory.empty() ? "a new name" : "a ghost's name");
        put("-1", directory);
        std::unique_ptr<SignInResult> held;
        Crowd crowd(true);
        for (int i = 0; i < kTries; ++i)
            crowd.add([&] {
                held = std::make_unique<SignInResult>(signIn(folder_, "SAME", Wait::retry()));
                return held->refused ? 1 : 0;
            });
        crowd.open();
        const std::vector<int> codes = crowd.finish();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), kTries - 1);
        EXPECT_EQ(contentOf("-1"), "SAME\r\n");
    }
}

}  // namespace
}  // namespace xuma::store::test
