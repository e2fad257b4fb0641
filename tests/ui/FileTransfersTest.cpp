// Files and the line to everyone between two or three users on one shared folder, driven through
// the controls the user clicks: the menu items, the transfers list's buttons, a file dropped on
// the conversation. The copies run on threads of their own, so the tests wait for their end.
#include "SharedFolder.h"

#include "ConversationView.h"
#include "FileOffer.h"
#include "FileTransfers.h"
#include "FileText.h"
#include "HandOverFolder.h"
#include "History.h"
#include "HistoryStore.h"
#include "RecordingFileChoices.h"
#include "TransfersWindow.h"
#include "Tray.h"
#include "UserSettings.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

namespace xuma::testing {
namespace {

constexpr int kPatienceMs = 20000;

QByteArray someBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xFF);
    return bytes;
}

class FileTransfersTest : public SharedFolderTest {
protected:
    void SetUp() override
    {
        writeBytes(directoryFile(), "");
        alice = startWith(aliceChoices, "ALICE");
        bob = startWith(bobChoices, "BOB");
        for (User* user : {alice.get(), bob.get()})
            click(button(user->form(), "Button20"));
        local = QString::fromStdString(temp.path()) + QStringLiteral("local/");
        ASSERT_TRUE(QDir().mkpath(local));
        alice->instance->settings().setFileSizeLimit(kDefaultFileSizeLimit);
    }

    std::unique_ptr<User> startWith(RecordingFileChoices& choices, const QString& name)
    {
        auto user = std::make_unique<User>();
        user->instance = std::make_unique<Instance>(folder, user->dialogs, QStringLiteral("xuma"),
                                                    Instance::FileWork::Immediate, &choices);
        user->signIn(name);
        return user;
    }

    // The sender's conversation with the peer is the current one, as a double click makes it.
    static void openConversation(User& user, User& peer)
    {
        TForm1& form = user.form();
        doubleClickOnline(form, shownOnlineList(form).indexOf(peer.form().ownName()));
    }

    QString localFile(const QString& name, const QByteArray& content)
    {
        const QString path = local + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QStringList handOverFiles() const
    {
        return QDir(handOver::folderIn(QString::fromStdString(folder))).entryList(QDir::Files | QDir::Hidden);
    }

    static void pick(User& user, const char* item)
    {
        user.form().findChild<QAction*>(QString::fromLatin1(item))->trigger();
    }

    static FileTransfers& files(User& user) { return user.messenger().files(); }

    static bool waitForState(User& user, int id, TransferRow::State state)
    {
        return QTest::qWaitFor(
            [&] {
                const TransferRow* row = files(user).row(id);
                return row != nullptr && row->state == state;
            },
            kPatienceMs);
    }

    // A control of the transfer's row in the user's transfers list.
    template <typename T>
    static T* inRow(User& user, int id, const char* name)
    {
        auto* row = user.instance->transfers().findChild<QWidget*>(QStringLiteral("transfer%1").arg(id));
        return row == nullptr ? nullptr : row->findChild<T*>(QString::fromLatin1(name));
    }

    // The strip of files in the user's current conversation, and a control of the transfer's row
    // in it; none while the strip does not show the transfer.
    static QWidget* strip(User& user) { return control<QWidget>(user.form(), "conversationFiles"); }
    template <typename T>
    static T* inStrip(User& user, int id, const char* name)
    {
        auto* row = strip(user)->findChild<QWidget*>(QStringLiteral("transfer%1").arg(id));
        return row == nullptr ? nullptr : row->findChild<T*>(QString::fromLatin1(name));
    }
    static bool shownInStrip(User& user, int id, const char* name)
    {
        auto* control = inStrip<QWidget>(user, id, name);
        return control != nullptr && control->isVisibleTo(&user.form());
    }
    // The conversation view has its whole place while the strip is hidden.
    static void expectNoStrip(User& user)
    {
        EXPECT_FALSE(strip(user)->isVisibleTo(&user.form()));
        EXPECT_EQ(control<QWidget>(user.form(), "Memo1")->geometry(), TForm1::kConversationViewPlace);
    }

    // ALICE sends the file to BOB through the menu, and BOB's poll brings the offer: its row in
    // BOB's list.
    int offerToBob(const QString& path)
    {
        openConversation(*alice, *bob);
        aliceChoices.toSend = path;
        pick(*alice, "SendFile1");
        const int sent = files(*alice).rows().back().id;
        EXPECT_TRUE(waitForState(*alice, sent, TransferRow::State::Done)) << "the file never went out";
        bob->form().TimerTimer();
        return files(*bob).rows().empty() ? 0 : files(*bob).rows().back().id;
    }

    // A copy that never gets a piece onto the share: it stays under way until it is cancelled.
    static void hangTheShare(User& user)
    {
        TransferOptions hung;
        hung.pieceBytes = 1024;
        hung.retryPause = std::chrono::milliseconds(5);
        hung.patience = std::chrono::hours(1);
        hung.pieceFails = [](std::uint64_t) { return true; };
        files(user).setOptions(hung);
    }

    RecordingFileChoices aliceChoices;
    RecordingFileChoices bobChoices;
    std::unique_ptr<History> aliceHistory;  // outlives ALICE, who writes to it
    std::unique_ptr<User> alice;
    std::unique_ptr<User> bob;
    QString local;
};

TEST_F(FileTransfersTest, AFileSentIsOfferedSavedWholeAndGoneFromTheShare)
{
    const QByteArray content = someBytes(300 * 1024 + 7);
    const int offer = offerToBob(localFile(QStringLiteral("report.pdf"), content));
    ASSERT_NE(offer, 0) << "BOB was offered nothing";

    EXPECT_NE(transcriptOf(*bob, "ALICE").find("sent you a file: report.pdf"), std::string::npos)
        << "the offer shows as a readable line";
    EXPECT_FALSE(bob->instance->transfers().isVisible()) << "an offer waits in its conversation, not in a window";
    EXPECT_EQ(handOverFiles().size(), 1);

    bobChoices.saveTo = local + QStringLiteral("saved.pdf");
    ASSERT_TRUE(inRow<QPushButton>(*bob, offer, "save")->isVisibleTo(&bob->instance->transfers()));
    inRow<QPushButton>(*bob, offer, "save")->click();
    ASSERT_TRUE(waitForState(*bob, offer, TransferRow::State::Done)) << files(*bob).row(offer)->error.toStdString();

    ASSERT_EQ(bobChoices.suggestedSaves.size(), 1);
    EXPECT_TRUE(bobChoices.suggestedSaves[0].endsWith(QStringLiteral("/report.pdf")))
        << "the offered name is suggested";
    QFile saved(bobChoices.saveTo);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), content);
    EXPECT_TRUE(handOverFiles().isEmpty()) << "a saved file leaves the share";

    auto* show = inRow<QPushButton>(*bob, offer, "showInFolder");
    ASSERT_TRUE(show->isVisibleTo(&bob->instance->transfers()));
    show->click();
    EXPECT_EQ(bobChoices.foldersShown, QStringList{bobChoices.saveTo});
}

// The sender's side says what the sender did, in the conversation and in the history alike; the
// record still speaks to its receiver and still offers the file.
TEST_F(FileTransfersTest, TheSenderSeesItsOfferAsItsOwnLine)
{
    const QString historyPath = QString::fromStdString(temp.path()) + QStringLiteral("home/history.sqlite");
    aliceHistory = std::make_unique<History>(historyPath, true);
    alice->messenger().setHistory(aliceHistory.get());
    const int offer = offerToBob(localFile(QStringLiteral(u"café.pdf"), someBytes(5000)));
    ASSERT_NE(offer, 0) << "BOB was offered nothing";

    const std::string own = toFileText(QStringLiteral(u"sent a file: café.pdf, ") + sizeText(5000));
    const std::string transcript = transcriptOf(*alice, "BOB");
    EXPECT_NE(transcript.find("ALICE]\"" + own + "\""), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("sent you"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("[xuma-file"), std::string::npos) << transcript;
    EXPECT_NE(transcriptOf(*bob, "ALICE").find("sent you a file: " + toFileText(QStringLiteral(u"café.pdf"))),
              std::string::npos);

    const std::vector<HistoryLine> kept =
        HistoryStore(historyPath).before(QStringLiteral("ALICE"), QStringLiteral("BOB"), 1 << 30, 10);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, HistoryLine::Kind::Sent);
    EXPECT_EQ(kept[0].text, fromFileText(own));
}

TEST_F(FileTransfersTest, DecliningRemovesTheFileFromTheShare)
{
    const int offer = offerToBob(localFile(QStringLiteral("notes.txt"), someBytes(5000)));
    ASSERT_NE(offer, 0);
    ASSERT_EQ(handOverFiles().size(), 1);

    inRow<QPushButton>(*bob, offer, "decline")->click();

    EXPECT_EQ(files(*bob).row(offer)->state, TransferRow::State::Declined);
    EXPECT_TRUE(handOverFiles().isEmpty());
    EXPECT_FALSE(inRow<QPushButton>(*bob, offer, "save")->isVisibleTo(&bob->instance->transfers()));
}

// A file dropped on the conversation goes to its peer as one picked from the menu does.
TEST_F(FileTransfersTest, AFileDroppedOnTheConversationIsSentToItsPeer)
{
    openConversation(*alice, *bob);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(localFile(QStringLiteral("dropped.bin"), someBytes(2000)))});
    QWidget* view = control<QWidget>(alice->form(), "Memo1");
    QWidget* target = static_cast<QAbstractScrollArea*>(view)->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "a local file may be dropped on the view";
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);

    ASSERT_EQ(files(*alice).rows().size(), 1u);
    EXPECT_EQ(files(*alice).rows()[0].peer, "BOB");
    ASSERT_TRUE(waitForState(*alice, files(*alice).rows()[0].id, TransferRow::State::Done));
    bob->form().TimerTimer();
    ASSERT_EQ(files(*bob).rows().size(), 1u);
    EXPECT_EQ(files(*bob).rows()[0].offer.name, QStringLiteral("dropped.bin"));
}

// A cancelled send leaves no file and no offer behind; while three copies run, a fourth waits,
// and starts when one of them ends.
TEST_F(FileTransfersTest, AtMostThreeCopiesRunAndACancelledOneLeavesNothing)
{
    hangTheShare(*alice);
    openConversation(*alice, *bob);
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) {
        aliceChoices.toSend = localFile(QStringLiteral("f%1").arg(i), someBytes(10000));
        pick(*alice, "SendFile1");
        ids.push_back(files(*alice).rows().back().id);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(files(*alice).row(ids[i])->state, TransferRow::State::Copying) << i;
    EXPECT_EQ(files(*alice).row(ids[3])->state, TransferRow::State::Waiting);
    EXPECT_TRUE(inRow<QLabel>(*alice, ids[3], "status")->text().contains(QStringLiteral("waiting")));

    inRow<QPushButton>(*alice, ids[0], "cancel")->click();
    ASSERT_TRUE(waitForState(*alice, ids[0], TransferRow::State::Cancelled));
    EXPECT_EQ(files(*alice).row(ids[3])->state, TransferRow::State::Copying) << "the waiting one took its place";

    for (int i = 1; i < 4; ++i) {
        inRow<QPushButton>(*alice, ids[i], "cancel")->click();
        ASSERT_TRUE(waitForState(*alice, ids[i], TransferRow::State::Cancelled)) << i;
    }
    EXPECT_TRUE(handOverFiles().isEmpty()) << "a cancelled copy leaves nothing on the share";
    bob->form().TimerTimer();
    EXPECT_TRUE(files(*bob).rows().empty());
    EXPECT_EQ(transcriptOf(*bob, "ALICE"), "<no conversation>") << "nothing was offered";
}

TEST_F(FileTransfersTest, AFileAboveTheLimitInSettingsIsRefusedWithItsReason)
{
    alice->instance->settings().setFileSizeLimit(4096);
    openConversation(*alice, *bob);
    aliceChoices.toSend = localFile(QStringLiteral("big.iso"), someBytes(5000));
    pick(*alice, "SendFile1");
    const int id = files(*alice).rows().back().id;
    ASSERT_TRUE(waitForState(*alice, id, TransferRow::State::Failed));
    alice->instance->settings().setFileSizeLimit(kDefaultFileSizeLimit);

    const auto boxes = alice->takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The file is larger than the limit of 4.0 KB set in Settings."));
    EXPECT_EQ(inRow<QLabel>(*alice, id, "status")->text(), boxes[0].text);
    EXPECT_TRUE(handOverFiles().isEmpty());
}

// Whatever an offer that no copy writes asks for, it stays the line it is and offers nothing.
TEST_F(FileTransfersTest, AHostileOfferIsAPlainLineThatOffersNothing)
{
    const FileOffer honest{QStringLiteral("a.txt"), 3, QByteArray(64, 'a'), handOver::newName()};
    const std::string good = formatOffer(honest);
    const struct {
        const char* why;
        std::string payload;
    } cases[] = {
        {"a hand-over name outside the folder",
         "sent you a file: a.txt, 3 bytes [xuma-file ../../-1 3 " + std::string(64, 'a') + "]"},
        {"a name with a folder", "sent you a file: ..\\evil.exe, 3 bytes [xuma-file " + honest.handOver.toStdString() +
                                     " 3 " + std::string(64, 'a') + " utf8:..%5Cevil.exe]"},
        {"a broken hash", "sent you a file: a.txt, 3 bytes [xuma-file " + honest.handOver.toStdString() + " 3 zz]"},
    };
    ASSERT_TRUE(parseOffer(good)) << "the cases differ from an honest offer in their fault only";
    for (const auto& c : cases) {
        writeBytes(inboxFile(bob->form().ownSlot()), "ALICE\r\n" + c.payload + "\r\n");
        bob->form().TimerTimer();
        EXPECT_NE(transcriptOf(*bob, "ALICE").find(c.payload), std::string::npos) << c.why;
        EXPECT_TRUE(files(*bob).rows().empty()) << c.why;
    }
    EXPECT_FALSE(bob->instance->transfers().isVisible());
}

// The offer waits in the conversation with its sender, at the foot of the view, which keeps its
// last line in sight and leaves the message field and Send where they are; another conversation
// shows nothing of it.
TEST_F(FileTransfersTest, AnOfferShowsInTheConversationWithItsSenderOnly)
{
    auto carol = start();
    carol->signIn(QStringLiteral("CAROL"));
    click(button(bob->form(), "Button20"));
    showActive(*bob);
    openConversation(*bob, *alice);
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "ALICE\r\nline " + std::to_string(i) + "\r\n";
    writeBytes(inboxFile(bob->form().ownSlot()), lines);
    const int offer = offerToBob(localFile(QStringLiteral("report.pdf"), someBytes(5000)));
    ASSERT_NE(offer, 0);

    TForm1& form = bob->form();
    ASSERT_TRUE(strip(*bob)->isVisibleTo(&form));
    for (const char* shown : {"save", "decline", "what"})
        EXPECT_TRUE(shownInStrip(*bob, offer, shown)) << shown;
    for (const char* hidden : {"cancel", "progress", "showInFolder", "close"})
        EXPECT_FALSE(shownInStrip(*bob, offer, hidden)) << hidden;
    EXPECT_TRUE(inStrip<QLabel>(*bob, offer, "what")->text().contains(QStringLiteral("report.pdf")));
    auto* view = control<ConversationView>(form, "Memo1");
    EXPECT_EQ(view->geometry().united(strip(*bob)->geometry()), TForm1::kConversationViewPlace);
    EXPECT_LT(view->geometry().height(), TForm1::kConversationViewPlace.height());
    for (const char* below : {"Edit1", "Send", "Label2"})
        EXPECT_FALSE(strip(*bob)->geometry().intersects(control<QWidget>(form, below)->geometry())) << below;
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum())
        << "the line that offers the file stays in sight";

    openConversation(*bob, *carol);
    expectNoStrip(*bob);
    EXPECT_EQ(inStrip<QWidget>(*bob, offer, "save"), nullptr);

    openConversation(*bob, *alice);
    EXPECT_TRUE(shownInStrip(*bob, offer, "save")) << "the offer is back with its conversation";
}

// Save… in the conversation asks where as the transfers list does; the saved file's row offers
// "Show in folder" until the user closes it, and the view has its height back.
TEST_F(FileTransfersTest, SaveInTheConversationSavesAndThenShowsInFolderUntilClosed)
{
    showActive(*bob);
    const QByteArray content = someBytes(5000);
    const int offer = offerToBob(localFile(QStringLiteral("report.pdf"), content));
    ASSERT_NE(offer, 0);
    openConversation(*bob, *alice);

    bobChoices.saveTo = local + QStringLiteral("saved.pdf");
    click(inStrip<QPushButton>(*bob, offer, "save"));
    ASSERT_TRUE(waitForState(*bob, offer, TransferRow::State::Done)) << files(*bob).row(offer)->error.toStdString();
    ASSERT_EQ(bobChoices.suggestedSaves.size(), 1);
    EXPECT_TRUE(bobChoices.suggestedSaves[0].endsWith(QStringLiteral("/report.pdf")));
    QFile saved(bobChoices.saveTo);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), content);
    EXPECT_TRUE(handOverFiles().isEmpty());

    EXPECT_FALSE(shownInStrip(*bob, offer, "save"));
    ASSERT_TRUE(shownInStrip(*bob, offer, "showInFolder"));
    click(inStrip<QPushButton>(*bob, offer, "showInFolder"));
    EXPECT_EQ(bobChoices.foldersShown, QStringList{bobChoices.saveTo});

    click(inStrip<QPushButton>(*bob, offer, "close"));
    expectNoStrip(*bob);
    EXPECT_NE(inRow<QWidget>(*bob, offer, "showInFolder"), nullptr) << "the transfers list keeps it";
}

TEST_F(FileTransfersTest, DeclineInTheConversationRemovesTheOfferAndItsFile)
{
    showActive(*bob);
    const int offer = offerToBob(localFile(QStringLiteral("notes.txt"), someBytes(5000)));
    ASSERT_NE(offer, 0);
    openConversation(*bob, *alice);
    ASSERT_EQ(handOverFiles().size(), 1);

    click(inStrip<QPushButton>(*bob, offer, "decline"));

    EXPECT_EQ(files(*bob).row(offer)->state, TransferRow::State::Declined);
    EXPECT_TRUE(handOverFiles().isEmpty());
    expectNoStrip(*bob);
}

// The sender follows the copy in the conversation and may end it there; nothing is left of it.
TEST_F(FileTransfersTest, ASendShowsItsProgressInTheConversationAndCancelThereLeavesNothing)
{
    hangTheShare(*alice);
    showActive(*alice);
    openConversation(*alice, *bob);
    aliceChoices.toSend = localFile(QStringLiteral("f"), someBytes(10000));
    pick(*alice, "SendFile1");
    const int id = files(*alice).rows().back().id;
    ASSERT_EQ(files(*alice).row(id)->state, TransferRow::State::Copying);

    for (const char* shown : {"progress", "rate", "cancel"})
        EXPECT_TRUE(shownInStrip(*alice, id, shown)) << shown;
    for (const char* hidden : {"save", "decline", "showInFolder", "close"})
        EXPECT_FALSE(shownInStrip(*alice, id, hidden)) << hidden;

    EXPECT_FALSE(alice->instance->transfers().isVisible()) << "the conversation shows the send";

    click(inStrip<QPushButton>(*alice, id, "cancel"));
    ASSERT_TRUE(waitForState(*alice, id, TransferRow::State::Cancelled));
    expectNoStrip(*alice);
    EXPECT_EQ(inStrip<QWidget>(*alice, id, "cancel"), nullptr);
    EXPECT_TRUE(handOverFiles().isEmpty());
    bob->form().TimerTimer();
    EXPECT_TRUE(files(*bob).rows().empty());
}

// A file goes nowhere without a conversation, nor to a peer who is not listed: a box says why.
TEST_F(FileTransfersTest, AFileWithNobodyToFetchItIsRefusedWithItsReason)
{
    aliceChoices.toSend = localFile(QStringLiteral("f"), someBytes(100));
    pick(*alice, "SendFile1");
    openConversation(*alice, *bob);
    std::string directory = readBytes(directoryFile());
    directory.replace(directory.find("BOB"), 3, "");  // BOB has gone without a word
    writeBytes(directoryFile(), directory);
    click(button(alice->form(), "Button20"));  // Refresh
    pick(*alice, "SendFile1");

    const auto boxes = alice->takeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Open the conversation with the one you send the file to."));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Hey! Do not trying to send message to an offline user"));
    EXPECT_TRUE(files(*alice).rows().empty());
    EXPECT_TRUE(handOverFiles().isEmpty());
}

// With the main window hidden, "Send file…" in the tray's menu sends to the current conversation's
// peer, and the transfers list comes up: nothing else would show the copy going.
TEST_F(FileTransfersTest, ASendFromTheTrayWithTheWindowHiddenBringsTheListUp)
{
    showActive(*alice);
    openConversation(*alice, *bob);
    alice->form().hide();
    aliceChoices.toSend = localFile(QStringLiteral("f"), someBytes(2000));
    alice->instance->tray().menu().findChild<QAction*>(QStringLiteral("traySendFile"))->trigger();

    ASSERT_EQ(files(*alice).rows().size(), 1u);
    EXPECT_EQ(files(*alice).rows()[0].peer, "BOB");
    EXPECT_TRUE(alice->instance->transfers().isVisible());
    ASSERT_TRUE(waitForState(*alice, files(*alice).rows()[0].id, TransferRow::State::Done));
}

class HandOverExpiryTest : public SharedFolderTest {};

// A sign-in clears what nobody fetched in time, and only that: a fresh file waits on, and a file
// not of the hand-over form is not the program's.
TEST_F(HandOverExpiryTest, ASignInRemovesTheExpiredHandOverFilesOnly)
{
    writeBytes(directoryFile(), "");
    const QString files = handOver::folderIn(QString::fromStdString(folder));
    ASSERT_TRUE(QDir().mkpath(files));
    const QString stale = handOver::newName();
    const QString fresh = handOver::newName();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& [name, age] :
         {std::pair{stale, 8 * 24}, std::pair{fresh, 1}, std::pair{QStringLiteral("notes.txt"), 30 * 24}}) {
        QFile file(files + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();  // a write behind the time would set it anew
        ASSERT_TRUE(file.setFileTime(now.addSecs(-qint64(age) * 3600), QFileDevice::FileModificationTime));
    }

    auto user = start();
    EXPECT_EQ(QDir(files).entryList(QDir::Files).size(), 3) << "nothing is removed before a sign-in";
    user->signIn(QStringLiteral("ALICE"));
    ASSERT_TRUE(user->form().signedIn());

    QStringList left = QDir(files).entryList(QDir::Files);
    left.sort();
    QStringList expected{fresh, QStringLiteral("notes.txt")};
    expected.sort();
    EXPECT_EQ(left, expected);
}

class EveryoneLineTest : public SharedFolderTest {};

// Every listed inbox but the own has the line, marked as the copies without this feature read it
// too; the receivers' conversations with the sender show it, and their histories would keep it
// as any line.
TEST_F(EveryoneLineTest, ALineToEveryoneReachesEveryListedInboxButTheOwn)
{
    writeBytes(directoryFile(), "");
    RecordingFileChoices choices;
    choices.everyoneLine = QStringLiteral("lunch at noon");
    auto alice = std::make_unique<User>();
    alice->instance = std::make_unique<Instance>(folder, alice->dialogs, QStringLiteral("xuma"),
                                                 Instance::FileWork::Immediate, &choices);
    alice->signIn(QStringLiteral("ALICE"));
    auto bob = start();
    bob->signIn(QStringLiteral("BOB"));
    auto carol = start();
    carol->signIn(QStringLiteral("CAROL"));
    click(button(alice->form(), "Button20"));

    alice->form().findChild<QAction*>(QStringLiteral("SendToEveryone1"))->trigger();

    EXPECT_EQ(readBytes(inboxFile(0)), "") << "not to the own inbox";
    for (int slot : {1, 2})
        EXPECT_EQ(readBytes(inboxFile(slot)), "ALICE\r\n(to everyone) lunch at noon\r\n") << slot;
    EXPECT_EQ(control<QLabel>(alice->form(), "everyoneNote")->text(), QStringLiteral("Sent to everyone: 2 reached"));
    for (User* user : {bob.get(), carol.get()}) {
        user->form().TimerTimer();
        EXPECT_EQ(transcriptOf(*user, "ALICE"), "|<->|ALICE]\"(to everyone) lunch at noon\"");
    }
    EXPECT_TRUE(alice->takeBoxes().empty());
}

}  // namespace
}  // namespace xuma::testing
