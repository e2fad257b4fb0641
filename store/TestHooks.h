#pragma once
// A test seam, nothing more: the fault tests use it to kill or freeze a process in the middle of
// a read-modify-write while the lock is held. The hooks are null in the program and nothing but
// a test sets them.
#include <string>

namespace xuma::store::testHooks {

using Hook = void (*)(const std::string& path);

// Called with the file's path by appendRecord, drainInbox, signIn, signOut and rewriteDirectory
// between their read and their first write.
inline Hook betweenReadAndWrite = nullptr;

// Called when a whole-file rewrite has written its new text and is about to cut the file to
// that text's length.
inline Hook betweenWriteAndCut = nullptr;

inline void reachedBetweenReadAndWrite(const std::string& path)
{
    if (betweenReadAndWrite != nullptr)
        betweenReadAndWrite(path);
}

inline void reachedBetweenWriteAndCut(const std::string& path)
{
    if (betweenWriteAndCut != nullptr)
        betweenWriteAndCut(path);
}

} // namespace xuma::store::testHooks
