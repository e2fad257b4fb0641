#include "LockedFile.h"

#include "Backoff.h"
#include "StoreError.h"
#include "TestHooks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xuma::store {
namespace {

using Kind = StoreError::Kind;

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

int openFile(const std::string& path, int flags)
{
    testHooks::reachedBeforeOpen(path);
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
    if (access == LockedFile::Access::Modify && descriptor < 0
        && (errno == EACCES || errno == EPERM || errno == EROFS))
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

enum class LockResult { Taken, Busy, Failed };

LockResult lockByte(int descriptor, std::uint64_t offset, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    // Never F_OFD_SETLKW: a wait inside the kernel could not be bounded by the caller's patience.
    int result;
    do {
        result = ::fcntl(descriptor, F_OFD_SETLK, &lock);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return LockResult::Taken;
    return (errno == EAGAIN || errno == EACCES) ? LockResult::Busy : LockResult::Failed;
}

LockResult tryLock(int descriptor, bool exclusive)
{
    return lockByte(descriptor, kLockOffset, exclusive ? F_WRLCK : F_RDLCK);
}

bool writeAllAt(int descriptor, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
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

off_t currentSize(int descriptor)
{
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 ? info.st_size : -1;
}

// Reserves the room for the new content before anything is overwritten, so a full disk is found
// while the old content is still whole. False only for a full disk; a file system without
// fallocate simply goes on.
bool reserveRoom(int descriptor, off_t oldSize, off_t newSize)
{
    if (newSize <= oldSize)
        return true;
    int result;
    do {
        result = ::fallocate(descriptor, 0, 0, newSize);
    } while (result < 0 && errno == EINTR);
    if (result == 0 || errno != ENOSPC)
        return true;
    truncateTo(descriptor, oldSize);
    return false;
}

} // namespace

LockedFile::LockedFile(const std::string& path, Access access, Wait wait) : path_(path)
{
    const Kind failKind = access == Access::Create ? Kind::Create : Kind::Open;
    Backoff backoff(wait);
    int descriptor = -1;
    for (;;) {
        descriptor = openFor(path, access, writable_);
        // Another program holds a lease (an NFSv4 delegation, a Samba oplock) and is being asked
        // to give it up: that is a busy file, not a broken one.
        if (descriptor >= 0 || errno != EWOULDBLOCK)
            break;
        if (!backoff.pause())
            throw StoreError(failKind, path, true);
    }
    if (descriptor < 0)
        throw StoreError(failKind, path);
    handle_ = descriptor;
    if (!isPlainFile(descriptor)) {
        ::close(descriptor);
        throw StoreError(failKind, path);
    }

    for (;;) {
        const LockResult result = tryLock(descriptor, writable_);
        if (result == LockResult::Taken)
            return;
        if (result == LockResult::Failed || !backoff.pause()) {
            ::close(descriptor);
            throw StoreError(failKind, path, result == LockResult::Busy);
        }
    }
}

LockedFile::~LockedFile()
{
    // Closing the last descriptor of the open file description releases its lock.
    if (handle_ >= 0)
        ::close(fd(handle_));
}

void LockedFile::close()
{
    if (handle_ < 0)
        return;
    const int result = ::close(fd(handle_));
    handle_ = -1;
    // After close the descriptor is gone even when it reports an error: never close it twice.
    if (wrote_ && (result != 0 || testHooks::closeShouldFail(path_)))
        failCreate();
}

std::uint64_t LockedFile::size() const
{
    const off_t size = currentSize(fd(handle_));
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes)
        throw StoreError(Kind::Open, path_);
    return static_cast<std::uint64_t>(size);
}

std::string LockedFile::readAll()
{
    // The size only tells how much room to start with; the read itself stops at the limit, so a
    // file that grows or claims more than it holds cannot make this take more memory.
    std::string content(static_cast<std::size_t>(size()) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        filled += readAt(filled, content.data() + filled, content.size() - filled);
        if (filled < content.size())
            break;
        // The file grew since its size was taken: read on into more room (readAt stops at the limit).
        content.resize(std::min<std::size_t>(content.size() * 2, kMaxFileBytes + 1));
    }
    content.resize(filled);
    return content;
}

std::size_t LockedFile::readAt(std::uint64_t offset, char* into, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got =
            ::pread(fd(handle_), into + filled, size - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw StoreError(Kind::Open, path_);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (offset + filled > kMaxFileBytes)
        throw StoreError(Kind::Open, path_);
    return filled;
}

void LockedFile::append(std::string_view bytes)
{
    requireWritable();
    wrote_ = true;
    const off_t oldSize = currentSize(fd(handle_));
    if (oldSize < 0)
        failCreate();
    // pwrite at the end found under the lock: O_APPEND is not to be trusted on network shares.
    if (!writeAllAt(fd(handle_), bytes, oldSize)) {
        truncateTo(fd(handle_), oldSize);
        failCreate();
    }
}

void LockedFile::replaceAll(std::string_view bytes)
{
    requireWritable();
    wrote_ = true;
    // Cutting to nothing either happens whole or not at all: no old text to keep for a restore.
    // This is every drain of an inbox, once a second.
    if (bytes.empty()) {
        if (!truncateTo(fd(handle_), 0))
            failCreate();
        return;
    }
    const std::string old = readAll();
    const auto oldSize = static_cast<off_t>(old.size());
    const auto newSize = static_cast<off_t>(bytes.size());
    if (!reserveRoom(fd(handle_), oldSize, newSize))
        failCreate();
    // A shorter text goes out padded with NULs to the old length, and only then is the file cut:
    // should this instance die in between, readers stop at the first NUL and see the new text,
    // not the new text followed by the tail of the old one (a name listed twice, a line that was
    // hidden behind a NUL come back).
    std::string padded;
    if (newSize < oldSize && newSize > 0) {
        padded.reserve(old.size());
        padded.assign(bytes);
        padded.resize(old.size(), '\0');
        bytes = padded;
    }
    if (writeAllAt(fd(handle_), bytes, 0)) {
        testHooks::reachedBetweenWriteAndCut(path_);
        if (truncateTo(fd(handle_), newSize))
            return;
    }
    // Nobody else can look while we hold the lock, so putting the old text back hides the failure.
    writeAllAt(fd(handle_), old, 0);
    truncateTo(fd(handle_), oldSize);
    failCreate();
}

ByteLocks::ByteLocks(const std::string& path, bool forWriting) : path_(path)
{
    const int descriptor = openFile(path, forWriting ? O_RDWR : O_RDONLY);
    if (descriptor < 0)
        throw StoreError(Kind::Open, path, errno == EWOULDBLOCK);
    handle_ = descriptor;
    if (!isPlainFile(descriptor)) {
        ::close(descriptor);
        handle_ = -1;
        throw StoreError(Kind::Open, path);
    }
}

ByteLocks::~ByteLocks()
{
    if (handle_ >= 0)
        ::close(fd(handle_));
}

bool ByteLocks::tryLock(std::uint64_t offset, bool exclusive)
{
    const LockResult result = lockByte(fd(handle_), offset, exclusive ? F_WRLCK : F_RDLCK);
    if (result == LockResult::Failed)
        throw StoreError(Kind::Open, path_);
    return result == LockResult::Taken;
}

void ByteLocks::unlock(std::uint64_t offset)
{
    lockByte(fd(handle_), offset, F_UNLCK);
}

FileStamp fileStamp(const std::string& path)
{
    testHooks::reachedBeforeOpen(path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

} // namespace xuma::store
