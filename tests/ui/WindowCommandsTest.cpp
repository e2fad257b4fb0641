// The main window's own commands: the conversation list's menu, Chat and Buzz, the width toggle,
// HIDE and the re-show timer, and the Enter key.
#include "FakeClock.h"
#include "SharedFolder.h"
#include "ConversationView.h"
#include "SpinField.h"
#include "Unit3.h"

#include "store/Inbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;

class WindowCommands : public SharedFolderTest {
protected:
    WindowCommands() { writeBytes(directoryFile(), ""); }

    // Shown and active, as a user has it, so that focus and keys behave as on a desktop.
    std::unique_ptr<User> startShown()
    {
        auto user = start();
        showActive(*user);
        return user;
    }

    static void pressEnterIn(QWidget* control)
    {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
    }
};

TEST_F(WindowCommands, MenuHasItsItemsInOrderWithAHeaderThatNamesTheSelectedConversation)
{
    auto user = start();
    TForm1& f = user->form();
    const QList<QAction*> items = control<QMenu>(f, "PopupMenu1")->actions();
    ASSERT_EQ(items.size(), 13)
        << "the window's eight, the history's three, then a separator and the settings (TrayTest)";
    const struct {
        const char* name;
        const char* caption;
        bool separator;
        bool enabled;
    } expected[] = {
        {"hoho1", "-", true, false},
        {"N1", "", true, true},
        {"Chat1", "Chat", false, true},
        {"Playgame1", "Play game", false, true},
        {"Buzz1", "Buzz", false, true},
        {"SendFile1", "Send file…", false, true},
        {"Transfers1", "File transfers…", false, true},
        {"Close1", "Close", false, true},
        // The history's, below the program's own; they wait for a history to work on.
        {"N2", "", true, true},
        {"SearchHistory1", "Search history…", false, false},
        {"ClearHistory1", "Clear history…", false, false},
    };
    for (int i = 0; i < 11; ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(items[i]->objectName(), e.name);
        if (!e.separator) {
            EXPECT_EQ(items[i]->text(), e.caption) << e.name;
        }
        EXPECT_EQ(items[i]->isSeparator(), e.separator) << e.name;
        EXPECT_EQ(items[i]->isEnabled(), e.enabled) << e.name;
    }

    f.setMenuHeader(QStringLiteral("BOB menu:"));
    EXPECT_FALSE(menuItem(f, "hoho1")->isSeparator());
    EXPECT_EQ(menuItem(f, "hoho1")->text(), "BOB menu:");
    EXPECT_FALSE(menuItem(f, "hoho1")->isEnabled());
    f.setMenuHeader(QStringLiteral("-"));
    EXPECT_TRUE(menuItem(f, "hoho1")->isSeparator()) << "no selected conversation: a separator line again";
    EXPECT_EQ(menuItem(f, "hoho1")->text(), "") << "a separator's text is drawn beside its line";
    EXPECT_FALSE(control<QMenu>(f, "PopupMenu1")->separatorsCollapsible())
        << "the header's line shows, above the separator's";
}

TEST_F(WindowCommands, RightClickOpensTheMenuAndLeavesTheSelectionAlone)
{
    auto user = startShown();
    TForm1& f = user->form();
    listBox(f, "ListBox1")->addItems({"ALICE", "BOB", "CAROL"});
    listBox(f, "ListBox1")->setCurrentRow(0);
    QWidget* viewport = listBox(f, "ListBox1")->viewport();
    const QPoint onBob = listBox(f, "ListBox1")->visualItemRect(listBox(f, "ListBox1")->item(1)).center();

    QTest::mousePress(viewport, Qt::RightButton, {}, onBob);
    QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, onBob, viewport->mapToGlobal(onBob));
    QApplication::sendEvent(viewport, &menuRequest);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, onBob);

    EXPECT_TRUE(QTest::qWaitFor([&] { return control<QMenu>(f, "PopupMenu1")->isVisible(); }));
    EXPECT_EQ(listBox(f, "ListBox1")->currentRow(), 0);
    ASSERT_EQ(listBox(f, "ListBox1")->selectedItems().size(), 1);
    EXPECT_EQ(listBox(f, "ListBox1")->selectedItems()[0]->text(), "ALICE");
    control<QMenu>(f, "PopupMenu1")->hide();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, onBob);
    EXPECT_EQ(listBox(f, "ListBox1")->currentRow(), 1) << "a left click still selects";
}

// Conversations opened by arriving lines stay unhighlighted. A right click gives the list the
// keyboard, and the menu gives it back when it closes: neither may pick an entry, so Close still
// finds none and says so.
TEST_F(WindowCommands, RightClickWithNothingHighlightedPicksNothingAndCloseSaysSo)
{
    auto alice = startShown();
    alice->signIn("ALICE");
    TForm1& f = alice->form();
    field(f, "Edit1")->setFocus();
    for (const char* sender : {"BOB", "CAROL"})
        store::appendRecord(folder, 0, sender, "hello", store::Wait::none());
    f.TimerTimer();
    ASSERT_EQ(listBox(f, "ListBox1")->count(), 2);
    ASSERT_FALSE(alice->messenger().conversations().selected());
    QWidget* viewport = listBox(f, "ListBox1")->viewport();
    const struct {
        const char* where;
        QPoint at;
    } clicks[] = {
        {"on the second entry", listBox(f, "ListBox1")->visualItemRect(listBox(f, "ListBox1")->item(1)).center()},
        {"below the entries", QPoint(5, viewport->height() - 3)},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.where);
        QTest::mousePress(viewport, Qt::RightButton, {}, click.at);
        QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, click.at, viewport->mapToGlobal(click.at));
        QApplication::sendEvent(viewport, &menuRequest);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, click.at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return control<QMenu>(f, "PopupMenu1")->isVisible(); }));
        control<QMenu>(f, "PopupMenu1")->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control<QMenu>(f, "PopupMenu1")->isVisible(); }));
        QApplication::processEvents();
        listBox(f, "ListBox1")->setFocus(Qt::PopupFocusReason);  // as the closing menu gives it back
        EXPECT_EQ(listBox(f, "ListBox1")->currentRow(), -1);
        EXPECT_TRUE(listBox(f, "ListBox1")->selectedItems().isEmpty());
        EXPECT_FALSE(alice->messenger().conversations().selected());
        EXPECT_EQ(field(f, "Edit2")->text(), "") << "no conversation became the current one";
    }
    menuItem(f, "Close1")->trigger();
    ASSERT_EQ(alice->dialogs.shown.size(), 1u);
    EXPECT_EQ(alice->dialogs.shown[0].text, "Sellect IM that you want to close");
    EXPECT_EQ(listBox(f, "ListBox1")->count(), 2) << "nothing closed";
}

TEST_F(WindowCommands, ChatFocusesTheMessageFieldWithItsWholeText)
{
    auto user = startShown();
    TForm1& f = user->form();
    for (const QString& text : {QString(), QStringLiteral("hello there")}) {
        field(f, "Edit1")->setText(text);
        field(f, "Edit1")->setCursorPosition(0);
        listBox(f, "ListBox1")->setFocus();
        menuItem(f, "Chat1")->trigger();
        EXPECT_EQ(QApplication::focusWidget(), field(f, "Edit1")) << text.toStdString();
        EXPECT_EQ(field(f, "Edit1")->selectedText(), text);
        EXPECT_EQ(field(f, "Edit1")->text(), text);
    }
}

// Buzz only writes into the message field: nothing reaches the peer until Send.
TEST_F(WindowCommands, BuzzAppendsBehindTheMessageAndSendsNothing)
{
    auto users = signedIn({"ALICE", "BOB"});
    User& alice = *users[0];
    showActive(alice);
    TForm1& f = alice.form();
    field(f, "Edit1")->setText(QStringLiteral("wake up "));
    listBox(f, "ListBox1")->setFocus();
    for (int i = 0; i < 3; ++i)
        menuItem(f, "Buzz1")->trigger();
    EXPECT_EQ(field(f, "Edit1")->text(), "wake up buzz!!!buzz!!!buzz!!!");
    EXPECT_EQ(QApplication::focusWidget(), field(f, "Edit1"));
    EXPECT_EQ(readBytes(inboxFile(users[1]->form().ownSlot())), "");
    EXPECT_EQ(readBytes(inboxFile(f.ownSlot())), "");
    EXPECT_TRUE(alice.dialogs.shown.empty());
}

TEST_F(WindowCommands, WidthToggleAlternatesBetweenWideAndCompactKeepingTheLeftEdge)
{
    auto user = startShown();
    TForm1& f = user->form();
    const int left = f.frameGeometry().left();
    ASSERT_EQ(f.frameGeometry().width(), 720);

    QTest::mouseClick(button(f, "Button1"), Qt::LeftButton);
    EXPECT_EQ(f.outerWidth(), 526);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.frameGeometry().width() == 526; })) << f.frameGeometry().width();
    EXPECT_EQ(f.frameGeometry().left(), left);
    EXPECT_EQ(f.height(), 221);
    // Of the toggle itself the left end stays inside, to click it back.
    EXPECT_LT(button(f, "Button1")->mapTo(&f, QPoint(0, 0)).x() + 10, f.width());

    QTest::mouseClick(button(f, "Button1"), Qt::LeftButton, {}, QPoint(5, 12));
    EXPECT_EQ(f.outerWidth(), 720);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.frameGeometry().width() == 720; })) << f.frameGeometry().width();
    EXPECT_EQ(f.frameGeometry().left(), left);
}

TEST_F(WindowCommands, HideHidesAndGivesTheReshowTimerTheSecondsTimes1000Wrapped)
{
    auto user = startShown();
    TForm1& f = user->form();
    FakeClock clock;
    clock.attachTo(*control<LongTimer>(f, "Timer2"));
    const struct {
        QString text;
        std::uint32_t period;
    } cases[] = {
        {"5", 5000},
        {"0", 0},
        {"", 0},
        {"soon", 0},
        {"1" + control<SpinField>(f, "SpinEdit1")->locale().decimalPoint() + "5", 0},
        {"12 ", 0},
        {"  +12", 12000},
        {"-1", 4294966296u},  // 2^32 - 1000 ms, some 49 days
        {"2147483647", 4294966296u},
        {"2147483648", 0},  // beyond the 32-bit range: not a whole number
        {"4294968", 704},   // 4,294,968,000 ms wraps round to 704
        {"-2147483648", 0},
    };
    for (const auto& c : cases) {
        f.show();
        control<SpinField>(f, "SpinEdit1")->setText(c.text);
        QTest::mouseClick(button(f, "Button5"), Qt::LeftButton);
        EXPECT_TRUE(f.isHidden()) << c.text.toStdString();
        EXPECT_EQ(control<LongTimer>(f, "Timer2")->period(), c.period) << c.text.toStdString();
        EXPECT_EQ(control<LongTimer>(f, "Timer2")->isActive(), c.period != 0) << c.text.toStdString();
        if (c.period != 0) {
            EXPECT_EQ(control<LongTimer>(f, "Timer2")->currentWait(),
                      static_cast<int>(std::min<std::uint32_t>(c.period, INT_MAX)))
                << c.text.toStdString() << ": waits towards the deadline, never at once";
        }
    }
    EXPECT_TRUE(user->dialogs.shown.empty());
}

// The next tick comes one full period after a HIDE that changed the period; the same period
// again keeps the schedule; a zero period stops the timer and a later HIDE starts it again.
TEST_F(WindowCommands, HideRestartsTheReshowTimerOnlyWhenThePeriodChanges)
{
    auto user = start();
    TForm1& f = user->form();
    FakeClock clock;
    clock.attachTo(*control<LongTimer>(f, "Timer2"));

    control<SpinField>(f, "SpinEdit1")->setText("7");
    click(button(f, "Button5"));
    EXPECT_EQ(control<LongTimer>(f, "Timer2")->remaining(), 7000ms);
    clock.now += 3000ms;
    click(button(f, "Button5"));
    EXPECT_EQ(control<LongTimer>(f, "Timer2")->remaining(), 4000ms) << "the same period keeps its schedule";
    control<SpinField>(f, "SpinEdit1")->setText("9");
    click(button(f, "Button5"));
    EXPECT_EQ(control<LongTimer>(f, "Timer2")->remaining(), 9000ms) << "a new period counts from the click";
    control<SpinField>(f, "SpinEdit1")->setText("0");
    click(button(f, "Button5"));
    EXPECT_FALSE(control<LongTimer>(f, "Timer2")->isActive());
    control<SpinField>(f, "SpinEdit1")->setText("9");
    click(button(f, "Button5"));
    EXPECT_TRUE(control<LongTimer>(f, "Timer2")->isActive());
    EXPECT_EQ(control<LongTimer>(f, "Timer2")->remaining(), 9000ms);
}

TEST_F(WindowCommands, ReshowTimerRunsEvery20SecondsFromStart)
{
    auto user = start();
    EXPECT_TRUE(control<LongTimer>(user->form(), "Timer2")->isActive());
    EXPECT_EQ(control<LongTimer>(user->form(), "Timer2")->period(), 20000u);
    // HIDE with the starting value leaves the running timer alone.
    FakeClock clock;
    control<LongTimer>(user->form(), "Timer2")->setClock([&] { return clock.now; });
    const auto before = control<LongTimer>(user->form(), "Timer2")->remaining();
    click(button(user->form(), "Button5"));
    EXPECT_EQ(control<LongTimer>(user->form(), "Timer2")->remaining(), before);
}

// After a HIDE with 5 the window comes back when the 5 seconds are over, and again every 5.
TEST_F(WindowCommands, ReshowTickShowsTheHiddenWindowWhereItWasEveryPeriod)
{
    auto user = startShown();
    TForm1& f = user->form();
    FakeClock clock;
    clock.attachTo(*control<LongTimer>(f, "Timer2"));
    const QPoint where = f.pos();
    control<SpinField>(f, "SpinEdit1")->setText("5");
    click(button(f, "Button5"));
    ASSERT_TRUE(f.isHidden());

    clock.now += 4999ms;
    control<LongTimer>(f, "Timer2")->wake();
    EXPECT_TRUE(f.isHidden()) << "not before its time";
    clock.now += 1ms;
    control<LongTimer>(f, "Timer2")->wake();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.pos(), where);
    EXPECT_EQ(control<LongTimer>(f, "Timer2")->remaining(), 5000ms);

    f.hide();
    clock.now += 5000ms;
    control<LongTimer>(f, "Timer2")->wake();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
}

// HIDE with 0 stops the re-show timer but not the poll: the window stays away until a chat line
// arrives, and comes back where it was.
TEST_F(WindowCommands, AfterHideWithZeroOnlyAChatLineBringsTheWindowBack)
{
    auto user = startShown();
    TForm1& f = user->form();
    user->signIn("ALICE");
    const QPoint where = f.pos();
    control<SpinField>(f, "SpinEdit1")->setText("0");
    click(button(f, "Button5"));
    ASSERT_TRUE(f.isHidden());
    EXPECT_FALSE(control<LongTimer>(f, "Timer2")->isActive());
    EXPECT_TRUE(control<QTimer>(f, "Timer")->isActive()) << "the poll goes on";

    writeBytes(inboxFile(f.ownSlot()), "BOB\r\n=2\r\n");
    f.TimerTimer();
    EXPECT_TRUE(f.isHidden()) << "a game record is no chat line";

    writeBytes(inboxFile(f.ownSlot()), "BOB\r\nhello\r\n");
    f.TimerTimer();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.pos(), where);
    EXPECT_TRUE(user->dialogs.shown.empty());
}

TEST_F(WindowCommands, ReshowTickAfterTheCloseHasBegunLeavesTheWindowAway)
{
    auto user = startShown();
    TForm1& f = user->form();
    user->signIn("ALICE");
    f.close();
    ASSERT_TRUE(f.isHidden());
    f.Timer2Timer();
    f.bringToFront();
    EXPECT_TRUE(f.isHidden());
}

// A line that arrives and the re-show tick bring the window up, but the keyboard stays where the
// user has it: in another program, or in the battle window of this one.
TEST_F(WindowCommands, ALineOrTheReshowTickNeverTakesTheKeyboard)
{
    auto user = startShown();
    TForm1& f = user->form();
    user->signIn("ALICE");
    int lines = 0;
    const struct {
        const char* what;
        std::function<void()> bringUp;
    } cases[] = {
        {"the re-show tick", [&] { f.Timer2Timer(); }},
        {"a line",
         [&] {
             writeBytes(inboxFile(f.ownSlot()), "BOB\r\nline " + std::to_string(++lines) + "\r\n");
             f.TimerTimer();
         }},
    };
    TForm3& battle = user->instance->form3();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Another program has the keyboard: the window system took it from the last window that
        // had it, which is not the main window. A real window system may hand it back to that
        // window meanwhile; whichever has it, the main window does not take it.
        QWidget elsewhere;
        elsewhere.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        QApplication::setActiveWindow(nullptr);
        c.bringUp();
        QCoreApplication::processEvents();
        EXPECT_NE(QApplication::activeWindow(), &f);
        EXPECT_TRUE(f.isVisible());

        battle.show();
        battle.activateWindow();  // the user plays
        ASSERT_TRUE(QTest::qWaitForWindowActive(&battle));
        c.bringUp();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &battle);
        battle.hide();
        // The window system gives the keyboard to another window now: that is over before the
        // next case begins.
        QTRY_VERIFY(QApplication::activeWindow() != &battle);
    }
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(user->takeBoxes().empty());
}

// Enter clicks the first default button that is visible and enabled with its panels: "Send"
// on the main panel, then "OK" on the sign-in panel; in the conversation view it is a line
// break, on a focused push button a click of that button.
TEST_F(WindowCommands, EnterClicksTheFirstVisibleAndEnabledDefaultButton)
{
    auto user = startShown();
    TForm1& f = user->form();
    QSignalSpy sends(button(f, "Send"), &QPushButton::clicked);
    QSignalSpy oks(button(f, "Button19"), &QPushButton::clicked);
    QSignalSpy refreshes(button(f, "Button20"), &QPushButton::clicked);

    pressEnterIn(control<SpinField>(f, "SpinEdit1"));
    EXPECT_EQ(oks.size(), 1) << "before sign-in Enter signs in, from any field";
    EXPECT_TRUE(f.signedIn());
    EXPECT_EQ(sends.size(), 0);

    ASSERT_FALSE(button(f, "Send")->isEnabled());
    for (const char* name : {"Edit1", "ListBox1", "SpinEdit1", "Edit2"})
        pressEnterIn(control<QWidget>(f, name));
    EXPECT_EQ(sends.size() + oks.size(), 1) << "no current conversation: Enter does nothing";

    pressEnterIn(button(f, "Button20"));
    EXPECT_EQ(refreshes.size(), 1) << "a focused push button acts as clicked";
    EXPECT_EQ(sends.size(), 0);

    button(f, "Send")->setEnabled(true);  // as when a conversation becomes current
    pressEnterIn(control<ConversationView>(f, "Memo1"));
    EXPECT_EQ(sends.size(), 0) << "the conversation view takes Enter as a line break";
    pressEnterIn(field(f, "Edit1"));
    EXPECT_EQ(sends.size(), 1);

    panel(f, "Panel2")->setEnabled(false);  // as while the invitation banner awaits an answer
    pressEnterIn(control<SpinField>(f, "SpinEdit1"));
    EXPECT_EQ(sends.size(), 1);
    EXPECT_EQ(oks.size(), 1);
}

}  // namespace
}  // namespace xuma::testing
