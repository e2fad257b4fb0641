#include "FuzzTargets.h"

#include "TempFolder.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/Lines.h"
#include "StoreReads.h"

#include <filesystem>
#include <string>
#include <vector>

namespace xuma::fuzz {

using store::Lines;
using store::Wait;

// Input: the inbox's old bytes, then sender and payload fields, all separated by 0x1E.
void roundtripTarget(const std::uint8_t* data, std::size_t size)
{
    const auto fields = fieldsOf(bytesOf(data, size));
    const std::string& old = fields[0];
    const std::string path = store::inboxPath(scratchFolder(), 0);
    testing::writeBytes(path, old);

    // Whatever the file held before, its whole records stay, a cut one behind them goes, and each
    // new record follows them whole.
    const Lines wholeRecords = store::parseLines(std::string_view(old).substr(0, store::wholeRecordsEnd(old)));
    FUZZ_CHECK(wholeRecords.size() % 2 == 0);
    Lines expected = store::parseLines(old);
    for (std::size_t i = 1; i + 1 < fields.size() && i < 9; i += 2) {
        if (i == 1)
            expected = wholeRecords;
        store::appendRecord(scratchFolder(), 0, fields[i], fields[i + 1], Wait::none());
        expected.push_back(store::cleanLine(fields[i]));
        expected.push_back(store::cleanLine(fields[i + 1]));
    }
    FUZZ_CHECK(store::readLines(path, Wait::none()) == expected);

    // The drain hands out whole records only.
    const bool appended = fields.size() >= 3;
    FUZZ_CHECK(store::drainInbox(scratchFolder(), 0, Wait::none()) == (appended ? expected : wholeRecords));
    FUZZ_CHECK(std::filesystem::file_size(path) == 0);
    FUZZ_CHECK(store::drainInbox(scratchFolder(), 0, Wait::none()).empty());
}

}  // namespace xuma::fuzz
