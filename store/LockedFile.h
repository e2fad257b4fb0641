#pragma once
// One open file holding the protocol lock for one whole operation. The lock covers a single byte
// at 0x40000000, far past any real size: every instance of every build locks that same byte, and
// because it lies past the data it never blocks reading or writing the data itself on a share
// that enforces byte-range locks.
#include "StoreError.h"
#include "Wait.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xuma::store {

inline constexpr std::uint64_t kLockOffset = 0x40000000;

class LockedFile {
public:
    enum class Access {
        Read,       // existing file, shared lock
        Modify,     // existing file, exclusive lock; a file that may only be read is opened for
                    // reading under a shared lock, and the first change fails with Create
        Create,     // exclusive lock, the file is created when missing
    };

    // Throws StoreError: Open for Read and Modify, Create for Create; busy() when another
    // instance held the lock for longer than the wait.
    LockedFile(const std::string& path, Access access, Wait wait);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    const std::string& path() const { return path_; }

    // The whole content as it stands now.
    std::string readAll();

    // Adds bytes at the current end. On failure the file is cut back to its old size.
    void append(std::string_view bytes);

    // Replaces the whole content. On failure the old content is put back.
    void replaceAll(std::string_view bytes);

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
};

} // namespace xuma::store
