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

void appendRecord(const std::string& folder, int slot, const std::string& sender,
                  const std::string& payload, Wait wait)
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    const std::string content = file.readAll();
    testHooks::reachedBetweenReadAndWrite(file.path());
    const std::string record = cleanLine(sender) + "\r\n" + cleanLine(payload) + "\r\n";
    const auto nul = content.find('\0');
    if (nul != std::string::npos) {
        // Readers stop at the NUL, so a record appended after it would never be seen: keep only
        // the readable part and put the record right behind it.
        std::string text = content.substr(0, nul);
        if (!endsWithLineBreak(text))
            text += "\r\n";
        file.replaceAll(text + record);
        return;
    }
    file.append(endsWithLineBreak(content) ? record : "\r\n" + record);
}

Lines drainInbox(const std::string& folder, int slot, Wait wait)
{
    LockedFile file(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
    const std::string content = file.readAll();
    testHooks::reachedBetweenReadAndWrite(file.path());
    // An idle instance writes nothing to the share.
    if (content.empty())
        return {};
    file.replaceAll("");
    return parseLines(content);
}

} // namespace xuma::store
