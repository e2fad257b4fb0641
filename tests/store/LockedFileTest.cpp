// Whole-file reads and writes under the protocol lock: exact bytes, exact error texts, busy
// files, and no half-written file when a write fails.
#include "StoreTest.h"
#include "TempFolder.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>
#include <thread>

namespace xuma::store::test {
namespace {

using namespace std::chrono_literals;
using Kind = StoreError::Kind;

// Runs the store's read and write operations against real files in a temporary data folder and
// compares the bytes left behind and the texts of the errors thrown. One table lists operations on
// the directory file "-1", another those on the inbox file "0", and kFiles joins each table to its
// file name, so that a single loop can put them through the same fault. errorText builds the
// message expected for a kind of failure and a path. BusyTest reuses the tables while a lock is
// held elsewhere; FailedWriteTest forks a child whose file size limit stops a write part-way.
class LineFileTest : public StoreTest {};

TEST_F(LineFileTest, WritesCrLfAndReplacesTheWholeContent)
{
    const std::string file = path("f");
    writeLines(file, {"ALICE", "", "BOB"}, Wait::none());
    EXPECT_EQ(contentOf("f"), "ALICE\r\n\r\nBOB\r\n");
    // Three bytes replace fourteen: without a cut to the new length, eleven old bytes would still
    // stand behind them.
    writeLines(file, {"X"}, Wait::none());
    EXPECT_EQ(contentOf("f"), "X\r\n");
    writeLines(file, {"A much longer first line", "and a second"}, Wait::none());
    EXPECT_EQ(contentOf("f"), "A much longer first line\r\nand a second\r\n");
    // No lines at all give a file of zero bytes, not one blank line.
    writeLines(file, {}, Wait::none());
    EXPECT_EQ(contentOf("f"), "");
}

TEST_F(LineFileTest, ReadsLargeFilesWhole)
{
    // The lines alone come to 9,000,003 bytes before line ends are added, so of the size hints
    // below 0 and 9'000'000 fall short, and 1 << 40 is far too large. The hint may only steer the
    // first read: taken as the true size, it would cut the text or ask for a terabyte.
    Lines lines(3, std::string(3'000'000, 'y'));
    lines.push_back("end");
    put("big", formatLines(lines));
    EXPECT_EQ(readLines(path("big"), Wait::none()), lines);
    // Through a descriptor kept for byte locks, whatever size its first read was given.
    ByteLocks kept(path("big"), false);
    for (const std::uint64_t hint : {std::uint64_t{0}, std::uint64_t{9'000'000}, std::uint64_t{1} << 40})
        EXPECT_EQ(parseLines(kept.readLocked(Wait::none(), hint)), lines) << hint;
}

TEST_F(LineFileTest, FailuresNameTheFullPathAndCreateNothing)
{
    const std::string missing = path("7");
    StoreError error = storeErrorOf([&] { readLines(missing, Wait::none()); });
    EXPECT_STREQ(error.what(), ("Cannot open file " + missing).c_str());
    EXPECT_EQ(error.kind(), Kind::Open);
    EXPECT_EQ(error.path(), missing);
    EXPECT_FALSE(error.busy());
    // A failed read must not leave an empty file behind, which a later read would take for a file
    // without lines.
    EXPECT_FALSE(exists("7"));

    // Here the folder is missing too, and the same path gives "open" for the reader and "create"
    // for the writer.
    const std::string noFolder = root_ + "/gone/-1";
    EXPECT_STREQ(storeErrorOf([&] { readLines(noFolder, Wait::none()); }).what(),
                 ("Cannot open file " + noFolder).c_str());
    EXPECT_STREQ(storeErrorOf([&] { writeLines(noFolder, {"A"}, Wait::none()); }).what(),
                 ("Cannot create file " + noFolder).c_str());
    EXPECT_FALSE(::access((root_ + "/gone").c_str(), F_OK) == 0);
}

// Every operation of the store, run against the data folder, as the table rows below use them.
struct Operation {
    const char* name;
    // The folder is a parameter so that one row can run against the real data folder or a missing
    // one. It must end in a separator, as the file name is joined to it directly.
    std::function<void(const std::string& folder, Wait)> run;
    // The kind expected when the file is missing, is no regular file, or is locked by another. A
    // read-only file is the exception: there the writers report Create whatever stands here.
    Kind failure;
    // Picks the rows that must fail on a read-only file and that a shared lock elsewhere already
    // blocks.
    bool writes;
};

// Operations that need the old content first fail with Open even when they go on to write, as
// signIn does; only those that replace the content unseen, writeLines and resetDirectory, fail
// with Create.
const std::vector<Operation> kDirectoryOperations = {
    {"readDirectory", [](const std::string& f, Wait w) { readDirectory(f, w); }, Kind::Open, false},
    {"readLines", [](const std::string& f, Wait w) { readLines(userDirectoryPath(f), w); }, Kind::Open, false},
    {"readLocked", [](const std::string& f, Wait w) { ByteLocks(userDirectoryPath(f), false).readLocked(w, 0); },
     Kind::Open, false},
    {"rewriteDirectory",
     [](const std::string& f, Wait w) {
         Lines seen;
         rewriteDirectory(f, seen, w);
     },
     Kind::Open, true},
    {"signIn", [](const std::string& f, Wait w) { signIn(f, "CAROL", w); }, Kind::Open, true},
    {"signOut", [](const std::string& f, Wait w) { signOut(f, 0, "ALICE", w); }, Kind::Open, true},
    {"writeLines", [](const std::string& f, Wait w) { writeLines(userDirectoryPath(f), {"X"}, w); }, Kind::Create,
     true},
    {"resetDirectory", [](const std::string& f, Wait w) { resetDirectory(f, w); }, Kind::Create, true},
};

// Slot 0 stands for the file "0", so these rows all touch the one inbox that kFiles names.
const std::vector<Operation> kInboxOperations = {
    {"appendRecord", [](const std::string& f, Wait w) { appendRecord(f, 0, "BOB", "hi", w); }, Kind::Open, true},
    {"drainInbox", [](const std::string& f, Wait w) { drainInbox(f, 0, w); }, Kind::Open, true},
    {"readLines", [](const std::string& f, Wait w) { readLines(inboxPath(f, 0), w); }, Kind::Open, false},
    {"writeLines", [](const std::string& f, Wait w) { writeLines(inboxPath(f, 0), {}, w); }, Kind::Create, true},
};

// Each file with the operations that touch it.
const std::pair<const char*, const std::vector<Operation>*> kFiles[] = {
    {"-1", &kDirectoryOperations},
    {"0", &kInboxOperations},
};

std::string errorText(Kind kind, const std::string& path)
{
    // The parentheses are needed: + binds tighter than ?:, so without them only the second text
    // would get the path.
    return (kind == Kind::Open ? "Cannot open file " : "Cannot create file ") + path;
}

TEST_F(LineFileTest, MissingFolderFailsEveryOperation)
{
    const std::string gone = root_ + "/gone/";
    for (const auto& [name, ops] : kFiles) {
        for (const auto& op : *ops)
            EXPECT_EQ(storeErrorOf([&] { op.run(gone, Wait::none()); }).what(), errorText(op.failure, gone + name))
                << op.name;
    }
    // A non-zero result means the folder is still missing, so no operation made it on the way to
    // its error.
    EXPECT_NE(::access(gone.c_str(), F_OK), 0);
}

TEST_F(LineFileTest, SomethingElseInPlaceOfAFileIsAnError)
{
    // A FIFO would hang a careless open for good; a folder cannot be read as lines.
    const std::pair<const char*, std::function<int(const char*)>> kinds[] = {
        {"folder", [](const char* p) { return ::mkdir(p, 0777); }},
        {"FIFO", [](const char* p) { return ::mkfifo(p, 0666); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        for (const auto& [name, ops] : kFiles) {
            // The folder or FIFO takes the very name the operations use, so they meet it where
            // they expect their file.
            ASSERT_EQ(make(path(name).c_str()), 0);
            for (const auto& op : *ops)
                EXPECT_EQ(storeErrorOf([&] { op.run(folder_, Wait::none()); }).what(),
                          errorText(op.failure, path(name)))
                    << op.name;
            // mkdir and mkfifo both fail on a name that exists, so the FIFO round needs the folder
            // gone.
            std::filesystem::remove(path(name));
        }
    }
}

TEST_F(LineFileTest, ReadOnlyFilesAreReadButNeverChanged)
{
    // The last line has no line end, so even a rewrite with the same names would change the bytes
    // and show in the check at the end.
    const std::string directory = "ALICE\r\nBOB";
    const std::string inbox = "BOB\r\nyo\r\n";
    put("-1", directory);
    put("0", inbox);
    if (!makeReadOnly(path("-1")) || !makeReadOnly(path("0")))
        GTEST_SKIP() << "this file system cannot make a file read-only for this user";

    EXPECT_EQ(readDirectory(folder_, Wait::none()), (Lines{"ALICE", "BOB"}));
    EXPECT_EQ(readLines(path("0"), Wait::none()), (Lines{"BOB", "yo"}));
    for (const auto& [name, ops] : kFiles) {
        for (const auto& op : *ops) {
            if (!op.writes)
                continue;
            // Kind::Create stands here instead of op.failure: signIn, for one, reports Open for a
            // missing directory but Create for one it may not write.
            EXPECT_EQ(storeErrorOf([&] { op.run(folder_, Wait::none()); }).what(), errorText(Kind::Create, path(name)))
                << op.name;
        }
    }
    EXPECT_EQ(contentOf("-1"), directory);
    EXPECT_EQ(contentOf("0"), inbox);
}

TEST_F(LineFileTest, StartUpKeepsWhatItReadWhenTheWriteFails)
{
    put("-1", "ALICE\r\nBOB");
    if (!makeReadOnly(path("-1")))
        GTEST_SKIP() << "this file system cannot make a file read-only for this user";
    Lines seen;
    EXPECT_EQ(storeErrorOf([&] { rewriteDirectory(folder_, seen, Wait::none()); }).kind(), Kind::Create);
    // The lines read come back through the reference although the call threw, so a caller can
    // still show the directory when it cannot be written.
    EXPECT_EQ(seen, (Lines{"ALICE", "BOB"}));
}

TEST_F(LineFileTest, TheLockIsTheAgreedByte)
{
    put("f", "x");
    LockedFile file(path("f"), LockedFile::Access::Modify, Wait::none());
    // An open file description lock belongs to the open that took it, so a second open in the same
    // process meets it as another program would. The probe must therefore not share the descriptor
    // of `file`.
    const int probe = ::open(path("f").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    auto holder = [&](off_t offset) {
        // The braces zero the whole struct; the F_OFD_ commands demand that l_pid be 0.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = offset;
        lock.l_len = 1;
        // F_OFD_GETLK takes no lock. It overwrites l_type with the type of a lock in the way, or
        // with F_UNLCK when the byte is free.
        EXPECT_EQ(::fcntl(probe, F_OFD_GETLK, &lock), 0);
        return lock.l_type;
    };
    EXPECT_EQ(holder(static_cast<off_t>(kLockOffset)), F_WRLCK);
    EXPECT_EQ(holder(0), F_UNLCK);
    // The byte behind must be free as well: a lock of length 0 would reach to the end of the file
    // and show here.
    EXPECT_EQ(holder(static_cast<off_t>(kLockOffset) + 1), F_UNLCK);
    ::close(probe);
}

class BusyTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Each operation in the tables can succeed on this content once the lock is gone: signOut
        // finds ALICE in slot 0, signIn a blank line in slot 1, and drainInbox one whole record.
        put("-1", "ALICE\r\n\r\n");
        put("0", "BOB\r\nyo\r\n");
    }

    // Every operation, with the lock of its file held elsewhere, fails busy within its wait.
    void expectAllBusy(bool exclusiveHolder)
    {
        for (const auto& [name, ops] : kFiles) {
            const std::string file = path(name);
            for (const auto& op : *ops) {
                // Readers get past a shared lock, so with such a holder only the writers can be
                // expected to fail.
                if (!exclusiveHolder && !op.writes)
                    continue;
                xuma::testing::HeldLock holder(file, exclusiveHolder ? xuma::testing::HeldLock::Kind::Exclusive
                                                                     : xuma::testing::HeldLock::Kind::Shared);
                for (const Wait wait : {Wait::none(), Wait{200ms}}) {
                    const auto start = std::chrono::steady_clock::now();
                    const StoreError error = storeErrorOf([&] { op.run(folder_, wait); });
                    const auto waited = std::chrono::steady_clock::now() - start;
                    EXPECT_TRUE(error.busy()) << op.name;
                    EXPECT_EQ(error.what(), errorText(op.failure, file)) << op.name;
                    // The wait must be used up but not overrun by much: with 200ms the call has to
                    // last at least 200 and less than 1200 milliseconds.
                    EXPECT_GE(waited, wait.patience) << op.name;
                    EXPECT_LT(waited, wait.patience + 1s) << op.name;
                }
                holder.release();
                // The same call now succeeds, which shows that the lock alone made it fail.
                EXPECT_NO_THROW(op.run(folder_, Wait::none())) << op.name << " after release";
                // The successful call may have changed either file, as signIn adds CAROL and
                // empties an inbox, so both are put back for the next row.
                put("-1", "ALICE\r\n\r\n");
                put("0", "BOB\r\nyo\r\n");
            }
        }
    }
};

TEST_F(BusyTest, AnExclusiveHolderMakesEveryOperationBusy)
{
    expectAllBusy(true);
}

TEST_F(BusyTest, ASharedHolderBlocksWritersOnly)
{
    {
        // Checked here because expectAllBusy(false) skips the operations that only read.
        xuma::testing::HeldLock reader(path("-1"), xuma::testing::HeldLock::Kind::Shared);
        EXPECT_EQ(readDirectory(folder_, Wait::none()), (Lines{"ALICE", ""}));
    }
    expectAllBusy(false);
}

TEST_F(BusyTest, WaitsForALockThatIsReleasedInTime)
{
    xuma::testing::HeldLock holder(path("0"));
    std::thread release([&holder] {
        std::this_thread::sleep_for(150ms);
        holder.release();
    });
    // The lock goes after 150ms, so the retries have to last longer than that. EXPECT_NO_THROW
    // also catches a busy error, so that join is still reached; destroying a thread not yet joined
    // would end the program.
    EXPECT_NO_THROW(appendRecord(folder_, 0, "ALICE", "hi", Wait::retry()));
    release.join();
    EXPECT_EQ(contentOf("0"), "BOB\r\nyo\r\nALICE\r\nhi\r\n");
}

// A write that the file system stops half-way (here by a file size limit, as a full disk would)
// leaves the old content whole. Runs in a child so the limit stays there.
class FailedWriteTest : public StoreTest {
protected:
    // Runs the write in a forked child, which reports through its exit code, and compares the file
    // in the parent afterwards.
    void expectUntouchedAfter(const std::function<void()>& write, const std::string& name)
    {
        const std::string before = contentOf(name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, a write past 64 bytes fails with an error the store can
            // handle; otherwise the signal would end the child.
            const rlimit limit{64, 64};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // The child leaves through _exit on both paths below. Returning instead would run the
            // rest of the test twice, and the child's TearDown would remove the folder the parent
            // still needs.
            try {
                write();
            } catch (const StoreError& error) {
                ::_exit(error.kind() == Kind::Create ? 0 : 2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code to look at.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "0: Create error, 1: no error, 2: other error";
        EXPECT_EQ(contentOf(name), before);
    }
};

TEST_F(FailedWriteTest, LeavesNoHalfWrittenFile)
{
    put("-1", "ALICE\r\n\r\nBOB\r\n");
    put("0", "BOB\r\nthis inbox holds forty bytes or so\r\n");
    // Longer than the limit by itself, so each write below must fail, however short the old
    // content.
    const std::string longLine(100, 'z');
    expectUntouchedAfter([&] { writeLines(path("-1"), {"ALICE", longLine}, Wait::none()); }, "-1");
    expectUntouchedAfter([&] { signIn(folder_, longLine, Wait::none()); }, "-1");
    // The inbox holds 41 bytes, so 23 bytes of a record added behind them fit under the limit.
    // They would stay as half a record if the failed write were not undone.
    expectUntouchedAfter([&] { appendRecord(folder_, 0, "CAROL", longLine, Wait::none()); }, "0");
    // Lines end at the NUL, so as text this inbox stops after "yo", yet the file is 56 bytes long.
    // The bytes behind the NUL must survive the failed write too.
    put("0", bytes("BOB\r\nyo\0 some bytes behind a NUL that make the file long"));
    expectUntouchedAfter([&] { appendRecord(folder_, 0, "CAROL", longLine, Wait::none()); }, "0");
}

}  // namespace
}  // namespace xuma::store::test
