// The posix system layer under LockedFile and ByteLocks (see SystemFile.h).
#include "SystemFile.h"

#include "RequestCount.h"
#include "TestHooks.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace xuma::store::systemFile {
namespace {

int fd(Handle handle)
{
    return static_cast<int>(handle);
}

int openFile(const std::string& path, int flags)
{
    testHooks::reachedBeforeOpen(path);
    requests::count(requests::Open);
    if (const int error = testHooks::openErrorFor(path)) {
        errno = error;
        return -1;
    }
    int result;
    do {
        // O_NONBLOCK keeps a FIFO planted under a shared name from hanging the open, and makes an
        // open that would wait for a lease holder fail with EWOULDBLOCK instead. O_NOFOLLOW: a
        // link in the shared folder could point anywhere, say into someone's home.
        result = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
    } while (result < 0 && errno == EINTR);
    return result;
}

// The read and write bits of the folder that holds the path: a folder that the group or everybody
// may write gives files that they may read and write too, whatever this user's umask.
mode_t modeFromFolder(const std::string& path)
{
    const auto cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 0666;
}

// Creates the file when it is missing. Only a file this call created gets the folder's bits: an
// existing one keeps whatever its owner gave it.
int createFile(const std::string& path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int created = openFile(path, O_RDWR | O_CREAT | O_EXCL);
        if (created >= 0) {
            if (const mode_t mode = modeFromFolder(path))
                ::fchmod(created, mode);
            return created;
        }
        if (errno != EEXIST)
            return -1;
        const int existing = openFile(path, O_RDWR);
        // Removed again in between: try the creation once more.
        if (existing >= 0 || errno != ENOENT)
            return existing;
    }
    return -1;
}

// Opens for the access; a file that may only be read is opened for reading when modifying.
int openFor(const std::string& path, LockedFile::Access access, bool& writable)
{
    writable = false;
    if (access == LockedFile::Access::Read)
        return openFile(path, O_RDONLY);
    const int descriptor = access == LockedFile::Access::Create ? createFile(path) : openFile(path, O_RDWR);
    writable = descriptor >= 0;
    if (access == LockedFile::Access::Modify && descriptor < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return openFile(path, O_RDONLY);
    return descriptor;
}

bool isPlainFile(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool writeAllAt(int descriptor, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        requests::count(requests::Write);
        const ssize_t written = ::pwrite(descriptor, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

bool truncateTo(int descriptor, off_t size)
{
    int result;
    do {
        result = ::ftruncate(descriptor, size);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

// One open file description lock request on the byte (F_OFD_SETLK or F_OFD_GETLK); false, with
// errno, when the system refused it.
bool byteRequest(int descriptor, int command, struct flock& lock, std::uint64_t offset)
{
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    int result;
    do {
        result = ::fcntl(descriptor, command, &lock);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

LockResult setLock(int descriptor, std::uint64_t offset, short type)
{
    // Open file description locks: classic fcntl locks vanish when any descriptor of the file
    // closes, and flock is not sent to SMB servers on older kernels. Never F_OFD_SETLKW: a wait
    // inside the kernel could not be bounded by the caller's patience.
    struct flock lock {};
    lock.l_type = type;
    requests::count(type == F_UNLCK ? requests::Unlock : requests::Lock);
    if (byteRequest(descriptor, F_OFD_SETLK, lock, offset))
        return LockResult::Taken;
    return (errno == EAGAIN || errno == EACCES) ? LockResult::Busy : LockResult::Failed;
}

// One request where a lock and its unlock are two: the server answers whether a conflicting lock
// is held, and nothing is left to give back.
LockResult testLock(int descriptor, std::uint64_t offset, short type)
{
    struct flock lock {};
    lock.l_type = type;
    requests::count(requests::Lock);
    if (!byteRequest(descriptor, F_OFD_GETLK, lock, offset))
        return LockResult::Failed;
    return lock.l_type == F_UNLCK ? LockResult::Taken : LockResult::Busy;
}

FileStamp stampOf(const struct stat& info)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return stamp;
}

}  // namespace

// A file in use is never kept from being renamed or deleted here: the running copies compare the
// file they hold with the one at the path instead.
Opened open(const std::string& path, LockedFile::Access access, bool)
{
    Opened opened;
    const int descriptor = openFor(path, access, opened.writable);
    if (descriptor < 0) {
        // Another program holds a lease (an NFSv4 delegation, a Samba oplock) and is being asked
        // to give it up: that is a busy file, not a broken one.
        opened.busy = errno == EWOULDBLOCK;
        return opened;
    }
    if (!isPlainFile(descriptor)) {
        ::close(descriptor);
        return opened;
    }
    opened.handle = descriptor;
    return opened;
}

LockResult lockByte(Handle file, std::uint64_t offset, bool exclusive)
{
    return setLock(fd(file), offset, exclusive ? F_WRLCK : F_RDLCK);
}

void unlockByte(Handle file, std::uint64_t offset)
{
    setLock(fd(file), offset, F_UNLCK);
}

// A lock that an open file description asks for again replaces the one it holds: one request,
// and a lock another description holds still refuses it.
LockResult relockByte(Handle file, std::uint64_t offset)
{
    return setLock(fd(file), offset, F_WRLCK);
}

LockResult testByte(Handle file, std::uint64_t offset, bool exclusive)
{
    return testLock(fd(file), offset, exclusive ? F_WRLCK : F_RDLCK);
}

bool close(Handle file)
{
    // Closing the last descriptor of the open file description releases its locks.
    requests::count(requests::Close);
    return ::close(fd(file)) == 0;
}

namespace {

// The kinds of file system (statfs's f_type) whose files lie on a disk of this computer: what a
// writer wrote is what any reader there sees, and a stat answers it. Any other kind (NFS, SMB,
// a FUSE mount such as sshfs or a desktop's mount of a server, kinds unknown here) counts as a
// network one: a check that trusts a cache there costs delivery, a flush too many only a request.
bool isLocalKind(unsigned long kind)
{
    switch (kind) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0x794C7630:  // overlayfs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
    case 0x4D44:      // fat
    case 0x2011BAB0:  // exfat
        return true;
    default:
        return false;
    }
}

std::mutex networkMutex;
std::map<std::string, bool> networkFolders;  // guarded by networkMutex

}  // namespace

bool folderOnNetwork(const std::string& folder)
{
    if (testHooks::everyFileOnNetwork)
        return true;
    const std::lock_guard<std::mutex> guard(networkMutex);
    if (const auto known = networkFolders.find(folder); known != networkFolders.end())
        return known->second;
    struct statfs info {};
    const bool network = ::statfs(folder.c_str(), &info) != 0 || !isLocalKind(static_cast<unsigned long>(info.f_type));
    networkFolders.emplace(folder, network);
    return network;
}

bool onNetwork(Handle, const std::string& path)
{
    return folderOnNetwork(path.substr(0, path.find_last_of('/') + 1));
}

bool flush(Handle file)
{
    requests::count(requests::Flush);
    int result;
    do {
        result = ::fdatasync(fd(file));
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool identity(Handle file, FileId& id)
{
    struct stat info {};
    if (::fstat(fd(file), &info) != 0)
        return false;
    id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
}

bool stamp(Handle file, FileStamp& stamp)
{
    requests::count(requests::Stat);
    struct stat info {};
    if (::fstat(fd(file), &info) != 0)
        return false;
    stamp = stampOf(info);
    return true;
}

bool size(Handle file, std::uint64_t& size)
{
    requests::count(requests::Stat);
    struct stat info {};
    if (::fstat(fd(file), &info) != 0 || info.st_size < 0)
        return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool readSome(Handle file, std::uint64_t offset, char* into, std::size_t size, std::size_t& filled)
{
    filled = 0;
    while (filled < size) {
        requests::count(requests::Read);
        const ssize_t got = ::pread(fd(file), into + filled, size - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAt(Handle file, std::string_view bytes, std::uint64_t offset)
{
    return writeAllAt(fd(file), bytes, static_cast<off_t>(offset));
}

bool truncate(Handle file, std::uint64_t size)
{
    return truncateTo(fd(file), static_cast<off_t>(size));
}

bool reserve(Handle file, std::uint64_t oldSize, std::uint64_t newSize)
{
    if (newSize <= oldSize)
        return true;
    int result;
    do {
        result = ::fallocate(fd(file), 0, 0, static_cast<off_t>(newSize));
    } while (result < 0 && errno == EINTR);
    if (result == 0 || errno != ENOSPC)
        return true;
    truncateTo(fd(file), static_cast<off_t>(oldSize));
    return false;
}

bool lastErrorMeansNoAnswer()
{
    switch (errno) {
    case EIO:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ESTALE:
    case ENOLINK:
    case ECOMM:
        return true;
    default:
        return false;
    }
}

}  // namespace xuma::store::systemFile

namespace xuma::store {

FileStamp fileStamp(const std::string& path)
{
    testHooks::reachedBeforeOpen(path);
    requests::count(requests::Stat);
    struct stat info {};
    if (testHooks::openErrorFor(path) != 0 || ::lstat(path.c_str(), &info) != 0)
        return {};
    return systemFile::stampOf(info);
}

}  // namespace xuma::store
