#include "LockedFile.h"

#include "Backoff.h"
#include "StoreError.h"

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

HANDLE openFile(const std::string& path, DWORD access, DWORD disposition)
{
    // Full sharing: the exclusion between instances is the lock byte, not the open mode.
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens for the access; a file that may only be read is opened for reading when modifying.
HANDLE openFor(const std::string& path, LockedFile::Access access, bool& writable)
{
    writable = false;
    if (access == LockedFile::Access::Read)
        return openFile(path, GENERIC_READ, OPEN_EXISTING);
    const bool create = access == LockedFile::Access::Create;
    HANDLE file = openFile(path, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING);
    writable = file != INVALID_HANDLE_VALUE;
    const DWORD error = GetLastError();
    if (!create && !writable && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT))
        return openFile(path, GENERIC_READ, OPEN_EXISTING);
    return file;
}

bool isPlainFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)
        && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

enum class LockResult { Taken, Busy, Failed };

LockResult tryLock(HANDLE file, bool exclusive)
{
    OVERLAPPED place = at(kLockOffset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(file, flags, 0, 1, 0, &place))
        return LockResult::Taken;
    const DWORD error = GetLastError();
    return (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) ? LockResult::Busy
                                                                         : LockResult::Failed;
}

std::uint64_t currentSize(HANDLE file)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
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
    HANDLE file = INVALID_HANDLE_VALUE;
    for (;;) {
        file = openFor(path, access, writable_);
        // A program that opens the file without sharing holds it only for a moment: wait as for a lock.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        if (!backoff.pause())
            throw StoreError(failKind, path, true);
    }
    if (file == INVALID_HANDLE_VALUE)
        throw StoreError(failKind, path);
    handle_ = reinterpret_cast<std::intptr_t>(file);
    if (!isPlainFile(file)) {
        CloseHandle(file);
        throw StoreError(failKind, path);
    }

    for (;;) {
        const LockResult result = tryLock(file, writable_);
        if (result == LockResult::Taken)
            return;
        if (result == LockResult::Failed || !backoff.pause()) {
            CloseHandle(file);
            throw StoreError(failKind, path, result == LockResult::Busy);
        }
    }
}

LockedFile::~LockedFile()
{
    OVERLAPPED place = at(kLockOffset);
    UnlockFileEx(win(handle_), 0, 1, 0, &place);
    CloseHandle(win(handle_));
}

std::string LockedFile::readAll()
{
    std::string content(static_cast<std::size_t>(currentSize(win(handle_))) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() * 2);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 30));
        OVERLAPPED place = at(filled);
        DWORD got = 0;
        if (!ReadFile(win(handle_), content.data() + filled, chunk, &got, &place)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            throw StoreError(Kind::Open, path_);
        }
        if (got == 0)
            break;
        filled += got;
    }
    content.resize(filled);
    return content;
}

void LockedFile::append(std::string_view bytes)
{
    requireWritable();
    const std::uint64_t oldSize = currentSize(win(handle_));
    if (!writeAllAt(win(handle_), bytes, oldSize)) {
        truncateTo(win(handle_), oldSize);
        failCreate();
    }
}

void LockedFile::replaceAll(std::string_view bytes)
{
    requireWritable();
    // Cutting to nothing either happens whole or not at all: no old text to keep for a restore.
    if (bytes.empty()) {
        if (!truncateTo(win(handle_), 0))
            failCreate();
        return;
    }
    const std::string old = readAll();
    const std::size_t newSize = bytes.size();
    // A shorter text goes out padded with NULs to the old length before the file is cut, so an
    // instance that dies in between leaves the new text for readers, not the old one's tail.
    std::string padded;
    if (newSize < old.size() && newSize > 0) {
        padded.assign(bytes);
        padded.resize(old.size(), '\0');
        bytes = padded;
    }
    if (writeAllAt(win(handle_), bytes, 0) && truncateTo(win(handle_), newSize))
        return;
    writeAllAt(win(handle_), old, 0);
    truncateTo(win(handle_), old.size());
    failCreate();
}

} // namespace xuma::store
