#include "LockedFile.h"

#include "Backoff.h"
#include "StoreError.h"
#include "TestHooks.h"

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
    int result;
    do {
        // O_NONBLOCK keeps a FIFO planted under a shared name from hanging the open.
        result = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (result < 0 && errno == EINTR);
    return result;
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

LockResult tryLock(int descriptor, bool exclusive)
{
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kLockOffset);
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
    int descriptor = -1;
    if (access == Access::Read) {
        descriptor = openFile(path, O_RDONLY);
    } else {
        descriptor = openFile(path, access == Access::Create ? O_RDWR | O_CREAT : O_RDWR);
        writable_ = descriptor >= 0;
        if (access == Access::Modify && descriptor < 0
            && (errno == EACCES || errno == EPERM || errno == EROFS))
            descriptor = openFile(path, O_RDONLY);
    }
    if (descriptor < 0)
        throw StoreError(failKind, path);
    handle_ = descriptor;
    if (!isPlainFile(descriptor)) {
        ::close(descriptor);
        throw StoreError(failKind, path);
    }

    Backoff backoff(wait);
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
    ::close(fd(handle_));
}

std::string LockedFile::readAll()
{
    const off_t size = currentSize(fd(handle_));
    std::string content;
    content.resize(size > 0 ? static_cast<std::size_t>(size) + 1 : 4096);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() * 2);
        const ssize_t got = ::pread(fd(handle_), content.data() + filled, content.size() - filled,
                                    static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw StoreError(Kind::Open, path_);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

void LockedFile::append(std::string_view bytes)
{
    requireWritable();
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

} // namespace xuma::store
