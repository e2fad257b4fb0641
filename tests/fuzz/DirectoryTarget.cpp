#include "FuzzTargets.h"

#include "TempFolder.h"
#include "store/DataFolder.h"
#include "store/LineFile.h"
#include "store/Lines.h"
#include "store/Names.h"
#include "store/UserDirectory.h"

#include <string>
#include <vector>

namespace xuma::fuzz {

using store::Lines;
using store::Wait;

namespace {

// Lines other than the given slot are the same in both lists, as far as both reach.
bool othersKept(const Lines& before, const Lines& after, std::size_t slot)
{
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (i != slot && before[i] != after[i])
            return false;
    return true;
}

}  // namespace

// Input: the directory's old bytes, then a name, separated by 0x1E.
void directoryTarget(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = bytesOf(data, size);
    const auto cut = bytes.find('\x1e');
    const std::string old(bytes.substr(0, cut));
    const std::string name = cut == std::string_view::npos ? std::string("ALICE") : std::string(bytes.substr(cut + 1));
    const std::string path = store::userDirectoryPath(scratchFolder());
    testing::writeBytes(path, old);
    const Lines before = store::parseLines(old);
    const std::string clean = store::cleanLine(name);

    auto first = store::signIn(scratchFolder(), name, Wait::none());
    const int listed = clean.empty() ? -1 : store::findName(before, clean);
    FUZZ_CHECK(first.refused == clean.empty());
    FUZZ_CHECK(first.tookOver == (listed >= 0));
    if (first.refused || first.tookOver) {
        // Nobody runs here, so a listed name is a ghost's: its owner takes the line over as it
        // stands. Neither a refusal nor a take-over writes the directory.
        FUZZ_CHECK(testing::readBytes(path) == old);
        FUZZ_CHECK(!first.tookOver || (first.slot == listed && first.name == before[static_cast<std::size_t>(listed)]));
        return;
    }
    const auto slot = static_cast<std::size_t>(first.slot);
    const Lines claimed = store::readDirectory(scratchFolder(), Wait::none());
    FUZZ_CHECK(claimed == first.directory);
    FUZZ_CHECK(slot < claimed.size() && claimed[slot] == clean);
    FUZZ_CHECK(claimed.size() == before.size() || (claimed.size() == before.size() + 1 && slot == before.size()));
    FUZZ_CHECK(slot == before.size() || before[slot].empty());
    FUZZ_CHECK(othersKept(before, claimed, slot));
    FUZZ_CHECK(store::findName(claimed, clean) == first.slot);
    FUZZ_CHECK(testing::readBytes(store::inboxPath(scratchFolder(), first.slot)).empty());
    // The name is taken now, in any letter case.
    FUZZ_CHECK(store::signIn(scratchFolder(), name, Wait::none()).refused);

    // Signing out frees exactly that line, and the next sign-in of the name gets it back.
    const Lines out = store::signOut(scratchFolder(), first.slot, name, Wait::none());
    first.lease.reset();
    FUZZ_CHECK(out.size() == claimed.size() && out[slot].empty() && othersKept(claimed, out, slot));
    FUZZ_CHECK(store::readDirectory(scratchFolder(), Wait::none()) == out);
    FUZZ_CHECK(store::signIn(scratchFolder(), name, Wait::none()).slot == first.slot);

    // The start-up rewrite changes no line and, once done, no byte.
    Lines seen;
    store::rewriteDirectory(scratchFolder(), seen, Wait::none());
    const std::string proper = testing::readBytes(path);
    FUZZ_CHECK(store::parseLines(proper) == seen);
    store::rewriteDirectory(scratchFolder(), seen, Wait::none());
    FUZZ_CHECK(testing::readBytes(path) == proper);
}

}  // namespace xuma::fuzz
