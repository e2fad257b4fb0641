#include "LockedFile.h"

#include "Backoff.h"
#include "StoreError.h"
#include "SystemFile.h"
#include "TestHooks.h"

#include <algorithm>

namespace xuma::store {

namespace sys = systemFile;
using Kind = StoreError::Kind;

namespace {

// The protocol lock through `file`, tried again while another holds it and the wait allows:
// Taken, Busy once the wait is over, or Failed.
sys::LockResult lockWithin(sys::Handle file, bool exclusive, Backoff& backoff)
{
    for (;;) {
        const sys::LockResult result = sys::lockByte(file, kLockOffset, exclusive);
        if (result != sys::LockResult::Busy || !backoff.pause())
            return result;
    }
}

}  // namespace

LockedFile::LockedFile(const std::string& path, Access access, Wait wait) : path_(path)
{
    const Kind failKind = access == Access::Create ? Kind::Create : Kind::Open;
    Backoff backoff(wait);
    sys::Opened opened;
    for (;;) {
        opened = sys::open(path, access);
        if (opened.handle != sys::kNone || !opened.busy)
            break;
        if (!backoff.pause())
            throw StoreError(failKind, path, true);
    }
    if (opened.handle == sys::kNone)
        throw StoreError(failKind, path);
    writable_ = opened.writable;
    const sys::LockResult result = lockWithin(opened.handle, writable_, backoff);
    if (result == sys::LockResult::Taken) {
        handle_ = opened.handle;
        return;
    }
    sys::close(opened.handle);
    throw StoreError(failKind, path, result == sys::LockResult::Busy);
}

LockedFile::~LockedFile()
{
    if (handle_ != sys::kNone) {
        sys::unlockByte(handle_, kLockOffset);
        sys::close(handle_);
    }
}

void LockedFile::close()
{
    if (handle_ == sys::kNone)
        return;
    // A network client may report a write it could not complete (a full quota, a server that
    // failed it) only when it sends it, at the latest at close. Flushed while the lock still holds
    // readers off, a failed record is reported before a peer can drain it, and a retry does not
    // deliver it twice. On a local disk the page cache is the one every reader sees: nothing to send.
    const bool flushFirst = wrote_ && sys::onNetwork(handle_, path_);
    bool failed = false;
    if (flushFirst) {
        failed = !sys::flush(handle_) || testHooks::closeShouldFail(path_);
        // A record reported as not sent must not reach its peer afterwards: the sender's retry
        // would deliver it twice.
        if (failed && appendedAt_ && sys::truncate(handle_, *appendedAt_))
            sys::flush(handle_);
    }
    // Unlocked at once: a system may take its time over the locks of a closed handle.
    sys::unlockByte(handle_, kLockOffset);
    const bool closed = sys::close(handle_);
    // The handle is gone even when closing it reported an error: never close it twice.
    handle_ = sys::kNone;
    if (wrote_)
        failed = failed || !closed || (!flushFirst && testHooks::closeShouldFail(path_));
    if (failed)
        failCreate();
}

std::uint64_t LockedFile::size() const
{
    std::uint64_t size = 0;
    if (!sys::size(handle_, size))
        throw StoreError(Kind::Open, path_);
    // The file's own fault: whatever the system said last is about something else.
    if (size > kMaxFileBytes)
        throw StoreError(Kind::Open, path_, false, false);
    return size;
}

namespace {

std::size_t readPart(sys::Handle file, const std::string& path, std::uint64_t offset, char* into, std::size_t size)
{
    std::size_t filled = 0;
    if (!sys::readSome(file, offset, into, size, filled))
        throw StoreError(Kind::Open, path);
    if (offset + filled > kMaxFileBytes)
        throw StoreError(Kind::Open, path, false, false);
    return filled;
}

// The size only tells how much room to start with; the read itself stops at the limit, so a
// file that grows or claims more than it holds cannot make this take more memory.
std::string readWhole(sys::Handle file, const std::string& path, std::uint64_t size)
{
    std::string content(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxFileBytes)) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        filled += readPart(file, path, filled, content.data() + filled, content.size() - filled);
        if (filled < content.size())
            break;
        // The file grew since its size was taken: read on into more room (the read stops at the limit).
        content.resize(std::min<std::size_t>(content.size() * 2, kMaxFileBytes + 1));
    }
    content.resize(filled);
    return content;
}

}  // namespace

std::string LockedFile::readAll()
{
    return readWhole(handle_, path_, size());
}

std::size_t LockedFile::readAt(std::uint64_t offset, char* into, std::size_t size)
{
    return readPart(handle_, path_, offset, into, size);
}

void LockedFile::append(std::string_view bytes)
{
    requireWritable();
    wrote_ = true;
    // Taking a size that cannot be had for 0 would put the record over the ones waiting.
    std::uint64_t oldSize = 0;
    if (!sys::size(handle_, oldSize))
        failCreate();
    appendedAt_ = oldSize;
    // Written at the end found under the lock: an append mode is not to be trusted on shares.
    if (!sys::writeAt(handle_, bytes, oldSize)) {
        sys::truncate(handle_, oldSize);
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
        if (!sys::truncate(handle_, 0))
            failCreate();
        return;
    }
    // Without the old text there would be nothing to put back should the write fail.
    std::string old;
    try {
        old = readAll();
    } catch (const StoreError&) {
        failCreate();
    }
    const std::uint64_t oldSize = old.size();
    const std::uint64_t newSize = bytes.size();
    if (!sys::reserve(handle_, oldSize, newSize))
        failCreate();
    // A shorter text goes out padded with NULs to the old length, and only then is the file cut:
    // should this instance die in between, readers stop at the first NUL and see the new text,
    // not the new text followed by the tail of the old one (a name listed twice, a line that was
    // hidden behind a NUL come back).
    std::string padded;
    if (newSize < oldSize) {
        padded.reserve(old.size());
        padded.assign(bytes);
        padded.resize(old.size(), '\0');
        bytes = padded;
    }
    if (sys::writeAt(handle_, bytes, 0)) {
        testHooks::reachedBetweenWriteAndCut(path_);
        if (sys::truncate(handle_, newSize))
            return;
    }
    // Nobody else can look while we hold the lock, so putting the old text back hides the failure.
    sys::writeAt(handle_, old, 0);
    sys::truncate(handle_, oldSize);
    failCreate();
}

ByteLocks::ByteLocks(const std::string& path, bool forWriting) : path_(path)
{
    const sys::Opened opened =
        sys::open(path, forWriting ? LockedFile::Access::Modify : LockedFile::Access::Read, forWriting);
    if (opened.handle == sys::kNone)
        throw StoreError(Kind::Open, path, opened.busy);
    handle_ = opened.handle;
}

ByteLocks::~ByteLocks()
{
    // Closing gives back what is still held, on some systems in their own time: a holder that
    // must let go at once unlocks first.
    if (handle_ != sys::kNone)
        sys::close(handle_);
}

bool ByteLocks::tryLock(std::uint64_t offset, bool exclusive)
{
    const sys::LockResult result = sys::lockByte(handle_, offset, exclusive);
    if (result == sys::LockResult::Failed)
        throw StoreError(Kind::Open, path_);
    return result == sys::LockResult::Taken;
}

bool ByteLocks::wouldLock(std::uint64_t offset, bool exclusive)
{
    const sys::LockResult result = sys::testByte(handle_, offset, exclusive);
    if (result == sys::LockResult::Failed)
        throw StoreError(Kind::Open, path_);
    return result == sys::LockResult::Taken;
}

void ByteLocks::unlock(std::uint64_t offset)
{
    sys::unlockByte(handle_, offset);
}

bool ByteLocks::keepLocked(std::uint64_t offset)
{
    const sys::LockResult result = sys::relockByte(handle_, offset);
    if (result == sys::LockResult::Failed)
        throw StoreError(Kind::Open, path_);
    return result == sys::LockResult::Taken;
}

std::string ByteLocks::readLocked(Wait wait, std::uint64_t sizeHint)
{
    Backoff backoff(wait);
    if (const sys::LockResult result = lockWithin(handle_, false, backoff); result != sys::LockResult::Taken)
        throw StoreError(Kind::Open, path_, result == sys::LockResult::Busy);
    try {
        std::string content = readWhole(handle_, path_, sizeHint);
        sys::unlockByte(handle_, kLockOffset);
        return content;
    } catch (...) {
        sys::unlockByte(handle_, kLockOffset);
        throw;
    }
}

FileId ByteLocks::identity() const
{
    FileId id;
    if (!sys::identity(handle_, id))
        return {};
    return id;
}

FileStamp ByteLocks::stamp() const
{
    FileStamp stamp;
    if (!sys::stamp(handle_, stamp))
        return {};
    return stamp;
}

}  // namespace xuma::store
