// Inboxes: appending records and draining the own inbox, byte for byte.
#include "ScopedHook.h"
#include "StoreTest.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/InboxLook.h"
#include "store/LineFile.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace xuma::store::test {
namespace {

using Kind = StoreError::Kind;
using xuma::testing::ScopedHook;

class InboxTest : public StoreTest {};

TEST_F(InboxTest, WorkedExampleOfTwentyFiveBytes)
{
    writeLines(inboxPath(folder_, 2), {}, Wait::none());
    appendRecord(folder_, 2, "ALICE", "hello", Wait::none());
    appendRecord(folder_, 2, "ALICE", "=7", Wait::none());
    const std::string expected{0x41, 0x4C, 0x49, 0x43, 0x45, 0x0D, 0x0A, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x0D,
                               0x0A, 0x41, 0x4C, 0x49, 0x43, 0x45, 0x0D, 0x0A, 0x3D, 0x37, 0x0D, 0x0A};
    EXPECT_EQ(contentOf("2"), expected);

    const Lines drained = drainInbox(folder_, 2, Wait::none());
    EXPECT_EQ(drained, (Lines{"ALICE", "hello", "ALICE", "=7"}));
    const auto records = parseRecords(drained);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].sender, "ALICE");
    EXPECT_EQ(records[1].payload, "=7");
    ASSERT_TRUE(exists("2"));
    EXPECT_EQ(contentOf("2"), "");
}

TEST_F(InboxTest, AppendKeepsTheWholeRecordsAndCutsWhatADeadSenderLeft)
{
    struct Case {
        const char* what;
        std::string inbox;
        std::string sender;
        std::string payload;
        std::string after;
    };
    const Case cases[] = {
        {"empty inbox", "", "ALICE", "hi", "ALICE\r\nhi\r\n"},
        {"records waiting", "BOB\r\nyo\r\n", "ALICE", "hi", "BOB\r\nyo\r\nALICE\r\nhi\r\n"},
        {"payload cut short", "BOB\r\nyo\r\nALICE\r\nhel", "ALICE", "again", "BOB\r\nyo\r\nALICE\r\nagain\r\n"},
        {"sender line cut short", "BOB\r\nyo\r\nAL", "ALICE", "hi", "BOB\r\nyo\r\nALICE\r\nhi\r\n"},
        {"unpaired last line", "BOB\r\nyo\r\nALICE\r\n", "ALICE", "hi", "BOB\r\nyo\r\nALICE\r\nhi\r\n"},
        {"cut between CR and LF", "BOB\r\nyo\r", "ALICE", "hi", "BOB\r\nyo\rALICE\r\nhi\r\n"},
        {"lone LF breaks kept", "BOB\nyo\n", "ALICE", "hi", "BOB\nyo\nALICE\r\nhi\r\n"},
        {"empty payload", "", "ALICE", "", "ALICE\r\n\r\n"},
        {"breaks and NUL cleaned", "", "AL\rICE", bytes("a\nb\0c\r\n"), "AL ICE\r\na bc  \r\n"},
        {"binary bytes kept", "", "J\xD6RG", "\x80\x9F\xFF", "J\xD6RG\r\n\x80\x9F\xFF\r\n"},
        {"NUL after a break", bytes("BOB\r\nyo\r\n\0\0junk"), "ALICE", "hi", "BOB\r\nyo\r\nALICE\r\nhi\r\n"},
        {"NUL inside a line", bytes("BOB\r\nyo\r\nX\r\nyo\0junk\r\n"), "ALICE", "hi", "BOB\r\nyo\r\nALICE\r\nhi\r\n"},
        {"NUL first", bytes("\0BOB\r\nyo\r\n"), "ALICE", "hi", "ALICE\r\nhi\r\n"},
        // A sender reads a large inbox in parts of 64 KiB: the CR LF here spans two of them.
        {"unpaired line behind a long one", "BOB\r\n" + std::string(65530, 'x') + "\r\nALICE\r\n", "ALICE", "hi",
         "BOB\r\n" + std::string(65530, 'x') + "\r\nALICE\r\nhi\r\n"},
        {"NUL far into the inbox", "BOB\r\n" + std::string(70000, 'y') + bytes("\r\nCAROL\r\nhe\0llo\r\n"), "ALICE",
         "hi", "BOB\r\n" + std::string(70000, 'y') + "\r\nALICE\r\nhi\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("3", c.inbox);
        appendRecord(folder_, 3, c.sender, c.payload, Wait::none());
        EXPECT_EQ(contentOf("3"), c.after);
        const auto records = parseRecords(parseLines(contentOf("3")));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().sender, cleanLine(c.sender));
        EXPECT_EQ(records.back().payload, cleanLine(c.payload));
    }
}

TEST_F(InboxTest, AppendNeverCreatesAnInbox)
{
    put("-1", "ALICE\r\n");
    EXPECT_STREQ(storeErrorOf([&] { appendRecord(folder_, 4, "ALICE", "hi", Wait::none()); }).what(),
                 ("Cannot open file " + path("4")).c_str());
    EXPECT_FALSE(exists("4"));
    EXPECT_THROW(appendRecord(folder_, -1, "ALICE", "hi", Wait::none()), std::logic_error);
    EXPECT_EQ(contentOf("-1"), "ALICE\r\n");
}

// The peer is looked up in the directory as the record is written, and its slot cannot pass to
// someone else before the record is in: a sign-in that comes in between finds the directory busy.
TEST_F(InboxTest, SendGoesToTheSlotThePeerHoldsWhileTheRecordIsWritten)
{
    static std::string folder;
    static bool signInWasKeptOut = false;
    folder = folder_;
    signInWasKeptOut = false;
    writeLines(userDirectoryPath(folder_), {"ALICE", "", "bob"}, Wait::none());
    for (const int slot : {0, 1, 2})
        writeLines(inboxPath(folder_, slot), {}, Wait::none());
    const ScopedHook signInMeanwhile(testHooks::betweenReadAndWrite, [](const std::string& path) {
        if (path != inboxPath(folder, 2))
            return;
        try {
            signIn(folder, "CAROL", Wait::none());
        } catch (const StoreError& error) {
            signInWasKeptOut = error.busy();
        }
    });
    EXPECT_EQ(sendRecord(folder_, "BOB", "ALICE", "hi", Wait::none()), 2);
    EXPECT_TRUE(signInWasKeptOut);
    EXPECT_EQ(contentOf("2"), "ALICE\r\nhi\r\n");

    EXPECT_EQ(sendRecord(folder_, "CAROL", "ALICE", "hi", Wait::none()), -1);
    EXPECT_EQ(sendRecord(folder_, "", "ALICE", "hi", Wait::none()), -1);
    EXPECT_EQ(contentOf("1"), "");
}

// A line to many: the directory read once and its shared lock kept until every record is in, each
// inbox tried under its own lock; what could not be written is told apart, name by name.
TEST_F(InboxTest, SendToEachTellsEveryInboxApart)
{
    static std::string folder;
    static std::atomic<int> signInsKeptOut{0};
    folder = folder_;
    signInsKeptOut = 0;
    writeLines(userDirectoryPath(folder_), {"ALICE", "bob", "", "CAROL", "dave", "erin"}, Wait::none());
    for (const int slot : {0, 1, 2, 3, 5})
        writeLines(inboxPath(folder_, slot), {}, Wait::none());
    std::filesystem::remove(inboxPath(folder_, 4));
    const LockedFile busy(inboxPath(folder_, 3), LockedFile::Access::Modify, Wait::none());
    const ScopedHook signInMeanwhile(testHooks::betweenReadAndWrite, [](const std::string&) {
        try {
            signIn(folder, "FRANK", Wait::none());
        } catch (const StoreError& error) {
            signInsKeptOut += error.busy() ? 1 : 0;
        }
    });
    const struct {
        std::string peer;
        Delivery delivery;
        const char* inbox;  // its bytes afterwards
        std::string file;
    } cases[] = {
        {"BOB", Delivery::Sent, "1", "ALICE\r\nhi\r\n"},
        {"erin", Delivery::Sent, "5", "ALICE\r\nhi\r\n"},
        {"carol", Delivery::Busy, "3", ""},
        {"dave", Delivery::Failed, "4", "<missing>"},
        {"GONE", Delivery::NotListed, "2", ""},
        {"", Delivery::NotListed, "0", ""},
    };
    std::vector<std::string> peers;
    for (const auto& c : cases)
        peers.push_back(c.peer);
    const std::vector<Delivery> deliveries = sendRecordToEach(folder_, peers, "ALICE", "hi", Wait::none());
    ASSERT_EQ(deliveries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].peer);
        EXPECT_EQ(deliveries[i], cases[i].delivery);
        const bool exists = std::filesystem::exists(inboxPath(folder_, std::stoi(cases[i].inbox)));
        EXPECT_EQ(exists ? contentOf(cases[i].inbox) : "<missing>", cases[i].file);
    }
    EXPECT_EQ(signInsKeptOut, 2) << "a sign-in got in while the records were written";
    EXPECT_EQ(contentOf("-1"), "ALICE\r\nbob\r\n\r\nCAROL\r\ndave\r\nerin\r\n");
}

TEST_F(InboxTest, SendToEachWritesNothingWhenTheDirectoryIsBusy)
{
    writeLines(userDirectoryPath(folder_), {"ALICE", "bob"}, Wait::none());
    writeLines(inboxPath(folder_, 1), {}, Wait::none());
    const LockedFile signingIn(userDirectoryPath(folder_), LockedFile::Access::Modify, Wait::none());
    try {
        sendRecordToEach(folder_, {"bob"}, "ALICE", "hi", Wait::none());
        ADD_FAILURE() << "sent past a directory held for a sign-in";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.busy());
    }
    EXPECT_EQ(contentOf("1"), "");
}

// A peer's inbox held by a copy that froze with it locked: the send waits for it with the
// directory's lock let go, so sign-ins and sign-outs elsewhere go on meanwhile, and the record
// goes where the peer is listed once the inbox is free: nowhere when the peer has left.
TEST_F(InboxTest, ASendThatWaitsForABusyInboxLetsTheDirectoryGo)
{
    static std::string frozenInbox;
    static std::atomic<int> inboxTries{0};
    frozenInbox = inboxPath(folder_, 1);
    const ScopedHook countsTries(testHooks::beforeOpen, [](const std::string& opened) {
        if (opened == frozenInbox)
            ++inboxTries;
    });
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> meanwhile;
        int deliveredTo;
        std::string directory;
    } cases[] = {
        {"another copy signs in", [](const std::string& folder) { signIn(folder, "CAROL", Wait::retry()); }, 1,
         "ALICE\r\nBOB\r\nCAROL\r\n"},
        {"the peer signs out", [](const std::string& folder) { signOut(folder, 1, "BOB", Wait::retry()); }, -1,
         "ALICE\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeLines(userDirectoryPath(folder_), {"ALICE", "BOB"}, Wait::none());
        writeLines(frozenInbox, {}, Wait::none());
        auto frozen = std::make_unique<LockedFile>(frozenInbox, LockedFile::Access::Modify, Wait::none());
        inboxTries = 0;
        // Patient enough that a send that kept the directory's lock would outlast every wait below.
        auto sent = std::async(std::launch::async, [this] {
            return sendRecord(folder_, "bob", "ALICE", "hi", Wait{std::chrono::seconds(30)});
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (inboxTries == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(inboxTries, 0) << "the send never tried the inbox";
        EXPECT_NO_THROW(c.meanwhile(folder_)) << "kept waiting behind the send";

        frozen->close();
        frozen.reset();
        EXPECT_EQ(sent.get(), c.deliveredTo);
        EXPECT_EQ(contentOf("1"), c.deliveredTo == 1 ? "ALICE\r\nhi\r\n" : "");
        EXPECT_EQ(contentOf("-1"), c.directory);
    }
}

TEST_F(InboxTest, DrainingAnEmptyInboxWritesNothing)
{
    put("0", "");
    const timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, path("0").c_str(), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path("0").c_str(), &before), 0);

    EXPECT_TRUE(drainInbox(folder_, 0, Wait::none()).empty());

    struct stat after {};
    ASSERT_EQ(::stat(path("0").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

TEST_F(InboxTest, DrainReturnsTheWholeRecordsAndEmptiesTheFile)
{
    struct Case {
        std::string inbox;
        Lines lines;
    };
    // Whatever follows the last whole record was cut off by a sender that died writing it.
    const Case cases[] = {
        {"ALICE\r\nhi\r\nBOB", {"ALICE", "hi"}},
        {"ALICE\r\nhi\r\nBOB\r\n", {"ALICE", "hi"}},
        {"ALICE\r\nhello wor", {}},
        {"ALICE\nhi\rBOB\r\n\r\n", {"ALICE", "hi", "BOB", ""}},
        {bytes("ALICE\r\nhi\r\n\0junk"), {"ALICE", "hi"}},
        {bytes("\0\0"), {}},
    };
    for (const auto& c : cases) {
        put("0", c.inbox);
        EXPECT_EQ(drainInbox(folder_, 0, Wait::none()), c.lines);
        EXPECT_EQ(contentOf("0"), "");
    }
    EXPECT_EQ(storeErrorOf([&] { drainInbox(folder_, 9, Wait::none()); }).kind(), Kind::Open);
    EXPECT_FALSE(exists("9"));
}

// Inboxes of thousands of records are counted many bytes at a time: breaks on every side of a
// block's edge, a CR LF split across two blocks, and texts of every length around the block size
// must give the same end as pairing the lines that the reader finds.
// Whoever keeps what a drain takes gets it while the inbox still holds it: a crash between
// the two loses nothing. A keeper that throws leaves the inbox as it was.
TEST_F(InboxTest, TheDrainTellsWhatItFoundBeforeTheInboxIsCut)
{
    writeLines(inboxPath(folder_, 1), {"BOB", "hi", "BOB", "=7"}, Wait::none());
    std::string kept;
    std::string inboxWhileKept;
    RecordReader reader = drainInboxRecords(folder_, 1, Wait::none(), [&](std::string_view bytes) {
        kept = bytes;
        inboxWhileKept = contentOf("1");
    });
    EXPECT_EQ(kept, "BOB\r\nhi\r\nBOB\r\n=7\r\n");
    EXPECT_EQ(inboxWhileKept, kept);
    EXPECT_EQ(contentOf("1"), "");
    EXPECT_EQ(reader.take(10, 1000).size(), 2u);

    appendRecord(folder_, 1, "BOB", "again", Wait::none());
    EXPECT_THROW(
        drainInboxRecords(folder_, 1, Wait::none(), [](std::string_view) { throw std::runtime_error("full"); }),
        std::runtime_error);
    EXPECT_EQ(contentOf("1"), "BOB\r\nagain\r\n");
    bool told = false;
    drainInboxRecords(folder_, 1, Wait::none());
    drainInboxRecords(folder_, 1, Wait::none(), [&](std::string_view) { told = true; });
    EXPECT_FALSE(told) << "an empty inbox tells nothing";
}

// The idle poll's look at the own inbox, as on a local disk and as on a network file system (a
// read through a descriptor it keeps, past the client's cache): an empty inbox is not worth a
// drain; a record that lands, a missing inbox and an inbox a tool put in the place of the one
// the look keeps open all are, the last within the looks a descriptor serves.
TEST_F(InboxTest, TheLookAtTheInboxSeesWhatLandsAndAnInboxPutInItsPlace)
{
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local disk" : "network file system");
        const std::string path = inboxPath(folder_, 3);
        writeLines(path, {}, Wait::none());
        InboxLook look(path, local);
        EXPECT_FALSE(look.worthDraining());
        EXPECT_FALSE(look.worthDraining());
        appendRecord(folder_, 3, "ALICE", "hi", Wait::none());
        EXPECT_TRUE(look.worthDraining());
        drainInbox(folder_, 3, Wait::none());
        EXPECT_FALSE(look.worthDraining());

        const auto looksUntilWorthDraining = [&] {
            int looks = 1;
            while (!look.worthDraining() && looks < 100)
                ++looks;
            return looks;
        };
        std::filesystem::remove(path);
        EXPECT_LE(looksUntilWorthDraining(), local ? 1 : 30) << "missing: the drain finds out why";
        writeLines(path, {}, Wait::none());
        EXPECT_FALSE(look.worthDraining());
        appendRecord(folder_, 3, "BOB", "in a new file", Wait::none());
        EXPECT_LE(looksUntilWorthDraining(), local ? 1 : 30);
        std::filesystem::remove(path);
    }
}

TEST(WholeRecordsEnd, AgreesWithTheLineReaderOnLongTexts)
{
    std::mt19937 random(20261216);
    const char alphabet[] = {'\r', '\n', 'a', 'b', '\r', '\n', 'c'};
    const ScopedHook narrow(testHooks::narrowVectorsOnly, false);
    for (int round = 0; round < 4000; ++round) {
        testHooks::narrowVectorsOnly = round % 2 == 1;
        const std::size_t size = round < 200 ? static_cast<std::size_t>(round / 2) : random() % 9000;
        std::string text(size, 'x');
        // Some texts are mostly breaks, others mostly letters.
        const unsigned breakShare = random() % 8;
        for (auto& c : text)
            c = random() % 8 < breakShare ? alphabet[random() % 2] : alphabet[2 + random() % 5];
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << size << " bytes");

        const std::size_t whole = wholeRecordsEnd(text);
        const Lines lines = parseLines(text);
        const bool lastEnded = !text.empty() && (text.back() == '\r' || text.back() == '\n');
        const std::size_t ended = lastEnded ? lines.size() : (lines.empty() ? 0 : lines.size() - 1);
        const Lines kept = parseLines(std::string_view(text).substr(0, whole));
        ASSERT_EQ(kept.size(), ended - ended % 2);
        ASSERT_TRUE(std::equal(kept.begin(), kept.end(), lines.begin()));
        ASSERT_TRUE(whole == 0 || text[whole - 1] == '\r' || text[whole - 1] == '\n');
    }
}

// A drain's records are taken a slice at a time: whatever the count around the slice's size,
// each comes once, in file order, and a record cut short at the end never comes.
TEST(RecordReader, TakesEveryWholeRecordOnceInFileOrder)
{
    constexpr std::size_t kSlice = 4;
    for (const std::size_t count : {std::size_t(0), std::size_t(1), kSlice - 1, kSlice, kSlice + 1, 2 * kSlice + 1}) {
        SCOPED_TRACE(::testing::Message() << count << " records");
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes += "S" + std::to_string(i % 3) + (i % 2 ? "\r\n" : "\n") + "line " + std::to_string(i) + "\r";
        RecordReader reader(bytes + "CUT\r\nhalf a li");
        std::vector<MailRecord> taken;
        std::size_t slices = 0;
        while (!reader.atEnd()) {
            const auto slice = reader.take(kSlice, 1 << 20);
            ASSERT_FALSE(slice.empty());
            ASSERT_LE(slice.size(), kSlice);
            taken.insert(taken.end(), slice.begin(), slice.end());
            ++slices;
        }
        EXPECT_EQ(slices, (count + kSlice - 1) / kSlice);
        ASSERT_EQ(taken.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(taken[i].sender, "S" + std::to_string(i % 3));
            EXPECT_EQ(taken[i].payload, "line " + std::to_string(i));
        }
        EXPECT_TRUE(reader.take(kSlice, 1 << 20).empty());
    }
}

TEST(RecordReader, ASliceEndsOnceItsTextReachesTheByteBound)
{
    // Records of ten bytes: three reach 25; a record longer than the bound comes alone.
    RecordReader reader("ABCD\r\n123456\r\nABCD\r\n123456\r\nABCD\r\n123456\r\nABCD\r\n123456\r\nBIG\r\n" +
                        std::string(100, 'x') + "\r\nE\r\nf\r\n");
    EXPECT_EQ(reader.take(10, 25).size(), 3u);
    EXPECT_EQ(reader.take(10, 25).size(), 1u + 1u);  // 10 bytes, then the big one reaches it
    const auto rest = reader.take(10, 25);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].sender, "E");
    EXPECT_TRUE(reader.atEnd());
}

// What a drain took and nobody was shown goes back in front of what landed since, byte for byte
// as it was sent, and is drained again in the order it was sent; a reader given back is done.
TEST_F(InboxTest, RecordsGivenBackComeBeforeWhatLandedSince)
{
    const struct {
        const char* what;
        std::string landed;  // in the inbox when the records are given back
    } cases[] = {
        {"empty inbox", ""},
        {"a record landed meanwhile", "CAROL\r\nlater\r\n"},
        {"a sender cut off meanwhile", "CAROL\r\nhalf a li"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("0", "ALICE\r\none\nBOB\rtwo\r\nALICE\r\nthree\r\n");
        RecordReader reader = drainInboxRecords(folder_, 0, Wait::retry());
        ASSERT_EQ(reader.take(1, 1 << 20).size(), 1u);  // shown
        put("0", c.landed);
        returnRecords(folder_, 0, reader.takeRest(), Wait::retry());
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(reader.takeRest(), "");
        EXPECT_EQ(contentOf("0"), "BOB\rtwo\r\nALICE\r\nthree\r\n" + c.landed);
    }
    RecordReader handedOver("A\r\nb\r\n");
    handedOver.take(1, 1 << 20);
    EXPECT_EQ(handedOver.takeRest(), "") << "a reader taken to its end has nothing left";
    put("0", "X\r\ny\r\n");
    returnRecords(folder_, 0, "", Wait::retry());
    EXPECT_EQ(contentOf("0"), "X\r\ny\r\n") << "nothing to give back writes nothing";
}

TEST(ParseRecords, PairsLinesFromTheTop)
{
    const auto records = parseRecords({"ALICE", "hi", "BOB", "", "CAROL"});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].sender, "ALICE");
    EXPECT_EQ(records[0].payload, "hi");
    EXPECT_EQ(records[1].sender, "BOB");
    EXPECT_EQ(records[1].payload, "");
    EXPECT_EQ(records[2].sender, "CAROL");
    EXPECT_EQ(records[2].payload, "");
    EXPECT_TRUE(parseRecords({}).empty());
}

}  // namespace
}  // namespace xuma::store::test
