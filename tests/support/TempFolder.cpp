/*
 * Gives a test a directory of its own and ways to make its files unwritable or locked.
 * makeReadOnly and makeWritable share setImmutable, and the destructor calls makeWritable on the
 * whole tree before deleting it.
 */
#include "TempFolder.h"

#include "store/LockedFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace xuma::testing {

TempFolder::TempFolder()
{
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "xuma-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The iterator below does not yield the root itself, and an immutable folder would refuse to
    // have its entries removed.
    makeWritable(path_);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        makeWritable(entry.path().string());
    std::filesystem::remove_all(path_, ignored);
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.good())
        throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

namespace {

bool setImmutable(const std::string& path, bool on)
{
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Changes one bit of the flags just read, so the others are kept.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool makeReadOnly(const std::string& path)
{
    if (setImmutable(path, true))
        return true;
    struct stat info {};
    if (::geteuid() == 0 || ::stat(path.c_str(), &info) != 0)
        return false;
    // Folders keep their execute bits so that files inside can still be reached.
    return ::chmod(path.c_str(), S_ISDIR(info.st_mode) ? 0555 : 0444) == 0;
}

void makeWritable(const std::string& path)
{
    // The flag goes first: chmod fails on an immutable file.
    setImmutable(path, false);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        ::chmod(path.c_str(), info.st_mode | S_IWUSR);
}

HeldLock::HeldLock(const std::string& path, Kind kind)
{
    const bool exclusive = kind == Kind::Exclusive;
    // A write lock needs a descriptor open for writing, a read lock one open for reading.
    fd_ = ::open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(store::kLockOffset);
    lock.l_len = 1;
    // F_OFD_SETLK fails at once on a conflicting lock instead of waiting.
    if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &lock) != 0)
        throw std::runtime_error("cannot hold the lock of " + path);
}

HeldLock::~HeldLock()
{
    release();
}

void HeldLock::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second release, such as the destructor's after an explicit one, do nothing.
    fd_ = -1;
}

}  // namespace xuma::testing
