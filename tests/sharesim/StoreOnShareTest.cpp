// The store's looks at a file that another workstation writes, on a simulated share whose client
// keeps attributes as NFS and SMB clients do: a look that must see that write asks the server.
#include "store/Liveness.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"

#include "SimulatedShare.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace xuma::testing {
namespace {

// A folder that stands for the server's disk, mounted through the simulator by each test.
class StoreOnShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = SimulatedShare::unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
    }

    TempFolder server;
};

TEST_F(StoreOnShare, TheDirectorysStampThroughAProbeIsTheServersWhereALookByNameIsCached)
{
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

// A refresh that finds the directory changed reads it through the descriptor its probe opened for
// the stamp: the same lines as a read of its own, for a lock, the reads and an unlock, where a
// read of its own opens the file again (a look-up, an open, a stat, a close).
TEST_F(StoreOnShare, TheDirectoryIsReadThroughItsProbeWithNoOpenOfItsOwn)
{
    writeBytes(server.path() + "-1", "ALICE\r\n\r\nBOB\r\n");
    const SimulatedShare share(server.path());
    ASSERT_TRUE(share.mounted()) << share.error();
    const std::string directory = share.path() + "-1";

    store::DirectoryProbe probe(directory);
    ASSERT_TRUE(share.reset());
    EXPECT_EQ(probe.read(store::Wait::none()), (store::Lines{"ALICE", "", "BOB"}));
    auto counts = share.counters();
    EXPECT_EQ(counts["open"], 0u);
    EXPECT_EQ(counts["getattr"], 0u);
    EXPECT_LE(counts["read"], 2u) << "the bytes, and the end of the file";
    EXPECT_EQ(counts["setlk"], 2u) << "the shared lock and its unlock";
    EXPECT_EQ(counts["total"], counts["read"] + counts["setlk"]);

    ASSERT_TRUE(share.reset());
    store::readLines(directory, store::Wait::none());
    EXPECT_GE(share.counters()["total"], 7u) << "what a read of its own costs";
}

}  // namespace
}  // namespace xuma::testing
