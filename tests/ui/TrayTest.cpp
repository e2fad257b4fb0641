// The tray, the notifications and the settings, wired to the main window. Headless there is no
// tray (QSystemTrayIcon::isSystemTrayAvailable() is false): these tests run the program's course
// on a desktop without one, which must lose nothing but the icon; the icon's model (its tooltip
// and menu) is there all the same. The desktop tests dock it in a real tray.
#include "SharedFolder.h"

#include "DesktopNotifier.h"
#include "SettingsDialog.h"
#include "SpinField.h"
#include "Tray.h"
#include "UserSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>
#include <vector>

namespace xuma::testing {
namespace {

struct Shown {
    QByteArray key;
    QString title;
    QString body;
};

class RecordingNotifier : public DesktopNotifier {
public:
    void show(const QByteArray& key, const QString& title, const QString& body) override
    {
        shown.push_back({key, title, body});
    }
    std::vector<Shown> shown;
};

class TrayTest : public AliceAndBobTest {
protected:
    void SetUp() override
    {
        AliceAndBobTest::SetUp();
        auto notifier = std::make_unique<RecordingNotifier>();
        notices = notifier.get();
        tray().setNotifier(std::move(notifier));
        alice->instance->settings().setNotificationsOn(true);
        alice->instance->settings().setNotificationsShowText(true);
    }

    Tray& tray() { return alice->instance->tray(); }
    TForm1& form() { return alice->form(); }
    Messenger& messenger() { return alice->messenger(); }
    QAction* trayItem(const char* name) { return menuItem(tray().menu(), name); }

    // The settings dialogs open: windows of their own, found among the top-level windows.
    static QList<QWidget*> settingsDialogs()
    {
        QList<QWidget*> found;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("SettingsDialog"))
                found << window;
        }
        return found;
    }

    // A click on the box's square, where a click always lands whatever the width of the box.
    static void clickBox(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
    }

    // BOB writes to ALICE, and ALICE's poll takes it.
    void bobWrites(const std::string& line)
    {
        writeBytes(inboxFile(0), readBytes(inboxFile(0)) + "BOB\r\n" + line + "\r\n");
        form().TimerTimer();
    }

    void showActive()
    {
        alice->instance->show();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    void openConversationWithBob()
    {
        doubleClickOnline(form(), shownOnlineList(form()).indexOf("BOB"));
    }

    RecordingNotifier* notices = nullptr;
};

TEST_F(TrayTest, LinesStayUnreadUntilTheirConversationIsViewedInTheActiveWindow)
{
    EXPECT_EQ(tray().toolTip(), "xuma: ALICE");
    EXPECT_EQ(tray().icon().toolTip(), "xuma: ALICE");

    bobWrites("lunch?");
    bobWrites("buzz!!!");
    EXPECT_EQ(tray().toolTip(), "xuma: ALICE, 2 unread from BOB");
    EXPECT_EQ(tray().icon().toolTip(), "xuma: ALICE, 2 unread from BOB");
    // The window's caption and the list keep their texts.
    EXPECT_EQ(form().windowTitle(), "ALICE");
    EXPECT_EQ(listBox(form(), "ListBox1")->item(0)->text(), "BOB");

    // Shown and active, but on no conversation: still unread.
    showActive();
    EXPECT_EQ(tray().unread().count(), 2);
    openConversationWithBob();
    EXPECT_EQ(tray().unread().count(), 0);
    EXPECT_EQ(tray().toolTip(), "xuma: ALICE");

    // A line in the conversation the user looks at is seen; a notice says nothing of it.
    notices->shown.clear();
    bobWrites("seen at once");
    EXPECT_EQ(tray().unread().count(), 0);
    EXPECT_TRUE(notices->shown.empty());

    // Hidden, the same conversation counts again.
    form().hide();
    bobWrites("while hidden");
    EXPECT_EQ(tray().unread().count(), 1);
}

// The icon shows the number up to 99, then "99+": a flood past that draws it no more.
TEST_F(TrayTest, TheIconIsDrawnAgainOnlyWhileItsNumberChanges)
{
    const qint64 plain = tray().icon().icon().cacheKey();
    bobWrites("one");
    const qint64 withOne = tray().icon().icon().cacheKey();
    EXPECT_NE(withOne, plain);
    std::string flood;
    for (int i = 0; i < 120; ++i)
        flood += "BOB\r\nagain\r\n";
    writeBytes(inboxFile(0), flood);
    form().TimerTimer();
    ASSERT_EQ(tray().unread().count(), 121);
    const qint64 beyond = tray().icon().icon().cacheKey();
    EXPECT_NE(beyond, withOne);
    bobWrites("and again");
    EXPECT_EQ(tray().toolTip(), "xuma: ALICE, 122 unread from BOB");
    EXPECT_EQ(tray().icon().icon().cacheKey(), beyond);
}

TEST_F(TrayTest, NoticesWhileTheWindowIsNotActiveAsTheSettingsSay)
{
    // The line brings the window up, and the headless platform hands it the keyboard as soon as
    // events run: the user looks elsewhere again before each line.
    const auto awayBobWrites = [this](const std::string& line) {
        form().hide();
        bobWrites(line);
    };
    awayBobWrites("first");
    ASSERT_EQ(notices->shown.size(), 1u) << "the first notice goes at once";
    EXPECT_EQ(notices->shown[0].body, "first");
    // Lines in quick succession: the newest goes a moment later, in one notice.
    awayBobWrites("second");
    awayBobWrites("third");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices->shown.size() == 2; }));
    EXPECT_EQ(notices->shown[1].key, "BOB");
    EXPECT_EQ(notices->shown[1].title, "BOB");
    EXPECT_EQ(notices->shown[1].body, "third");

    alice->instance->settings().setNotificationsShowText(false);
    awayBobWrites("private");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices->shown.size() == 3; }));
    EXPECT_EQ(notices->shown[2].body, "wrote to you.");

    alice->instance->settings().setNotificationsOn(false);
    awayBobWrites("quiet");
    EXPECT_EQ(notices->shown.size(), 3u);
    EXPECT_EQ(tray().unread().count(), 5) << "unread lines count whatever the notices";
}

// HIDE with 0: only a line, the tray or a notice brings the window back.
TEST_F(TrayTest, AClickOnANoticeOpensItsConversationAndEndsTheHiding)
{
    showActive();
    control<SpinField>(form(), "SpinEdit1")->setText("0");
    QTest::mouseClick(button(form(), "Button5"), Qt::LeftButton);
    ASSERT_FALSE(form().isVisible());
    ASSERT_FALSE(control<LongTimer>(form(), "Timer2")->isActive());
    writeBytes(inboxFile(0), "BOB\r\nare you there?\r\n");
    form().TimerTimer();
    form().hide();  // the user hides it again; the notice is still on the desktop
    ASSERT_EQ(notices->shown.size(), 1u);

    emit notices->clicked(notices->shown[0].key);
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(messenger().conversations().current(), "BOB");
    EXPECT_EQ(field(form(), "Edit2")->text(), "BOB");
    EXPECT_EQ(std::chrono::milliseconds(control<LongTimer>(form(), "Timer2")->period()), timeBounds::kReshowPeriod);

    // The user closed the conversation since: the click opens it again.
    menuItem(form(), "Close1")->trigger();
    ASSERT_FALSE(messenger().conversations().find("BOB").has_value());
    emit notices->clicked(notices->shown[0].key);
    EXPECT_EQ(messenger().conversations().current(), "BOB");
    EXPECT_EQ(field(form(), "Edit2")->text(), "BOB");
    // That it takes the keyboard, and that the line is then read, only a real window system
    // shows (the desktop tests): the headless one never hands a window back the keyboard.
}

#ifdef Q_OS_WIN
// On Windows the notice is the tray icon's balloon, whose click names no notice: it is the last
// one shown, the one the user sees. (Wine's tray never reports a balloon's click, so the click is
// the icon's signal here.)
TEST(TrayBalloon, AClickOnTheBalloonIsAClickOnTheLastNoticeShown)
{
    QSystemTrayIcon icon;
    const std::unique_ptr<DesktopNotifier> notifier = makeDesktopNotifier(icon);
    std::vector<QByteArray> clicked;
    QObject::connect(notifier.get(), &DesktopNotifier::clicked, [&](const QByteArray& key) { clicked.push_back(key); });
    notifier->show("BOB", QStringLiteral("BOB"), QStringLiteral("hi"));
    notifier->show("CAROL", QStringLiteral("CAROL"), QStringLiteral("hello"));
    emit icon.messageClicked();
    EXPECT_EQ(clicked, std::vector<QByteArray>{"CAROL"});
}
#endif

TEST_F(TrayTest, TheTrayMenuShowsHidesSwitchesAndQuits)
{
    const QList<QAction*> items = tray().menu().actions();
    QStringList captions;
    for (QAction* item : items)
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, (QStringList{"Show xuma", "Hide", "-", "Game Invitation", "Send file…", "File transfers…",
                                     "Settings...", "-", "Quit"}));

    control<SpinField>(form(), "SpinEdit1")->setText("0");
    QTest::mouseClick(button(form(), "Button5"), Qt::LeftButton);
    trayItem("showWindow")->trigger();
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(std::chrono::milliseconds(control<LongTimer>(form(), "Timer2")->period()), timeBounds::kReshowPeriod)
        << "the hiding is over";
    trayItem("hideWindow")->trigger();
    EXPECT_FALSE(form().isVisible());

    // The switch as the window shows it, both ways.
    emit tray().menu().aboutToShow();
    EXPECT_TRUE(trayItem("gameSwitch")->isEnabled());
    EXPECT_EQ(trayItem("gameSwitch")->isChecked(), radioButton(form(), "gameOn")->isChecked());
    trayItem("gameSwitch")->trigger();
    EXPECT_TRUE(radioButton(form(), "gameOn")->isChecked());
    EXPECT_TRUE(messenger().duel().handshake().switchOn());
    radioButton(form(), "gameOff")->setChecked(true);
    EXPECT_FALSE(trayItem("gameSwitch")->isChecked());

    // Quit signs out as the close box does.
    trayItem("quit")->trigger();
    EXPECT_TRUE(alice->ended);
    EXPECT_EQ(readBytes(directoryFile()), "\r\nBOB\r\n");
}

// Without a tray the settings are reached from the conversation list's menu.
TEST_F(TrayTest, SettingsFromTheConversationMenuChangeTheUsersSettings)
{
    const QList<QAction*> items = control<QMenu>(form(), "PopupMenu1")->actions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.back(), menuItem(form(), "listSettings"));
    EXPECT_EQ(items.back()->text(), "Settings...");
    menuItem(form(), "listSettings")->trigger();
    ASSERT_EQ(settingsDialogs().size(), 1);
    QWidget* dialog = settingsDialogs().front();
    EXPECT_TRUE(dialog->isVisible());
    const auto box = [dialog](const char* name) { return control<QCheckBox>(*dialog, name); };

    UserSettings& settings = alice->instance->settings();
    settings.setHistoryOn(true);
    EXPECT_TRUE(box("notificationsOn")->isChecked());
    EXPECT_TRUE(box("notificationsShowText")->isChecked());
    EXPECT_TRUE(box("historyOn")->isChecked());

    clickBox(box("notificationsShowText"));
    EXPECT_FALSE(settings.notificationsShowText());
    clickBox(box("historyOn"));
    EXPECT_FALSE(settings.historyOn());
    clickBox(box("notificationsOn"));
    EXPECT_FALSE(settings.notificationsOn());
    EXPECT_FALSE(box("notificationsShowText")->isEnabled()) << "nothing to show without notifications";

    // A change made elsewhere (the same user's other copy, the tray's dialog) shows in the boxes.
    settings.setHistoryOn(true);
    EXPECT_TRUE(box("historyOn")->isChecked());
    trayItem("settings")->trigger();
    EXPECT_EQ(settingsDialogs(), QList<QWidget*>{dialog}) << "one dialog, brought up again";
}

}  // namespace
}  // namespace xuma::testing
