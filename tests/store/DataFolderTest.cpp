/*
 * Checks the data folder's paths as plain strings: the folder follows from the executable's path,
 * the file names from the slot.
 */
#include "store/DataFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace xuma::store {
namespace {

TEST(DataFolder, LiesBesideTheExecutable)
{
    // Everything after the last slash is replaced, so "/x" gives "/data/".
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/chat/xuma", "/opt/chat/data/"},
        {"/opt/chat/xuma.exe", "/opt/chat/data/"},
        {"/opt/chat/a-much-longer-program-name", "/opt/chat/data/"},
        {"/x", "/data/"},
        {"/srv/share.d/bin/x", "/srv/share.d/bin/data/"},
    };
    for (const auto& [executable, folder] : cases)
        EXPECT_EQ(dataFolderBeside(executable), folder) << executable;
}

TEST(DataFolder, NamesTheFilesBySlot)
{
    EXPECT_EQ(userDirectoryPath("/d/data/"), "/d/data/-1");
    EXPECT_EQ(inboxPath("/d/data/", 0), "/d/data/0");
    EXPECT_EQ(inboxPath("/d/data/", 12), "/d/data/12");
    // Slot -1 would name the user directory's own file, so it must throw.
    EXPECT_THROW(inboxPath("/d/data/", -1), std::logic_error);
}

}  // namespace
}  // namespace xuma::store
