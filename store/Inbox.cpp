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

std::size_t wholeRecordsEnd(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    std::size_t end = 0;
    std::size_t linesEnded = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        if (++linesEnded % 2 == 0)
            end = i + 1;
    }
    return end;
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
