// A data folder on a disk that is full, or on a share mounted read-only: every change fails with
// the error text, every file stays whole, and the owner can still empty its inbox.
#include "../store/StoreTest.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace xuma::store::test {
namespace {

using Kind = StoreError::Kind;

// A small tmpfs of its own holds the data folder.
class SmallDiskTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        disk_ = root_ + "/disk";
        ASSERT_EQ(::mkdir(disk_.c_str(), 0777), 0);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "): these faults need root with permission to mount";
        mounted_ = true;
        folder_ = disk_ + "/data/";
        ASSERT_EQ(::mkdir(folder_.c_str(), 0777), 0);
    }

    void TearDown() override
    {
        if (mounted_ && ::umount2(disk_.c_str(), 0) != 0)
            ::umount2(disk_.c_str(), MNT_DETACH);
        StoreTest::TearDown();
    }

    // Writes a filler file beside the data folder until the disk has no room left.
    void fillDisk()
    {
        const int fd = ::open((disk_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        std::size_t size = block.size();
        while (size > 0) {
            const ssize_t written = ::write(fd, block.data(), size);
            if (written < 0 && errno != EINTR) {
                ASSERT_EQ(errno, ENOSPC);
                size /= 2;  // the last bytes of the last page still fit
            }
        }
        ::close(fd);
    }

    void emptyDisk() { ASSERT_EQ(::unlink((disk_ + "/filler").c_str()), 0); }

    void remountReadOnly()
    {
        ASSERT_EQ(::mount(nullptr, disk_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    }

    std::string errorText(Kind kind, const std::string& name) const
    {
        return (kind == Kind::Open ? "Cannot open file " : "Cannot create file ") + path(name);
    }

    std::string disk_;
    bool mounted_ = false;
};

// A directory of 372 names in 4092 bytes, no free slot: one more name needs a second page.
std::string fullDirectory()
{
    Lines names;
    for (int i = 0; i < 372; ++i) {
        std::string name = "USER" + std::to_string(10000 + i);
        names.push_back(name);
    }
    return formatLines(names);
}

TEST_F(SmallDiskTest, FullDiskRefusesGrowthKeepsFilesWholeAndStillDrains)
{
    const std::string directory = fullDirectory();
    const std::string inbox = "BOB\r\nyo\r\nBOB\r\nare you there\r\n";
    put("-1", directory);
    put("0", inbox);
    fillDisk();

    const std::string big(8000, 'z');
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* file;
    };
    const Case cases[] = {
        {"append", [&] { appendRecord(folder_, 0, "CAROL", big, Wait::none()); }, "0"},
        {"sign-in", [&] { signIn(folder_, "CAROL", Wait::none()); }, "-1"},
        {"write", [&] { writeLines(path("-1"), {big}, Wait::none()); }, "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StoreError error = storeErrorOf(c.run);
        EXPECT_EQ(error.what(), errorText(Kind::Create, c.file));
        EXPECT_FALSE(error.busy());
        // Compared whole but not printed: a diff of 4 KB of names would bury the message.
        EXPECT_TRUE(contentOf("-1") == directory);
        EXPECT_TRUE(contentOf("0") == inbox);
    }

    // Emptying needs no room, so the owner keeps receiving on a full disk.
    EXPECT_EQ(drainInbox(folder_, 0, Wait::none()), (Lines{"BOB", "yo", "BOB", "are you there"}));
    EXPECT_EQ(contentOf("0"), "");

    emptyDisk();
    appendRecord(folder_, 0, "CAROL", big, Wait::none());
    EXPECT_EQ(contentOf("0"), "CAROL\r\n" + big + "\r\n");
    EXPECT_EQ(signIn(folder_, "CAROL", Wait::none()).slot, 372);
}

TEST_F(SmallDiskTest, ReadOnlyShareIsReadAndNeverChanged)
{
    const std::string directory = "ALICE\r\n\r\nBOB\r\n";
    const std::string inbox = "BOB\r\nyo\r\n";
    put("-1", directory);
    put("0", inbox);
    put("2", "");
    remountReadOnly();

    EXPECT_EQ(readDirectory(folder_, Wait::none()), (Lines{"ALICE", "", "BOB"}));
    EXPECT_EQ(readLines(path("0"), Wait::none()), (Lines{"BOB", "yo"}));
    // An empty inbox needs no write, so the poll of an idle instance stays quiet.
    EXPECT_EQ(drainInbox(folder_, 2, Wait::none()), Lines{});

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* file;
    };
    const Case cases[] = {
        {"append", [&] { appendRecord(folder_, 0, "CAROL", "hi", Wait::none()); }, "0"},
        {"drain", [&] { drainInbox(folder_, 0, Wait::none()); }, "0"},
        {"sign-in", [&] { signIn(folder_, "CAROL", Wait::none()); }, "-1"},
        {"sign-out", [&] { signOut(folder_, 2, "BOB", Wait::none()); }, "-1"},
        {"start-up rewrite",
         [&] {
             Lines seen;
             rewriteDirectory(folder_, seen, Wait::none());
         },
         "-1"},
        {"reset", [&] { resetDirectory(folder_, Wait::none()); }, "-1"},
        {"new inbox", [&] { writeLines(path("5"), {}, Wait::none()); }, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StoreError error = storeErrorOf(c.run);
        EXPECT_EQ(error.what(), errorText(Kind::Create, c.file));
        EXPECT_FALSE(error.busy());
    }
    EXPECT_EQ(contentOf("-1"), directory);
    EXPECT_EQ(contentOf("0"), inbox);
    EXPECT_FALSE(exists("1"));
    EXPECT_FALSE(exists("5"));
}

}  // namespace
}  // namespace xuma::store::test
