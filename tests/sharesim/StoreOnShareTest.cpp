// The store's looks at a file that another workstation writes, on a simulated share whose client
// keeps attributes as NFS and SMB clients do: a look that must see that write asks the server.
#include "store/Liveness.h"
#include "store/LockedFile.h"

#include "SimulatedShare.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace xuma::testing {
namespace {

TEST(StoreOnShare, TheDirectorysStampThroughAProbeIsTheServersWhereALookByNameIsCached)
{
    if (const std::string reason = SimulatedShare::unavailable(); !reason.empty())
        GTEST_SKIP() << reason;
    TempFolder server;
    writeBytes(server.path() + "-1", "ALICE\r\n");
    const SimulatedShare writer(server.path());
    const SimulatedShare cached(server.path(), {.attributeCache = 60s});
    ASSERT_TRUE(writer.mounted() && cached.mounted()) << writer.error() << cached.error();
    const std::string directory = cached.path() + "-1";
    ASSERT_EQ(store::DirectoryProbe(directory).stamp().size, 7u);
    ASSERT_EQ(store::fileStamp(directory).size, 7u);

    writeBytes(writer.path() + "-1", "ALICE\r\nBOB\r\n");
    EXPECT_EQ(store::fileStamp(directory).size, 7u) << "the client's cache answers a look by name";
    EXPECT_EQ(store::DirectoryProbe(directory).stamp().size, 12u);
}

}  // namespace
}  // namespace xuma::testing
