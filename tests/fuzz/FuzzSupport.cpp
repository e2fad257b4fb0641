/*
 * Gives the fuzz targets a scratch folder made on first use and cuts inputs into fields.
 */
#include "FuzzTargets.h"

#include "TempFolder.h"

namespace xuma::fuzz {

const std::string& scratchFolder()
{
    static const testing::TempFolder folder;
    return folder.path();
}

std::vector<std::string> fieldsOf(std::string_view bytes)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = bytes.find('\x1e', start);
        // Without another separator the rest is taken, so empty input gives one empty field.
        fields.emplace_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

}  // namespace xuma::fuzz
