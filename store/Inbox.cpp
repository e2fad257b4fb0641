#include "Inbox.h"

#include "Backoff.h"
#include "DataFolder.h"
#include "LineCount.h"
#include "LockedFile.h"
#include "Names.h"
#include "TestHooks.h"

#include <memory>
#include <thread>
#include <utility>

namespace xuma::store {

namespace {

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

}  // namespace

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
    char last = '\n';  // before the first read: no CR waiting for its LF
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

}  // namespace

std::string formatRecord(const std::string& sender, const std::string& payload)
{
    return cleanLine(sender) + "\r\n" + cleanLine(payload) + "\r\n";
}

void appendRecord(const std::string& folder, int slot, const std::string& sender, const std::string& payload, Wait wait)
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    const bool whole = endsWithWholeRecord(file);
    testHooks::reachedBetweenReadAndWrite(file.path());
    const std::string record = formatRecord(sender, payload);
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

// The inbox is only tried while the directory's shared lock is held: a wait there would keep every
// sign-in and sign-out waiting behind a peer's busy, or frozen, inbox. A busy inbox lets both go;
// the directory is read again after the pause, and the record goes where the peer is listed then.
int sendRecord(const std::string& folder, const std::string& peer, const std::string& sender,
               const std::string& payload, Wait wait)
{
    if (peer.empty())
        return -1;
    Backoff backoff(wait);
    for (;;) {
        LockedFile directory(userDirectoryPath(folder), LockedFile::Access::Read, wait);
        const int slot = findName(parseLines(directory.readAll()), peer);
        try {
            if (slot >= 0)
                appendRecord(folder, slot, sender, payload, Wait::none());
            directory.close();
            return slot;
        } catch (const StoreError& error) {
            if (!error.busy())
                throw;
            directory.close();
            if (!backoff.pause())
                throw;
        }
    }
}

namespace {

Delivery appendTried(const std::string& folder, int slot, const std::string& sender, const std::string& payload)
{
    try {
        appendRecord(folder, slot, sender, payload, Wait::none());
        return Delivery::Sent;
    } catch (const StoreError& error) {
        return error.busy() ? Delivery::Busy : Delivery::Failed;
    } catch (const std::exception&) {
        return Delivery::Failed;  // nothing may leave the thread it was thrown on
    }
}

}  // namespace

// One thread per inbox: a step is a handful of names, and each append is a few round trips that
// would otherwise wait for each other.
std::vector<Delivery> sendRecordToEach(const std::string& folder, const std::vector<std::string>& peers,
                                       const std::string& sender, const std::string& payload, Wait wait)
{
    std::vector<Delivery> outcome(peers.size(), Delivery::NotListed);
    LockedFile directory(userDirectoryPath(folder), LockedFile::Access::Read, wait);
    const Lines listed = parseLines(directory.readAll());
    std::vector<std::thread> appends;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const int slot = peers[i].empty() ? -1 : findName(listed, peers[i]);
        if (slot >= 0)
            appends.emplace_back([&, i, slot] { outcome[i] = appendTried(folder, slot, sender, payload); });
    }
    for (std::thread& append : appends)
        append.join();
    directory.close();
    return outcome;
}

namespace {

std::string drainedBytes(const std::string& folder, int slot, Wait wait, const BeforeCut& beforeCut = {})
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    std::string content = file.readAll();
    testHooks::reachedBetweenReadAndWrite(file.path());
    // An idle instance writes nothing to the share.
    if (content.empty())
        return content;
    if (beforeCut)
        beforeCut(content);
    // Cutting to nothing reaches the server when the call returns (it carries no cached data),
    // so once it succeeded the records are out of the file and must be handed out: a late error
    // at close would only lose them.
    file.replaceAll("");
    return content;
}

}  // namespace

RecordReader drainInboxRecords(const std::string& folder, int slot, Wait wait, const BeforeCut& beforeCut)
{
    return RecordReader(drainedBytes(folder, slot, wait, beforeCut));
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

std::string RecordReader::takeRest()
{
    if (atEnd())
        return {};
    std::string rest = bytes_.substr(next_);
    std::string().swap(bytes_);
    next_ = 0;
    return rest;
}

void returnRecords(const std::string& folder, int slot, const std::string& records, Wait wait)
{
    if (records.empty())
        return;
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    file.replaceAll(records + file.readAll());
    file.close();
}

std::optional<FileStamp> oversizeStamp(const std::string& path)
{
    const FileStamp stamp = fileStamp(path);
    if (!stamp.exists || stamp.size <= kMaxFileBytes)
        return std::nullopt;
    return stamp;
}

}  // namespace xuma::store
