// A user directory that may be read but not written, as when someone has made "-1" read-only on
// the share to freeze the list: sign-in fails with the error text before it touches any inbox.
#include "../store/StoreTest.h"

#include "store/UserDirectory.h"

namespace xuma::store::test {
namespace {

class ReadOnlyDirectoryTest : public StoreTest {};

TEST_F(ReadOnlyDirectoryTest, FailedSignInLeavesEveryInboxAsItWas)
{
    struct Case {
        const char* what;
        std::string directory;
        bool inboxThere;  // inbox "1" of the slot the sign-in would claim
    };
    const Case cases[] = {
        {"free slot whose inbox still holds a record", "ALICE\r\n\r\n", true},
        {"no free slot, the inbox would be new", "ALICE\r\n", false},
    };
    const std::string waiting = "BOB\r\nfor whoever signs in next\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        put("-1", c.directory);
        if (c.inboxThere)
            put("1", waiting);
        if (!makeReadOnly(path("-1")))
            GTEST_SKIP() << "this file system cannot make a file read-only for this user";

        EXPECT_EQ(storeErrorOf([&] { signIn(folder_, "CAROL", Wait::none()); }).what(),
                  "Cannot create file " + path("-1"));
        EXPECT_EQ(contentOf("-1"), c.directory);
        if (c.inboxThere)
            EXPECT_EQ(contentOf("1"), waiting);
        else
            EXPECT_FALSE(exists("1"));
    }
}

}  // namespace
}  // namespace xuma::store::test
