/*
 * Puts the store's own calls together into reads that return everything at once. Both drain
 * functions go through the same drain; drainInbox only flattens the records into lines.
 */
#include "StoreReads.h"

#include "store/DataFolder.h"
#include "store/Liveness.h"
#include "store/UserDirectory.h"

#include <cstddef>
#include <limits>
#include <utility>

namespace xuma::store {

std::vector<MailRecord> parseRecords(Lines lines)
{
    std::vector<MailRecord> records;
    // Rounds up so an unpaired last line has room too: 5 lines reserve 3 records.
    records.reserve((lines.size() + 1) / 2);
    for (std::size_t i = 0; i < lines.size(); i += 2)
        records.push_back({std::move(lines[i]), i + 1 < lines.size() ? std::move(lines[i + 1]) : std::string()});
    return records;
}

std::vector<MailRecord> drainRecords(const std::string& folder, int slot, Wait wait)
{
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    return drainInboxRecords(folder, slot, wait).take(kAll, kAll);
}

Lines drainInbox(const std::string& folder, int slot, Wait wait)
{
    Lines lines;
    for (MailRecord& record : drainRecords(folder, slot, wait)) {
        lines.push_back(std::move(record.sender));
        lines.push_back(std::move(record.payload));
    }
    return lines;
}

Listing readListing(const std::string& folder, Wait wait)
{
    Listing listing;
    listing.lines = readDirectory(folder, wait);
    // The read comes first because the probe takes its lines, and each flag is matched to a line
    // by index.
    listing.alive = probeLiveness(userDirectoryPath(folder), listing.lines);
    return listing;
}

}  // namespace xuma::store
