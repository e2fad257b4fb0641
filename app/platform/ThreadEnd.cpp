#include "ThreadEnd.h"

#if defined(_WIN32) && defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace xuma {

#if defined(_WIN32) && defined(__GNUC__)
namespace {
void nothing(void*) {}
int anchor = 0;
}  // namespace

void destroyThreadLocalsBeforeTheirMemory()
{
    // The first destructor registered makes the destructors' key: this one, on the main thread,
    // does nothing at the program's end.
    __cxxabiv1::__cxa_thread_atexit(nothing, &anchor, nullptr);
}
#else
void destroyThreadLocalsBeforeTheirMemory() {}
#endif

}  // namespace xuma
