// The user directory: start-up rewrite, sign-in, sign-out and reset, byte for byte.
#include "StoreTest.h"

#include "store/DataFolder.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"
#include "store/UserDirectory.h"

#include <sys/stat.h>

#include <cstdio>

namespace xuma::store::test {
namespace {

using Kind = StoreError::Kind;

// Drives sign-in, sign-out, start-up rewrite and reset against the directory file "-1", then
// compares its bytes, the lines handed back and the inbox files. A name's line, counted from 0, is
// its slot, and the slot's number is the file name of its inbox. Sign-in therefore has to leave an
// empty inbox behind, and sign-out blanks a line without removing it, so that the slots after it
// keep their numbers. The tables put a new directory in place for each row, but inbox files stay
// in the folder from one row to the next.
class UserDirectoryTest : public StoreTest {};

TEST_F(UserDirectoryTest, WorkedExampleOfFourteenBytes)
{
    // Needed first, because signIn fails when there is no directory.
    resetDirectory(folder_, Wait::none());
    EXPECT_EQ(signIn(folder_, "ALICE", Wait::none()).slot, 0);
    EXPECT_EQ(signIn(folder_, "CAROL", Wait::none()).slot, 1);
    EXPECT_EQ(signIn(folder_, "BOB", Wait::none()).slot, 2);
    signOut(folder_, 1, "CAROL", Wait::none());
    const std::string expected{0x41, 0x4C, 0x49, 0x43, 0x45, 0x0D, 0x0A, 0x0D, 0x0A, 0x42, 0x4F, 0x42, 0x0D, 0x0A};
    EXPECT_EQ(contentOf("-1"), expected);
    EXPECT_EQ(readDirectory(folder_, Wait::none()), (Lines{"ALICE", "", "BOB"}));
}

TEST_F(UserDirectoryTest, SignInClaimsTheFirstFreeSlotOrAddsOne)
{
    struct Case {
        const char* what;
        std::string directory;
        std::string name;
        // Also the name of the inbox file that the sign-in must empty.
        int slot;
        std::string after;
    };
    // A directory of "", ALICE, "" gives BOB slot 0, the lower of two blank lines. The
    // hand-written one has bare LF and no last line end; it counts as two lines, so CAROL gets
    // slot 2 and the whole file is written anew with CR LF. In "EVE\r\nBOB" CR and LF each become
    // a space, hence the two spaces; kept as they were, they would make one name fill two slots.
    const Case cases[] = {
        {"free slot in the middle", "ALICE\r\n\r\nBOB\r\n", "CAROL", 1, "ALICE\r\nCAROL\r\nBOB\r\n"},
        {"no free slot", "ALICE\r\nBOB\r\n", "DAVE", 2, "ALICE\r\nBOB\r\nDAVE\r\n"},
        {"empty directory", "", "ALICE", 0, "ALICE\r\n"},
        {"lower slot first", "\r\nALICE\r\n\r\n", "BOB", 0, "BOB\r\nALICE\r\n\r\n"},
        {"hand-written file", "ALICE\nBOB", "CAROL", 2, "ALICE\r\nBOB\r\nCAROL\r\n"},
        {"line breaks cleaned", "ALICE\r\n\r\n", "EVE\r\nBOB", 1, "ALICE\r\nEVE  BOB\r\n"},
        {"high bytes kept", "", "J\xD6RG", 0, "J\xD6RG\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", c.directory);
        const std::string inbox = std::to_string(c.slot);
        // Records left from an earlier owner of the slot; the new one must not receive them.
        put(inbox, "OLD\r\nrecords\r\n");
        const SignInResult result = signIn(folder_, c.name, Wait::none());
        EXPECT_FALSE(result.refused);
        EXPECT_EQ(result.slot, c.slot);
        EXPECT_EQ(contentOf("-1"), c.after);
        // The lines handed back already include the claim, so the caller need not read the
        // directory again.
        EXPECT_EQ(result.directory, parseLines(c.after));
        EXPECT_EQ(contentOf(inbox), "");
    }
}

TEST_F(UserDirectoryTest, SignInCreatesAMissingInbox)
{
    // There is no blank line, so BOB gets a new one at slot 1, whose inbox file does not exist
    // yet.
    put("-1", "ALICE\r\n");
    EXPECT_EQ(signIn(folder_, "BOB", Wait::none()).slot, 1);
    ASSERT_TRUE(exists("1"));
    EXPECT_EQ(contentOf("1"), "");
}

// Every listed name here belongs to a running instance: its liveness byte is held.
TEST_F(UserDirectoryTest, SignInRefusesListedAndEmptyNames)
{
    struct Case {
        const char* what;
        std::string directory;
        std::string name;
    };
    // A listed name is found whatever its letter case, also for bytes above 0x7F: \xF6 and \xD6
    // count as the same letter. NUL bytes are dropped before the lookup, so "AL\0ICE" is ALICE,
    // and a name of NUL bytes only is an empty one. An empty name must be refused outright, since
    // written to a line it would look like a free slot.
    const Case cases[] = {
        {"other letter case", "Alice\nBOB", "ALICE"},
        {"accented letters in other case", "J\xF6rg\r\n\r\n", "J\xD6RG"},
        {"NUL dropped before the lookup", "ALICE\r\n\r\n", bytes("AL\0ICE")},
        {"empty name with a free slot", "ALICE\r\n\r\n", ""},
        {"empty name without a free slot", "ALICE\r\nBOB\r\n", ""},
        {"empty name in an empty directory", "", ""},
        {"only NUL bytes", "ALICE\r\n", bytes("\0\0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", c.directory);
        ByteLocks running(path("-1"), true);
        // Slots 0 and 1 cover each row, as no directory here has more than two lines.
        for (int slot = 0; slot < 2; ++slot)
            ASSERT_TRUE(running.tryLock(livenessOffset(slot), true));
        const SignInResult result = signIn(folder_, c.name, Wait::none());
        EXPECT_TRUE(result.refused);
        EXPECT_EQ(result.slot, -1);
        EXPECT_EQ(result.directory, parseLines(c.directory));
        // A refusal writes nothing, not even proper line ends: "Alice\nBOB" keeps its bare LF.
        EXPECT_EQ(contentOf("-1"), c.directory);
    }
    EXPECT_FALSE(exists("0"));
    EXPECT_FALSE(exists("1"));
    // Slot 2 is the one a new line would have got behind two names, so its inbox is checked as
    // well.
    EXPECT_FALSE(exists("2"));
}

TEST_F(UserDirectoryTest, SignInWithoutADirectoryCreatesNothing)
{
    EXPECT_STREQ(storeErrorOf([&] { signIn(folder_, "ALICE", Wait::none()); }).what(),
                 ("Cannot open file " + path("-1")).c_str());
    // Making the directory is left to resetDirectory; a sign-in that made one would start a
    // second, empty list.
    EXPECT_FALSE(exists("-1"));
    EXPECT_FALSE(exists("0"));
}

TEST_F(UserDirectoryTest, NoClaimWithoutAnInbox)
{
    put("-1", "ALICE\r\n\r\n");
    // In a read-only folder "-1" can still be opened and changed, but no new file can be made, so
    // only the missing inbox "1" stands in the way.
    if (!makeReadOnly(folder_))
        GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
    const StoreError error = storeErrorOf([&] { signIn(folder_, "CAROL", Wait::none()); });
    EXPECT_STREQ(error.what(), ("Cannot create file " + path("1")).c_str());
    // The inbox has to exist before the name is written: the other way round, this failure would
    // leave CAROL listed without one.
    EXPECT_EQ(contentOf("-1"), "ALICE\r\n\r\n");
    EXPECT_FALSE(exists("1"));
}

TEST_F(UserDirectoryTest, SignOutBlanksOnlyTheOwnLine)
{
    struct Case {
        const char* what;
        std::string directory;
        int slot;
        std::string name;
        std::string after;
    };
    // Slot and name must both match before a line is blanked. With CAROL in slots 0 and 1, a
    // sign-out from slot 1 leaves slot 0 alone; a slot past the end, or one now held by DAVE,
    // changes nothing. Slot -1 blanks no line either, yet the file is still put into proper form:
    // "ALICE\nBOB" comes back with CR LF.
    const Case cases[] = {
        {"own line", "ALICE\r\nCAROL\r\nBOB\r\n", 1, "CAROL", "ALICE\r\n\r\nBOB\r\n"},
        {"own line in other case", "ALICE\r\nCarol\r\nBOB\r\n", 1, "CAROL", "ALICE\r\n\r\nBOB\r\n"},
        {"last line", "ALICE\r\nCAROL\r\n", 1, "CAROL", "ALICE\r\n\r\n"},
        {"line taken by another user", "ALICE\r\nDAVE\r\nBOB\r\n", 1, "CAROL", "ALICE\r\nDAVE\r\nBOB\r\n"},
        {"line already free", "ALICE\r\n\r\nBOB\r\n", 1, "CAROL", "ALICE\r\n\r\nBOB\r\n"},
        {"slot past the end", "ALICE\r\n", 5, "CAROL", "ALICE\r\n"},
        {"directory reset", "", 0, "CAROL", ""},
        {"not signed in", "ALICE\nBOB", -1, "", "ALICE\r\nBOB\r\n"},
        {"own name elsewhere is kept", "CAROL\r\nCAROL\r\n", 1, "CAROL", "CAROL\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", c.directory);
        EXPECT_EQ(signOut(folder_, c.slot, c.name, Wait::none()), parseLines(c.after));
        EXPECT_EQ(contentOf("-1"), c.after);
    }
}

// What the own inbox holds at the sign-out goes with it, whole records only, and only when it
// was kept: otherwise the name stays listed with its inbox as it was.
TEST_F(UserDirectoryTest, SignOutTakesWhatTheOwnInboxStillHolds)
{
    struct Case {
        const char* what;
        std::string inbox;  // "-": no inbox file
        // The callback's answer: true says the records were kept, and only then may they be cut
        // from the inbox.
        bool keeps;
        std::string told;
        std::string inboxAfter;
        std::string directoryAfter;
        bool stayed;
    };
    // A record is a name line and a text line. In "BOB\r\nhi\r\nBOB\r\nh" the second text has no
    // line end, so only the first record is told, and the rest goes when the inbox is emptied. An
    // empty or missing inbox has nothing to lose, so the name is signed out although the answer
    // would have been false.
    const Case cases[] = {
        {"records kept and cut", "BOB\r\nhi\r\nBOB\r\nho\r\n", true, "BOB\r\nhi\r\nBOB\r\nho\r\n", "", "ALICE\r\n\r\n",
         false},
        {"a record cut off behind them", "BOB\r\nhi\r\nBOB\r\nh", true, "BOB\r\nhi\r\n", "", "ALICE\r\n\r\n", false},
        {"nothing kept: all stays", "BOB\r\nhi\r\n", false, "BOB\r\nhi\r\n", "BOB\r\nhi\r\n", "ALICE\r\nCAROL\r\n",
         true},
        {"an empty inbox is not told", "", false, "", "", "ALICE\r\n\r\n", false},
        {"no inbox at all", "-", false, "", "-", "ALICE\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", "ALICE\r\nCAROL\r\n");
        // The row before may have left this file, and the row without an inbox needs it gone.
        std::remove((folder_ + "/1").c_str());
        if (c.inbox != "-")
            put("1", c.inbox);
        std::string told;
        // "carol" signs out the line CAROL, so letter case does not matter here either. The
        // records arrive as a view and are copied for the check after the call.
        const SignOutResult result = signOut(folder_, 1, "carol", Wait::none(), [&](std::string_view records) {
            told = records;
            return c.keeps;
        });
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(result.stayedListed, c.stayed);
        EXPECT_EQ(contentOf("-1"), c.directoryAfter);
        EXPECT_EQ(result.directory, parseLines(c.directoryAfter));
        if (c.inboxAfter != "-") {
            EXPECT_EQ(contentOf("1"), c.inboxAfter);
        }
    }
    // Another name's slot: its inbox is not the sign-out's to take.
    put("-1", "ALICE\r\nDAVE\r\n");
    put("1", "BOB\r\nhi\r\n");
    bool asked = false;
    // The assignment notes the call and also answers true, so a call made by mistake would empty
    // the inbox and show below as well.
    signOut(folder_, 1, "CAROL", Wait::none(), [&](std::string_view) { return asked = true; });
    EXPECT_FALSE(asked);
    EXPECT_EQ(contentOf("1"), "BOB\r\nhi\r\n");

    // An inbox another holds through the wait: the name stays listed with it.
    put("-1", "ALICE\r\nCAROL\r\n");
    // This lock comes from a separate open of the inbox, so it blocks the sign-out even within one
    // process.
    LockedFile held(inboxPath(folder_, 1), LockedFile::Access::Modify, Wait::none());
    EXPECT_TRUE(
        signOut(folder_, 1, "CAROL", Wait::none(), [&](std::string_view) { return asked = true; }).stayedListed);
    EXPECT_FALSE(asked);
    // A blanked line could be claimed by the next sign-in, which empties the inbox, and the
    // records nobody had taken would be lost.
    EXPECT_EQ(contentOf("-1"), "ALICE\r\nCAROL\r\n");
}

TEST_F(UserDirectoryTest, StartUpWritesTheDirectoryInProperForm)
{
    // A lone CR and a lone LF each end a line, so "A\rB\nC\r\n" has three. Reading stops at a NUL:
    // "BO\0B\r\njunk" leaves BO as the last line, and the rewrite drops what stood behind it.
    const std::pair<std::string, std::string> cases[] = {
        {"ALICE\r\nBOB", "ALICE\r\nBOB\r\n"},
        {"ALICE\r\n\r\n", "ALICE\r\n\r\n"},
        {"A\rB\nC\r\n", "A\r\nB\r\nC\r\n"},
        {bytes("ALICE\r\nBO\0B\r\njunk"), "ALICE\r\nBO\r\n"},
        {"", ""},
    };
    for (const auto& [before, after] : cases) {
        put("-1", before);
        // The old entry shows that the lines read replace the content of `seen` and are not added
        // to it.
        Lines seen{"stale"};
        rewriteDirectory(folder_, seen, Wait::none());
        EXPECT_EQ(seen, parseLines(before));
        EXPECT_EQ(contentOf("-1"), after);
    }
}

TEST_F(UserDirectoryTest, StartUpWithoutADirectoryCreatesNone)
{
    Lines seen;
    EXPECT_EQ(storeErrorOf([&] { rewriteDirectory(folder_, seen, Wait::none()); }).kind(), Kind::Open);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(exists("-1"));
}

TEST_F(UserDirectoryTest, ResetEmptiesOrCreatesTheDirectoryAndKeepsInboxes)
{
    resetDirectory(folder_, Wait::none());
    ASSERT_TRUE(exists("-1"));
    EXPECT_EQ(contentOf("-1"), "");

    put("-1", "ALICE\r\n\r\nBOB\r\n");
    put("0", "BOB\r\nhi\r\n");
    // The first reset had to create the file; this one has to empty an existing one.
    resetDirectory(folder_, Wait::none());
    EXPECT_EQ(contentOf("-1"), "");
    EXPECT_EQ(contentOf("0"), "BOB\r\nhi\r\n");
    // Slots count from 0 again after a reset, although an inbox "0" with an old record is still
    // there.
    EXPECT_EQ(signIn(folder_, "CAROL", Wait::none()).slot, 0);
}

}  // namespace
}  // namespace xuma::store::test
