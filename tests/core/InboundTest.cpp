// Where a received record goes, without a window: the order in which a record is handed on and
// who may reach the duel, the poll's rules for a busy, missing or oversized inbox, and a drain
// handed over a slice at a time in file order.
#include "Conversations.h"
#include "FileText.h"
#include "Handshake.h"
#include "Inbound.h"
#include "NumberedLines.h"
#include "RecordingDialogs.h"
#include "Session.h"
#include "ShareThread.h"
#include "TempFolder.h"
#include "WaitingRecords.h"
#include "store/Inbox.h"
#include "store/LockedFile.h"
#include "store/Payloads.h"
#include "store/TestHooks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace xuma::testing {
namespace {

constexpr int kPatienceMs = 20000;  // only a broken program waits this long
constexpr std::size_t kSlice = limits::kSliceRecords;

QString cannotOpen(const std::string& path)
{
    return QStringLiteral("Cannot open file %1.").arg(QString::fromStdString(path));
}

// Hands every job on to the runner it wraps, counting them: how many trips through the share
// thread's queue a drain took.
class CountingRunner final : public ShareRunner {
public:
    explicit CountingRunner(std::unique_ptr<ShareRunner> inner) : inner_(std::move(inner)) {}
    ShareRunner& inner() { return *inner_; }
    int jobs = 0;  // asked on this thread only

protected:
    void enqueue(QObject* context, Task task, Lane lane) override
    {
        ++jobs;
        passOn(*inner_, context, std::move(task), lane);
    }

private:
    std::unique_ptr<ShareRunner> inner_;
};

// One copy's receiving side: its session on the folder, its conversations and handshake, and
// every report of its Inbound written down in order.
struct Receiver {
    Receiver(const std::string& folder, std::unique_ptr<ShareRunner> runner = std::make_unique<ImmediateRunner>())
        : share(std::move(runner)), session(folder, *share, nullptr, sink()),
          inbound(*share, session, conversations, handshake, sink())
    {
        QObject::connect(&inbound, &Inbound::linesAdded, [this](const QStringList& shown) {
            for (const QString& line : shown)
                reports.push_back("line " + toFileText(line));
        });
        QObject::connect(&inbound, &Inbound::recordsArrived, [this](const std::vector<ReceivedLine>& slice, bool) {
            ++slices;
            for (const ReceivedLine& arrival : slice) {
                payloads.push_back(arrival.record.payload);
                readings.push_back(arrival.reading);
                shownTexts.push_back(arrival.payload);
            }
        });
        QObject::connect(&inbound, &Inbound::refusalReceived, [this] { reports.push_back("refusal"); });
        QObject::connect(&inbound, &Inbound::invitationReceived,
                         [this](const std::string& sender) { reports.push_back("invitation from " + sender); });
        QObject::connect(&inbound, &Inbound::acceptanceReceived, [this] { reports.push_back("acceptance"); });
        QObject::connect(&inbound, &Inbound::opponentPositionReceived,
                         [this](char window) { reports.push_back(std::string("position ") + window); });
        QObject::connect(&inbound, &Inbound::shotResultReceived,
                         [this](bool hit) { reports.push_back(hit ? "hit" : "miss"); });
    }

    ErrorSink sink()
    {
        return {&dialogs, nullptr, [] { return QStringLiteral("xuma"); }};
    }

    void signIn(const std::string& name)
    {
        session.start();
        session.signIn(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.signedIn(); }, kPatienceMs)) << name;
    }

    // A record as the share thread makes it ready.
    void route(const std::string& sender, const std::string& payload)
    {
        const bool game = store::isGamePayload(payload);
        std::vector<ReceivedLine> slice{{{sender, payload},
                                         game ? QString() : fromFileText(sender),
                                         game ? QString() : fromFileText(payload),
                                         store::kindOf(payload)}};
        inbound.route(slice);
    }

    std::string transcriptOf(const std::string& peer) const
    {
        const auto found = conversations.find(peer);
        return found ? conversations.all()[*found].transcript : std::string();
    }

    RecordingDialogs dialogs;
    std::unique_ptr<ShareRunner> share;
    Conversations conversations;
    Handshake handshake;
    Session session;
    Inbound inbound;
    std::vector<std::string> reports;   // in order: the lines shown and the handshake's and duel's reports
    std::vector<std::string> payloads;  // of every record routed, in order
    std::vector<Reading> readings;      // what each was to the conversations
    std::vector<QString> shownTexts;    // and the text it showed as
    int slices = 0;
};

class InboundTest : public ::testing::Test {
protected:
    InboundTest() : folder(temp.path() + "data/")
    {
        std::filesystem::create_directory(folder);
        writeBytes(folder + "-1", "");
    }

    std::string inboxFile(int slot) const { return folder + std::to_string(slot); }

    TempFolder temp;
    std::string folder;
};

// Each case's sender has the current conversation, so that every chat line it sends shows.
TEST_F(InboundTest, EveryTestRunsInItsOrderAndOnlyTheGamePeerReachesTheDuel)
{
    const std::string invitation(store::kInvitation);
    struct Case {
        const char* what;
        std::string sender, payload;
        bool invitationsOn;
        std::vector<std::string> reports;
        Reading reading;  // what the view, the unread count and the notices go by
    };
    using enum Reading;
    const Case cases[] = {
        {"chat line", "BOB", "hello", false, {"line BOB] \"hello\""}, Line},
        {"empty payload is a chat line", "BOB", "", false, {"line BOB] \"\""}, Line},
        {"refusal from the game peer",
         "bob",
         std::string(store::kRefusal),
         false,
         {"refusal", "line bob] \"I can not play with you\""},
         Line},
        {"refusal from someone else",
         "EVE",
         std::string(store::kRefusal),
         false,
         {"line EVE] \"I can not play with you\""},
         Line},
        {"invitation while the switch is off", "EVE", invitation, false, {"line EVE] \"" + invitation + "\""}, Line},
        {"invitation while the switch is on",
         "EVE",
         invitation,
         true,
         {"invitation from EVE", "line EVE] \"<game invitation>\""},
         Invitation},
        {"acceptance", "BOB", "=y accept", false, {"acceptance"}, Game},
        {"position, any second character", "BOB", "=x", false, {"position x"}, Game},
        {"hit", "BOB", "=dor!", false, {"hit"}, Game},
        {"miss", "BOB", "=miss!", false, {"miss"}, Game},
        {"other game payloads vanish", "BOB", "=hello", false, {}, Game},
        {"a lone = vanishes", "BOB", "=", false, {}, Game},
        {"game record from someone else", "EVE", "=dor!", false, {}, Game},
        {"game record from an empty sender", "", "=5", false, {}, Game},
        {"literals compare exactly", "BOB", "=Dor!", false, {}, Game},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Receiver receiver(folder);
        receiver.handshake.invite("BOB");
        receiver.handshake.setSwitch(c.invitationsOn);
        receiver.conversations.openOrSwitch(c.sender);
        receiver.route(c.sender, c.payload);
        EXPECT_EQ(receiver.reports, c.reports);
        EXPECT_EQ(receiver.readings, std::vector<Reading>{c.reading});
        // A line reads as the view shows it.
        if (c.reading != Game) {
            EXPECT_EQ("line " + c.sender + "] \"" + toFileText(receiver.shownTexts[0]) + "\"", c.reports.back());
        }
    }
}

// A line from a new sender while the most conversations a line may open are open goes nowhere:
// nothing counts it as shown.
TEST_F(InboundTest, ALineThatCanOpenNoConversationIsDropped)
{
    Receiver receiver(folder);
    for (std::size_t i = 0; i < limits::kMostOpenedByLines; ++i)
        receiver.conversations.openQuietly("U" + std::to_string(i));
    receiver.route("U7", "still open");
    receiver.route("NEWCOMER", "no room");
    EXPECT_EQ(receiver.readings, (std::vector<Reading>{Reading::Line, Reading::Dropped}));
}

TEST_F(InboundTest, AnInvitationLetThroughIsKeptAsTheGameInvitationMark)
{
    Receiver receiver(folder);
    receiver.handshake.setSwitch(true);
    receiver.route("EVE", std::string(store::kInvitation));
    EXPECT_EQ(receiver.transcriptOf("EVE"), "|<->|EVE]\"<game invitation>\"");
}

// A file offered shows as the file it is: the name and size the offer carries, whatever its
// readable part says, and without the part meant for the program. An older copy shows the record
// as it stands, a line of anyone's words.
TEST_F(InboundTest, AFileOfferedShowsAsTheFileItCarries)
{
    Receiver receiver(folder);
    receiver.route("BOB", "sent you a file: holiday.jpg, 2 KB [xuma-file 0123456789abcdef0123456789abcdef 2202009 " +
                              std::string(64, 'a') + " utf8:%D0%BE%D1%82%D1%87%D0%B5%D1%82.exe]");
    ASSERT_EQ(receiver.shownTexts.size(), 1u);
    EXPECT_EQ(receiver.shownTexts[0], QStringLiteral("sent you a file: отчет.exe, 2.1 MB"));
    EXPECT_EQ(receiver.readings, std::vector<Reading>{Reading::Line});
    EXPECT_EQ(receiver.transcriptOf("BOB"), "|<->|BOB]\"sent you a file: ?????.exe, 2.1 MB\"");
}

TEST_F(InboundTest, WithoutAGamePeerNoRecordReachesTheDuel)
{
    Receiver receiver(folder);  // no duel yet: the game peer is empty
    receiver.conversations.openOrSwitch("BOB");
    for (const char* payload : {"=y accept", "=5", "=dor!", "=miss!", "I can not play with you"})
        receiver.route("BOB", payload);
    receiver.route("", "=5");
    EXPECT_EQ(receiver.reports, (std::vector<std::string>{"line BOB] \"I can not play with you\""}));
}

// A report may show something of its own: the lines before it in the slice are out first.
TEST_F(InboundTest, TheLinesOfASliceGoOutBeforeEachReportThatFollowsThem)
{
    Receiver receiver(folder);
    receiver.handshake.invite("BOB");
    receiver.conversations.openOrSwitch("BOB");
    receiver.signIn("ALICE");
    writeBytes(inboxFile(0), "BOB\r\nhello\r\nBOB\r\n=y accept\r\nBOB\r\n=3\r\nBOB\r\nready?\r\nBOB\r\nset\r\n");
    receiver.inbound.poll();
    EXPECT_EQ(receiver.reports, (std::vector<std::string>{"line BOB] \"hello\"", "acceptance", "position 3",
                                                          "line BOB] \"ready?\"", "line BOB] \"set\""}));
    EXPECT_EQ(receiver.slices, 1);
}

TEST_F(InboundTest, ALocalLineJoinsTheConversationAndShowsWhenItIsTheCurrentOne)
{
    Receiver receiver(folder);
    receiver.conversations.openOrSwitch("BOB");
    receiver.inbound.addNote("BOB", "you left the duel");
    receiver.inbound.addNote("EVE", "EVE left the duel");
    EXPECT_EQ(receiver.reports, (std::vector<std::string>{"line *** you left the duel"}));
    EXPECT_NE(receiver.transcriptOf("EVE").find("EVE left the duel"), std::string::npos);
    EXPECT_TRUE(receiver.payloads.empty()) << "no record brought them";
}

TEST_F(InboundTest, PollSkipsABusyInboxQuietlyAndReportsAMissingOne)
{
    Receiver alice(folder);
    alice.signIn("ALICE");
    writeBytes(inboxFile(0), "BOB\r\nhi\r\n");
    {
        HeldLock held(inboxFile(0));
        alice.inbound.poll();
        EXPECT_TRUE(alice.dialogs.shown.empty());
        EXPECT_EQ(readBytes(inboxFile(0)), "BOB\r\nhi\r\n");
    }
    alice.inbound.poll();
    EXPECT_EQ(readBytes(inboxFile(0)), "");
    EXPECT_EQ(alice.payloads, (std::vector<std::string>{"hi"}));

    std::filesystem::remove(inboxFile(0));
    alice.inbound.poll();
    ASSERT_EQ(alice.dialogs.shown.size(), 1u);
    EXPECT_EQ(alice.dialogs.shown[0].text, cannotOpen(inboxFile(0)));
    EXPECT_FALSE(exists(inboxFile(0))) << "the poll never creates a file";
}

// Senders that keep an inbox busy must not keep its owner out: a tick that finds the inbox held
// for a moment waits for it instead of leaving it, and everything it holds, to grow.
TEST_F(InboundTest, PollTickWaitsOutAShortHoldOfTheInbox)
{
    Receiver alice(folder);
    alice.signIn("ALICE");
    writeBytes(inboxFile(0), "BOB\r\nhi\r\n");
    HeldLock held(inboxFile(0));
    static std::atomic<bool> tickOpened;
    tickOpened = false;
    store::testHooks::beforeOpen = [](const std::string&) { tickOpened = true; };
    std::thread sender([&] {
        QDeadlineTimer patience(10000);
        while (!tickOpened && !patience.hasExpired())
            std::this_thread::yield();
        held.release();
    });
    alice.inbound.poll();  // the immediate runner drains right here
    sender.join();
    store::testHooks::beforeOpen = nullptr;

    EXPECT_EQ(readBytes(inboxFile(0)), "");
    EXPECT_TRUE(alice.dialogs.shown.empty());
}

TEST_F(InboundTest, ADrainIsHandedOverInSlicesInFileOrderAndNothingIsLost)
{
    Receiver alice(folder);
    alice.signIn("ALICE");
    std::size_t next = 0;  // the number of the next line, over all drains
    std::vector<std::size_t> fromBob, fromCarol;
    for (const std::size_t count : {std::size_t(1), kSlice - 1, kSlice, kSlice + 1, 2 * kSlice + 1}) {
        SCOPED_TRACE(::testing::Message() << count << " records");
        alice.payloads.clear();
        writeBytes(inboxFile(0), numberedRecords(next, count));
        alice.inbound.poll();
        // Only the first slice is taken at once; the rest waits for the event loop.
        EXPECT_EQ(alice.payloads.size(), std::min(count, kSlice));
        EXPECT_EQ(alice.inbound.busy(), count > kSlice);
        // What lands meanwhile is drained only once the earlier records are all in.
        writeBytes(inboxFile(0), numberedRecords(next + count, 2));
        alice.inbound.poll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alice.inbound.busy(); }, kPatienceMs));
        EXPECT_EQ(alice.payloads.size(), count + 2);

        for (const std::size_t end = next + count + 2; next < end; ++next)
            (next % 3 ? fromBob : fromCarol).push_back(next);
        EXPECT_EQ(numbersIn(alice.transcriptOf("BOB")), fromBob);
        EXPECT_EQ(numbersIn(alice.transcriptOf("CAROL")), fromCarol);
        EXPECT_EQ(readBytes(inboxFile(0)), "");
        EXPECT_TRUE(alice.dialogs.shown.empty());
    }
}

// The drain's own job makes the first slice: a drain of one slice reaches the conversations
// with the drain's answer, and only what follows it takes one more job a slice. On the thread
// that runs jobs at once and on the real share thread, in file order.
TEST_F(InboundTest, ADrainTakesOneJobForItsFirstSliceAndOneForEachSliceAfterIt)
{
    const struct {
        const char* what;
        bool realThread;
    } runners[] = {{"jobs run at once", false}, {"the share thread", true}};
    for (const auto& runner : runners) {
        SCOPED_TRACE(runner.what);
        std::unique_ptr<ShareRunner> inner;
        if (runner.realThread)
            inner = std::make_unique<ShareThread>();
        else
            inner = std::make_unique<ImmediateRunner>();
        auto counting = std::make_unique<CountingRunner>(std::move(inner));
        CountingRunner& jobs = *counting;
        Receiver alice(folder, std::move(counting));
        alice.signIn("ALICE");
        // The drain the sign-in asked for answers before the count starts: it is background work,
        // and each lane answers in order, so a job behind it on that lane answers after it. While
        // it is still with the share, the poll below would find it under way and do nothing.
        bool settled = false;
        bool settledBehind = false;
        jobs.run(
            &alice.inbound, [] {}, [&] { settled = true; }, [](std::exception_ptr) {});
        jobs.runInBackground(
            &alice.inbound, [] {}, [&] { settledBehind = true; }, [](std::exception_ptr) {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled && settledBehind; }, kPatienceMs));
        std::size_t next = 0;
        for (const std::size_t count : {std::size_t(1), kSlice, kSlice + 1, 2 * kSlice + 1}) {
            SCOPED_TRACE(::testing::Message() << count << " records");
            alice.payloads.clear();
            writeBytes(inboxFile(0), numberedRecords(next, count));
            jobs.jobs = 0;
            alice.inbound.poll();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return alice.payloads.size() >= count && !alice.inbound.busy(); }, kPatienceMs));
            EXPECT_EQ(jobs.jobs, static_cast<int>((count + kSlice - 1) / kSlice));
            std::vector<std::size_t> numbers;
            for (const std::string& payload : alice.payloads)
                numbers.push_back(std::stoul(payload.substr(5)));
            std::vector<std::size_t> inOrder(count);
            std::iota(inOrder.begin(), inOrder.end(), next);
            EXPECT_EQ(numbers, inOrder);
            next += count;
        }
        EXPECT_EQ(readBytes(inboxFile(0)), "");
        EXPECT_TRUE(alice.dialogs.shown.empty());
        if (runner.realThread)
            static_cast<ShareThread&>(jobs.inner()).finish();
    }
}

// A drain that comes back while another is being handed over waits behind it, in file order.
// While the earlier one has slices still to be made, its records wait whole, and a close gives
// them back with the earlier one's unshown rest; once the earlier one's slices are all made, it
// makes its first slice at once, and that slice reaches the window with no job of its own.
TEST_F(InboundTest, ADrainThatComesDuringAHandOverWaitsItsTurnAndACloseGivesBackWhatNoSliceCarried)
{
    const std::size_t first = kSlice + 3;  // records of the drain being handed over
    const struct {
        const char* what;
        bool duringLastSlice;  // else: as soon as the first slice is in
        bool close;
        std::size_t shown;  // how many of the numbered records reach the window
        int jobs;
    } cases[] = {
        {"slices still to be made", false, false, first + 2, 4},
        {"slices still to be made, then a close", false, true, kSlice, 5},
        {"the last slice being routed", true, false, first + 2, 3},
        {"the last slice being routed, then a close", true, true, first + 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder here;
        const std::string data = here.path() + "data/";
        std::filesystem::create_directory(data);
        writeBytes(data + "-1", "");
        auto counting = std::make_unique<CountingRunner>(std::make_unique<ImmediateRunner>());
        CountingRunner& jobs = *counting;
        Receiver alice(data, std::move(counting));
        alice.signIn("ALICE");
        // The drain a change notice asked for while the first was with the share answers now.
        const auto secondDrain = [&] {
            writeBytes(data + "0", numberedRecords(first, 2));
            alice.session.drainByTimer(true);
            if (c.close)
                alice.session.signOut();
        };
        QObject::connect(&alice.inbound, &Inbound::recordsArrived, [&](const std::vector<ReceivedLine>& slice, bool) {
            if (c.duringLastSlice && slice.back().record.payload == "line " + std::to_string(first - 1))
                secondDrain();
        });
        writeBytes(data + "0", numberedRecords(0, first));
        jobs.jobs = 0;
        alice.inbound.poll();
        ASSERT_TRUE(alice.inbound.busy());
        if (!c.duringLastSlice)
            secondDrain();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alice.inbound.busy(); }, kPatienceMs));

        std::vector<std::size_t> shown;
        for (const std::string& payload : alice.payloads)
            shown.push_back(std::stoul(payload.substr(5)));
        std::vector<std::size_t> inOrder(c.shown);
        std::iota(inOrder.begin(), inOrder.end(), 0);
        EXPECT_EQ(shown, inOrder);
        EXPECT_EQ(readBytes(data + "0"), numberedRecords(c.shown, first + 2 - c.shown));
        EXPECT_EQ(jobs.jobs, c.jobs);
        EXPECT_TRUE(alice.dialogs.shown.empty());
    }
}

// Records taken from a slot that was lost meanwhile were sent to the name that held it: a close
// gives back what no slice carried yet to that name, and to no other. With a place on this
// workstation they wait there for ALICE whoever signed in since; without one, only a close under
// her own name can give them back, to her inbox.
TEST_F(InboundTest, ACloseAfterALostSlotGivesBackOnlyToTheNameTheRecordsWereSentTo)
{
    const struct {
        const char* signedInAgainAs;
        bool place;
        std::string givenBack;  // to the inbox of the slot signed in anew
        std::string waiting;    // for ALICE on this workstation
    } cases[] = {
        {"ALICE", false, numberedRecords(kSlice, kSlice), ""},
        {"alice", false, numberedRecords(kSlice, kSlice), ""},
        {"CAROL", false, "", ""},
        {"alice", true, "", numberedRecords(kSlice, kSlice)},
        {"CAROL", true, "", numberedRecords(kSlice, kSlice)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signedInAgainAs) + (c.place ? ", with a place" : ""));
        writeBytes(folder + "-1", "");
        TempFolder home;
        const WaitingRecords waiting(QString::fromStdString(home.path() + "xuma"));
        Receiver receiver(folder);
        if (c.place)
            receiver.session.setWaitingPlace(QString::fromStdString(home.path() + "xuma"));
        receiver.signIn("ALICE");
        writeBytes(inboxFile(0), numberedRecords(0, 2 * kSlice));
        receiver.inbound.poll();  // the first slice is in; the rest waits for the event loop
        ASSERT_TRUE(receiver.inbound.busy());
        writeBytes(folder + "-1", "MALLORY\r\n");
        receiver.session.refreshByTimer(false);
        ASSERT_FALSE(receiver.session.signedIn());
        receiver.session.signIn(c.signedInAgainAs);  // the runner answers at once: no slice is made meanwhile
        ASSERT_EQ(receiver.session.slot(), 1);
        receiver.session.signOut();
        EXPECT_EQ(readBytes(inboxFile(1)), c.givenBack);
        EXPECT_EQ(waiting.read("ALICE"), c.waiting);
        EXPECT_EQ(waiting.read("CAROL"), "");
    }
}

// On the real share thread, with the change notice in place of the poll: records that land
// faster than they are taken come whole and in file order, and no file is opened on this thread.
TEST_F(InboundTest, AFloodIsHandedOverWholeAndInFileOrderOffThisThread)
{
    Receiver alice(folder, std::make_unique<ShareThread>());
    alice.signIn("ALICE");
    const int count = 5 * static_cast<int>(kSlice) / 2;
    std::thread([&] {
        for (int i = 0; i < count; ++i)
            store::appendRecord(folder, 0, "BOB", std::to_string(i), store::Wait::retry());
    }).join();
    static std::atomic<int> opensHere;
    opensHere = 0;
    store::testHooks::beforeOpen = [](const std::string&) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++opensHere;
    };
    alice.inbound.inboxChanged();
    const bool handedOver = QTest::qWaitFor(
        [&] { return alice.payloads.size() >= std::size_t(count) && !alice.inbound.busy(); }, kPatienceMs);
    // The share thread ends before the hook goes, so that no open of its own still reads it.
    static_cast<ShareThread&>(*alice.share).finish();
    store::testHooks::beforeOpen = nullptr;
    ASSERT_TRUE(handedOver);
    ASSERT_EQ(alice.payloads.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(alice.payloads[std::size_t(i)], std::to_string(i));
    EXPECT_EQ(opensHere.load(), 0);
    EXPECT_TRUE(alice.dialogs.shown.empty());
}

// An inbox above the size limit stays so until someone changes it: one box for each state of
// the file, not one at every tick.
TEST_F(InboundTest, AnOwnInboxAboveTheLimitIsReportedOnceUntilItChanges)
{
    Receiver alice(folder);
    alice.signIn("ALICE");
    const std::uint64_t tooLarge = store::kMaxFileBytes + 1;
    struct Step {
        const char* what;
        std::optional<std::uint64_t> size;  // the inbox's size before the ticks; none: untouched
        std::size_t boxes;                  // after three ticks
    };
    const Step steps[] = {
        {"above the limit", tooLarge, 1},
        {"unchanged", std::nullopt, 0},
        {"grown", tooLarge + 1, 1},
        {"emptied", 0, 0},
        {"above the limit again", tooLarge + 1, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.size)
            std::filesystem::resize_file(inboxFile(0), *step.size);
        for (int tick = 0; tick < 3; ++tick)
            alice.inbound.poll();
        const auto boxes = std::exchange(alice.dialogs.shown, {});
        ASSERT_EQ(boxes.size(), step.boxes);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text, cannotOpen(inboxFile(0)));
        }
    }
}

}  // namespace
}  // namespace xuma::testing
