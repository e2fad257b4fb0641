// The own slot without a session around it: the claim and its byte, what a check finds after a
// server forgot its locks, a directory put in place of the one the byte was held on, a reset or
// another writer, and the idle look that belongs to one claim.
#include "OwnSlot.h"
#include "TempFolder.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/Liveness.h"
#include "store/LockedFile.h"
#include "store/UserDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace xuma::testing {
namespace {

using Standing = OwnSlot::Standing;

class OwnSlotTest : public ::testing::Test {
protected:
    OwnSlotTest() : folder(temp.path() + "data/")
    {
        std::filesystem::create_directory(folder);
        writeBytes(folder + "-1", "");
    }

    // A sign-in whose claim the slot takes, as the session's sign-in job does.
    void claim(OwnSlot& own, const std::string& name)
    {
        store::SignInResult result = store::signIn(folder, name, store::Wait::none());
        ASSERT_FALSE(result.refused) << name;
        own.take(result);
    }

    // Whether the slot's byte is held, as any other descriptor finds it (another workstation's
    // view), whatever its line holds.
    bool byteHeld(int slot) const
    {
        store::ByteLocks other(folder + "-1", false);
        return !other.wouldLock(store::livenessOffset(slot), false);
    }

    // An editor's save by rename, or a restore: false where the system keeps a file whose byte
    // a running copy holds from being replaced (Windows).
    bool replaceDirectory(const std::string& text)
    {
        writeBytes(folder + "new", text);
        std::error_code refused;
        std::filesystem::rename(folder + "new", folder + "-1", refused);
        return !refused;
    }

    std::string directory() const { return readBytes(folder + "-1"); }

    TempFolder temp;
    std::string folder;
};

// The byte is held from the claim until the slot lets go: nobody signs in under the name
// meanwhile, and afterwards its line is a ghost that the name takes back. The hooks hear of both,
// and the name stays for the close that signs it out.
TEST_F(OwnSlotTest, AClaimHoldsItsByteUntilItIsLetGo)
{
    writeBytes(folder + "-1", "BOB\r\n");
    std::vector<std::string> told;
    OwnSlot own(folder);
    own.setHooks({[&](const std::string& at, int slot, const std::string& name) {
                      told.push_back("claimed " + name + " " + std::to_string(slot) +
                                     (at == folder ? "" : " elsewhere"));
                  },
                  [&] { told.push_back("released"); }});
    claim(own, "ALICE");
    EXPECT_TRUE(own.held());
    EXPECT_EQ(own.slot(), 1);
    EXPECT_EQ(own.name(), "ALICE");
    EXPECT_TRUE(byteHeld(1));
    EXPECT_TRUE(store::signIn(folder, "Alice", store::Wait::none()).refused);

    own.letGo();
    EXPECT_FALSE(own.held());
    EXPECT_EQ(own.slot(), -1);
    EXPECT_EQ(own.name(), "ALICE");
    EXPECT_FALSE(byteHeld(1));
    EXPECT_EQ(directory(), "BOB\r\nALICE\r\n") << "letting go writes nothing";
    EXPECT_EQ(told, (std::vector<std::string>{"claimed ALICE 1", "released"}));
    const store::SignInResult again = store::signIn(folder, "ALICE", store::Wait::none());
    EXPECT_TRUE(again.tookOver);
    EXPECT_EQ(again.slot, 1);
}

// What a check finds after what others did to the share. A retake is tried as the drain tries it:
// the own byte on the lease's own descriptor first, then on the file at the path. A check of the
// line as a refresh makes it on a blank or changed line. A slot that is somebody else's is let go
// (its byte free unless the other holds it); one to be drained first is still held.
TEST_F(OwnSlotTest, ACheckFindsWhereTheSlotStands)
{
    enum class Check {
        Retake,
        Line
    };
    struct Case {
        const char* what;
        std::function<bool()> fault;  // false when the system refused it
        Check check;
        Standing standing;
        bool read;       // the check read the directory under its lock
        bool unwritten;  // and a stamp taken before it still tells it
        bool held;
        std::string after;
    };
    // Another copy that signs in under the name while the server has forgotten the locks.
    std::optional<store::SignInResult> intruder;
    const auto restart = [] {
        store::forgetEveryLease();
        return true;
    };
    const Case cases[] = {
        {"nothing happened", [] { return true; }, Check::Retake, Standing::Held, false, false, true,
         "BOB\r\nALICE\r\n"},
        {"the server forgot its locks", restart, Check::Retake, Standing::Held, false, false, true, "BOB\r\nALICE\r\n"},
        {"another copy signed in under the name after the server forgot its locks",
         [&] {
             restart();
             intruder = store::signIn(folder, "alice", store::Wait::none());
             return intruder->tookOver;
         },
         Check::Retake, Standing::Lost, true, false, false, "BOB\r\nALICE\r\n"},
        {"the directory saved by rename", [&] { return replaceDirectory("BOB\r\nALICE\r\n"); }, Check::Retake,
         Standing::Held, true, true, true, "BOB\r\nALICE\r\n"},
        {"the directory deleted and made anew by a reset",
         [&] {
             std::error_code refused;
             std::filesystem::remove(folder + "-1", refused);
             store::resetDirectory(folder, store::Wait::none());
             return !refused;
         },
         Check::Retake, Standing::Held, true, false, true, "\r\nALICE\r\n"},
        {"nothing happened to the line", [] { return true; }, Check::Line, Standing::Held, true, true, true,
         "BOB\r\nALICE\r\n"},
        {"the line blanked by a reset",
         [&] {
             writeBytes(folder + "-1", "");
             return true;
         },
         Check::Line, Standing::Held, true, false, true, "\r\nALICE\r\n"},
        {"another name over the own line",
         [&] {
             writeBytes(folder + "-1", "BOB\r\nMALLORY\r\n");
             return true;
         },
         Check::Line, Standing::Lost, true, false, false, "BOB\r\nMALLORY\r\n"},
        {"the line blank, the name listed elsewhere",
         [&] {
             writeBytes(folder + "-1", "ALICE\r\n\r\n");
             return true;
         },
         Check::Line, Standing::DrainFirst, true, false, true, "ALICE\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "-1", "BOB\r\n");
        intruder.reset();
        OwnSlot own(folder);
        int released = 0;
        own.setHooks({{}, [&] { ++released; }});
        claim(own, "ALICE");
        ASSERT_EQ(own.slot(), 1);
        const bool happened = c.fault();
#ifndef _WIN32
        ASSERT_TRUE(happened);
#endif
        if (!happened)
            continue;

        const store::FileStamp before = store::fileStamp(store::userDirectoryPath(folder));
        OwnSlot::Check check;
        if (c.check == Check::Retake) {
            const bool refused = !own.byteStillHeld();
            check = own.retakeIfNeeded(before, refused, store::Wait::none());
        } else {
            check = own.keepLine(store::Wait::none());
        }
        EXPECT_EQ(check.standing, c.standing);
        EXPECT_EQ(check.directory.has_value(), c.read);
        if (check.directory) {
            EXPECT_EQ(*check.directory, store::parseLines(c.after));
        }
        EXPECT_EQ(check.unwritten, c.unwritten);
        EXPECT_EQ(directory(), c.after);
        EXPECT_EQ(own.held(), c.held);
        EXPECT_EQ(released, c.held ? 0 : 1);
        EXPECT_EQ(byteHeld(1), c.held || intruder.has_value()) << "as another workstation sees the byte";
        if (!c.held)
            continue;
        EXPECT_EQ(own.slot(), 1);
        if (c.standing == Standing::Held) {
            EXPECT_TRUE(store::signIn(folder, "alice", store::Wait::none()).refused);
        }
        // The byte taken again is on the file now at the path: the next check has nothing to do.
        const OwnSlot::Check next = own.retakeIfNeeded(store::fileStamp(store::userDirectoryPath(folder)),
                                                       !own.byteStillHeld(), store::Wait::none());
        EXPECT_EQ(next.standing, Standing::Held);
        EXPECT_FALSE(next.directory.has_value());
    }
}

// The idle look keeps a descriptor on one slot's inbox: a claim of another slot looks at its own.
TEST_F(OwnSlotTest, TheIdleLookIsOnTheInboxOfTheClaimHeldNow)
{
    OwnSlot own(folder);
    claim(own, "ALICE");
    ASSERT_EQ(own.slot(), 0);
    EXPECT_FALSE(own.inboxLook().worthDraining());
    own.letGo();

    claim(own, "BOB");
    ASSERT_EQ(own.slot(), 1);
    store::appendRecord(folder, 1, "CAROL", "for bob", store::Wait::none());
    EXPECT_TRUE(own.inboxLook().worthDraining());
}

}  // namespace
}  // namespace xuma::testing
