#include "Inbox.h"

#include "DataFolder.h"
#include "LockedFile.h"
#include "TestHooks.h"

#include <cstdint>
#include <memory>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define XUMA_HAVE_SSE2 1
#include <emmintrin.h>
#endif
#if defined(XUMA_HAVE_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#define XUMA_HAVE_AVX2 1
#include <immintrin.h>
#endif

namespace xuma::store {

// The lines are moved into the records: a drain hands over thousands of them on a busy tick.
std::vector<MailRecord> parseRecords(Lines lines)
{
    std::vector<MailRecord> records;
    records.reserve((lines.size() + 1) / 2);
    for (std::size_t i = 0; i < lines.size(); i += 2)
        records.push_back({std::move(lines[i]), i + 1 < lines.size() ? std::move(lines[i + 1]) : std::string()});
    return records;
}

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Lines ended in the text: every LF, and every CR that is not the first half of a CR LF (a CR
// that ends the text counts). A sender counts them in the whole inbox at every append, which
// holds tens of thousands of records on a busy tick, so the bulk goes 16 or 32 bytes at a time;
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
            const __m256i isLoneCr =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(here, cr));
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

std::size_t endedLines(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const Counted bulk = endedLinesInBulk(bytes, text.size());
    return bulk.ends + endedLinesByteWise(bytes, bulk.stop, text.size()).ends;
}

// Where the line before the one that ends at `end` (just behind its break) ends.
std::size_t endOfLineBefore(std::string_view text, std::size_t end)
{
    std::size_t i = end - 1;
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r')
        --i;
    while (i > 0 && !isBreak(text[i - 1]))
        --i;
    return i;
}

} // namespace

std::size_t wholeRecordsEnd(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    // A last line without its break does not count.
    std::size_t end = bytes.size();
    while (end > 0 && !isBreak(bytes[end - 1]))
        --end;
    const std::string_view ended = bytes.substr(0, end);
    if (endedLines(ended) % 2 == 0)
        return end;
    return endOfLineBefore(ended, end);
}

namespace {

// Whether the inbox ends with its last whole record, as wholeRecordsEnd would find, read through
// one small buffer that stays in the cache: a sender asks this at every append, of an inbox
// that may hold tens of thousands of records on a busy tick, and what it learns is one bit.
bool endsWithWholeRecord(LockedFile& file)
{
    if (file.size() == 0)
        return true;
    constexpr std::size_t kChunk = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::uint64_t offset = 0;
    std::size_t ended = 0;
    char last = '\n'; // before the first read: no CR waiting for its LF
    for (;;) {
        const std::size_t got = file.readAt(offset, buffer.get(), kChunk);
        if (got == 0)
            break;
        const std::string_view chunk(buffer.get(), got);
        if (chunk.find('\0') != std::string_view::npos)
            return false;
        ended += endedLines(chunk);
        // A CR LF split between two reads was counted as a lone CR, then again at its LF.
        if (last == '\r' && chunk.front() == '\n')
            --ended;
        last = chunk.back();
        offset += got;
    }
    return isBreak(last) && ended % 2 == 0;
}

// The lines of the whole records, as wholeRecordsEnd finds them, in the one pass that splits
// them: a drain takes every line of an inbox that may hold tens of thousands.
Lines wholeRecordLines(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    Lines lines = parseLines(bytes);
    if (!endsWithLineBreak(bytes))
        lines.pop_back();
    if (lines.size() % 2 != 0)
        lines.pop_back();
    return lines;
}

} // namespace

void appendRecord(const std::string& folder, int slot, const std::string& sender,
                  const std::string& payload, Wait wait)
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    const bool whole = endsWithWholeRecord(file);
    testHooks::reachedBetweenReadAndWrite(file.path());
    const std::string record = cleanLine(sender) + "\r\n" + cleanLine(payload) + "\r\n";
    if (whole) {
        file.append(record);
    } else {
        // Behind the last whole record lies what a sender that died mid-write left, or text
        // hidden behind a NUL: appending after it would cut this record or pair every later line
        // with the wrong one, so it goes, and the record takes its place.
        const std::string content = file.readAll();
        file.replaceAll(content.substr(0, wholeRecordsEnd(content)) + record);
    }
    file.close();
}

namespace {

std::string drainedBytes(const std::string& folder, int slot, Wait wait)
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    std::string content = file.readAll();
    testHooks::reachedBetweenReadAndWrite(file.path());
    // An idle instance writes nothing to the share.
    if (content.empty())
        return content;
    // Cutting to nothing reaches the server when the call returns (it carries no cached data),
    // so once it succeeded the records are out of the file and must be handed out: a late error
    // at close would only lose them.
    file.replaceAll("");
    return content;
}

} // namespace

// Split only once the lock is given back: every sender waits while it is held, and a busy tick
// leaves tens of thousands of lines. Only whole records are handed out; a cut one left by a dead
// sender is emptied with the rest.
Lines drainInbox(const std::string& folder, int slot, Wait wait)
{
    return wholeRecordLines(drainedBytes(folder, slot, wait));
}

RecordReader drainInboxRecords(const std::string& folder, int slot, Wait wait)
{
    return RecordReader(drainedBytes(folder, slot, wait));
}

RecordReader::RecordReader(std::string bytes) : bytes_(std::move(bytes))
{
    bytes_.resize(wholeRecordsEnd(bytes_));
}

std::vector<MailRecord> RecordReader::take(std::size_t maxRecords, std::size_t maxBytes)
{
    std::vector<MailRecord> records;
    std::size_t taken = 0;
    while (!atEnd() && records.size() < maxRecords && (records.empty() || taken < maxBytes)) {
        // Whole records only: every sender line has its payload line behind it.
        const LineAt sender = lineAt(bytes_, next_);
        const LineAt payload = lineAt(bytes_, sender.next);
        records.push_back({std::string(sender.text), std::string(payload.text)});
        taken += sender.text.size() + payload.text.size();
        next_ = payload.next;
    }
    if (atEnd())
        std::string().swap(bytes_);  // the memory goes as soon as the last record is out
    return records;
}

std::optional<FileStamp> oversizeStamp(const std::string& path)
{
    const FileStamp stamp = fileStamp(path);
    if (!stamp.exists || stamp.size <= kMaxFileBytes)
        return std::nullopt;
    return stamp;
}

} // namespace xuma::store
