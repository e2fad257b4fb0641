#include "Inbox.h"

#include "DataFolder.h"
#include "LockedFile.h"
#include "TestHooks.h"



namespace xuma::store {

std::vector<MailRecord> parseRecords(const Lines& lines)
{
    std::vector<MailRecord> records;
    records.reserve((lines.size() + 1) / 2);
    for (std::size_t i = 0; i < lines.size(); i += 2)
        records.push_back({lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string()});
    return records;
}

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Lines ended in the text: every LF, and every CR that is not the first half of a CR LF. A
// sender counts them in the whole inbox at every append, so this is one branch-free loop that
// the compiler vectorises (the file is built with the optimisation that does it).
std::size_t endedLines(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    if (size == 0)
        return 0;
    std::size_t ends = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        ends += (bytes[i] == '\n') | ((bytes[i] == '\r') & (bytes[i + 1] != '\n'));
    return ends + static_cast<std::size_t>(isBreak(text[size - 1]));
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

void appendRecord(const std::string& folder, int slot, const std::string& sender,
                  const std::string& payload, Wait wait)
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    const std::string content = file.readAll();
    testHooks::reachedBetweenReadAndWrite(file.path());
    const std::string record = cleanLine(sender) + "\r\n" + cleanLine(payload) + "\r\n";
    const std::size_t whole = wholeRecordsEnd(content);
    if (whole == content.size()) {
        file.append(record);
    } else {
        // Behind the last whole record lies what a sender that died mid-write left, or text
        // hidden behind a NUL: appending after it would cut this record or pair every later line
        // with the wrong one, so it goes, and the record takes its place.
        file.replaceAll(content.substr(0, whole) + record);
    }
    file.close();
}

Lines drainInbox(const std::string& folder, int slot, Wait wait)
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    const std::string content = file.readAll();
    testHooks::reachedBetweenReadAndWrite(file.path());
    // An idle instance writes nothing to the share.
    if (content.empty())
        return {};
    // Cutting to nothing reaches the server when the call returns (it carries no cached data),
    // so once it succeeded the records are out of the file and must be handed out: a late error
    // at close would only lose them.
    file.replaceAll("");
    // Only whole records are handed out; a cut one left by a dead sender is emptied with the rest.
    return parseLines(std::string_view(content).substr(0, wholeRecordsEnd(content)));
}

} // namespace xuma::store
