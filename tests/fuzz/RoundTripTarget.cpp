#include "FuzzTargets.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/Lines.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace xuma::fuzz {

using store::Lines;
using store::Wait;

namespace {

// One folder for the whole run: the target is called many thousand times.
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

std::vector<std::string> fieldsOf(std::string_view bytes)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = bytes.find('\x1e', start);
        fields.emplace_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

} // namespace

// Input: the inbox's old bytes, then sender and payload fields, all separated by 0x1E.
void roundtripTarget(const std::uint8_t* data, std::size_t size)
{
    const auto fields = fieldsOf(bytesOf(data, size));
    const std::string& old = fields[0];
    const std::string path = store::inboxPath(folder(), 0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(old.data(), static_cast<std::streamsize>(old.size()));
        FUZZ_CHECK(out.good());
    }

    // Whatever the file held before, its readable lines stay and each record follows them whole.
    Lines expected = store::parseLines(old);
    for (std::size_t i = 1; i + 1 < fields.size() && i < 9; i += 2) {
        store::appendRecord(folder(), 0, fields[i], fields[i + 1], Wait::none());
        expected.push_back(store::cleanLine(fields[i]));
        expected.push_back(store::cleanLine(fields[i + 1]));
    }
    FUZZ_CHECK(store::readLines(path, Wait::none()) == expected);

    FUZZ_CHECK(store::drainInbox(folder(), 0, Wait::none()) == expected);
    FUZZ_CHECK(std::filesystem::file_size(path) == 0);
    FUZZ_CHECK(store::drainInbox(folder(), 0, Wait::none()).empty());
}

} // namespace xuma::fuzz
