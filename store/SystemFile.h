#pragma once
// The system calls under LockedFile and ByteLocks, one file per system (LockedFile_posix.cpp,
// LockedFile_win.cpp). What both systems do with them (take the lock, read, append or rewrite,
// cut, check the close) is written once, in LockedFile.cpp.
#include "LockedFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xuma::store::systemFile {

using Handle = std::intptr_t;
inline constexpr Handle kNone = -1;

struct Opened {
    Handle handle = kNone;
    bool writable = false;
    // Not opened because another program holds the file for a moment (a lease being broken, an
    // open without sharing): worth another try.
    bool busy = false;
};

// Opens a plain file for the access, never through a link. Modify opens a file that may only be
// read for reading; Create creates a missing file, which then takes its folder's read and write
// bits. A link, a folder or any other file that is not plain is refused: no handle, not busy.
// `pinned`: the file may be neither deleted nor renamed while this handle is open, where the
// system can refuse that (Windows); every other open of it still works.
Opened open(const std::string& path, LockedFile::Access access, bool pinned = false);

// The file the handle is on; false when the system cannot tell.
bool identity(Handle file, FileId& id);
// The stamp of the file the handle is on, as fileStamp tells it; false when the system cannot tell.
bool stamp(Handle file, FileStamp& stamp);

enum class LockResult {
    Taken,
    Busy,
    Failed
};

#ifdef _WIN32
// The form of a wide path that reaches a file past MAX_PATH (see LockedFile_win.cpp).
std::wstring longForm(const std::wstring& path);
#endif

// One try on one byte, never a wait inside the system.
LockResult lockByte(Handle file, std::uint64_t offset, bool exclusive);
void unlockByte(Handle file, std::uint64_t offset);
// The exclusive lock on the byte through a handle that may hold it already, or may have lost it
// to a server that forgot its locks: Taken when this handle holds it afterwards, Busy while
// another handle holds a lock on it. Never a wait inside the system.
LockResult relockByte(Handle file, std::uint64_t offset);

// Whether the byte could be locked now, without keeping a lock: Busy when another descriptor holds
// a conflicting one.
LockResult testByte(Handle file, std::uint64_t offset, bool exclusive);

// False when the system reports a failure at close: for a file that was written, a late write error.
bool close(Handle file);

// Whether the file lies on a network file system (a FUSE mount counts as one: desktops mount
// shares that way), where a client may keep writes back and report their failure only when it
// sends them. Asked of the system once per folder; `path` names the folder.
bool onNetwork(Handle file, const std::string& path);
#ifndef _WIN32
// The same asked of a folder by its path ("" or ending in '/'), once per folder.
bool folderOnNetwork(const std::string& folder);
#endif
// Sends what the client kept back of the file's writes to the server and waits for its answer:
// false when the server failed them.
bool flush(Handle file);

bool size(Handle file, std::uint64_t& size);
// Up to `size` bytes from `offset`, fewer only at the end of the file; false when a read fails.
bool readSome(Handle file, std::uint64_t offset, char* into, std::size_t size, std::size_t& filled);
bool writeAt(Handle file, std::string_view bytes, std::uint64_t offset);
bool truncate(Handle file, std::uint64_t size);
// Reserves the room for a longer content before anything is overwritten: false only for a full
// disk, found while the old content is still whole. A system without the call goes on.
bool reserve(Handle file, std::uint64_t oldSize, std::uint64_t newSize);

}  // namespace xuma::store::systemFile
