#include "FuzzTargets.h"

#include "store/DataFolder.h"
#include "store/LineFile.h"
#include "store/Lines.h"
#include "store/Names.h"
#include "store/UserDirectory.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace xuma::fuzz {

using store::Lines;
using store::Wait;

namespace {

struct TempFolder {
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xuma-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern + '/';
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& folder()
{
    static const TempFolder folder;
    return folder.path;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines other than the given slot are the same in both lists, as far as both reach.
bool othersKept(const Lines& before, const Lines& after, std::size_t slot)
{
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (i != slot && before[i] != after[i])
            return false;
    return true;
}

} // namespace

// Input: the directory's old bytes, then a name, separated by 0x1E.
void directoryTarget(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = bytesOf(data, size);
    const auto cut = bytes.find('\x1e');
    const std::string old(bytes.substr(0, cut));
    const std::string name = cut == std::string_view::npos ? std::string("ALICE") : std::string(bytes.substr(cut + 1));
    const std::string path = store::userDirectoryPath(folder());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(old.data(), static_cast<std::streamsize>(old.size()));
        FUZZ_CHECK(out.good());
    }
    const Lines before = store::parseLines(old);
    const std::string clean = store::cleanLine(name);

    const auto first = store::signIn(folder(), name, Wait::none());
    FUZZ_CHECK(first.refused == (clean.empty() || store::findName(before, clean) >= 0));
    if (first.refused) {
        // A refused sign-in writes nothing at all.
        FUZZ_CHECK(fileBytes(path) == old);
        return;
    }
    const auto slot = static_cast<std::size_t>(first.slot);
    const Lines claimed = store::readDirectory(folder(), Wait::none());
    FUZZ_CHECK(claimed == first.directory);
    FUZZ_CHECK(slot < claimed.size() && claimed[slot] == clean);
    FUZZ_CHECK(claimed.size() == before.size() || (claimed.size() == before.size() + 1 && slot == before.size()));
    FUZZ_CHECK(slot == before.size() || before[slot].empty());
    FUZZ_CHECK(othersKept(before, claimed, slot));
    FUZZ_CHECK(store::findName(claimed, clean) == first.slot);
    FUZZ_CHECK(fileBytes(store::inboxPath(folder(), first.slot)).empty());
    // The name is taken now, in any letter case.
    FUZZ_CHECK(store::signIn(folder(), name, Wait::none()).refused);

    // Signing out frees exactly that line, and the next sign-in of the name gets it back.
    const Lines out = store::signOut(folder(), first.slot, name, Wait::none());
    FUZZ_CHECK(out.size() == claimed.size() && out[slot].empty() && othersKept(claimed, out, slot));
    FUZZ_CHECK(store::readDirectory(folder(), Wait::none()) == out);
    FUZZ_CHECK(store::signIn(folder(), name, Wait::none()).slot == first.slot);

    // The start-up rewrite changes no line and, once done, no byte.
    Lines seen;
    store::rewriteDirectory(folder(), seen, Wait::none());
    const std::string proper = fileBytes(path);
    FUZZ_CHECK(store::parseLines(proper) == seen);
    store::rewriteDirectory(folder(), seen, Wait::none());
    FUZZ_CHECK(fileBytes(path) == proper);
}

} // namespace xuma::fuzz
