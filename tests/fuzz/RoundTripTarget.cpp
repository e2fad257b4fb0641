#include "FuzzTargets.h"

#include "TempFolder.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/Lines.h"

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

    // Whatever the file held before, its readable lines stay and each record follows them whole.
    Lines expected = store::parseLines(old);
    for (std::size_t i = 1; i + 1 < fields.size() && i < 9; i += 2) {
        store::appendRecord(scratchFolder(), 0, fields[i], fields[i + 1], Wait::none());
        expected.push_back(store::cleanLine(fields[i]));
        expected.push_back(store::cleanLine(fields[i + 1]));
    }
    FUZZ_CHECK(store::readLines(path, Wait::none()) == expected);

    FUZZ_CHECK(store::drainInbox(scratchFolder(), 0, Wait::none()) == expected);
    FUZZ_CHECK(std::filesystem::file_size(path) == 0);
    FUZZ_CHECK(store::drainInbox(scratchFolder(), 0, Wait::none()).empty());
}

} // namespace xuma::fuzz
