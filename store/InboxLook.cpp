#include "InboxLook.h"

#include "LockedFile.h"
#include "SystemFile.h"
#include "RequestCount.h"
#include "TestHooks.h"

#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace xuma::store {

namespace {

// A descriptor kept open reads the file it was opened on: one put in the inbox's place by a tool
// (deleted and made anew) is found by the next fresh open, at most this many looks later.
constexpr int kLooksPerOpen = 30;

}  // namespace

InboxLook::InboxLook(std::string path, std::optional<bool> local) : path_(std::move(path))
{
#ifdef _WIN32
    // Every look at a stamp opens the file (see fileStamp), and an SMB open asks the server.
    local_ = local.value_or(true);
#else
    local_ = local ? *local : !systemFile::folderOnNetwork(path_.substr(0, path_.find_last_of('/') + 1));
#endif
}

InboxLook::~InboxLook()
{
    closeKept();
}

bool InboxLook::worthDraining()
{
    if (local_) {
        const FileStamp stamp = fileStamp(path_);
        return !stamp.exists || stamp.size > 0;
    }
    bool something = false;
    if (direct_ && readFirstBytes(something))
        return something;
    return openedLook();
}

#ifdef _WIN32
bool InboxLook::readFirstBytes(bool&)
{
    return false;
}

bool InboxLook::openedLook()
{
    const FileStamp stamp = fileStamp(path_);
    return !stamp.exists || stamp.size > 0;
}

void InboxLook::closeKept() {}
#else
// False when the read could not be made (no such file, a system without O_DIRECT there): the
// look by name then answers.
bool InboxLook::readFirstBytes(bool& something)
{
    if (kept_ >= 0 && ++looksOnKept_ >= kLooksPerOpen)
        closeKept();
    if (kept_ < 0) {
        testHooks::reachedBeforeOpen(path_);
        requests::count(requests::Open);
        if (testHooks::openErrorFor(path_) != 0)
            return false;
        kept_ = ::open(path_.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        looksOnKept_ = 0;
        if (kept_ < 0) {
            direct_ = errno != EINVAL;
            return false;
        }
    }
    // Aligned as a read that bypasses the cache may need it on some file systems.
    constexpr std::size_t kBlock = 4096;
    void* block = nullptr;
    if (::posix_memalign(&block, kBlock, kBlock) != 0)
        return false;
    requests::count(requests::Read);
    ssize_t n;
    do {
        n = ::pread(static_cast<int>(kept_), block, kBlock, 0);
    } while (n < 0 && errno == EINTR);
    std::free(block);
    if (n < 0) {
        direct_ = errno != EINVAL;
        closeKept();
        return false;
    }
    something = n > 0;
    return true;
}

// An open asks the server (close-to-open): the size looked at through it is the server's.
bool InboxLook::openedLook()
{
    testHooks::reachedBeforeOpen(path_);
    requests::count(requests::Open);
    if (testHooks::openErrorFor(path_) != 0)
        return true;
    const int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (descriptor < 0)
        return true;
    requests::count(requests::Stat);
    struct stat info {};
    const bool known = ::fstat(descriptor, &info) == 0;
    requests::count(requests::Close);
    ::close(descriptor);
    return !known || info.st_size > 0;
}

void InboxLook::closeKept()
{
    if (kept_ < 0)
        return;
    requests::count(requests::Close);
    ::close(static_cast<int>(kept_));
    kept_ = -1;
}
#endif

}  // namespace xuma::store
