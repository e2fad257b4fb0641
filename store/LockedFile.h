#pragma once
// One open file holding the protocol lock for one whole operation. The lock covers a single byte
// at 0x40000000, far past any real size: every instance of every build locks that same byte, and
// because it lies past the data it never blocks reading or writing the data itself on a share
// that enforces byte-range locks.
#include "Limits.h"
#include "StoreError.h"
#include "Wait.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xuma::store {

inline constexpr std::uint64_t kLockOffset = 0x40000000;

// Which file a name led to: a file put in place of another under the same name (saved by
// rename, restored from a backup, deleted and created anew) is another file, whatever it holds.
struct FileId {
    std::uint64_t volume = 0;  // the device; Windows: the volume's serial number
    std::uint64_t index = 0;   // the inode; Windows: the file index
    bool known() const { return volume != 0 || index != 0; }
    bool operator==(const FileId&) const = default;
};

class LockedFile {
public:
    enum class Access {
        Read,    // existing file, shared lock
        Modify,  // existing file, exclusive lock; a file that may only be read is opened for
                 // reading under a shared lock, and the first change fails with Create
        Create,  // exclusive lock, the file is created when missing
    };

    // Throws StoreError: Open for Read and Modify, Create for Create; busy() when another
    // instance held the lock, or another program a lease or an unshared open of the file, for
    // longer than the wait. A symbolic link, a folder or any other file that is not a plain
    // file is refused. A file created here takes the read and write bits of its folder.
    LockedFile(const std::string& path, Access access, Wait wait);
    // Closes without reporting: the path of an operation that has already failed.
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    const std::string& path() const { return path_; }
    // False when the file could only be opened for reading.
    bool writable() const { return writable_; }

    // The size as it stands now. Throws Open when the system cannot tell it, or when the file is
    // above kMaxFileBytes: never read such a file.
    std::uint64_t size() const;

    // The whole content as it stands now. Throws Open when the file is above kMaxFileBytes.
    std::string readAll();

    // Reads up to `size` bytes from `offset` into `into` and returns how many were read: fewer only
    // at the end of the file. For a pass through a large file in a small buffer. Throws Open
    // when the read fails or reaches past kMaxFileBytes, as readAll does.
    std::size_t readAt(std::uint64_t offset, char* into, std::size_t size);

    // Adds bytes at the current end. On failure the file is cut back to its old size.
    void append(std::string_view bytes);

    // Replaces the whole content. On failure the old content is put back.
    void replaceAll(std::string_view bytes);

    // Ends the operation: releases the lock and closes the file. A write that the system reports
    // as failed only at close (a full quota or a failed flush on a network share) fails here
    // with the Create error. Every operation that wrote ends with this call. On a network file
    // system what was written is flushed first, under the lock, and an append whose flush
    // failed is cut off again before the lock is let go.
    void close();

    // Fails with the Create error when the file could only be opened for reading: a check to make
    // before any step that is worth doing only if this file can be written afterwards.
    void requireWritable() const
    {
        if (!writable_)
            failCreate();
    }

private:
    [[noreturn]] void failCreate() const { throw StoreError(StoreError::Kind::Create, path_); }

    std::string path_;
    std::intptr_t handle_ = -1;
    bool writable_ = false;
    bool wrote_ = false;
    // Where the last append began: a record whose flush failed is cut off again there.
    std::optional<std::uint64_t> appendedAt_;
};

// What tells a file's change without reading it: an instance compares two of these to know
// whether the file was written, or replaced, in between.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // last write, in the system's finest unit
    std::int64_t changed = 0;   // last change of the file's status, where the system keeps one
    FileId id;

    bool operator==(const FileStamp&) const = default;
};

// A descriptor of its own on an existing file, for locks on single bytes that last longer than
// one operation (the liveness bytes of the user directory). It never takes the protocol lock.
class ByteLocks {
public:
    // Opens the plain file for reading and writing, or for reading only (a shared lock needs no
    // more). Never creates it. Throws StoreError Open. Opened for writing, it holds a liveness
    // byte: on Windows the file can then be neither deleted nor renamed while it is open.
    ByteLocks(const std::string& path, bool forWriting);
    // Closing gives back every lock taken through this descriptor, and only those.
    ~ByteLocks();
    ByteLocks(const ByteLocks&) = delete;
    ByteLocks& operator=(const ByteLocks&) = delete;

    // One try, never a wait: false when another descriptor (of this process or another) holds a
    // lock on the byte that conflicts. Throws Open when the system refuses the lock outright.
    bool tryLock(std::uint64_t offset, bool exclusive);
    // Whether tryLock would take the byte now, asked without taking it: on Linux one request to a
    // share's server where a lock and its unlock are two. Throws as tryLock does.
    bool wouldLock(std::uint64_t offset, bool exclusive);
    void unlock(std::uint64_t offset);
    // The exclusive lock on the byte through this descriptor, whether it holds it already or lost
    // it meanwhile (a share's server that restarted forgets its locks): one try, false when
    // another descriptor holds a lock on it. A descriptor that is tried from another one of its
    // own cannot tell: to that one, a byte this descriptor holds looks just like another's.
    // Throws Open when the system refuses the lock outright.
    bool keepLocked(std::uint64_t offset);

    // The whole file, read under the protocol's shared lock taken through this descriptor for the
    // read alone: no open of its own, so on a share a read costs a lock, the read and an unlock
    // where LockedFile's costs an open, a look-up, a stat and a close besides. `sizeHint` only
    // sizes the first read. Throws as LockedFile(path, Read, wait) and readAll do.
    std::string readLocked(Wait wait, std::uint64_t sizeHint);

    const std::string& path() const { return path_; }
    // The file this descriptor is on, wherever its name has gone since; unknown when the system
    // cannot tell.
    FileId identity() const;
    // The stamp of that file, as fileStamp tells it; none when the system cannot tell.
    FileStamp stamp() const;

private:
    std::string path_;
    std::intptr_t handle_ = -1;
};

// Never fails: a file that cannot be looked at reads as missing.
FileStamp fileStamp(const std::string& path);

}  // namespace xuma::store
