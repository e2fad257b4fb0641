#pragma once
// A test seam, nothing more: the fault tests use it to kill or freeze a process in the middle of
// a read-modify-write, after the read and before the write, while the lock is held. It is null in
// the program and nothing but a test sets it.
#include <string>

namespace xuma::store::testHooks {

using Hook = void (*)(const std::string& path);

// Called with the file's path by appendRecord, drainInbox, signIn, signOut and rewriteDirectory
// between their read and their first write.
inline Hook betweenReadAndWrite = nullptr;

inline void reachedBetweenReadAndWrite(const std::string& path)
{
    if (betweenReadAndWrite != nullptr)
        betweenReadAndWrite(path);
}

} // namespace xuma::store::testHooks
