#include "StoreTest.h"

#include "store/LockedFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace xuma::store::test {
namespace {

bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

void StoreTest::SetUp()
{
    char pattern[] = "/tmp/xuma-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = root_ + "/data/";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0777), 0);
}

void StoreTest::TearDown()
{
    for (const auto& frozen : frozen_) {
        setImmutable(frozen, false);
        ::chmod(frozen.c_str(), 0777);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void StoreTest::put(const std::string& name, const std::string& content) const
{
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path(name);
}

std::string StoreTest::contentOf(const std::string& name) const
{
    std::ifstream in(path(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path(name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool StoreTest::exists(const std::string& name) const
{
    struct stat info {};
    return ::lstat(path(name).c_str(), &info) == 0;
}

bool StoreTest::makeReadOnly(const std::string& fullPath)
{
    if (setImmutable(fullPath, true)) {
        frozen_.push_back(fullPath);
        return true;
    }
    // Without the flag only a user who is bound by permissions can be shown a read-only file.
    if (::geteuid() == 0)
        return false;
    struct stat info {};
    if (::stat(fullPath.c_str(), &info) != 0)
        return false;
    frozen_.push_back(fullPath);
    return ::chmod(fullPath.c_str(), S_ISDIR(info.st_mode) ? 0555 : 0444) == 0;
}

int holdLock(const std::string& path, bool exclusive)
{
    const int fd = ::open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kLockOffset);
    lock.l_len = 1;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0) << path;
    return fd;
}

} // namespace xuma::store::test
