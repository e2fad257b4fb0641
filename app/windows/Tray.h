#pragma once
// The program on the desktop beside its windows: the tray icon with the unread lines, its menu,
// the desktop notifications for what arrives while the main window is not the active window,
// and the settings dialog. Where the desktop has no tray, the notifications and the settings
// (from the conversation list's menu) are there all the same.
#include "Notices.h"
#include "Unread.h"

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace xuma {

class DesktopNotifier;
class Messenger;
class SettingsDialog;
class TForm1;
class UserSettings;
struct ReceivedLine;

class Tray : public QObject {
    Q_OBJECT
public:
    // What arrives and who is signed in come from the messenger; the main window is shown,
    // hidden and watched for whether the user looks at it.
    Tray(Messenger& messenger, TForm1& form, UserSettings& settings);
    ~Tray() override;

    QSystemTrayIcon& icon() { return *icon_; }
    QMenu& menu() { return *menu_; }
    // Items of the main window's put in the tray's menu before "Settings...".
    void addItems(const QList<QAction*>& items);
    const Unread& unread() const { return unread_; }
    QString toolTip() const;
    // Tests put a notifier of their own in.
    void setNotifier(std::unique_ptr<DesktopNotifier> notifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shown and raised, once open.
    void openSettings();
    void buildMenu();
    void wireForm();
    void arrived(const std::vector<ReceivedLine>& records);
    // The conversation the user is looking at may have changed.
    void viewingChanged();
    void followViewing();
    void showUnread();
    void openConversation(const QByteArray& peer);
    void showGameSwitch();

    Messenger& messenger_;
    // The tray menu's items, each its object name's: tests find them in menu() by that name.
    // "Settings..." at the end of the conversation list's menu is the main window's, named
    // listSettings there.
    struct Ui {
        QAction* showWindow;
        QAction* hideWindow;
        QAction* gameSwitch;  // "Game Invitation", ticked while the switch is "ON"
        QAction* settings;
        QAction* quit;
    };

    TForm1& form_;
    UserSettings& settings_;
    Ui ui{};
    Unread unread_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QPixmap baseIcon_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<SettingsDialog> settingsDialog_;
    QString shownToolTip_;
    std::optional<QString> shownBadge_;
    NoticeQueue notices_;
};

}  // namespace xuma
