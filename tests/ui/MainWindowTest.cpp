// Start-up, closing and reset of the main window.
#include "SharedFolder.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <iostream>

namespace xuma::testing {
namespace {

using Kind = ShownBox::Kind;

// Takes the main window through start, sign-in, close and reset on a real directory file in a
// temporary folder. Tests mostly judge three results: the bytes left in the file, the message
// boxes recorded in dialogs.shown, and the ended flag. The file is prepared before start(), which
// reads it and writes it back. Boxes pile up over an instance's life, so takeBoxes() is called to
// drop earlier ones before a later step is counted. A user's slot is the zero-based number of
// their line in the directory.
class MainWindow : public SharedFolderTest {};

TEST_F(MainWindow, StartsNotSignedInAndRewritesTheDirectoryInItsProperForm)
{
    // Mixes line endings on purpose: \n ends ALICE, the first \r ends BOB, the second \r ends an
    // empty line, and CAROL has no ending at all. That makes four lines, each written back with
    // \r\n.
    writeBytes(directoryFile(), "ALICE\nBOB\r\rCAROL");
    auto user = start();
    TForm1& f = user->form();

    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\nBOB\r\n\r\nCAROL\r\n");
    EXPECT_EQ(shownOnlineList(f), QStringList({"ALICE", "BOB", "", "CAROL"}));
    EXPECT_TRUE(user->dialogs.shown.empty());
    EXPECT_EQ(f.windowTitle(), "X . U . M . A .");
    EXPECT_EQ(f.applicationTitle(), "xuma");
    // -1 stands for no slot; until a name is claimed, the online list and Send stay disabled.
    EXPECT_EQ(f.ownSlot(), -1);
    EXPECT_FALSE(control<OnlineListView>(f, "combobox1")->isEnabled());
    EXPECT_FALSE(button(f, "Send")->isEnabled());
    EXPECT_TRUE(control<QTimer>(f, "Timer1")->isActive());
    EXPECT_EQ(control<QTimer>(f, "Timer1")->intervalAsDuration(), timeBounds::kRefreshPeriod);
    EXPECT_FALSE(control<QTimer>(f, "Timer")->isActive());
    EXPECT_EQ(field(f, "nama1")->text(), "NAMAKU");
    EXPECT_FALSE(panel(f, "Panel3")->isHidden());
    EXPECT_TRUE(panel(f, "Panel1")->isHidden());
    EXPECT_FALSE(user->instance->form2().isVisible());
    EXPECT_FALSE(user->instance->form3().isVisible());
}

// Shown as the program shows it at start, not window by window.
TEST_F(MainWindow, StartShowsOnlyTheMainWindow)
{
    auto user = start();
    user->instance->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&user->form()));
    QList<QWidget*> shown;
    // topLevelWidgets() also returns hidden windows, so only the visible ones are collected. A
    // stray popup or a second form would show up here.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            shown << window;
    }
    EXPECT_EQ(shown, QList<QWidget*>{&user->form()});
    EXPECT_TRUE(user->instance->form2().isHidden());
    EXPECT_TRUE(user->instance->form3().isHidden());
    EXPECT_TRUE(panel(user->form(), "Panel3")->isVisible());
    // The frame as the platform reports it; tests/e2e measures it under a real window manager.
    const QMargins frame = user->form().windowHandle()->frameMargins();
    // The 720 pixels include the frame, whose margins may be known only some time after the window
    // is exposed, hence the wait instead of a single look.
    EXPECT_TRUE(QTest::qWaitFor([&] { return user->form().frameGeometry().width() == 720; }))
        << user->form().frameGeometry().width() << " with a frame of " << frame.left() + frame.right();
}

TEST_F(MainWindow, TypingRightAfterStartReplacesTheDefaultName)
{
    writeBytes(directoryFile(), "");
    auto user = start();
    user->instance->show();
    // focusWidget() is null until the window is active, so the keys below would have no target
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&user->form()));
    ASSERT_EQ(QApplication::focusWidget(), field(user->form(), "nama1"));
    // The keys go to whatever has the focus, with no click or clearing first. Were the default
    // text not selected, the name would be added to NAMAKU instead of replacing it. The name typed
    // in small letters is stored in capitals.
    QTest::keyClicks(QApplication::focusWidget(), "bob");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(readBytes(directoryFile()), "BOB\r\n");
}

TEST_F(MainWindow, StartUpFailuresAreReportedAndTheWindowStillOpens)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string dataFolder;
        std::function<QString()> message;
        QStringList online;
    };
    // The trailing slash matters: file names are appended directly, giving "nowhere/-1".
    const std::string missing = temp.path() + "nowhere/";
    const Case cases[] = {
        {"no data folder", [] {}, missing, [&] { return cannotOpen(missing + "-1"); }, {}},
        {"no user directory", [] {}, folder, [&] { return cannotOpen(directoryFile()); }, {}},
        {"user directory is a folder",
         [&] { std::filesystem::create_directory(directoryFile()); },
         folder,
         [&] { return cannotOpen(directoryFile()); },
         {}},
    };
    // The order of the cases counts: the second needs the directory file to be absent, and the
    // third puts a folder in its place that stays until the end of the test.
    for (const Case& c : cases) {
        c.prepare();
        auto user = start(c.dataFolder);
        // Exactly one box: a failed read must not be followed by a second error from the write.
        ASSERT_EQ(user->dialogs.shown.size(), 1u) << c.what;
        EXPECT_EQ(user->dialogs.shown[0].kind, Kind::Error) << c.what;
        EXPECT_EQ(user->dialogs.shown[0].text, c.message()) << c.what;
        EXPECT_EQ(user->dialogs.shown[0].title, "xuma") << c.what;
        EXPECT_EQ(shownOnlineList(user->form()), c.online) << c.what;
        EXPECT_FALSE(user->ended) << c.what;
    }
    EXPECT_FALSE(exists(missing)) << "nothing creates the data folder";
    // The failed start must not have replaced the folder with a file.
    EXPECT_TRUE(std::filesystem::is_directory(directoryFile()));
}

TEST_F(MainWindow, ReadOnlyDirectoryIsListedAsReadAndReportedAtItsWrite)
{
    writeBytes(directoryFile(), "ALICE\nBOB");
    if (!makeReadOnly(directoryFile()))
        GTEST_SKIP() << "this file system cannot make a file read-only here";
    auto user = start();
    ASSERT_EQ(user->dialogs.shown.size(), 1u);
    // The content lacks proper line endings, so start-up has to rewrite it. Reading works and
    // fills the list; only the write fails, which is why the message is cannotCreate and not
    // cannotOpen.
    EXPECT_EQ(user->dialogs.shown[0].text, cannotCreate(directoryFile()));
    EXPECT_EQ(shownOnlineList(user->form()), QStringList({"ALICE", "BOB"}));
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\nBOB");
}

TEST_F(MainWindow, ClosingBeforeSignInWritesTheDirectoryBackAndEnds)
{
    writeBytes(directoryFile(), "ALICE\n\nBOB");
    auto user = start();
    user->form().close();
    EXPECT_TRUE(user->ended);
    // The empty line is kept as a slot of its own; dropping it would move BOB from slot 2 to slot
    // 1.
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n\r\nBOB\r\n");
}

TEST_F(MainWindow, ClosingBeforeSignInEndsEvenWhenTheDirectoryFails)
{
    auto user = start(temp.path() + "nowhere/");
    // Drops the start-up error, so the one box counted below comes from the close.
    user->takeBoxes();
    user->form().close();
    ASSERT_EQ(user->dialogs.shown.size(), 1u);
    EXPECT_EQ(user->dialogs.shown[0].text, cannotOpen(temp.path() + "nowhere/-1"));
    EXPECT_TRUE(user->ended);
}

TEST_F(MainWindow, ClosingAfterSignInBlanksExactlyTheOwnLine)
{
    // The empty second line is a free slot, which CAROL takes, rather than a new line after BOB.
    writeBytes(directoryFile(), "ALICE\r\n\r\nBOB\r\n");
    auto carol = start();
    carol->signIn("CAROL");
    ASSERT_EQ(carol->form().ownSlot(), 1);
    writeBytes(directoryFile(), "ALICE\r\nCAROL\r\nBOB\r\nDAVE\r\n");  // DAVE came meanwhile
    carol->form().close();
    EXPECT_TRUE(carol->ended);
    EXPECT_TRUE(carol->dialogs.shown.empty());
    // DAVE survives only if the close reads the file again; writing back the lines known at
    // sign-in would erase him.
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n\r\nBOB\r\nDAVE\r\n");
}

TEST_F(MainWindow, ClosingAfterAResetElsewhereLeavesOtherUsersAlone)
{
    const struct {
        const char* directoryAfterReset;
    } cases[] = {
        {""},                   // own slot past the end: nothing to blank, no error
        {"ERIN\r\nFRANK\r\n"},  // own slot taken by someone else since
    };
    for (const auto& c : cases) {
        writeBytes(directoryFile(), "ALICE\r\n");
        auto bob = start();
        bob->signIn("BOB");
        // ALICE holds slot 0, so BOB gets slot 1. In the second case that line reads FRANK by the
        // time BOB closes, and blanking by number alone would sign FRANK out.
        ASSERT_EQ(bob->form().ownSlot(), 1);
        writeBytes(directoryFile(), c.directoryAfterReset);
        bob->form().close();
        EXPECT_TRUE(bob->ended) << c.directoryAfterReset;
        EXPECT_TRUE(bob->dialogs.shown.empty()) << c.directoryAfterReset;
        EXPECT_EQ(readBytes(directoryFile()), c.directoryAfterReset);
    }
}

TEST_F(MainWindow, ClosingAfterSignInEndsEvenWhenTheSignOutFails)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the directory cannot go away while this copy holds its liveness byte";
#endif
    writeBytes(directoryFile(), "");
    auto alice = start();
    alice->signIn("ALICE");
    // POSIX systems let a file be removed while a process has it open, so the directory can vanish
    // under a signed-in copy.
    std::filesystem::remove(directoryFile());
    alice->form().close();
    ASSERT_EQ(alice->dialogs.shown.size(), 1u);
    EXPECT_EQ(alice->dialogs.shown[0].text, cannotOpen(directoryFile()));
    // No close that only a kill could complete; the reset clears a name left listed.
    EXPECT_TRUE(alice->ended);
    EXPECT_FALSE(alice->form().isVisible());
}

TEST_F(MainWindow, ResetEmptiesTheWholeDirectoryAndLeavesInboxesAlone)
{
    writeBytes(directoryFile(), "ALICE\r\nBOB\r\n");
    writeBytes(inboxFile(1), "ALICE\r\nhi\r\n");
    auto user = start();
    click(button(user->form(), "Button3"));
    EXPECT_TRUE(user->ended);
    // Zero bytes, not two blank lines: the reset removes the slots themselves.
    EXPECT_EQ(readBytes(directoryFile()), "");
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\nhi\r\n");
}

TEST_F(MainWindow, ResetCreatesAMissingDirectorySoTheNextStartWorks)
{
    auto first = start();
    // Checks for the start-up error about the missing file and also clears it, so the empty check
    // after the click speaks for the reset alone.
    ASSERT_EQ(first->takeBoxes().size(), 1u);
    click(button(first->form(), "Button3"));
    EXPECT_TRUE(first->ended);
    EXPECT_TRUE(first->dialogs.shown.empty());
    EXPECT_EQ(readBytes(directoryFile()), "");

    // An empty directory is valid where a missing one is an error, so this start has nothing to
    // report.
    auto second = start();
    EXPECT_TRUE(second->dialogs.shown.empty());
}

TEST_F(MainWindow, ResetThatCannotWriteKeepsTheProgramRunningUntilItCan)
{
    struct Case {
        const char* what;
        std::string dataFolder;
        std::function<bool()> block;  // false: cannot be set up here
        std::function<void()> unblock;
    };
    const std::string missing = temp.path() + "nowhere/";
    // Lives outside the cases because one lambda takes the lock and another releases it. It must
    // be free again before the reset is repeated.
    std::unique_ptr<HeldLock> held;
    const Case cases[] = {
        {"no data folder", missing, [] { return true; }, [&] { std::filesystem::create_directory(missing); }},
        {"directory not writable", folder, [&] { return makeReadOnly(directoryFile()); },
         [&] { makeWritable(directoryFile()); }},
        {"directory held by another instance", folder,
         [&] { return (held = std::make_unique<HeldLock>(directoryFile()), true); }, [&] { held.reset(); }},
    };
    for (const Case& c : cases) {
        const std::string directory = c.dataFolder + "-1";
        // In the first case the folder must stay missing until unblock creates it, so there is
        // nowhere to write yet.
        if (exists(c.dataFolder))
            writeBytes(directory, "ALICE\r\n");
        // Started before block() runs, so in the last two cases start-up finds a normal directory
        // and only the reset meets the obstacle.
        auto user = start(c.dataFolder);
        user->takeBoxes();
        // Moves on to the next case, since GTEST_SKIP would return from the whole test and leave
        // the remaining one untried.
        if (!c.block()) {
            std::cout << "skipped: " << c.what << " cannot be set up here\n";
            continue;
        }
        click(button(user->form(), "Button3"));
        ASSERT_EQ(user->dialogs.shown.size(), 1u) << c.what;
        EXPECT_EQ(user->dialogs.shown[0].kind, Kind::Error) << c.what;
        EXPECT_EQ(user->dialogs.shown[0].text, cannotCreate(directory)) << c.what;
        // Ending here would leave the old names listed with no window left to try the reset again.
        EXPECT_FALSE(user->ended) << c.what;

        c.unblock();
        // Drops the box of the failed reset, so the second click has to succeed without any
        // message.
        user->takeBoxes();
        click(button(user->form(), "Button3"));
        EXPECT_TRUE(user->dialogs.shown.empty()) << c.what;
        EXPECT_TRUE(user->ended) << c.what << ": once the file is free, the reset goes through";
        EXPECT_EQ(readBytes(directory), "") << c.what;
    }
}

}  // namespace
}  // namespace xuma::testing
