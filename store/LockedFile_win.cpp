#include "LockedFile.h"

#include "Backoff.h"
#include "StoreError.h"
#include "TestHooks.h"

#include <algorithm>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace xuma::store {
namespace {

using Kind = StoreError::Kind;

HANDLE win(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

// The store's paths are UTF-8, so a data folder named in any script can be opened; the ANSI
// calls would only reach names within the system's code page. Empty when the bytes are not UTF-8,
// or carry a NUL that would end the name early and open another file.
std::wstring widePath(const std::string& path)
{
    if (path.empty() || path.size() > 0x7fffffff || path.find('\0') != std::string::npos)
        return {};
    const int size = static_cast<int>(path.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length) != length)
        return {};
    return wide;
}

struct Opened {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    bool ok() const { return file != INVALID_HANDLE_VALUE; }
};

Opened openFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags)
{
    testHooks::reachedBeforeOpen(path);
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return {INVALID_HANDLE_VALUE, ERROR_INVALID_NAME};
    // Full sharing: the exclusion between instances is the lock byte, not the open mode.
    Opened opened;
    opened.file = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    opened.error = opened.ok() ? ERROR_SUCCESS : GetLastError();
    return opened;
}

DWORD accessFor(bool writable) { return writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ; }

// Opens for the access without following a link at the path itself: FILE_FLAG_OPEN_REPARSE_POINT
// opens a symbolic link or junction as what it is, and an existing one is never created through.
// A file that may only be read is opened for reading when modifying.
Opened openFor(const std::string& path, LockedFile::Access access, bool& writable)
{
    writable = false;
    if (access == LockedFile::Access::Read)
        return openFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    const bool create = access == LockedFile::Access::Create;
    Opened opened = openFile(path, accessFor(true), create ? OPEN_ALWAYS : OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT);
    writable = opened.ok();
    if (!create && !writable && (opened.error == ERROR_ACCESS_DENIED || opened.error == ERROR_WRITE_PROTECT))
        return openFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    return opened;
}

enum class FileKind { Plain, Refused, OtherReparsePoint };

FileKind kindOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileKind::Refused;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return FileKind::Plain;
    // Links of every sort (symbolic links, junctions, mount points) are name surrogates: the data
    // lies elsewhere, perhaps in someone's home. Other reparse points are files of their own that
    // a file system filter serves (deduplicated, compressed, cloud placeholders).
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)
        || IsReparseTagNameSurrogate(tag.ReparseTag))
        return FileKind::Refused;
    return FileKind::OtherReparsePoint;
}

bool sameFile(HANDLE one, HANDLE other)
{
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return GetFileInformationByHandle(one, &a) && GetFileInformationByHandle(other, &b)
        && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

// Opened with FILE_FLAG_OPEN_REPARSE_POINT, a reparse point that is not a link bypasses the filter
// that serves its content: reads could see a compressed or not yet downloaded stream. Such a file
// is opened again the ordinary way, and kept only when that open reached the very same file, not a
// link put in its place meanwhile.
Opened reopenThroughFilter(const std::string& path, const Opened& raw, bool writable)
{
    Opened served = openFile(path, accessFor(writable), OPEN_EXISTING, 0);
    if (served.ok() && !sameFile(raw.file, served.file)) {
        CloseHandle(served.file);
        served = {INVALID_HANDLE_VALUE, ERROR_INVALID_NAME};
    }
    CloseHandle(raw.file);
    return served;
}

enum class LockResult { Taken, Busy, Failed };

LockResult lockByte(HANDLE file, std::uint64_t offset, bool exclusive)
{
    OVERLAPPED place = at(offset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(file, flags, 0, 1, 0, &place))
        return LockResult::Taken;
    const DWORD error = GetLastError();
    return (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) ? LockResult::Busy
                                                                         : LockResult::Failed;
}

LockResult tryLock(HANDLE file, bool exclusive)
{
    return lockByte(file, kLockOffset, exclusive);
}

// Releases the lock at once (the system may take its time over the locks of a closed handle) and
// closes. False when the close reports a failure: for a file that was written, a late write error.
bool unlockAndClose(HANDLE file)
{
    OVERLAPPED place = at(kLockOffset);
    UnlockFileEx(file, 0, 1, 0, &place);
    return CloseHandle(file) != 0;
}

// False when the size cannot be had: taking it for 0 would put an append over the records that
// are waiting, or make a failed rewrite restore an empty file.
bool currentSize(HANDLE file, std::uint64_t& size)
{
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(file, &value) || value.QuadPart < 0)
        return false;
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

// Reads up to `size` bytes from `offset`, fewer only at the end of the file; false when a read
// fails.
bool readSome(HANDLE file, std::uint64_t offset, char* into, std::size_t size, std::size_t& filled)
{
    filled = 0;
    while (filled < size) {
        OVERLAPPED place = at(offset + filled);
        DWORD got = 0;
        const auto ask = static_cast<DWORD>(std::min<std::size_t>(size - filled, 1u << 30));
        if (!ReadFile(file, into + filled, ask, &got, &place))
            return GetLastError() == ERROR_HANDLE_EOF;
        if (got == 0)
            break;
        filled += got;
    }
    return true;
}

// The whole content, or false when it cannot be read or is above kMaxFileBytes. The claimed size
// only sets the first room, never beyond the limit, and the room grows while the file turns out
// longer, so a file that grows or claims more than it holds cannot make a reader take more memory.
bool readContent(HANDLE file, std::string& content)
{
    std::uint64_t size = 0;
    if (!currentSize(file, size) || size > kMaxFileBytes)
        return false;
    content.assign(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        std::size_t got = 0;
        if (!readSome(file, filled, content.data() + filled, content.size() - filled, got))
            return false;
        filled += got;
        if (filled < content.size())
            break;
        if (filled > kMaxFileBytes)
            return false;
        content.resize(std::min<std::size_t>(content.size() * 2, kMaxFileBytes + 1));
    }
    content.resize(filled);
    return true;
}

bool writeAllAt(HANDLE file, std::string_view bytes, std::uint64_t offset)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        OVERLAPPED place = at(offset);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, &place) || written == 0)
            return false;
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

bool truncateTo(HANDLE file, std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

} // namespace

LockedFile::LockedFile(const std::string& path, Access access, Wait wait) : path_(path)
{
    const Kind failKind = access == Access::Create ? Kind::Create : Kind::Open;
    Backoff backoff(wait);
    Opened opened;
    for (;;) {
        opened = openFor(path, access, writable_);
        if (opened.ok()) {
            const FileKind kind = kindOf(opened.file);
            if (kind == FileKind::Refused) {
                CloseHandle(opened.file);
                throw StoreError(failKind, path);
            }
            if (kind == FileKind::OtherReparsePoint)
                opened = reopenThroughFilter(path, opened, writable_);
        }
        // A program that opens the file without sharing holds it only for a moment: wait as for a lock.
        if (opened.ok() || opened.error != ERROR_SHARING_VIOLATION)
            break;
        if (!backoff.pause())
            throw StoreError(failKind, path, true);
    }
    if (!opened.ok())
        throw StoreError(failKind, path);
    HANDLE file = opened.file;

    for (;;) {
        const LockResult result = tryLock(file, writable_);
        if (result == LockResult::Taken) {
            handle_ = reinterpret_cast<std::intptr_t>(file);
            return;
        }
        if (result == LockResult::Failed || !backoff.pause()) {
            CloseHandle(file);
            throw StoreError(failKind, path, result == LockResult::Busy);
        }
    }
}

LockedFile::~LockedFile()
{
    if (handle_ != -1)
        unlockAndClose(win(handle_));
}

void LockedFile::close()
{
    if (handle_ == -1)
        return;
    const bool closed = unlockAndClose(win(handle_));
    // The handle is gone even when closing it reported an error: never close it twice.
    handle_ = -1;
    // A share may report a write it could not complete (a full quota, "delayed write failed") only
    // now: the operation failed, however its writes returned.
    if (wrote_ && (!closed || testHooks::closeShouldFail(path_)))
        failCreate();
}

std::uint64_t LockedFile::size() const
{
    std::uint64_t size = 0;
    if (!currentSize(win(handle_), size) || size > kMaxFileBytes)
        throw StoreError(Kind::Open, path_);
    return size;
}

std::string LockedFile::readAll()
{
    std::string content;
    if (!readContent(win(handle_), content))
        throw StoreError(Kind::Open, path_);
    return content;
}

std::size_t LockedFile::readAt(std::uint64_t offset, char* into, std::size_t size)
{
    std::size_t filled = 0;
    if (!readSome(win(handle_), offset, into, size, filled) || offset + filled > kMaxFileBytes)
        throw StoreError(Kind::Open, path_);
    return filled;
}

void LockedFile::append(std::string_view bytes)
{
    requireWritable();
    wrote_ = true;
    std::uint64_t oldSize = 0;
    if (!currentSize(win(handle_), oldSize))
        failCreate();
    if (!writeAllAt(win(handle_), bytes, oldSize)) {
        truncateTo(win(handle_), oldSize);
        failCreate();
    }
}

void LockedFile::replaceAll(std::string_view bytes)
{
    requireWritable();
    wrote_ = true;
    // Cutting to nothing either happens whole or not at all: no old text to keep for a restore.
    if (bytes.empty()) {
        if (!truncateTo(win(handle_), 0))
            failCreate();
        return;
    }
    // Without the old text there would be nothing to put back should the write fail.
    std::string old;
    if (!readContent(win(handle_), old))
        failCreate();
    const std::size_t newSize = bytes.size();
    // A shorter text goes out padded with NULs to the old length before the file is cut, so an
    // instance that dies in between leaves the new text for readers, not the old one's tail.
    std::string padded;
    if (newSize < old.size()) {
        padded.assign(bytes);
        padded.resize(old.size(), '\0');
        bytes = padded;
    }
    if (writeAllAt(win(handle_), bytes, 0)) {
        testHooks::reachedBetweenWriteAndCut(path_);
        if (truncateTo(win(handle_), newSize))
            return;
    }
    writeAllAt(win(handle_), old, 0);
    truncateTo(win(handle_), old.size());
    failCreate();
}

ByteLocks::ByteLocks(const std::string& path, bool forWriting) : path_(path)
{
    const Opened opened = openFile(path, accessFor(forWriting), OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!opened.ok())
        throw StoreError(Kind::Open, path, opened.error == ERROR_SHARING_VIOLATION);
    if (kindOf(opened.file) != FileKind::Plain) {
        CloseHandle(opened.file);
        throw StoreError(Kind::Open, path);
    }
    handle_ = reinterpret_cast<std::intptr_t>(opened.file);
}

ByteLocks::~ByteLocks()
{
    // The system gives back a closed handle's locks in its own time: a holder that must let go
    // at once unlocks first.
    if (handle_ != -1)
        CloseHandle(win(handle_));
}

bool ByteLocks::tryLock(std::uint64_t offset, bool exclusive)
{
    const LockResult result = lockByte(win(handle_), offset, exclusive);
    if (result == LockResult::Failed)
        throw StoreError(Kind::Open, path_);
    return result == LockResult::Taken;
}

void ByteLocks::unlock(std::uint64_t offset)
{
    OVERLAPPED place = at(offset);
    UnlockFileEx(win(handle_), 0, 1, 0, &place);
}

FileStamp fileStamp(const std::string& path)
{
    testHooks::reachedBeforeOpen(path);
    const std::wstring wide = widePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return {};
    const auto join = [](DWORD high, DWORD low) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    };
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = static_cast<std::uint64_t>(join(data.nFileSizeHigh, data.nFileSizeLow));
    stamp.modified = join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

} // namespace xuma::store
