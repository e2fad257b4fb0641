#pragma once
// A test seam, nothing more: the fault tests use it to kill or freeze a process in the middle of
// a read-modify-write while the lock is held. The hooks are null in the program and nothing but
// a test sets them.
#include <string>

namespace xuma::store::testHooks {

using Hook = void (*)(const std::string& path);

// Called with the file's path by appendRecord, drainInboxRecords, signIn, signOut and rewriteDirectory
// between their read and their first write.
inline Hook betweenReadAndWrite = nullptr;

// Called when a whole-file rewrite has written its new text and is about to cut the file to
// that text's length.
inline Hook betweenWriteAndCut = nullptr;

// Called with the file's path before every open of a shared file: a test or the bench delays
// or blocks it there to stand for a slow or hung share.
inline Hook beforeOpen = nullptr;

// Asked before every open of a shared file: a system error code (errno, or GetLastError on
// Windows) makes the open fail with it, as a share that does not answer fails every request; 0
// opens as usual.
using FailingOpen = int (*)(const std::string& path);
inline FailingOpen openFailsWith = nullptr;

// Called with the directory's path after a try of a listed slot's liveness byte found it held: a
// test lets go there of a lock that another instance's brief try stands for.
inline Hook byteTryRefused = nullptr;

// Asked after a file that was written has been closed, or on a network file system when its writes
// have been flushed, before the lock is let go: true makes that close or flush count as failed, as
// a network share reports a full quota or a failed write late.
using Question = bool (*)(const std::string& path);
inline Question closeFails = nullptr;

// Makes every file count as lying on a network file system.
inline bool everyFileOnNetwork = false;

// Makes the count of an inbox's lines go 16 bytes at a time on a processor that could take 32,
// so that a test covers both ways.
inline bool narrowVectorsOnly = false;

inline void reachedBeforeOpen(const std::string& path)
{
    if (beforeOpen != nullptr)
        beforeOpen(path);
}

inline int openErrorFor(const std::string& path)
{
    return openFailsWith != nullptr ? openFailsWith(path) : 0;
}

inline bool closeShouldFail(const std::string& path)
{
    return closeFails != nullptr && closeFails(path);
}

inline void reachedBetweenReadAndWrite(const std::string& path)
{
    if (betweenReadAndWrite != nullptr)
        betweenReadAndWrite(path);
}

inline void reachedRefusedByteTry(const std::string& path)
{
    if (byteTryRefused != nullptr)
        byteTryRefused(path);
}

inline void reachedBetweenWriteAndCut(const std::string& path)
{
    if (betweenWriteAndCut != nullptr)
        betweenWriteAndCut(path);
}

}  // namespace xuma::store::testHooks
