// The libFuzzer entry for one target, chosen at build time.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xuma::fuzz::XUMA_FUZZ_TARGET(data, size);
    return 0;
}
