// Sign-in, the online list and the inbox poll, with several instances on one folder.
#include "SharedFolder.h"
#include "store/Inbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <thread>
#include <utility>

namespace xuma::testing {
namespace {

using Kind = ShownBox::Kind;

class SignIn : public SharedFolderTest {
protected:
    SignIn() { writeBytes(directoryFile(), ""); }

    static void expectRefusedName(User& user)
    {
        ASSERT_EQ(user.dialogs.shown.size(), 1u);
        EXPECT_EQ(user.dialogs.shown[0].kind, Kind::Warning);
        EXPECT_EQ(user.dialogs.shown[0].text, "That name already exist!");
        EXPECT_EQ(user.dialogs.shown[0].title, "beuh!");
        EXPECT_FALSE(user.form().signedIn());
        EXPECT_FALSE(panel(user.form(), "Panel3")->isHidden());
    }
};

TEST_F(SignIn, TakesTheFirstFreeSlotAndCreatesItsInboxEmpty)
{
    writeBytes(directoryFile(), "ALICE\r\n\r\nBOB\r\n");
    writeBytes(inboxFile(1), "OLD\r\nleft over\r\n");
    auto carol = start();
    carol->signIn("CAROL");
    TForm1& f = carol->form();

    EXPECT_TRUE(carol->dialogs.shown.empty());
    EXPECT_EQ(f.ownSlot(), 1);
    EXPECT_EQ(f.windowTitle(), "CAROL");
    EXPECT_EQ(f.applicationTitle(), "CAROL");
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\nCAROL\r\nBOB\r\n");
    EXPECT_EQ(readBytes(inboxFile(1)), "");
    EXPECT_EQ(shownOnlineList(f), QStringList({"ALICE", "CAROL", "BOB"}));
    EXPECT_TRUE(control<OnlineListView>(f, "combobox1")->isEnabled());
    EXPECT_TRUE(control<QTimer>(f, "Timer")->isActive());
    EXPECT_EQ(control<QTimer>(f, "Timer")->interval(), 1000);
    EXPECT_TRUE(panel(f, "Panel3")->isHidden());
}

// Names left by copies that no longer run are shown apart; their owners sign in under them again
// and read what was sent meanwhile.
TEST_F(SignIn, AGhostIsShownApartAndItsOwnerSignsInUnderItsName)
{
    writeBytes(directoryFile(), "Alice\r\nBOB\r\n");
    writeBytes(inboxFile(0), "BOB\r\nwelcome back\r\n");
    auto bob = start();
    bob->signIn("BOB");
    auto alice = start();
    EXPECT_TRUE(shownRunning(alice->form(), 0)) << "not tried by the start-up: shown as listed";
    alice->form().Timer1Timer();  // who runs is known from the first refresh
    EXPECT_EQ(shownOnlineList(alice->form()), QStringList({"Alice", "BOB"}));
    EXPECT_FALSE(shownRunning(alice->form(), 0));
    EXPECT_TRUE(shownRunning(alice->form(), 1));

    alice->signIn("ALICE");
    EXPECT_TRUE(alice->dialogs.shown.empty());
    EXPECT_EQ(alice->form().ownSlot(), 0);
    EXPECT_EQ(alice->form().windowTitle(), "Alice");
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|<->|BOB]\"welcome back\"");
    EXPECT_TRUE(shownRunning(alice->form(), 0));
    EXPECT_EQ(readBytes(directoryFile()), "Alice\r\nBOB\r\n");
}

// Signed out by others (the own line holds another name now): nothing more is drained, the user
// is told once and may sign in again at once.
TEST_F(SignIn, ACopySignedOutElsewhereShowsTheSignInPanelAgain)
{
    auto alice = start();
    alice->signIn("ALICE");
    writeBytes(directoryFile(), "MALLORY\r\n");
    // The refresh finds it; the poll reads the own line only once something lands in the inbox.
    alice->form().Timer1Timer();
    TForm1& f = alice->form();
    ASSERT_EQ(alice->dialogs.shown.size(), 1u);
    EXPECT_EQ(alice->dialogs.shown[0].kind, Kind::Warning);
    EXPECT_FALSE(f.signedIn());
    EXPECT_FALSE(control<QTimer>(f, "Timer")->isActive());
    EXPECT_FALSE(panel(f, "Panel3")->isHidden());
    EXPECT_EQ(f.windowTitle(), "X . U . M . A .");
    alice->form().TimerTimer();
    alice->form().Timer1Timer();
    EXPECT_EQ(alice->dialogs.shown.size(), 1u) << "said once";

    alice->signIn("ALICE");
    EXPECT_TRUE(f.signedIn());
    EXPECT_EQ(f.ownSlot(), 1);
    EXPECT_TRUE(panel(f, "Panel3")->isHidden());
}

// Back on the sign-in panel the panel is what Enter works on: the draft and the conversation
// stay, but nothing leaves this copy until it has a name again, and then under that name.
TEST_F(SignIn, ACopyThatLostItsSlotSendsNothingUntilEnterSignsItInAgain)
{
    auto users = signedIn({"ALICE", "BOB"});
    User& alice = *users[0];
    showActive(alice);
    TForm1& f = alice.form();
    doubleClickOnline(f, 1);
    field(f, "Edit1")->setText("secret draft");
    click(button(f, "Button1"));  // compact: the online list lies beyond the window's edge
    writeBytes(directoryFile(), "MALLORY\r\nBOB\r\n");
    f.Timer1Timer();
    ASSERT_FALSE(f.signedIn());
    alice.takeBoxes();
    EXPECT_EQ(QApplication::focusWidget(), field(f, "nama1")) << "the name field has the keyboard";
    EXPECT_EQ(field(f, "nama1")->selectedText(), "ALICE") << "so a new name replaces the old one";
    // The conversations stay in sight beside the sign-in panel, Send greyed.
    const QRect signInPanel = panel(f, "Panel3")->geometry();
    for (const char* name : {"ListBox1", "Memo1", "Edit1", "Send", "Edit2"}) {
        const QWidget* shown = control<QWidget>(f, name);
        EXPECT_TRUE(shown->isVisible()) << name;
        const QRect at(shown->mapTo(&f, QPoint(0, 0)), shown->size());
        EXPECT_FALSE(at.intersects(signInPanel)) << name << " lies under the sign-in panel";
    }
    EXPECT_TRUE(f.rect().contains(signInPanel)) << "the panel is in the window";
    EXPECT_TRUE(field(f, "nama1")->isVisible());

    EXPECT_FALSE(button(f, "Send")->isEnabled());
    QTest::keyClick(field(f, "Edit1"), Qt::Key_Return);
    click(button(f, "Send"));
    clickRow(listBox(f, "ListBox1"), 0);  // switching conversations to read them does not make Send usable
    EXPECT_FALSE(button(f, "Send")->isEnabled());
    EXPECT_EQ(readBytes(inboxFile(1)), "") << "nothing goes out without a name";
    EXPECT_FALSE(f.signedIn()) << "Enter in the message field does not sign in either";
    EXPECT_TRUE(alice.takeBoxes().empty());

    field(f, "nama1")->setFocus();
    field(f, "nama1")->selectAll();
    QTest::keyClicks(field(f, "nama1"), "alice2");
    QTest::keyClick(field(f, "nama1"), Qt::Key_Return);
    ASSERT_TRUE(f.signedIn());
    EXPECT_EQ(f.windowTitle(), "ALICE2");
    EXPECT_EQ(field(f, "Edit1")->text(), "secret draft");
    EXPECT_EQ(field(f, "Edit2")->text(), "BOB");
    EXPECT_TRUE(button(f, "Send")->isEnabled());
    QTest::keyClick(field(f, "Edit1"), Qt::Key_Return);
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE2\r\nsecret draft\r\n");
    EXPECT_EQ(transcriptOf(alice, "BOB"), "|>-<|       |>-<|ALICE2]\"secret draft\"");
}

TEST_F(SignIn, TwoInstancesSeeEachOtherAndCannotShareAName)
{
    auto alice = start();
    auto bob = start();
    alice->signIn("ALICE");
    EXPECT_EQ(shownOnlineList(bob->form()), QStringList()) << "seen only at the next refresh";
    bob->form().Timer1Timer();
    EXPECT_EQ(shownOnlineList(bob->form()), QStringList({"ALICE"}));

    bob->signIn("alice");
    expectRefusedName(*bob);
    bob->takeBoxes();
    bob->signIn("BOB");
    EXPECT_EQ(bob->form().ownSlot(), 1);

    click(button(alice->form(), "Button20"));
    EXPECT_EQ(shownOnlineList(alice->form()), QStringList({"ALICE", "BOB"}));

    bob->form().close();
    alice->form().Timer1Timer();
    EXPECT_EQ(shownOnlineList(alice->form()), QStringList({"ALICE", ""}));
    EXPECT_TRUE(alice->dialogs.shown.empty());
}

TEST_F(SignIn, RefreshClearsTheSelectionAndKeepsTheListWhenItFails)
{
    writeBytes(directoryFile(), "ALICE\r\nBOB\r\n");
    auto user = start();
    control<OnlineListView>(user->form(), "combobox1")->setCurrentRow(1);
    user->form().Timer1Timer();
    EXPECT_FALSE(control<OnlineListView>(user->form(), "combobox1")->selectionModel()->hasSelection());

    std::filesystem::remove(directoryFile());
    click(button(user->form(), "Button20"));
    ASSERT_EQ(user->dialogs.shown.size(), 1u);
    EXPECT_EQ(user->dialogs.shown[0].text, cannotOpen(directoryFile()));
    EXPECT_EQ(shownOnlineList(user->form()), QStringList({"ALICE", "BOB"}));
}

TEST_F(SignIn, AVeryLongDirectoryLineIsShownCutButKeptWhole)
{
    const std::string huge(4 << 20, 'X');
    const std::string shownPart(limits::kShownNameLength, 'X');
    writeBytes(directoryFile(), "ALICE\r\n" + huge + "\r\nBOB\r\n");
    auto user = start();
    TForm1& f = user->form();
    const auto expectCutAndWhole = [&](const char* when) {
        ASSERT_EQ(shownOnlineList(f).size(), f.onlineBytes().size()) << when;
        ASSERT_GE(shownOnlineList(f).size(), 3) << when;
        EXPECT_EQ(shownOnlineList(f)[1], QString::fromStdString(shownPart) + QChar(0x2026)) << when;
        EXPECT_EQ(f.onlineBytes()[1], huge) << when;
        EXPECT_EQ(shownOnlineList(f)[2], "BOB") << when;
    };
    expectCutAndWhole("start");
    f.Timer1Timer();
    expectCutAndWhole("refresh");

    // Names are compared with the whole line: the shown beginning is a name of its own.
    user->signIn(QString::fromStdString(shownPart));
    EXPECT_TRUE(user->dialogs.shown.empty());
    EXPECT_EQ(f.ownSlot(), 3);
    expectCutAndWhole("sign-in");
    EXPECT_EQ(f.onlineBytes()[3], shownPart);
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n" + huge + "\r\nBOB\r\n" + shownPart + "\r\n");
}

// Which failures leave the directory as it was is the store's rule, tested there; here the
// window shows the error and stays on its sign-in panel.
TEST_F(SignIn, FailureLeavesNobodySignedIn)
{
    auto user = start();
    std::filesystem::create_directory(inboxFile(0));  // the inbox cannot be created
    user->signIn("ALICE");
    ASSERT_EQ(user->dialogs.shown.size(), 1u);
    EXPECT_EQ(user->dialogs.shown[0].text, cannotCreate(inboxFile(0)));
    EXPECT_FALSE(user->form().signedIn());
    EXPECT_FALSE(control<QTimer>(user->form(), "Timer")->isActive());
    EXPECT_EQ(user->form().windowTitle(), "X . U . M . A .");
    EXPECT_FALSE(panel(user->form(), "Panel3")->isHidden());
    EXPECT_EQ(readBytes(directoryFile()), "") << "the slot must not stay claimed";
}

TEST_F(SignIn, WaitsForAnotherInstanceThatHoldsTheDirectoryForAMoment)
{
    auto user = start();
    HeldLock held(directoryFile());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.release();
    });
    user->signIn("ALICE");
    release.join();
    EXPECT_TRUE(user->dialogs.shown.empty());
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n");
}

// A crowd signing in at once keeps the user list busy past a user's two seconds: the sign-in
// panel says it waits, with a busy cursor, and the sign-in goes through once the list is free,
// with no box. The list is let go as soon as the panel shows the wait.
TEST_F(SignIn, AStormOnTheUserListIsWaitedOutAndShown)
{
    auto user = start();
    auto* wait = control<QLabel>(user->form(), "signInWait");
    EXPECT_TRUE(wait->isHidden());
    HeldLock held(directoryFile());
    struct OnShow : QObject {
        HeldLock* held = nullptr;
        QWidget* panel = nullptr;
        bool busyCursor = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::ShowToParent && held != nullptr) {
                busyCursor = panel->cursor().shape() == Qt::BusyCursor;
                std::exchange(held, nullptr)->release();
            }
            return false;
        }
    } onShow;
    onShow.held = &held;
    onShow.panel = panel(user->form(), "Panel3");
    wait->installEventFilter(&onShow);
    user->signIn("ALICE");
    wait->removeEventFilter(&onShow);
    EXPECT_EQ(onShow.held, nullptr) << "the wait was never shown";
    EXPECT_TRUE(onShow.busyCursor);
    EXPECT_TRUE(user->dialogs.shown.empty());
    EXPECT_TRUE(user->form().signedIn());
    EXPECT_TRUE(wait->isHidden());
    EXPECT_NE(onShow.panel->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n");
}

TEST_F(SignIn, NameFieldTypesUpperCaseAndEnterSignsIn)
{
    auto user = start();
    QLineEdit* name = field(user->form(), "nama1");
    name->clear();
    QTest::keyClicks(name, "bob-");
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\u00e9"));
    QApplication::sendEvent(name, &accented);
    EXPECT_EQ(name->text(), QString::fromUtf8("BOB-\u00c9"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(user->form().signedIn());
    EXPECT_EQ(readBytes(directoryFile()), "BOB-\xC9\r\n");
}

// Types each character as a key press with that text, as a keyboard layout that has it would.
void type(QWidget* field, const QString& text)
{
    for (QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

TEST_F(SignIn, NameFieldUpperCasesOnlyIntoLettersTheFilesCanHold)
{
    const struct {
        const char* before;  // text in the field, "|" the cursor
        const char* typed;
        const char* after;
    } cases[] = {
        {"|", "stra\u00dfe", "STRA\u00dfE|"},                            // ß has no single upper case in the code page
        {"|", "\u00b5aria", "\u00b5ARIA|"},                              // nor has µ: Greek capital mu is not there
        {"|", "\u00ff\u00e9\u0161\u0153", "\u0178\u00c9\u0160\u0152|"},  // these have theirs
        {"|", "\u03b1\u0434", "\u03b1\u0434|"},                          // letters the files lack keep their case too
        {"AB|C", "\u00dfx", "AB\u00dfX|C"},                              // the cursor stays behind what was typed
        {"|ZED", "\u00df\u00df", "\u00df\u00df|ZED"},
    };
    auto user = start();
    QLineEdit* name = field(user->form(), "nama1");
    for (const auto& c : cases) {
        const QString before = QString::fromUtf8(c.before);
        name->setText(QString(before).remove(QLatin1Char('|')));
        name->setCursorPosition(int(before.indexOf(QLatin1Char('|'))));
        type(name, QString::fromUtf8(c.typed));
        QString shown = name->text();
        shown.insert(name->cursorPosition(), QLatin1Char('|'));
        EXPECT_EQ(shown.toStdString(), c.after) << c.typed;
    }
}

TEST_F(SignIn, NameWithALetterWithoutUpperCaseIsWrittenAsShown)
{
    auto user = start();
    QLineEdit* name = field(user->form(), "nama1");
    name->clear();
    type(name, QString::fromUtf8("\u00b5aria"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(user->form().signedIn());
    EXPECT_EQ(readBytes(directoryFile()), "\xB5"
                                          "ARIA\r\n");
    EXPECT_EQ(user->form().windowTitle(), QString::fromUtf8("\u00b5ARIA"));
}

TEST_F(SignIn, PastedLineBreaksNeverReachTheDirectory)
{
    auto user = start();
    user->signIn(QStringLiteral("EVE\r\nMALLORY"));
    EXPECT_EQ(readBytes(directoryFile()), "EVE MALLORY\r\n");
    EXPECT_EQ(user->form().windowTitle(), "EVE MALLORY");
}

// The poll's rules are Inbound's (tests/core); here its tick, and its failures shown under the
// own name.
TEST_F(SignIn, PollDrainsTheOwnInboxEverySecondAndReportsUnderTheOwnName)
{
    auto alice = start();
    alice->signIn("ALICE");
    EXPECT_TRUE(control<QTimer>(alice->form(), "Timer")->isActive());
    store::appendRecord(folder, 0, "BOB", "hello", store::Wait::none());
    alice->form().TimerTimer();
    EXPECT_EQ(readBytes(inboxFile(0)), "");
    EXPECT_TRUE(alice->dialogs.shown.empty());

    std::filesystem::remove(inboxFile(0));
    alice->form().TimerTimer();
    ASSERT_EQ(alice->dialogs.shown.size(), 1u);
    EXPECT_EQ(alice->dialogs.shown[0].text, cannotOpen(inboxFile(0)));
    EXPECT_EQ(alice->dialogs.shown[0].title, "ALICE");
}

}  // namespace
}  // namespace xuma::testing
