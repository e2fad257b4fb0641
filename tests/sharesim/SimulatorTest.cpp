// The share simulator itself: what the program's protocol relies on must hold across two mounts
// of one folder exactly as it holds on one local disk, and the switches must do what they say.
#include "Child.h"
#include "SimulatedShare.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <future>
#include <string>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr off_t kLockByte = 0x40000000;      // the protocol's file lock
constexpr off_t kLivenessByte = 0x40000001;  // slot 0's liveness byte

// One open file description of a file and the OFD locks it holds, as the program takes them.
class Opened {
public:
    explicit Opened(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Opened()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // A lock try that never waits; false when another holder conflicts.
    bool tryLock(off_t byte, short type = F_WRLCK) const { return apply(byte, type) == 0; }
    bool unlock(off_t byte) const { return apply(byte, F_UNLCK) == 0; }

private:
    int apply(off_t byte, short type) const
    {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = byte;
        range.l_len = 1;
        return ::fcntl(fd_, F_OFD_SETLK, &range);
    }

    int fd_;
};

// A lock try from a fresh open file description, given up at once as the program gives up its
// probes: unlocked before the close, since a mount hears of a close only in the background.
bool lockFree(const std::string& path, off_t byte, short type = F_WRLCK)
{
    Opened file(path);
    const bool granted = file.isOpen() && file.tryLock(byte, type);
    if (granted)
        file.unlock(byte);
    return granted;
}

class Simulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = SimulatedShare::unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
        writeBytes(server.path() + "-1", "ALICE\r\n");
    }

    // Mounts the test's backing folder as one more workstation.
    std::unique_ptr<SimulatedShare> workstation(SimulatedShare::Options options = {})
    {
        auto share = std::make_unique<SimulatedShare>(server.path(), options);
        EXPECT_TRUE(share->mounted()) << share->error();
        return share;
    }

    TempFolder server;
};

// Two holders of one file on: one local disk, two mounts, and one mount. Each row is taken by the
// first holder and tried by the second; the answer must be the local disk's on every pair.
TEST_F(Simulator, LocksExcludeEachOtherAcrossMountsAsOnOneDisk)
{
    const auto a = workstation();
    const auto b = workstation();
    ASSERT_TRUE(a->mounted() && b->mounted());
    struct Case {
        off_t held;
        short heldType;
        off_t tried;
        short triedType;
        bool granted;
    };
    const Case cases[] = {
        {kLockByte, F_WRLCK, kLockByte, F_WRLCK, false},
        {kLockByte, F_WRLCK, kLockByte, F_RDLCK, false},
        {kLockByte, F_RDLCK, kLockByte, F_RDLCK, true},
        {kLockByte, F_RDLCK, kLockByte, F_WRLCK, false},
        {kLivenessByte, F_WRLCK, kLivenessByte + 1, F_WRLCK, true},
        {kLockByte, F_WRLCK, kLivenessByte, F_WRLCK, true},
    };
    const std::pair<std::string, std::string> pairs[] = {
        {server.path(), server.path()}, {a->path(), b->path()}, {a->path(), a->path()}};
    for (const auto& [first, second] : pairs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(first + " then " + second + " byte " + std::to_string(c.held) + " type " +
                         std::to_string(c.heldType) + ", tried " + std::to_string(c.tried));
            Opened holder(first + "-1");
            ASSERT_TRUE(holder.tryLock(c.held, c.heldType)) << std::strerror(errno);
            EXPECT_EQ(lockFree(second + "-1", c.tried, c.triedType), c.granted);
            ASSERT_TRUE(holder.unlock(c.held));
            EXPECT_TRUE(lockFree(second + "-1", c.tried, c.triedType)) << "the unlock did not reach the server";
        }
    }
}

// The holder is another process, as another workstation's copy would be: while it runs its lock
// stands, also when it closes a duplicate of the locked descriptor (libfuse then unlocks the
// whole file for the POSIX owner, which must not touch OFD locks); kill -9 and the lock is gone.
TEST_F(Simulator, AKilledLockersLockGoesAwayAndOnlyThen)
{
    const auto a = workstation();
    const auto b = workstation();
    ASSERT_TRUE(a->mounted() && b->mounted());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string path = a->path() + "-1";
    const pid_t locker = fork();
    ASSERT_NE(locker, -1);
    if (locker == 0) {
        Opened held(path);
        const bool locked = held.tryLock(kLivenessByte);
        ::close(::dup(held.fd()));  // a flush of the locked open file, with libfuse's whole-file unlock
        const char answer = locked ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (;;)
            pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(lockFree(b->path() + "-1", kLivenessByte)) << "another workstation got a held byte";
    EXPECT_FALSE(lockFree(a->path() + "-1", kLivenessByte)) << "a second open file on the same mount got it";
    EXPECT_FALSE(lockFree(server.path() + "-1", kLivenessByte)) << "the server does not hold it";

    ::kill(locker, SIGKILL);
    ::waitpid(locker, nullptr, 0);
    EXPECT_TRUE(waitFor([&] { return lockFree(b->path() + "-1", kLivenessByte); })) << "the dead copy's lock stayed";
}

// A restart forgets every lock taken through the restarted mount, not another mount's. The
// holder is not told: a try from a second descriptor of its own now succeeds, which is how a
// copy notices.
TEST_F(Simulator, ARestartDropsTheMountsLocksAtOnce)
{
    const auto a = workstation();
    const auto b = workstation();
    ASSERT_TRUE(a->mounted() && b->mounted());
    Opened liveness(a->path() + "-1");
    ASSERT_TRUE(liveness.tryLock(kLivenessByte));
    Opened other(b->path() + "-1");
    ASSERT_TRUE(other.tryLock(kLivenessByte + 1));
    ASSERT_FALSE(lockFree(a->path() + "-1", kLivenessByte));

    EXPECT_GE(a->restart(), 1);
    EXPECT_TRUE(lockFree(a->path() + "-1", kLivenessByte));
    EXPECT_TRUE(lockFree(b->path() + "-1", kLivenessByte));
    EXPECT_FALSE(lockFree(a->path() + "-1", kLivenessByte + 1)) << "the other workstation's lock went too";
    // The holder takes its byte again, and holds it as before.
    EXPECT_TRUE(liveness.tryLock(kLivenessByte));
    EXPECT_FALSE(lockFree(b->path() + "-1", kLivenessByte));
}

TEST_F(Simulator, AnOutageFailsEveryRequestThenTheShareAnswersAgain)
{
    const auto a = workstation();
    ASSERT_TRUE(a->mounted());
    const std::string path = a->path() + "-1";
    ASSERT_TRUE(a->outage(SimulatedShare::Outage::Eio, 1500ms));
    const int fd = ::open(path.c_str(), O_RDONLY);
    const int error = errno;
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, EIO);
    if (fd >= 0)
        ::close(fd);
    EXPECT_TRUE(waitFor([&] { return readBytes(path) == "ALICE\r\n"; }));
}

// A hung server holds every request until it answers again; then the request completes as if
// nothing had happened.
TEST_F(Simulator, AHungShareHoldsRequestsUntilItAnswers)
{
    const auto a = workstation();
    ASSERT_TRUE(a->mounted());
    const auto began = Clock::now();
    ASSERT_TRUE(a->outage(SimulatedShare::Outage::Hang, 1500ms));
    auto reading = std::async(std::launch::async, [&] { return readBytes(a->path() + "-1"); });
    EXPECT_EQ(reading.get(), "ALICE\r\n");
    EXPECT_GE(Clock::now() - began, 1500ms) << "a request got through the outage";
}

// A workstation hears of its own writes only, as on a network share. Events come in order, so a
// notice of the other workstation's write would come before the one of its own.
TEST_F(Simulator, NoChangeNoticeCrossesToAnotherMount)
{
    const auto a = workstation();
    const auto b = workstation();
    ASSERT_TRUE(a->mounted() && b->mounted());
    writeBytes(server.path() + "0", "");
    writeBytes(server.path() + "1", "");
    const int notices = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(notices, 0);
    ASSERT_GE(inotify_add_watch(notices, b->path().c_str(), IN_MODIFY | IN_CLOSE_WRITE), 0);

    writeBytes(a->path() + "0", "BOB\r\nhello\r\n");
    writeBytes(b->path() + "1", "ALICE\r\nhi\r\n");
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(notices, buffer, sizeof buffer);
    ::close(notices);
    ASSERT_GT(got, static_cast<ssize_t>(sizeof(inotify_event)));
    const auto* first = reinterpret_cast<const inotify_event*>(buffer);
    EXPECT_STREQ(first->len ? first->name : "", "1") << "the other workstation's write was noticed";
}

// Each lock call is one setlk; the whole-file unlock libfuse makes at every close is none.
TEST_F(Simulator, CountersCountRequestsByKind)
{
    const auto a = workstation();
    ASSERT_TRUE(a->mounted());
    ASSERT_TRUE(a->reset());
    {
        Opened file(a->path() + "-1");
        ASSERT_TRUE(file.tryLock(kLockByte));
        EXPECT_EQ(readBytes(a->path() + "-1"), "ALICE\r\n");
        ASSERT_TRUE(file.unlock(kLockByte));
    }
    std::map<std::string, unsigned long long> counts;
    ASSERT_TRUE(waitFor([&] { return (counts = a->counters())["release"] == 2; })) << "releases: " << counts["release"];
    EXPECT_EQ(counts["open"], 2u);
    EXPECT_EQ(counts["setlk"], 2u);
    EXPECT_GE(counts["read"], 1u);
    EXPECT_GE(counts["getattr"], 1u);
    EXPECT_EQ(counts["write"], 0u);
    unsigned long long sum = 0;
    for (const auto& [kind, n] : counts)
        sum += kind == "total" ? 0 : n;
    EXPECT_EQ(counts["total"], sum);

    ASSERT_TRUE(a->reset());
    EXPECT_EQ(a->counters()["total"], 0u);
}

// Every request costs at least the delay set.
TEST_F(Simulator, EveryRequestCostsTheDelaySet)
{
    const auto a = workstation();
    ASSERT_TRUE(a->mounted());
    ASSERT_TRUE(a->setDelay(200ms));
    struct stat info {};
    const auto began = Clock::now();
    ASSERT_EQ(::stat((a->path() + "-1").c_str(), &info), 0);
    EXPECT_GE(Clock::now() - began, 200ms);
}

// Without a client cache a write through one workstation is seen at once through another; with
// one, another workstation's view of the file's size may lag by the cache's time, no more.
TEST_F(Simulator, AWriteIsSeenThroughAnotherMountAtOnceOrWithinTheCacheTime)
{
    const auto a = workstation();
    const auto b = workstation();
    const auto cached = workstation({.attributeCache = 3000ms});
    ASSERT_TRUE(a->mounted() && b->mounted() && cached->mounted());
    const auto size = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    };
    ASSERT_EQ(size(cached->path() + "-1"), 7);
    const auto cachedAt = Clock::now();

    writeBytes(a->path() + "-1", "ALICE\r\nBOB\r\n");
    EXPECT_EQ(readBytes(b->path() + "-1"), "ALICE\r\nBOB\r\n");
    EXPECT_EQ(size(b->path() + "-1"), 12);
    const off_t seen = size(cached->path() + "-1");
    if (Clock::now() - cachedAt < 2500ms) {
        EXPECT_EQ(seen, 7) << "the client cache kept nothing";
    }
    EXPECT_TRUE(waitFor([&] { return size(cached->path() + "-1") == 12; }, 10s)) << "the cache never expired";
}

}  // namespace
}  // namespace xuma::testing
