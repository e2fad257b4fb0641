// The Windows system layer under LockedFile and ByteLocks (see SystemFile.h).
#include "SystemFile.h"

#include "TestHooks.h"

#include <algorithm>
#include <map>
#include <mutex>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace xuma::store::systemFile {
namespace {

HANDLE win(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

// The store's paths are UTF-8, so a data folder named in any script can be opened; the ANSI
// calls would only reach names within the system's code page. Empty when the bytes are not UTF-8,
// or carry a NUL that would end the name early and open another file. A long path comes in the
// form that reaches past MAX_PATH.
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
    return longForm(wide);
}

struct Raw {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    bool ok() const { return file != INVALID_HANDLE_VALUE; }
};

// Full sharing: the exclusion between instances is the lock byte, not the open mode.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The liveness byte's handle lets the file be read and written by all, but neither deleted nor
// renamed: a user directory put in place of the one a running copy holds its byte on would show
// that copy as a ghost and give its slot away. No open of the program asks for deletion, so every
// other open goes on working; only a rename or delete of "-1" fails while a copy runs.
constexpr DWORD kSharePinned = FILE_SHARE_READ | FILE_SHARE_WRITE;

Raw openFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags, DWORD share = kShareAll)
{
    testHooks::reachedBeforeOpen(path);
    if (const int error = testHooks::openErrorFor(path)) {
        SetLastError(static_cast<DWORD>(error));
        return {INVALID_HANDLE_VALUE, static_cast<DWORD>(error)};
    }
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return {INVALID_HANDLE_VALUE, ERROR_INVALID_NAME};
    Raw opened;
    opened.file =
        CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    opened.error = opened.ok() ? ERROR_SUCCESS : GetLastError();
    return opened;
}

DWORD accessFor(bool writable)
{
    return writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
}

// Opens for the access without following a link at the path itself: FILE_FLAG_OPEN_REPARSE_POINT
// opens a symbolic link or junction as what it is, and an existing one is never created through.
// A file that may only be read is opened for reading when modifying.
Raw openFor(const std::string& path, LockedFile::Access access, bool& writable, DWORD share)
{
    writable = false;
    if (access == LockedFile::Access::Read)
        return openFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, share);
    const bool create = access == LockedFile::Access::Create;
    Raw opened =
        openFile(path, accessFor(true), create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, share);
    writable = opened.ok();
    if (!create && !writable && (opened.error == ERROR_ACCESS_DENIED || opened.error == ERROR_WRITE_PROTECT))
        return openFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, share);
    return opened;
}

enum class FileKind {
    Plain,
    Refused,
    OtherReparsePoint
};

FileKind kindOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileKind::Refused;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return FileKind::Plain;
    // Links of every sort (symbolic links, junctions, mount points) are name surrogates: the data
    // lies elsewhere, perhaps in someone's home. Other reparse points are files of their own that
    // a file system filter serves (deduplicated, compressed, cloud placeholders).
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
        IsReparseTagNameSurrogate(tag.ReparseTag))
        return FileKind::Refused;
    return FileKind::OtherReparsePoint;
}

bool sameFile(HANDLE one, HANDLE other)
{
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return GetFileInformationByHandle(one, &a) && GetFileInformationByHandle(other, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Opened with FILE_FLAG_OPEN_REPARSE_POINT, a reparse point that is not a link bypasses the filter
// that serves its content: reads could see a compressed or not yet downloaded stream. Such a file
// is opened again the ordinary way, and kept only when that open reached the very same file, not a
// link put in its place meanwhile.
Raw reopenThroughFilter(const std::string& path, const Raw& raw, bool writable, DWORD share)
{
    Raw served = openFile(path, accessFor(writable), OPEN_EXISTING, 0, share);
    if (served.ok() && !sameFile(raw.file, served.file)) {
        CloseHandle(served.file);
        served = {INVALID_HANDLE_VALUE, ERROR_INVALID_NAME};
    }
    CloseHandle(raw.file);
    return served;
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

}  // namespace

// Beyond MAX_PATH a path reaches the file only in its "\\?\" form, whatever the system's long
// path setting and whatever the program's manifest says; that form takes the path as it is, so it
// is made from the full path, with "." and ".." resolved and every separator a backslash. A
// share's path "\\server\share\..." becomes "\\?\UNC\server\share\...". Short paths stay
// as they are, and so does a path already in that form.
std::wstring longForm(const std::wstring& path)
{
    constexpr std::size_t kRoomForTheLongestName = 32;  // the inbox names are short, the folder is not
    if (path.size() + kRoomForTheLongestName < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

Opened open(const std::string& path, LockedFile::Access access, bool pinned)
{
    Opened result;
    const DWORD share = pinned ? kSharePinned : kShareAll;
    Raw opened = openFor(path, access, result.writable, share);
    if (opened.ok()) {
        const FileKind kind = kindOf(opened.file);
        if (kind == FileKind::Refused) {
            CloseHandle(opened.file);
            return result;
        }
        if (kind == FileKind::OtherReparsePoint)
            opened = reopenThroughFilter(path, opened, result.writable, share);
    }
    if (!opened.ok()) {
        // A program that opens the file without sharing holds it only for a moment: busy.
        result.busy = opened.error == ERROR_SHARING_VIOLATION;
        return result;
    }
    result.handle = reinterpret_cast<Handle>(opened.file);
    return result;
}

LockResult lockByte(Handle file, std::uint64_t offset, bool exclusive)
{
    OVERLAPPED place = at(offset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(win(file), flags, 0, 1, 0, &place))
        return LockResult::Taken;
    const DWORD error = GetLastError();
    return (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) ? LockResult::Busy : LockResult::Failed;
}

void unlockByte(Handle file, std::uint64_t offset)
{
    OVERLAPPED place = at(offset);
    UnlockFileEx(win(file), 0, 1, 0, &place);
}

// LockFileEx refuses an exclusive lock over one the same handle holds, just as it refuses
// another handle's, and a shared one it stacks on top (two unlocks to let go): neither tells
// the own lock from another's. UnlockFileEx lets go only of a lock this handle holds, so the
// byte is let go, if it was held here, and taken at once again; a lock another handle holds
// still refuses it. Two requests, and for one round trip the byte reads free.
LockResult relockByte(Handle file, std::uint64_t offset)
{
    unlockByte(file, offset);
    return lockByte(file, offset, true);
}

// Windows has no test of a lock: it is taken and given back at once.
LockResult testByte(Handle file, std::uint64_t offset, bool exclusive)
{
    const LockResult result = lockByte(file, offset, exclusive);
    if (result == LockResult::Taken)
        unlockByte(file, offset);
    return result;
}

bool close(Handle file)
{
    return CloseHandle(win(file)) != 0;
}

// Asked of the handle itself: FileRemoteProtocolInfo is told only for a file reached through a
// network redirector (SMB, WebDAV, NFS), whatever drive letter or path led to it. Once per folder.
bool onNetwork(Handle file, const std::string& path)
{
    if (testHooks::everyFileOnNetwork)
        return true;
    const std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
    static std::mutex mutex;
    static std::map<std::string, bool> folders;
    const std::lock_guard<std::mutex> guard(mutex);
    if (const auto known = folders.find(folder); known != folders.end())
        return known->second;
    FILE_REMOTE_PROTOCOL_INFO remote{};
    const bool network = GetFileInformationByHandleEx(win(file), FileRemoteProtocolInfo, &remote, sizeof remote) != 0;
    folders.emplace(folder, network);
    return network;
}

// One FLUSH request to the server, which writes the file to its disk before it answers.
bool flush(Handle file)
{
    return FlushFileBuffers(win(file)) != 0;
}

bool stamp(Handle file, FileStamp& stamp)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(win(file), &info))
        return false;
    const auto join = [](DWORD high, DWORD low) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    };
    stamp = {};
    stamp.exists = true;
    stamp.size = static_cast<std::uint64_t>(join(info.nFileSizeHigh, info.nFileSizeLow));
    stamp.modified = join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    stamp.id = {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(join(info.nFileIndexHigh, info.nFileIndexLow))};
    return true;
}

bool identity(Handle file, FileId& id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(win(file), &info))
        return false;
    id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool size(Handle file, std::uint64_t& size)
{
    return currentSize(win(file), size);
}

bool readSome(Handle file, std::uint64_t offset, char* into, std::size_t size, std::size_t& filled)
{
    return readSome(win(file), offset, into, size, filled);
}

bool writeAt(Handle file, std::string_view bytes, std::uint64_t offset)
{
    return writeAllAt(win(file), bytes, offset);
}

bool truncate(Handle file, std::uint64_t size)
{
    return truncateTo(win(file), size);
}

// Windows extends a file on the write itself, and a full disk fails that write; the old text is
// then put back as after any failed write.
bool reserve(Handle, std::uint64_t, std::uint64_t)
{
    return true;
}

bool lastErrorMeansNoAnswer()
{
    switch (GetLastError()) {
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_BUSY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_SEM_TIMEOUT:
    case ERROR_VC_DISCONNECTED:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_IO_DEVICE:
        return true;
    default:
        return false;
    }
}

}  // namespace xuma::store::systemFile

namespace xuma::store {

// Opened for its attributes alone: such an open is never refused for sharing, takes no lock and
// costs a share what a look at the attributes by name costs (one open, one query, one close), and
// its handle tells which file the name leads to, which the attributes by name do not.
FileStamp fileStamp(const std::string& path)
{
    testHooks::reachedBeforeOpen(path);
    if (testHooks::openErrorFor(path) != 0)
        return {};
    const std::wstring wide = systemFile::widePath(path);
    if (wide.empty())
        return {};
    const HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, systemFile::kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    FileStamp stamp;
    const bool known = systemFile::stamp(reinterpret_cast<systemFile::Handle>(file), stamp);
    CloseHandle(file);
    return known ? stamp : FileStamp{};
}

}  // namespace xuma::store
