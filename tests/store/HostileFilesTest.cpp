// What anyone who can write to the share may leave in the data folder, and what a share may do:
// huge files, links, writes that fail only at close, leases, a umask that would lock others out.
// None of it may crash a reader, reach outside the folder, or pass a failed write for a good one.
#include "ScopedHook.h"
#include "StoreTest.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"
#include "store/RequestCount.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace xuma::store::test {
namespace {

using Kind = StoreError::Kind;
using xuma::testing::ScopedHook;
using Operation = std::function<void(const std::string& folder)>;

std::uintmax_t sizeOf(const std::string& path)
{
    return std::filesystem::file_size(path);
}

class HugeFileTest : public StoreTest {
protected:
    // Sparse: the size is claimed, not written.
    void claimSize(const std::string& name, std::uint64_t size)
    {
        put(name, "ALICE\r\n");
        ASSERT_EQ(::truncate(path(name).c_str(), static_cast<off_t>(size)), 0);
    }
};

TEST_F(HugeFileTest, AFileAboveTheLimitIsRefusedWithItsOwnErrorAndLeftAsItIs)
{
    struct Case {
        const char* what;
        const char* file;
        Operation operation;
    };
    const Case cases[] = {
        {"directory read", "-1", [](const std::string& f) { readDirectory(f, Wait::none()); }},
        {"start-up rewrite", "-1",
         [](const std::string& f) {
             Lines seen;
             rewriteDirectory(f, seen, Wait::none());
         }},
        {"sign-in", "-1", [](const std::string& f) { signIn(f, "BOB", Wait::none()); }},
        {"sign-out", "-1", [](const std::string& f) { signOut(f, 0, "ALICE", Wait::none()); }},
        {"drain", "0", [](const std::string& f) { drainInbox(f, 0, Wait::none()); }},
        {"send", "0", [](const std::string& f) { appendRecord(f, 0, "BOB", "hi", Wait::none()); }},
    };
    for (const std::uint64_t size : {kMaxFileBytes + 1, std::uint64_t{64} << 30}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size));
            claimSize(c.file, size);
            errno = EIO;  // as an earlier request to a share that did not answer left it
            const StoreError error = storeErrorOf([&] { c.operation(folder_); });
            EXPECT_EQ(error.kind(), Kind::Open);
            EXPECT_EQ(error.path(), path(c.file));
            EXPECT_FALSE(error.noAnswer()) << "the file's own fault, not the share's silence";
            EXPECT_EQ(sizeOf(path(c.file)), size);
        }
    }
    EXPECT_FALSE(exists("1"));  // the refused sign-in created no inbox
}

TEST_F(HugeFileTest, AFileAtTheLimitIsStillRead)
{
    std::string content = "ALICE\r\nhi\r\n";
    content.resize(kMaxFileBytes, 'x');
    put("0", content);
    const Lines drained = drainInbox(folder_, 0, Wait::none());
    EXPECT_EQ(drained, (Lines{"ALICE", "hi"}));
    EXPECT_EQ(contentOf("0"), "");
}

class LateCloseFailureTest : public StoreTest {
protected:
    void TearDown() override
    {
        testHooks::closeFails = nullptr;
        StoreTest::TearDown();
    }
    static void failClosesOf(testHooks::Question which) { testHooks::closeFails = which; }
};

bool isDirectory(const std::string& path)
{
    return path.size() >= 2 && path.compare(path.size() - 2, 2, "-1") == 0;
}
bool isInbox(const std::string& path)
{
    return !isDirectory(path);
}

TEST_F(LateCloseFailureTest, AWriteThatFailsAtCloseIsReportedAsAFailedWrite)
{
    put("-1", "ALICE\r\n");
    put("0", "");
    failClosesOf(isInbox);
    const StoreError send = storeErrorOf([&] { appendRecord(folder_, 0, "BOB", "hi", Wait::none()); });
    EXPECT_EQ(send.kind(), Kind::Create);
    EXPECT_EQ(send.path(), path("0"));

    // The inbox of a sign-in fails at close: no claim is written.
    const StoreError inbox = storeErrorOf([&] { signIn(folder_, "BOB", Wait::none()); });
    EXPECT_EQ(inbox.kind(), Kind::Create);
    EXPECT_EQ(inbox.path(), path("1"));
    EXPECT_EQ(contentOf("-1"), "ALICE\r\n");

    // Reading and a drain that found nothing wrote nothing, so their close has nothing to report.
    put("0", "");
    EXPECT_NO_THROW(drainInbox(folder_, 0, Wait::none()));
    EXPECT_NO_THROW(readDirectory(folder_, Wait::none()));
}

TEST_F(LateCloseFailureTest, AClaimThatFailsAtCloseIsNotHeldAndTheSlotStaysFree)
{
    put("-1", "ALICE\r\n");
    failClosesOf(isDirectory);
    const StoreError error = storeErrorOf([&] { signIn(folder_, "BOB", Wait::none()); });
    EXPECT_EQ(error.kind(), Kind::Create);
    EXPECT_EQ(error.path(), path("-1"));
    // The claim may have landed; it is taken back so that the slot is not held by nobody.
    EXPECT_EQ(readDirectory(folder_, Wait::none()), (Lines{"ALICE", ""}));

    testHooks::closeFails = nullptr;
    EXPECT_EQ(signIn(folder_, "CAROL", Wait::none()).slot, 1);
    failClosesOf(isDirectory);
    EXPECT_EQ(storeErrorOf([&] { signOut(folder_, 1, "CAROL", Wait::none()); }).kind(), Kind::Create);
    EXPECT_EQ(storeErrorOf([&] { resetDirectory(folder_, Wait::none()); }).kind(), Kind::Create);
}

// On a network file system a client may report a failed write only when it sends it. It is sent
// while the lock still keeps the peer's drain out: the sender hears of the failure before the
// record can be taken, the record is cut off again, and the retry delivers it once. On a local
// disk nothing is flushed.
TEST_F(LateCloseFailureTest, ANetworkWriteIsFlushedWhileTheLockStillHoldsThePeerOff)
{
    static std::string folder;
    static std::vector<std::string> peerSaw;  // what a drain by the inbox's owner got at the failure
    folder = folder_;
    peerSaw.clear();
    put("-1", "ALICE\r\n");
    put("0", "CAROL\r\nearlier\r\n");
    const ScopedHook onNetwork(testHooks::everyFileOnNetwork, true);
    failClosesOf([](const std::string& path) {
        if (!isInbox(path))
            return false;
        try {
            for (const auto& line : drainInbox(folder, 0, Wait::none()))
                peerSaw.push_back(line);
        } catch (const StoreError& error) {
            peerSaw.push_back(error.busy() ? "busy" : error.what());
        }
        return true;
    });
    const StoreError send = storeErrorOf([&] { appendRecord(folder_, 0, "BOB", "hi", Wait::none()); });
    EXPECT_EQ(send.kind(), Kind::Create);
    EXPECT_EQ(peerSaw, (std::vector<std::string>{"busy"}));
    EXPECT_EQ(contentOf("0"), "CAROL\r\nearlier\r\n");

    testHooks::closeFails = nullptr;
    appendRecord(folder_, 0, "BOB", "hi", Wait::none());
    EXPECT_EQ(drainInbox(folder_, 0, Wait::none()), (Lines{"CAROL", "earlier", "BOB", "hi"}));
}

TEST_F(LateCloseFailureTest, NothingIsFlushedOnALocalDisk)
{
    put("-1", "ALICE\r\n");
    put("0", "");
    const auto flushes = [] { return requests::counts[requests::Flush].load(); };
    const auto before = flushes();
    appendRecord(folder_, 0, "BOB", "hi", Wait::none());
    EXPECT_EQ(drainInbox(folder_, 0, Wait::none()).size(), 2u);
    EXPECT_EQ(flushes(), before);
    {
        const ScopedHook onNetwork(testHooks::everyFileOnNetwork, true);
        appendRecord(folder_, 0, "BOB", "hi", Wait::none());
        EXPECT_EQ(flushes(), before + 1);
    }
}

class LinkTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        outside_ = root_ + "/someones-file";
        std::filesystem::create_directories(root_);
        {
            std::FILE* f = std::fopen(outside_.c_str(), "wb");
            std::fputs("private notes\n", f);
            std::fclose(f);
        }
    }
    void link(const std::string& name, const std::string& target)
    {
        ASSERT_EQ(::symlink(target.c_str(), path(name).c_str()), 0);
    }
    std::string outside_;
};

TEST_F(LinkTest, ALinkInTheFolderIsRefusedAndWhatItPointsAtIsNeverTouched)
{
    put("-1", "ALICE\r\n");
    link("1", outside_);
    struct Case {
        const char* what;
        Operation operation;
        Kind kind;
    };
    const Case cases[] = {
        {"sign-in creating its inbox", [](const std::string& f) { signIn(f, "BOB", Wait::none()); }, Kind::Create},
        {"send", [](const std::string& f) { appendRecord(f, 1, "BOB", "hi", Wait::none()); }, Kind::Open},
        {"drain", [](const std::string& f) { drainInbox(f, 1, Wait::none()); }, Kind::Open},
        {"whole write", [](const std::string& f) { writeLines(inboxPath(f, 1), {}, Wait::none()); }, Kind::Create},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StoreError error = storeErrorOf([&] { c.operation(folder_); });
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.path(), path("1"));
        EXPECT_FALSE(error.busy());
    }
    EXPECT_EQ(contentOf("../someones-file"), "private notes\n");
    EXPECT_EQ(contentOf("-1"), "ALICE\r\n");
}

TEST_F(LinkTest, ALinkedDirectoryOrADanglingLinkCreatesNothing)
{
    link("-1", outside_);
    EXPECT_EQ(storeErrorOf([&] { readDirectory(folder_, Wait::none()); }).kind(), Kind::Open);
    EXPECT_EQ(storeErrorOf([&] { resetDirectory(folder_, Wait::none()); }).kind(), Kind::Create);
    EXPECT_EQ(contentOf("../someones-file"), "private notes\n");

    const std::string nowhere = root_ + "/not-yet";
    link("2", nowhere);
    EXPECT_EQ(storeErrorOf([&] { writeLines(inboxPath(folder_, 2), {}, Wait::none()); }).kind(), Kind::Create);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

class CreatedFileModeTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        oldMask_ = ::umask(022);
    }
    void TearDown() override
    {
        ::chmod(folder_.c_str(), 0755);
        ::umask(oldMask_);
        StoreTest::TearDown();
    }
    mode_t modeOf(const std::string& name) const
    {
        struct stat info {};
        EXPECT_EQ(::stat(path(name).c_str(), &info), 0);
        return info.st_mode & 07777;
    }
    mode_t oldMask_ = 0;
};

TEST_F(CreatedFileModeTest, ACreatedFileIsReadAndWrittenByWhoeverMayWriteTheFolder)
{
    struct Case {
        mode_t folder;
        mode_t file;
    };
    const Case cases[] = {{0777, 0666}, {01777, 0666}, {02775, 0664}, {0770, 0660}, {0755, 0644}, {0700, 0600}};
    int slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(::chmod(folder_.c_str(), c.folder), 0);
        writeLines(inboxPath(folder_, slot), {}, Wait::none());
        EXPECT_EQ(modeOf(std::to_string(slot)), c.file);
        ++slot;
    }
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    resetDirectory(folder_, Wait::none());
    EXPECT_EQ(modeOf("-1"), 0666u);
}

TEST_F(CreatedFileModeTest, AnExistingFileKeepsItsMode)
{
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    put("0", "ALICE\r\nhi\r\n");
    ASSERT_EQ(::chmod(path("0").c_str(), 0640), 0);
    writeLines(inboxPath(folder_, 0), {}, Wait::none());
    EXPECT_EQ(modeOf("0"), 0640u);
}

// A lease holder (an NFSv4 delegation, a Samba oplock) is asked to give the file up when someone
// opens it for writing; until it has, the open would block.
class LeaseTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Breaking the lease signals its holder, which is this process.
        oldSignal_ = std::signal(SIGIO, SIG_IGN);
        put("0", "ALICE\r\nhi\r\n");
        holder_ = ::open(path("0").c_str(), O_RDONLY);
        ASSERT_GE(holder_, 0);
        if (::fcntl(holder_, F_SETLEASE, F_RDLCK) != 0)
            GTEST_SKIP() << "this file system or user cannot take a lease";
    }
    void TearDown() override
    {
        testHooks::beforeOpen = nullptr;
        if (holder_ >= 0)
            ::close(holder_);
        std::signal(SIGIO, oldSignal_);
        StoreTest::TearDown();
    }
    static int holder_;
    void (*oldSignal_)(int) = nullptr;
};
int LeaseTest::holder_ = -1;

TEST_F(LeaseTest, ALeasedFileIsBusyNotBroken)
{
    const StoreError send = storeErrorOf([&] { appendRecord(folder_, 0, "BOB", "yo", Wait::none()); });
    EXPECT_EQ(send.kind(), Kind::Open);
    EXPECT_TRUE(send.busy());
    EXPECT_TRUE(storeErrorOf([&] { drainInbox(folder_, 0, Wait::none()); }).busy());
    EXPECT_EQ(contentOf("0"), "ALICE\r\nhi\r\n");
}

TEST_F(LeaseTest, AnActionWaitsUntilTheLeaseIsGivenUp)
{
    static std::atomic<int> opens;
    opens = 0;
    // The holder gives the lease up while the sender is retrying.
    testHooks::beforeOpen = [](const std::string&) {
        if (++opens == 3)
            ::fcntl(holder_, F_SETLEASE, F_UNLCK);
    };
    appendRecord(folder_, 0, "BOB", "yo", Wait::retry());
    EXPECT_GE(opens.load(), 3);
    EXPECT_EQ(contentOf("0"), "ALICE\r\nhi\r\nBOB\r\nyo\r\n");
}

}  // namespace
}  // namespace xuma::store::test
