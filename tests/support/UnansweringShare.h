#pragma once
// A share that fails every open as one without its server does (the system reports an I/O error,
// or on Windows a network name that is gone), through the store's test hook; and the share back.
#include "store/TestHooks.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace xuma::testing {

inline void stopAnswering()
{
#ifdef _WIN32
    store::testHooks::openFailsWith = [](const std::string&) { return int(ERROR_NETNAME_DELETED); };
#else
    store::testHooks::openFailsWith = [](const std::string&) { return EIO; };
#endif
}

inline void answerAgain()
{
    store::testHooks::openFailsWith = nullptr;
}

}  // namespace xuma::testing
