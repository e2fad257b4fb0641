// The store built for Windows, run under wine, and the Linux store on one data folder: the lock
// byte and the liveness bytes of the one are seen by the other, and senders and owners of both
// kinds under load lose, repeat and reorder nothing. Wine maps LockFileEx onto Linux record locks;
// these tests show that they meet the Linux build's open file description locks.
#include "WinePeerTest.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace xuma::testing {
namespace {

using store::Lines;
using store::Wait;

class MixedStore : public WinePeerTest {
protected:
    MixedStore() : WinePeerTest("xuma_store_peer.exe") {}
};

TEST_F(MixedStore, EachSeesTheOthersLockByte)
{
    const std::string directory = store::userDirectoryPath(folder);
    {
        HeldLock held(directory);
        EXPECT_EQ(runPeer({"probe", windowsPath(directory)}), "busy\n");
    }
    EXPECT_EQ(runPeer({"probe", windowsPath(directory)}), "free\n");
    {
        HeldLock reader(directory, HeldLock::Kind::Shared);
        EXPECT_EQ(runPeer({"probe", windowsPath(directory)}), "free\n") << "readers share";
    }
}

TEST_F(MixedStore, ALinuxCopySeesAWindowsCopyRunAndEnd)
{
    const auto alice = store::signIn(folder, "ALICE", Wait::retry());
    ASSERT_FALSE(alice.refused);
    const std::string mark = temp.path() + "end";
    Child windows;
    startPeer(windows, {"signin", windowsPath(folder), "BOB", windowsPath(mark)}, "signin.log");
    ASSERT_TRUE(waitFor([&] { return readBytes(temp.path() + "signin.log") == "slot 1\n"; }, std::chrono::seconds(60)))
        << readBytes(temp.path() + "signin.log");
    EXPECT_EQ(store::readListing(folder, Wait::retry()).alive, (std::vector<bool>{true, true}));
    // A running name is refused to the other build, in any case.
    EXPECT_TRUE(store::signIn(folder, "bob", Wait::retry()).refused);

    writeBytes(mark, "");
    ASSERT_TRUE(waitFor([&] { return windows.exited() != -1; }, std::chrono::seconds(60)));
    // It ended without signing out: a ghost, which its owner takes back from Linux.
    EXPECT_EQ(store::readListing(folder, Wait::retry()).alive, (std::vector<bool>{true, false}));
    const auto back = store::signIn(folder, "bob", Wait::retry());
    EXPECT_TRUE(back.tookOver);
    EXPECT_EQ(back.slot, 1);
}

// Every sender's records arrive once each and in its order.
void expectEveryRecordOnceInOrder(const std::vector<std::pair<std::string, std::string>>& received,
                                  const std::map<std::string, int>& sent)
{
    std::map<std::string, int> last;
    for (const auto& [sender, text] : received) {
        const int number = std::atoi(text.c_str());
        ASSERT_TRUE(sent.count(sender)) << "a record from nobody: " << sender;
        ASSERT_EQ(number, last[sender] + 1) << sender << " out of order or repeated";
        last[sender] = number;
    }
    for (const auto& [sender, count] : sent)
        EXPECT_EQ(last[sender], count) << "records of " << sender << " lost";
}

constexpr int kRecords = 300;

// Under this load a file can stay busy for a whole wait: the record is then tried again.
void appendUntilTaken(const std::string& folder, const std::string& sender, const std::string& text)
{
    for (;;) {
        try {
            store::appendRecord(folder, 0, sender, text, Wait::retry());
            return;
        } catch (const store::StoreError& e) {
            if (!e.busy())
                throw;
        }
    }
}

// The Linux senders L1 and L2, each sending records 1 to kRecords to slot 0 on a thread of its own.
// Whether the child has ended, its exit code kept: Child::exited tells it once only, so a test that
// waits for two children must not ask the first again after the second.
bool ended(Child& child, std::optional<int>& code)
{
    if (!code) {
        if (const int now = child.exited(); now >= 0)
            code = now;
    }
    return code.has_value();
}

std::vector<std::thread> startLinuxSenders(const std::string& folder)
{
    std::vector<std::thread> senders;
    for (const char* sender : {"L1", "L2"})
        senders.emplace_back([folder, sender] {
            for (int i = 1; i <= kRecords; ++i)
                appendUntilTaken(folder, sender, std::to_string(i));
        });
    return senders;
}

TEST_F(MixedStore, WindowsAndLinuxSendersToALinuxOwnerLoseNothing)
{
    const auto owner0 = store::signIn(folder, "OWNER", Wait::retry());
    ASSERT_EQ(owner0.slot, 0);
    Child w1, w2;
    startPeer(w1, {"send", windowsPath(folder), "0", "W1", std::to_string(kRecords)}, "w1.log");
    startPeer(w2, {"send", windowsPath(folder), "0", "W2", std::to_string(kRecords)}, "w2.log");
    std::vector<std::thread> linuxSenders = startLinuxSenders(folder);
    std::vector<std::pair<std::string, std::string>> received;
    ASSERT_TRUE(waitFor(
        [&] {
            try {
                const Lines lines = store::drainInbox(folder, 0, Wait::tick());
                for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
                    received.emplace_back(lines[i], lines[i + 1]);
            } catch (const store::StoreError& e) {
                if (!e.busy())
                    throw;
            }
            return received.size() == 4u * kRecords;
        },
        std::chrono::seconds(240)))
        << received.size() << " of " << 4 * kRecords << "; " << readBytes(temp.path() + "w1.log")
        << readBytes(temp.path() + "w2.log");
    for (auto& t : linuxSenders)
        t.join();
    std::optional<int> w1Code, w2Code;
    EXPECT_TRUE(waitFor([&] { return ended(w1, w1Code) & ended(w2, w2Code); }, std::chrono::seconds(60)));
    EXPECT_EQ(w1Code, 0);
    EXPECT_EQ(w2Code, 0);
    expectEveryRecordOnceInOrder(received, {{"W1", kRecords}, {"W2", kRecords}, {"L1", kRecords}, {"L2", kRecords}});
    EXPECT_TRUE(store::drainInbox(folder, 0, Wait::retry()).empty());
}

TEST_F(MixedStore, LinuxAndWindowsSendersToAWindowsOwnerLoseNothing)
{
    const auto owner0 = store::signIn(folder, "OWNER", Wait::retry());
    ASSERT_EQ(owner0.slot, 0);
    Child owner, w1;
    startPeer(owner, {"drain", windowsPath(folder), "0", std::to_string(3 * kRecords)}, "owner.log");
    startPeer(w1, {"send", windowsPath(folder), "0", "W1", std::to_string(kRecords)}, "w1.log");
    std::vector<std::thread> linuxSenders = startLinuxSenders(folder);
    for (auto& t : linuxSenders)
        t.join();
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return (status = owner.exited()) != -1; }, std::chrono::seconds(240)));
    EXPECT_EQ(status, 0) << "the Windows owner did not get every record";
    std::vector<std::pair<std::string, std::string>> received;
    std::istringstream lines(readBytes(temp.path() + "owner.log"));
    for (std::string sender, text; lines >> sender >> text;)
        received.emplace_back(sender, text);
    expectEveryRecordOnceInOrder(received, {{"W1", kRecords}, {"L1", kRecords}, {"L2", kRecords}});
    EXPECT_TRUE(waitFor([&] { return w1.exited() == 0; }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace xuma::testing
