// The main window on a real share thread: no file of the data folder is ever opened on the
// user-interface thread, a record is drained as soon as it lands, and closing never hangs.
#include "SharedFolder.h"
#include "WaitingRecords.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/TestHooks.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;
namespace hooks = store::testHooks;

constexpr int kPatienceMs = 20000;  // only a broken program waits this long

// What the hook of every open sees, shared with the share thread.
struct Opens {
    std::atomic<int> onUiThread{0};
    std::atomic<int> total{0};
    std::atomic<int> delayMs{0};
    std::mutex mutex;
    std::condition_variable released;
    bool hung = false;  // every open waits until the test lets go
    std::atomic<bool> log{false};
    std::vector<std::string> opened;  // in order, while log is set; under the mutex

    std::vector<std::string> takeLog()
    {
        const std::lock_guard lock(mutex);
        log = false;
        return std::exchange(opened, {});
    }
};

Opens& opens()
{
    static Opens current;
    return current;
}

void countOpen(const std::string& path)
{
    Opens& o = opens();
    ++o.total;
    if (QThread::currentThread() == QApplication::instance()->thread())
        ++o.onUiThread;
    if (const int delay = o.delayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::unique_lock lock(o.mutex);
    if (o.log)
        o.opened.push_back(path);
    o.released.wait(lock, [&] { return !o.hung; });
}

class OffTheWindowThread : public SharedFolderTest {
protected:
    void SetUp() override
    {
        opens().onUiThread = 0;
        opens().total = 0;
        opens().delayMs = 0;
        opens().hung = false;
        opens().takeLog();
        hooks::beforeOpen = countOpen;
        writeBytes(directoryFile(), "");
    }
    void TearDown() override
    {
        letGo();
        hooks::beforeOpen = nullptr;
    }

    static void hang()
    {
        const std::lock_guard lock(opens().mutex);
        opens().hung = true;
    }
    static void letGo()
    {
        {
            const std::lock_guard lock(opens().mutex);
            opens().hung = false;
        }
        opens().released.notify_all();
    }

    // An instance as the program runs it, on its own share thread with change notices.
    std::unique_ptr<User> startThreaded()
    {
        auto user = std::make_unique<User>();
        user->instance = std::make_unique<Instance>(folder, user->dialogs, QStringLiteral("xuma"));
        QObject::connect(user->instance.get(), &Instance::ended, [u = user.get()] { u->ended = true; });
        user->instance->show();
        return user;
    }

    // Another instance's send, from a thread of its own so the count stays the window's.
    void sendFromElsewhere(int slot, const char* payload)
    {
        std::thread([&] { store::appendRecord(folder, slot, "BOB", payload, store::Wait::retry()); }).join();
    }

    static bool signInAndWait(User& user, const QString& name)
    {
        user.signIn(name);
        return QTest::qWaitFor([&] { return user.form().signedIn(); }, kPatienceMs);
    }

    // BOB's records numbered from `from` up to `to`, as they stand in an inbox.
    static std::string numbered(std::size_t from, std::size_t to)
    {
        std::string records;
        for (std::size_t i = from; i < to; ++i)
            records += "BOB\r\n" + std::to_string(i) + "\r\n";
        return records;
    }

    // A threaded copy whose unshown records wait in `place`; the payloads that reach its
    // window are written down in `shown`, after `first` has seen each slice.
    std::unique_ptr<User> startKeeping(const QString& place, std::vector<std::string>& shown,
                                       std::function<void()> first = {})
    {
        auto user = startThreaded();
        user->messenger().session().setWaitingPlace(place);
        QObject::connect(&user->messenger().inbound(), &Inbound::recordsArrived,
                         [&shown, first](const std::vector<ReceivedLine>& slice) {
                             if (shown.empty() && first)
                                 first();
                             for (const ReceivedLine& arrival : slice)
                                 shown.push_back(arrival.record.payload);
                         });
        return user;
    }

    // ALICE signs in again here and is shown records `from` up to `to`, then `after`, in order,
    // and nothing waits any more.
    void signedInAgainShows(const QString& place, std::size_t from, std::size_t to,
                            const std::vector<std::string>& after = {})
    {
        std::vector<std::string> expected;
        for (std::size_t i = from; i < to; ++i)
            expected.push_back(std::to_string(i));
        expected.insert(expected.end(), after.begin(), after.end());
        std::vector<std::string> shownAgain;
        auto again = startKeeping(place, shownAgain);
        ASSERT_TRUE(signInAndWait(*again, "ALICE"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownAgain.size() >= expected.size(); }, kPatienceMs));
        EXPECT_TRUE(shownAgain == expected) << shownAgain.size() << " shown again of " << expected.size() << "; last "
                                            << (shownAgain.empty() ? "none" : shownAgain.back());
        EXPECT_EQ(WaitingRecords(place).read("ALICE"), "");
    }
};

TEST_F(OffTheWindowThread, NoFileOfTheDataFolderIsOpenedOnTheWindowsThread)
{
    auto alice = startThreaded();
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    sendFromElsewhere(alice->form().ownSlot(), "hi");
    alice->form().Timer1Timer();
    alice->form().TimerTimer();
    click(button(alice->form(), "Button20"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readBytes(inboxFile(0)).empty(); }, kPatienceMs));
    alice->form().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->ended; }, kPatienceMs));

    EXPECT_GT(opens().total.load(), 0);
    EXPECT_EQ(opens().onUiThread.load(), 0);
    EXPECT_EQ(readBytes(directoryFile()), "\r\n");
    EXPECT_TRUE(alice->takeBoxes().empty());
}

TEST_F(OffTheWindowThread, ARecordIsDrainedAsSoonAsItLandsWithoutWaitingForThePoll)
{
    auto alice = startThreaded();
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    // Only a change notice can start a drain now.
    control<QTimer>(alice->form(), "Timer")->stop();
    control<QTimer>(alice->form(), "Timer1")->stop();
    for (const char* line : {"one", "two"}) {
        sendFromElsewhere(0, line);
        EXPECT_TRUE(QTest::qWaitFor([&] { return readBytes(inboxFile(0)).empty(); }, kPatienceMs)) << line;
    }
}

TEST_F(OffTheWindowThread, TheWindowMovesWhileTheShareIsSlowAndASecondOkDoesNothing)
{
    auto alice = startThreaded();
    opens().delayMs = 200;
    field(alice->form(), "nama1")->setText(QStringLiteral("ALICE"));
    button(alice->form(), "Button19")->click();
    button(alice->form(), "Button19")->click();
    // The click came back at once: the claim is still with the share.
    EXPECT_FALSE(alice->form().signedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->form().signedIn(); }, kPatienceMs));
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n");
    EXPECT_TRUE(alice->takeBoxes().empty());
}

TEST_F(OffTheWindowThread, AClosedWindowGoesAtOnceAndSignsOutBehindTheQueuedWork)
{
    auto alice = startThreaded();
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    opens().delayMs = 100;
    opens().log = true;
    // Records keep landing: a drain is under way and another is asked for when the close comes.
    sendFromElsewhere(0, "one");
    alice->messenger().inbound().inboxChanged();
    alice->messenger().inbound().inboxChanged();
    click(button(alice->form(), "Button20"));
    alice->form().close();
    EXPECT_FALSE(alice->form().isVisible());
    EXPECT_FALSE(alice->ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->ended; }, kPatienceMs));
    EXPECT_EQ(readBytes(directoryFile()), "\r\n");
    alice->instance.reset();  // lets the share thread finish what it was still asked to do

    // The refresh asked for before the close went through; the sign-out came after it, and no
    // drain came after the sign-out: the slot may be someone else's by then.
    const std::vector<std::string> order = opens().takeLog();
    ASSERT_FALSE(order.empty());
    const auto lastDirectoryOpen = std::find(order.rbegin(), order.rend(), directoryFile());
    ASSERT_NE(lastDirectoryOpen, order.rend());
    EXPECT_EQ(std::find(order.rbegin(), lastDirectoryOpen, inboxFile(0)), lastDirectoryOpen);
    EXPECT_GE(std::count(order.begin(), order.end(), directoryFile()), 2);
}

// The share thread stuck inside a system call: the window notices from how long the timer work
// has been with the share, and a send the user starts meanwhile waits for the share, not the
// window.
TEST_F(OffTheWindowThread, AHungShareIsShownQuietlyAndASendStartedMeanwhileGoesOutOnceWhenItAnswers)
{
    writeBytes(directoryFile(), "\r\nBOB\r\n");
    writeBytes(inboxFile(1), "");
    auto alice = startThreaded();
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    TForm1& a = alice->form();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownOnlineList(a).size() == 2; }, kPatienceMs));
    doubleClickOnline(a, 1);

    hang();  // the timers go on by themselves; the next poll's job stays with the share
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label(a, "shareState")->isHidden(); }, kPatienceMs));
    field(a, "Edit1")->setText(QStringLiteral("sent in the hang"));
    click(button(a, "Send"));
    EXPECT_EQ(field(a, "Edit1")->text(), "sent in the hang");
    EXPECT_TRUE(alice->takeBoxes().empty());
    // Nothing shows that the line is on its way but the field that still holds it: Send again.
    click(button(a, "Send"));
    // The user goes on typing behind it: only that stays once the line is out.
    QTest::keyClicks(field(a, "Edit1"), " typed later");

    letGo();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label(a, "shareState")->isHidden() && field(a, "Edit1")->text() == " typed later"; }, kPatienceMs))
        << field(a, "Edit1")->text().toStdString();
    // Whatever is still with the share has had its turn once a record queued behind it is in.
    bool fenced = false;
    ASSERT_TRUE(alice->messenger().session().send("BOB", "behind", [&fenced] { fenced = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fenced; }, kPatienceMs));
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\nsent in the hang\r\nALICE\r\nbehind\r\n");
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|>-<|       |>-<|ALICE]\"sent in the hang\"");
    EXPECT_TRUE(alice->takeBoxes().empty());
}

// A close in the middle of handing over a flood: every record the drain took is either in the
// window's conversation or waits on this workstation for ALICE's next sign-in, each once and in
// the order sent, ahead of one sent during the close.
TEST_F(OffTheWindowThread, ACloseInTheMiddleOfAFloodLosesNoRecord)
{
    constexpr std::size_t kFlood = 20000;
    const QString place = QString::fromStdString(temp.path() + "home");
    std::vector<std::string> shown;
    auto alice = startKeeping(place, shown);
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    writeBytes(inboxFile(0), numbered(0, kFlood));
    alice->messenger().inbound().inboxChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, kPatienceMs));
    alice->form().close();
    // Sent as any copy sends: either before the sign-out, or to nobody once ALICE is not listed.
    int lateTo = -1;
    std::thread([&] { lateTo = store::sendRecord(folder, "ALICE", "BOB", "late", store::Wait::retry()); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->ended; }, kPatienceMs));
    alice->instance.reset();

    ASSERT_LT(shown.size(), kFlood) << "the close came in the middle";
    for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], std::to_string(i));
    const std::string late = lateTo == 0 ? "BOB\r\nlate\r\n" : "";
    const std::string waiting = WaitingRecords(place).read("ALICE");
    // Compared whole, told in short: a flood printed in full would bury the log.
    EXPECT_TRUE(waiting == numbered(shown.size(), kFlood) + late)
        << shown.size() << " shown; " << waiting.size() << " bytes wait, ending "
        << waiting.substr(waiting.size() - std::min<std::size_t>(waiting.size(), 40));
    EXPECT_EQ(readBytes(inboxFile(0)), "");
    EXPECT_EQ(readBytes(directoryFile()), "\r\n") << "signed out after keeping the rest";

    // ALICE's next sign-in here is shown what waited, from where the closed window stopped.
    signedInAgainShows(place, shown.size(), kFlood,
                       late.empty() ? std::vector<std::string>{} : std::vector<std::string>{"late"});
}

// A record that lands after the last drain, while the name is still listed: the sign-out takes
// it along, so it waits for ALICE's next sign-in rather than for a slot that anybody may claim.
TEST_F(OffTheWindowThread, ARecordThatLandsAfterTheLastDrainWaitsForTheNextSignIn)
{
    const QString place = QString::fromStdString(temp.path() + "home");
    std::vector<std::string> shown;
    auto alice = startKeeping(place, shown);
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    // Nothing drains any more: not the poll, not a change notice.
    alice->messenger().session().stopWatching();
    control<QTimer>(alice->form(), "Timer")->stop();
    control<QTimer>(alice->form(), "Timer1")->stop();
    ASSERT_EQ(store::sendRecord(folder, "ALICE", "BOB", "late", store::Wait::retry()), 0);
    alice->form().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->ended; }, kPatienceMs));
    alice->instance.reset();

    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(WaitingRecords(place).read("ALICE"), "BOB\r\nlate\r\n");
    EXPECT_EQ(readBytes(directoryFile()), "\r\n");
    signedInAgainShows(place, 0, 0, {"late"});
}

// The close lands while the next slice of a flood is being made: the share is held by a job
// that waits for it, the slice is queued behind that job, and the close's sign-out behind the
// slice. What reaches the window after the close is shown to nobody: it waits on this workstation
// with the rest, in the order sent, and nothing more is handed to the window.
TEST_F(OffTheWindowThread, ASliceMadeWhileTheWindowClosesWaitsForTheNextSignIn)
{
    constexpr std::size_t kFlood = 2000;
    const QString place = QString::fromStdString(temp.path() + "home");
    std::vector<std::string> shown;
    User* closing = nullptr;
    // The next slice is asked for once this one is shown: it queues behind a refresh that waits
    // for the share.
    auto alice = startKeeping(place, shown, [&] {
        hang();
        closing->messenger().session().refresh();
    });
    closing = alice.get();
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    writeBytes(inboxFile(0), numbered(0, kFlood));
    alice->messenger().inbound().inboxChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, kPatienceMs));
    QCoreApplication::processEvents();  // the next slice is asked for
    const std::size_t shownAtClose = shown.size();
    alice->form().close();
    letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->ended; }, kPatienceMs));
    alice->instance.reset();

    EXPECT_EQ(shown.size(), shownAtClose) << "records reached the closed window";
    EXPECT_EQ(WaitingRecords(place).read("ALICE"), numbered(shownAtClose, kFlood));
    EXPECT_EQ(readBytes(directoryFile()), "\r\n");

    // ALICE's next sign-in here is shown the rest, from where the closed window stopped.
    signedInAgainShows(place, shownAtClose, kFlood);
}

TEST_F(OffTheWindowThread, ACloseOnAShareThatStoppedAnsweringEndsTheProgramAnyway)
{
    auto alice = startThreaded();
    ASSERT_TRUE(signInAndWait(*alice, "ALICE"));
    hang();
    alice->form().close();
    EXPECT_FALSE(alice->form().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->ended; }, kPatienceMs));
    alice->instance.reset();  // must not wait for the hung share either
    // Nobody signed out: the name stays listed, as after a crash.
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n");
}

}  // namespace
}  // namespace xuma::testing
