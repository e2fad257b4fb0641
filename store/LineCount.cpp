#include "LineCount.h"

#include "TestHooks.h"

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define XUMA_HAVE_SSE2 1
#include <emmintrin.h>
#endif
#if defined(XUMA_HAVE_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#define XUMA_HAVE_AVX2 1
#include <immintrin.h>
#endif

namespace xuma::store {
namespace {

// A sender counts the lines of the whole inbox at every append, which holds tens of thousands of
// records on a busy tick, so the bulk goes 16 or 32 bytes at a time;
// each way counts the lines ended in bytes[from, to) and tells where it stopped.
struct Counted {
    std::size_t ends;
    std::size_t stop;
};

Counted endedLinesByteWise(const unsigned char* bytes, std::size_t from, std::size_t size)
{
    std::size_t ends = 0;
    for (std::size_t i = from; i < size; ++i)
        ends += (bytes[i] == '\n') | ((bytes[i] == '\r') & (i + 1 == size || bytes[i + 1] != '\n'));
    return {ends, size};
}

#if defined(XUMA_HAVE_SSE2)
// Each block also reads the byte after it, to tell a CR LF from a lone CR. A match is 0xFF, that
// is minus one: subtracting it counts it in a byte, and the bytes are summed every 255 blocks.
Counted endedLinesSse2(const unsigned char* bytes, std::size_t size)
{
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    std::size_t ends = 0;
    std::size_t i = 0;
    while (i + 17 <= size) {
        __m128i counts = _mm_setzero_si128();
        for (int block = 0; block < 255 && i + 17 <= size; ++block, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
            const __m128i isLf = _mm_cmpeq_epi8(here, lf);
            const __m128i isLoneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr));
            counts = _mm_sub_epi8(counts, _mm_or_si128(isLf, isLoneCr));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    return {ends, i};
}
#endif

#if defined(XUMA_HAVE_AVX2)
// The same, 32 bytes at a time, on processors that have it.
__attribute__((target("avx2"))) Counted endedLinesAvx2(const unsigned char* bytes, std::size_t size)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    std::size_t ends = 0;
    std::size_t i = 0;
    while (i + 33 <= size) {
        __m256i counts = _mm256_setzero_si256();
        for (int block = 0; block < 255 && i + 33 <= size; ++block, i += 32) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 1));
            const __m256i isLf = _mm256_cmpeq_epi8(here, lf);
            const __m256i isLoneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(here, cr));
            counts = _mm256_sub_epi8(counts, _mm256_or_si256(isLf, isLoneCr));
        }
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        ends += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                         _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    return {ends, i};
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

Counted endedLinesInBulk(const unsigned char* bytes, std::size_t size)
{
#if defined(XUMA_HAVE_AVX2)
    if (hasAvx2() && !testHooks::narrowVectorsOnly)
        return endedLinesAvx2(bytes, size);
#endif
#if defined(XUMA_HAVE_SSE2)
    return endedLinesSse2(bytes, size);
#else
    return {0, 0};
#endif
}

}  // namespace

std::size_t endedLines(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const Counted bulk = endedLinesInBulk(bytes, text.size());
    return bulk.ends + endedLinesByteWise(bytes, bulk.stop, text.size()).ends;
}

}  // namespace xuma::store
