/*
 * Builds the shared files' paths by joining strings alone, without touching the disk; names are
 * appended directly, so a folder passed without its final separator gives a wrong path.
 */
#include "DataFolder.h"

#include <stdexcept>

namespace xuma::store {

std::string dataFolderBeside(const std::string& executablePath)
{
#ifdef _WIN32
    const auto cut = executablePath.find_last_of("\\/");
#else
    const auto cut = executablePath.find_last_of('/');
#endif
    // With no separator the result is relative: on Linux "app" gives "data/", while "/opt/app"
    // gives "/opt/data/".
    const std::string folder = cut == std::string::npos ? std::string() : executablePath.substr(0, cut + 1);
    return folder + "data" + kSeparator;
}

std::string userDirectoryPath(const std::string& folder)
{
    return folder + "-1";
}

std::string inboxPath(const std::string& folder, int slot)
{
    if (slot < 0)
        throw std::logic_error("inboxPath: no inbox for slot " + std::to_string(slot));
    return folder + std::to_string(slot);
}

}  // namespace xuma::store
