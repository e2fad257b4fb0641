#pragma once
// Where the shared files lie, and their names.
#include <string>

namespace xuma::store {

// The native path separator, also at the end of every folder path.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The "data" folder beside the executable, ending in a separator.
std::string dataFolderBeside(const std::string& executablePath);

// The user directory, file "-1".
std::string userDirectoryPath(const std::string& folder);

// The inbox of a slot: the slot number in decimal. Slots below 0 are refused (std::logic_error):
// that path would be the user directory itself.
std::string inboxPath(const std::string& folder, int slot);

}  // namespace xuma::store
